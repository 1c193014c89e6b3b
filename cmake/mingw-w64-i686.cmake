# Cross build for 32-bit Windows (i686): the same build as cmake/mingw-w64.cmake with the
# 32-bit compilers. 64-bit Windows runs these programs too.
set(WX_MINGW_TARGET i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(WX_WINE_LOADER /usr/lib/wine/wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
