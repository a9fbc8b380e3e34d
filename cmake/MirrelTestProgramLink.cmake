# How our own test programs are linked; the installed package imposes no link choice on others.
#
# A child-process run starts the test program afresh for every test, so its start-up is paid once
# per test. Linked statically it starts with none of the dynamic loader's work (loading the shared
# libraries, binding symbols, relocating), in about half the time; stack traces still name its
# functions, read from the program's own symbol table. Sanitizer runtimes and valgrind's memcheck
# need the shared C library, so sanitizer builds and MIRREL_STATIC_TEST_PROGRAMS=OFF link
# dynamically: the C++ runtime still built in, and the runner's symbols exported so that the C
# library names the frames around a failed check.
option(MIRREL_STATIC_TEST_PROGRAMS "Link our own test programs statically (they start faster)" ON)

function(mirrel_link_test_program target)
  if(MIRREL_SANITIZE)
    target_link_options(${target} PRIVATE ${MIRREL_RUNNER_EXPORT_LINK_OPTION})
  elseif(MIRREL_STATIC_TEST_PROGRAMS AND NOT WIN32)
    target_link_options(${target} PRIVATE -static "LINKER:--gc-sections")
  else()
    target_link_options(${target} PRIVATE ${MIRREL_RUNNER_EXPORT_LINK_OPTION}
                        -static-libstdc++ -static-libgcc "LINKER:--gc-sections")
  endif()
endfunction()
