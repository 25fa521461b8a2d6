# The thread-safety build: clang's analysis of the locks that guard each
# field (src/platform/guarded.hpp), any finding of it an error.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "VAREK_THREAD_SAFETY needs clang; use the thread-safety preset")
endif()
set(thread_safety_flags -Wthread-safety -Werror=thread-safety)
add_compile_options(${thread_safety_flags})

# The analysis must still see a guarded field touched without its lock (an
# attribute macro that became nothing, a flag dropped): a probe that does so
# has to fail, for the thread-safety error, and compile once it locks.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(probe ${CMAKE_CURRENT_LIST_DIR}/thread_safety_probe.cpp)
set(probe_options CMAKE_FLAGS "-DINCLUDE_DIRECTORIES=${CMAKE_SOURCE_DIR}/src" CXX_STANDARD 23
                  CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF)
try_compile(probe_held ${CMAKE_BINARY_DIR}/thread_safety_probe/held SOURCES ${probe}
            COMPILE_DEFINITIONS ${thread_safety_flags} -DVAREK_PROBE_HELD ${probe_options}
            OUTPUT_VARIABLE probe_held_output)
try_compile(probe_unheld ${CMAKE_BINARY_DIR}/thread_safety_probe/unheld SOURCES ${probe}
            COMPILE_DEFINITIONS ${thread_safety_flags} ${probe_options}
            OUTPUT_VARIABLE probe_unheld_output)
string(REGEX MATCHALL "requires holding [a-z ]+'[a-zA-Z]+'" probe_findings "${probe_unheld_output}")
list(LENGTH probe_findings probe_finding_count)
if(NOT probe_held OR probe_unheld OR NOT probe_finding_count EQUAL 1)
  message(FATAL_ERROR "The thread-safety analysis does not see unguarded fields: "
                      "${probe} with its locks:\n${probe_held_output}\nand without:\n"
                      "${probe_unheld_output}")
endif()
