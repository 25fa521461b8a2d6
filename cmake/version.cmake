# The program's version, written once, in project() at the top: a header
# generated from it gives the same text to --version and to the heartbeat.
# It holds nothing but the version, so the same commit still gives the same
# bytes wherever and whenever it is built.
set(varek_version_include ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.hpp.in ${varek_version_include}/varek/version.hpp
               @ONLY)
add_library(varek_version INTERFACE)
target_include_directories(varek_version INTERFACE ${varek_version_include})
