# Cross build for 32-bit Windows with Debian's mingw-w64 (g++-mingw-w64-i686).
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(ZANDOREX_MINGW_PREFIX i686-w64-mingw32)
# Debian installs the posix-threads and win32-threads compilers side by side;
# prefer the posix one (full <thread>/<mutex>), take the plain name otherwise.
find_program(CMAKE_CXX_COMPILER NAMES ${ZANDOREX_MINGW_PREFIX}-g++-posix ${ZANDOREX_MINGW_PREFIX}-g++
             REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${ZANDOREX_MINGW_PREFIX}-gcc-posix ${ZANDOREX_MINGW_PREFIX}-gcc)
find_program(CMAKE_RC_COMPILER NAMES ${ZANDOREX_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZANDOREX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs must start on a bare Windows: no libgcc, libstdc++ or
# winpthread DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# CMake puts -Bdynamic after the import libraries it finds; end the link line
# static again, or libstdc++ and winpthread come back as DLLs.
set(CMAKE_LINK_SEARCH_END_STATIC ON)
