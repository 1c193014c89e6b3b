# Cross build for Windows with the mingw-w64 "-posix" compilers (they have std::thread and
# std::mutex, which GoogleTest needs): 64-bit, or 32-bit when cmake/mingw-w64-i686.cmake
# names the other compilers first. Everything links statically so the programs need no DLL
# beyond those of Windows.
set(CMAKE_SYSTEM_NAME Windows)
if(NOT DEFINED WX_MINGW_TARGET)
  set(WX_MINGW_TARGET x86_64-w64-mingw32)
  set(CMAKE_SYSTEM_PROCESSOR x86_64)
  set(WX_WINE_LOADER /usr/lib/wine/wine64)
endif()

set(CMAKE_C_COMPILER ${WX_MINGW_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${WX_MINGW_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${WX_MINGW_TARGET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${WX_MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# ctest runs the Windows test programs under Wine; scripts/wine-tests prepares the prefix.
# Each width has its own loader: a program started by its host path (the prefix has no Z:)
# starts only in the loader of its width, and Debian's "wine" is the 32-bit one as soon as
# wine32 is installed.
set(CMAKE_CROSSCOMPILING_EMULATOR ${WX_WINE_LOADER})
