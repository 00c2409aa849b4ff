# Runs the demo host's scripted session and compares its output with the
# committed golden file.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${HOST} ${WORK}
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "demo host failed (${rc}): ${err}")
endif()
file(READ ${GOLDEN} expected)
if(NOT out STREQUAL expected)
  file(WRITE ${WORK}/actual_output.txt "${out}")
  message(FATAL_ERROR "demo output differs from ${GOLDEN}; see ${WORK}/actual_output.txt")
endif()
