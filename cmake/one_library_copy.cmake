# Fails when one of PROGRAMS (a list of executables that hold the library's
# objects) also loads libclirt.so, directly or through another library.
foreach(program ${PROGRAMS})
  execute_process(COMMAND ldd ${program} OUTPUT_VARIABLE libraries RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "ldd ${program} failed")
  endif()
  if(libraries MATCHES "libclirt\\.so")
    message(FATAL_ERROR "${program} holds the library's objects and loads libclirt.so too")
  endif()
endforeach()
list(LENGTH PROGRAMS count)
message(STATUS "${count} programs hold one copy of the library")
