# Our warning, sanitizer and fuzzing flags, set on our own targets only: a parent project that
# builds us as a subproject keeps its own flags, and the libraries it links carry none of ours.

# The targets of `directory` and of its subdirectories that hold our own sources. A subdirectory
# whose sources come from elsewhere keeps its own flags: GoogleTest built from its sources when
# cross-compiling (/usr/src/googletest), or anything fetched into the build tree.
function(_mirrel_targets_below directory out)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${subdirectory}" NORMALIZE in_sources)
    cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${subdirectory}" NORMALIZE in_build_tree)
    if(in_sources AND NOT in_build_tree)
      _mirrel_targets_below(${subdirectory} more)
      list(APPEND targets ${more})
    endif()
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(mirrel_apply_build_flags directory)
  set(options -Wall -Wextra
      # Failure reports name sources relative to the project root, not the build machine's checkout.
      -fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # GCC 12 reports a false -Wrestrict overlap inside std::string's operator+ (GCC bug 105329).
    list(APPEND options -Wno-restrict)
  endif()
  if(MIRREL_WERROR)
    list(APPEND options -Werror)
  endif()
  if(MIRREL_NO_EXCEPTIONS)
    # The rule of many code bases; the runner then runs each test in a child process.
    list(APPEND options -fno-exceptions)
  endif()
  set(link_options "")
  if(MIRREL_SANITIZE)
    list(APPEND options -fsanitize=${MIRREL_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    list(APPEND link_options -fsanitize=${MIRREL_SANITIZE})
  endif()
  if(MIRREL_BUILD_FUZZ)
    # Coverage feedback must reach into the libraries under test, not only the harnesses.
    list(APPEND options -fsanitize=fuzzer-no-link)
    list(APPEND link_options -fsanitize=fuzzer-no-link)
  endif()

  _mirrel_targets_below(${directory} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE" OR type MATCHES "_LIBRARY$" AND NOT type STREQUAL "INTERFACE_LIBRARY")
      target_compile_options(${target} PRIVATE ${options})
      # Static libraries are never linked themselves; PRIVATE keeps these off consumers.
      target_link_options(${target} PRIVATE ${link_options})
    endif()
  endforeach()
endfunction()
