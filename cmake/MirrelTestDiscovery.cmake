# mirrel_discover_tests(TARGET
#                       [TEST_PREFIX prefix] [TEST_SUFFIX suffix]
#                       [WORKING_DIRECTORY dir]
#                       [LABELS label...]
#                       [EXTRA_ARGS arg...]
#                       [PROPERTIES name value [name value]...]
#                       [DISCOVERY_TIMEOUT seconds])
#
# Registers each case of a test program built with our runner as a CTest test of its own, named
# TEST_PREFIX + NAME + TEST_SUFFIX (TEST_PREFIX defaults to `TARGET.`, TEST_SUFFIX to nothing),
# that runs `TARGET --exact NAME` followed by EXTRA_ARGS. Every test is labelled TARGET plus
# LABELS. WORKING_DIRECTORY is where both the listing and every test run (default: the current
# binary directory; a relative path is taken from there). PROPERTIES are set on every test after
# ours, as set_tests_properties would set them (TIMEOUT, ENVIRONMENT, RESOURCE_LOCK, ...): a list
# value such as ENVIRONMENT "A=1;B=2" stays one value, and a LABELS given there replaces the
# labels above. A case marked as ignored shows as skipped, not as passed.
#
# The same program may be discovered more than once, with a prefix or suffix that keeps the
# names apart (for example once more with EXTRA_ARGS or an ENVIRONMENT of its own).
#
# The cases are discovered when CTest runs, not when CMake configures: a file that CTest includes
# asks the built program for `--list --format terse` ("NAME: test" per line) and caches the
# result next to it until the program is rebuilt or this call changes. Configuring therefore
# needs no built program, and a case added to the source shows up at the next `ctest` after the
# build.
#
# Available after add_subdirectory, FetchContent or find_package(mirrel) alike.

# A bracket argument holding `text` literally, whatever it contains: the level of '=' is one
# that the text itself does not close.
function(_mirrel_bracket out text)
  set(level "=")
  while(text MATCHES "]${level}]")
    string(APPEND level "=")
  endwhile()
  set(${out} "[${level}[${text}]${level}]" PARENT_SCOPE)
endfunction()

function(mirrel_discover_tests TARGET)
  cmake_parse_arguments(PARSE_ARGV 1 arg ""
    "DISCOVERY_TIMEOUT;TEST_PREFIX;TEST_SUFFIX;WORKING_DIRECTORY"
    "LABELS;EXTRA_ARGS;PROPERTIES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "mirrel_discover_tests: unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${TARGET})
    message(FATAL_ERROR "mirrel_discover_tests: ${TARGET} is not a target")
  endif()
  if(NOT arg_DISCOVERY_TIMEOUT)
    set(arg_DISCOVERY_TIMEOUT 5)
  endif()
  # `TEST_PREFIX ""` asks for the bare case names; the parsed value cannot tell it from no
  # TEST_PREFIX at all, the words can.
  if(NOT DEFINED arg_TEST_PREFIX AND NOT "TEST_PREFIX" IN_LIST ARGN)
    set(arg_TEST_PREFIX "${TARGET}.")
  endif()
  if(NOT arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  elseif(NOT IS_ABSOLUTE "${arg_WORKING_DIRECTORY}" AND NOT arg_WORKING_DIRECTORY MATCHES "^\\$<")
    set(arg_WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/${arg_WORKING_DIRECTORY}")
  endif()
  set(labels ${TARGET} ${arg_LABELS})

  # PROPERTIES as the text of set_tests_properties' arguments, each name and value a bracket
  # argument, so that a value keeps its semicolons and any other character.
  list(LENGTH arg_PROPERTIES property_words)
  math(EXPR odd "${property_words} % 2")
  if(odd)
    message(FATAL_ERROR "mirrel_discover_tests: PROPERTIES takes pairs of a name and a value")
  endif()
  set(properties "")
  foreach(word IN LISTS arg_PROPERTIES)
    _mirrel_bracket(quoted "${word}")
    string(APPEND properties " ${quoted}")
  endforeach()

  # One set of files per call: the first call for a target keeps the plain names, later ones
  # (another prefix, other arguments) get a number.
  get_property(calls DIRECTORY PROPERTY "MIRREL_DISCOVERY_CALLS_${TARGET}")
  if(NOT calls)
    set(calls 0)
  endif()
  math(EXPR calls "${calls} + 1")
  set_property(DIRECTORY PROPERTY "MIRREL_DISCOVERY_CALLS_${TARGET}" ${calls})
  set(id "${TARGET}")
  if(calls GREATER 1)
    string(APPEND id "_${calls}")
  endif()
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${id}")

  # Everything the generated file needs is spelled out in it: CTest runs it in script mode,
  # where none of this directory's variables exist. Every value travels as a bracket argument,
  # so semicolons survive into the discovery script's -D definitions.
  set(definitions "")
  foreach(setting IN ITEMS
      "TEST_TARGET=${TARGET}"
      "TEST_PREFIX=${arg_TEST_PREFIX}"
      "TEST_SUFFIX=${arg_TEST_SUFFIX}"
      "TEST_EXTRA_ARGS=${arg_EXTRA_ARGS}"
      "TEST_LABELS=${labels}"
      "TEST_PROPERTIES=${properties}"
      "TEST_WORKING_DIR=${arg_WORKING_DIRECTORY}"
      "DISCOVERY_TIMEOUT=${arg_DISCOVERY_TIMEOUT}")
    _mirrel_bracket(quoted "-D${setting}")
    string(APPEND definitions "      ${quoted}\n")
  endforeach()
  string(CONCAT include_content
    "set(test_executable [==[$<TARGET_FILE:${TARGET}>]==])\n"
    "set(tests_file [==[${base}_tests-$<CONFIG>.cmake]==])\n"
    "if(NOT EXISTS \"\${test_executable}\")\n"
    "  add_test([==[${id}_NOT_BUILT]==] [==[${id}_NOT_BUILT]==])\n"
    "  return()\n"
    "endif()\n"
    "if(NOT EXISTS \"\${tests_file}\"\n"
    "   OR NOT \"\${tests_file}\" IS_NEWER_THAN \"\${test_executable}\"\n"
    "   OR NOT \"\${tests_file}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\"\n"
    "   OR NOT \"\${tests_file}\" IS_NEWER_THAN [==[${CMAKE_CURRENT_FUNCTION_LIST_DIR}/MirrelTestDiscoveryAddTests.cmake]==])\n"
    "  execute_process(\n"
    "    COMMAND [==[${CMAKE_COMMAND}]==]\n"
    "      \"-DTEST_EXECUTABLE=\${test_executable}\"\n"
    "${definitions}"
    "      \"-DCTEST_FILE=\${tests_file}\"\n"
    "      -P [==[${CMAKE_CURRENT_FUNCTION_LIST_DIR}/MirrelTestDiscoveryAddTests.cmake]==]\n"
    "    RESULT_VARIABLE discovery_result)\n"
    "  if(NOT discovery_result EQUAL 0)\n"
    "    file(REMOVE \"\${tests_file}\")\n"
    # A visible failing test rather than a suite that silently shrinks to nothing.
    "    add_test([==[${id}_DISCOVERY_FAILED]==] [==[${CMAKE_COMMAND}]==] -E false)\n"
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
