# Threads with a chosen stack size: append to the lists of CMakeLists.txt.
list(APPEND platform_posix_sources thread_posix.cpp)
list(APPEND platform_windows_sources thread_windows.cpp)
list(APPEND platform_test_sources thread_test.cpp)
