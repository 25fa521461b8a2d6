# Environment, file status and starting a detached child: append to the lists of CMakeLists.txt.
