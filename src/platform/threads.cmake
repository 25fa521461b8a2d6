# Threads with a chosen stack size, and the check that a function runs on the thread
# it belongs to: append to the lists of CMakeLists.txt.
list(APPEND platform_common_sources thread_owner.cpp)
list(APPEND platform_posix_sources thread_posix.cpp)
list(APPEND platform_windows_sources thread_windows.cpp)
list(APPEND platform_test_sources thread_test.cpp thread_owner_test.cpp)
