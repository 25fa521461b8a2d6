# Secure random bytes, SHA-1 and Base64: append to the lists of CMakeLists.txt.
# The OS provides the cryptography: getrandom and OpenSSL's libcrypto on
# Linux, CNG (bcrypt) on Windows. Base64 is ours and the same everywhere.
list(APPEND platform_common_sources base64.cpp)
list(APPEND platform_posix_sources random_posix.cpp sha1_posix.cpp)
list(APPEND platform_windows_sources random_windows.cpp sha1_windows.cpp)
if(WIN32)
  list(APPEND platform_windows_libs bcrypt)
else()
  find_package(OpenSSL REQUIRED)
  list(APPEND platform_posix_libs OpenSSL::Crypto)
endif()
list(APPEND platform_test_sources random_test.cpp sha1_test.cpp base64_test.cpp)
