# Run by the file that mirrel_discover_tests generates, in CMake script mode, when CTest starts:
# lists the cases of TEST_EXECUTABLE and writes CTEST_FILE with one add_test per case.
#
# Inputs: TEST_TARGET, TEST_EXECUTABLE, TEST_PREFIX, TEST_SUFFIX, TEST_EXTRA_ARGS, TEST_LABELS,
# TEST_PROPERTIES (set_tests_properties' arguments as written, each a bracket argument),
# TEST_WORKING_DIR, DISCOVERY_TIMEOUT, CTEST_FILE.

cmake_minimum_required(VERSION 3.25)

execute_process(
  COMMAND "${TEST_EXECUTABLE}" --list --format terse
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  TIMEOUT ${DISCOVERY_TIMEOUT}
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_errors
  RESULT_VARIABLE listing_result)
if(NOT listing_result EQUAL 0)
  message(FATAL_ERROR
    "Listing the cases of ${TEST_EXECUTABLE} failed (${listing_result}):\n${listing}${listing_errors}")
endif()

# Bracket arguments keep any character of a name or argument literal; pick a level of '=' that
# the text itself does not close.
function(bracket out text)
  set(level "=")
  while(text MATCHES "]${level}]")
    string(APPEND level "=")
  endwhile()
  set(${out} "[${level}[${text}]${level}]" PARENT_SCOPE)
endfunction()

set(extra_args "")
foreach(arg IN LISTS TEST_EXTRA_ARGS)
  bracket(quoted "${arg}")
  string(APPEND extra_args " ${quoted}")
endforeach()
bracket(executable "${TEST_EXECUTABLE}")
bracket(labels "${TEST_LABELS}")
bracket(working_dir "${TEST_WORKING_DIR}")

set(content "")
set(count 0)
# One line per case; splitting on line breaks rather than on CMake's list separator keeps a
# semicolon inside a name intact.
string(REPLACE "\r" "" listing "${listing}")
string(LENGTH "${listing}" remaining)
while(remaining GREATER 0)
  string(FIND "${listing}" "\n" end)
  if(end EQUAL -1)
    set(line "${listing}")
    set(listing "")
  else()
    string(SUBSTRING "${listing}" 0 ${end} line)
    math(EXPR next "${end} + 1")
    string(SUBSTRING "${listing}" ${next} -1 listing)
  endif()
  string(LENGTH "${listing}" remaining)
  if(line STREQUAL "")
    continue()
  endif()
  if(line MATCHES "^(.+): benchmark$")
    continue()
  endif()
  if(NOT line MATCHES "^(.+): test$")
    message(FATAL_ERROR "Unexpected line in the listing of ${TEST_EXECUTABLE}: '${line}'")
  endif()
  set(name "${CMAKE_MATCH_1}")
  bracket(test_name "${TEST_PREFIX}${name}${TEST_SUFFIX}")
  bracket(case_name "${name}")
  string(APPEND content
    "add_test(${test_name} ${executable} --exact ${case_name}${extra_args})\n"
    "set_tests_properties(${test_name} PROPERTIES LABELS ${labels}"
    " WORKING_DIRECTORY ${working_dir}"
    # An ignored case reports itself so and exits 0. (No semicolons: a property value is a list.)
    " SKIP_REGULAR_EXPRESSION [==[test result: ok\\. 0 passed. 0 failed. 1 ignored]==])\n")
  if(NOT TEST_PROPERTIES STREQUAL "")
    # The caller's own, after ours: what it sets there wins.
    string(APPEND content "set_tests_properties(${test_name} PROPERTIES${TEST_PROPERTIES})\n")
  endif()
  math(EXPR count "${count} + 1")
endwhile()

if(count EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} listed no cases")
endif()
file(WRITE "${CTEST_FILE}" "${content}")
