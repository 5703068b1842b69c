# Cross-builds for 32-bit Windows with Debian's mingw-w64 (packages
# g++-mingw-w64-i686 and binutils-mingw-w64-i686) and runs the programs
# through Wine. The SDK installs this file as
# <sdk>/lib/cmake/zvssn31/mingw-i686.cmake, so a program that uses the SDK
# configures with the same compilers the library was built with:
#   cmake -DCMAKE_TOOLCHAIN_FILE=<sdk>/lib/cmake/zvssn31/mingw-i686.cmake
#         -DCMAKE_PREFIX_PATH=<sdk> ...
# The posix thread model gives C++ programs (GoogleTest among them) their
# std::mutex; winpthread is linked statically like libgcc and libstdc++.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

# Libraries and headers come from the cross compiler's own root; packages
# (find_package) from there and from CMAKE_PREFIX_PATH as it is given.
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

set(CMAKE_CROSSCOMPILING_EMULATOR wine)
