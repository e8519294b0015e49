# Builds include probes in BUILD_DIR.
#   ALLOWED  probe targets that must all compile
#   REFUSED  <probe target>=<header> pairs: each must fail, and fail because
#            that header is not found from its layer
if(ALLOWED)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${ALLOWED}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "a layer could not include a header it is allowed to see:\n${output}")
  endif()
endif()

set(failures)
foreach(check ${REFUSED})
  string(REPLACE "=" ";" parts "${check}")
  list(GET parts 0 target)
  list(GET parts 1 header)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${target}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(FIND "${output}" "${header}: No such file or directory" missing)
  if(result EQUAL 0)
    list(APPEND failures "${target} compiled, though it includes ${header} from a higher layer")
  elseif(missing EQUAL -1)
    list(APPEND failures "${target} failed for another reason than ${header} being out of reach:\n${output}")
  endif()
endforeach()
if(failures)
  string(REPLACE ";" "\n" failures "${failures}")
  message(FATAL_ERROR "${failures}")
endif()
