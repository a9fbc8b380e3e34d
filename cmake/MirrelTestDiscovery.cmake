# mirrel_discover_tests(TARGET [LABELS label...] [EXTRA_ARGS arg...] [DISCOVERY_TIMEOUT seconds])
#
# Registers each case of a test program built with our runner as a CTest test of its own, named
# TARGET.NAME, that runs `TARGET --exact NAME`. Every test is labelled TARGET plus LABELS;
# EXTRA_ARGS are appended to every test's command line (not to the listing). A case marked as
# ignored shows as skipped, not as passed.
#
# The cases are discovered when CTest runs, not when CMake configures: a file that CTest includes
# asks the built program for `--list --format terse` ("NAME: test" per line) and caches the
# result next to it until the program is rebuilt. Configuring therefore needs no built program,
# and a case added to the source shows up at the next `ctest` after the build.
#
# Available after add_subdirectory, FetchContent or find_package(mirrel) alike.

function(mirrel_discover_tests TARGET)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DISCOVERY_TIMEOUT" "LABELS;EXTRA_ARGS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "mirrel_discover_tests: unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${TARGET})
    message(FATAL_ERROR "mirrel_discover_tests: ${TARGET} is not a target")
  endif()
  if(NOT arg_DISCOVERY_TIMEOUT)
    set(arg_DISCOVERY_TIMEOUT 5)
  endif()
  set(labels ${TARGET} ${arg_LABELS})

  set(base "${CMAKE_CURRENT_BINARY_DIR}/${TARGET}")
  # Everything the generated file needs is spelled out in it: CTest runs it in script mode,
  # where none of this directory's variables exist. Lists travel as bracket arguments, so their
  # semicolons survive into the discovery script's -D definitions.
  string(CONCAT include_content
    "set(test_executable [==[$<TARGET_FILE:${TARGET}>]==])\n"
    "set(tests_file [==[${base}_tests-$<CONFIG>.cmake]==])\n"
    "if(NOT EXISTS \"\${test_executable}\")\n"
    "  add_test([==[${TARGET}_NOT_BUILT]==] [==[${TARGET}_NOT_BUILT]==])\n"
    "  return()\n"
    "endif()\n"
    "if(NOT EXISTS \"\${tests_file}\"\n"
    "   OR NOT \"\${tests_file}\" IS_NEWER_THAN \"\${test_executable}\"\n"
    "   OR NOT \"\${tests_file}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\"\n"
    "   OR NOT \"\${tests_file}\" IS_NEWER_THAN [==[${CMAKE_CURRENT_FUNCTION_LIST_DIR}/MirrelTestDiscoveryAddTests.cmake]==])\n"
    "  execute_process(\n"
    "    COMMAND [==[${CMAKE_COMMAND}]==]\n"
    "      [==[-DTEST_TARGET=${TARGET}]==]\n"
    "      \"-DTEST_EXECUTABLE=\${test_executable}\"\n"
    "      [==[-DTEST_EXTRA_ARGS=${arg_EXTRA_ARGS}]==]\n"
    "      [==[-DTEST_LABELS=${labels}]==]\n"
    "      [==[-DTEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}]==]\n"
    "      [==[-DDISCOVERY_TIMEOUT=${arg_DISCOVERY_TIMEOUT}]==]\n"
    "      \"-DCTEST_FILE=\${tests_file}\"\n"
    "      -P [==[${CMAKE_CURRENT_FUNCTION_LIST_DIR}/MirrelTestDiscoveryAddTests.cmake]==]\n"
    "    RESULT_VARIABLE discovery_result)\n"
    "  if(NOT discovery_result EQUAL 0)\n"
    "    file(REMOVE \"\${tests_file}\")\n"
    # A visible failing test rather than a suite that silently shrinks to nothing.
    "    add_test([==[${TARGET}_DISCOVERY_FAILED]==] [==[${CMAKE_COMMAND}]==] -E false)\n"
    "    return()\n"
    "  endif()\n"
    "endif()\n"
    "include(\"\${tests_file}\")\n")

  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi_config)
    file(GENERATE OUTPUT "${base}_include-$<CONFIG>.cmake" CONTENT "${include_content}")
    file(WRITE "${base}_include.cmake"
      "if(CTEST_CONFIGURATION_TYPE)\n"
      "  include([==[${base}_include-]==]\${CTEST_CONFIGURATION_TYPE}.cmake)\n"
      "else()\n"
      "  message(WARNING [==[${TARGET}: pass -C CONFIG to ctest to discover its cases]==])\n"
      "endif()\n")
  else()
    file(GENERATE OUTPUT "${base}_include.cmake" CONTENT "${include_content}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()
