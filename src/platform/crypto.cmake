# Secure random bytes, SHA-1 and Base64: append to the lists of CMakeLists.txt.
