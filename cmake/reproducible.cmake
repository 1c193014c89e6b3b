# Reproducible builds: the same commit gives byte-identical programs wherever and whenever
# it is built (scripts/reproducible builds twice and compares).
#
# SOURCE_DATE_EPOCH is the one time every dated field of a build takes: the time stamp in the
# PE header of each Windows program, which GNU ld reads from the environment when it links
# (the resource compiler writes none). It is taken from the environment of the configure run
# when set there, else it is the time of the commit checked out, so that two clones of a
# commit agree; checking out or committing another commit configures the build again.
# Without either (a source folder that is no git checkout) ld stamps the time of the link.
#
# The source and build folders are mapped out of everything the compiler writes (debug
# information, __FILE__, the symbol table's file names): the source folder becomes ".", the
# build folder "build". GCC takes the last of the maps that fits, so the build folder,
# which may lie inside the source folder, comes last.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(WX_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE WX_SOURCE_DATE_EPOCH
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    # HEAD names the branch (or the commit, when detached); the branch's own file moves with
    # every commit, and packed-refs holds it once git has packed it.
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --symbolic-full-name HEAD
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE wx_head_ref
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    set(wx_git_files HEAD packed-refs)
    if(wx_head_ref MATCHES "^refs/")
      list(APPEND wx_git_files ${wx_head_ref})
    endif()
    foreach(name IN LISTS wx_git_files)
      execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --path-format=absolute --git-path ${name}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE path
        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(path AND EXISTS "${path}")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${path}")
      endif()
    endforeach()
  endif()
endif()
if(NOT WX_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(STATUS "No SOURCE_DATE_EPOCH and no git commit: the Windows programs carry the time "
                 "of their link")
  set(WX_SOURCE_DATE_EPOCH "")
elseif(WIN32)
  set(wx_launcher ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${WX_SOURCE_DATE_EPOCH})
  set(CMAKE_C_LINKER_LAUNCHER ${wx_launcher})
  set(CMAKE_CXX_LINKER_LAUNCHER ${wx_launcher})
endif()

add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
                    -ffile-prefix-map=${CMAKE_BINARY_DIR}=build)
