# What each Windows program is made of, carried by the program itself as the resource
# COMPONENTS (RCDATA, docs/formats/components.md), for its bill of materials (weiherix-medium
# medium sbom): the product and its version, and each library linked into it with the
# version that the compiler and the headers of this build give, read at configure time.
#
# Which libraries a program links is named here, per program, and checked against the
# linker's map after every link (cmake/check_components.cmake, the targets
# <program>_components): a program that starts or stops linking one fails the build until
# this list says so.
if(NOT WIN32)
  return()
endif()

set(WX_COMPONENTS_setup gcc libstdc++ mingw-w64 winpthreads xxhash)
set(WX_COMPONENTS_launcher gcc mingw-w64 xxhash lzma-sdk)
set(WX_COMPONENTS_weiherix-medium gcc libstdc++ mingw-w64 winpthreads zlib xxhash lzma-sdk)

# The macros of the compiler and of the headers the programs are built with.
function(wx_component_versions)
  set(probe ${CMAKE_BINARY_DIR}/generated/components/probe.cpp)
  file(CONFIGURE OUTPUT ${probe} CONTENT
    "#include <_mingw.h>\n#include <pthread.h>\n#include <zlib.h>\n#include <xxhash.h>\n#include <7zVersion.h>\n#include <cstddef>\n")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -E -dM -I${WX_XXHASH_INCLUDE}
                          -I${ZLIB_INCLUDE_DIRS} -I${WX_LZMA_HEADERS} ${probe}
    OUTPUT_VARIABLE macros RESULT_VARIABLE failed ERROR_VARIABLE errors)
  if(failed)
    message(FATAL_ERROR "The versions of the programs' components: ${errors}")
  endif()
  set(names __VERSION__ __GLIBCXX__ __MINGW64_VERSION_MAJOR __MINGW64_VERSION_MINOR
    __MINGW64_VERSION_BUGFIX __WINPTHREADS_VERSION_MAJOR __WINPTHREADS_VERSION_MINOR
    __WINPTHREADS_VERSION_PATCHLEVEL ZLIB_VERSION XXH_VERSION_MAJOR XXH_VERSION_MINOR
    XXH_VERSION_RELEASE MY_VERSION)
  foreach(name IN LISTS names)
    if(NOT macros MATCHES "#define ${name} \"?([^\"\n]*)\"?\n")
      message(FATAL_ERROR "The versions of the programs' components: no ${name}")
    endif()
    set(${name} ${CMAKE_MATCH_1})
  endforeach()
  # Each component: name, version, what it is.
  set(gcc "gcc\t${__VERSION__}\tGCC's run time (libgcc), linked statically" PARENT_SCOPE)
  set(libstdc++ "libstdc++\t${__VERSION__}\tGCC's C++ library of ${__GLIBCXX__}, linked statically"
    PARENT_SCOPE)
  set(mingw-w64 "mingw-w64\t${__MINGW64_VERSION_MAJOR}.${__MINGW64_VERSION_MINOR}.${__MINGW64_VERSION_BUGFIX}\tthe mingw-w64 C run time and start code, linked statically"
    PARENT_SCOPE)
  set(winpthreads "winpthreads\t${__WINPTHREADS_VERSION_MAJOR}.${__WINPTHREADS_VERSION_MINOR}.${__WINPTHREADS_VERSION_PATCHLEVEL}\tmingw-w64's POSIX threads, linked statically"
    PARENT_SCOPE)
  set(zlib "zlib\t${ZLIB_VERSION}\tzlib, linked statically" PARENT_SCOPE)
  set(lzma-sdk "lzma-sdk\t${MY_VERSION}\tthe LZMA SDK (public domain), compiled in from its C sources"
    PARENT_SCOPE)
  set(xxhash "xxhash\t${XXH_VERSION_MAJOR}.${XXH_VERSION_MINOR}.${XXH_VERSION_RELEASE}\txxHash (XXH3), compiled in from its header"
    PARENT_SCOPE)
endfunction()

# Called once every program is defined: the resource of each, and the check of its link.
function(wx_components_of_programs)
  wx_component_versions()
  foreach(program setup launcher weiherix-medium)
    if(NOT TARGET ${program})
      continue()
    endif()
    set(dir ${CMAKE_BINARY_DIR}/generated/components)
    set(lines "product\tWEIHERIX Das Weiherwerk\t${PROJECT_VERSION}\n")
    foreach(component IN LISTS WX_COMPONENTS_${program})
      string(APPEND lines "library\t${${component}}\n")
    endforeach()
    file(CONFIGURE OUTPUT ${dir}/${program}.txt CONTENT "${lines}")
    file(CONFIGURE OUTPUT ${dir}/${program}.rc CONTENT
      "// What ${program} is made of: written by cmake/components.cmake.\nCOMPONENTS RCDATA \"${program}.txt\"\n")
    target_sources(${program} PRIVATE ${dir}/${program}.rc)
    set_source_files_properties(${dir}/${program}.rc TARGET_DIRECTORY ${program}
      PROPERTIES OBJECT_DEPENDS ${dir}/${program}.txt)
    target_link_options(${program} PRIVATE -Wl,-Map=${dir}/${program}.map)
    add_custom_command(OUTPUT ${dir}/${program}.checked
      COMMAND ${CMAKE_COMMAND} -DPROGRAM=${program} -DMAP=${dir}/${program}.map
              "-DCOMPONENTS=${WX_COMPONENTS_${program}}"
              -P ${PROJECT_SOURCE_DIR}/cmake/check_components.cmake
      COMMAND ${CMAKE_COMMAND} -E touch ${dir}/${program}.checked
      DEPENDS ${program} ${PROJECT_SOURCE_DIR}/cmake/check_components.cmake
      COMMENT "Checking the components of ${program} against its link"
      VERBATIM)
    add_custom_target(${program}_components ALL DEPENDS ${dir}/${program}.checked)
  endforeach()
endfunction()

cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL wx_components_of_programs)
