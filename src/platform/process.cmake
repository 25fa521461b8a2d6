# Environment, file status and starting a detached child: append to the lists of CMakeLists.txt.
# Path joining and Windows command-line quoting are pure text rules, built
# and tested on every platform.
list(APPEND platform_common_sources path.cpp windows_command_line.cpp)
list(APPEND platform_posix_sources environment_posix.cpp file_status_posix.cpp spawn_posix.cpp)
list(APPEND platform_windows_sources environment_windows.cpp file_status_windows.cpp
            spawn_windows.cpp)
list(APPEND platform_test_sources path_test.cpp windows_command_line_test.cpp process_test.cpp)
