# Secure random bytes, SHA-1 and Base64: append to the lists of CMakeLists.txt.
# Random bytes come from the OS: getrandom on Linux, CNG (bcrypt) on
# Windows. SHA-1 is CNG's on Windows and our own elsewhere. Base64 is ours
# and the same everywhere.
list(APPEND platform_common_sources base64.cpp)
list(APPEND platform_posix_sources random_posix.cpp sha1_own.cpp)
list(APPEND platform_windows_sources random_windows.cpp sha1_windows.cpp)
if(WIN32)
  list(APPEND platform_windows_libs bcrypt)
endif()
list(APPEND platform_test_sources random_test.cpp sha1_test.cpp base64_test.cpp)
