# The programs import no function that the oldest Windows they support lacks, nor anything
# of oleacc.dll, which is no KnownDLL: the toolkit looks those up at run time, from System32
# only (src/platform/system_libraries.h). A direct call in new code would import them,
# and the program would no longer start on that Windows, or load a planted DLL.
#
#   cmake -DOBJDUMP=... -DPROGRAMS="a.exe;b.exe" -P check_imports.cmake
set(looked_up GetDpiForWindow AdjustWindowRectExForDpi LresultFromObject
  CreateStdAccessibleObject)
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND ${OBJDUMP} -p ${program} OUTPUT_VARIABLE table
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${program}: objdump cannot read it")
  endif()
  if(NOT table MATCHES "DLL Name: KERNEL32.dll")
    message(FATAL_ERROR "${program}: no import table found")
  endif()
  string(TOLOWER "${table}" lower)
  if(lower MATCHES "dll name: oleacc.dll")
    message(FATAL_ERROR "${program} imports oleacc.dll")
  endif()
  foreach(function IN LISTS looked_up)
    if(table MATCHES "[ \t]${function}\n")
      message(FATAL_ERROR "${program} imports ${function}")
    endif()
  endforeach()
endforeach()
