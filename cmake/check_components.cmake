# Checks after a link that the program's list of components (cmake/components.cmake) names
# exactly the libraries the linker took code from, as its map (-Map) shows them.
#   cmake -DPROGRAM=setup -DMAP=setup.map "-DCOMPONENTS=gcc;libstdc++;..." -P check_components.cmake
file(READ ${MAP} map)
# The members the linker took from archives, and the objects it was given: "archive(member)".
string(FIND "${map}" "Discarded input sections" end)
string(SUBSTRING "${map}" 0 ${end} taken)

# Each component, by the archives (and for a library used from its header, the member)
# that bring it.
set(gcc "/libgcc(_eh)?\\.a\\(")
set(libstdc++ "/libstdc\\+\\+\\.a\\(")
set(mingw-w64 "/libmingw32\\.a\\(")
set(winpthreads "/lib(win)?pthread\\.a\\(")
set(zlib "/libz\\.a\\(")
set(xxhash "libwx_formats(_small)?\\.a\\(checksum_hasher\\.cpp\\.obj\\)")
set(lzma-sdk "/libwx_lzma_(de|en)coder(_small)?\\.a\\(")

set(linked "")
foreach(component gcc libstdc++ mingw-w64 winpthreads zlib xxhash lzma-sdk)
  if(taken MATCHES "${${component}}")
    list(APPEND linked ${component})
  endif()
endforeach()
set(named ${COMPONENTS})
list(SORT linked)
list(SORT named)
if(NOT linked STREQUAL named)
  message(FATAL_ERROR "${PROGRAM}: links ${linked}, but its components in "
                      "cmake/components.cmake are ${named}: make them the same")
endif()
