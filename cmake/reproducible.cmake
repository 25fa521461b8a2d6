# The same commit gives the same bytes, wherever and whenever it is built:
# an agency can rebuild the package from the tag and compare it with the one
# it was handed.
#
# Paths: the compiler writes source and build paths into __FILE__ and the
# debug information. Both are written under one made-up root, /varek for the
# source folder and /varek/build for the build folder, so that two checkouts
# in two folders agree, and a path read back from a crash address names the
# file in the repository. The build folder's map comes last because that
# folder lies inside the source folder in every preset, and the last map
# that matches wins. No slash ends a folder: the compiler's own folder is
# written without one. Only optimised builds, the ones that ship or are
# measured: elsewhere a failing test or a sanitizer names the real file.
add_compile_options($<$<CONFIG:Release>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}=/varek>
                    $<$<CONFIG:Release>:-ffile-prefix-map=${CMAKE_BINARY_DIR}=/varek/build>)

# Time: a PE header carries the link time unless told not to (ELF has none).
if(WIN32)
  add_link_options(-Wl,--no-insert-timestamp)
endif()
