# Writes what a program prints to a file, with one environment variable set for it: the build
# makes mirrel-parse's completion files and manual page this way.
#
#   cmake -DPROGRAM=path -DVARIABLE=NAME -DVALUE=value -DOUTPUT=file [-DEMULATOR=...] -P this-file
#
# The file is replaced only once the program has succeeded, so that a failed run leaves no file
# for the next build to take as made.
foreach(required PROGRAM VARIABLE VALUE OUTPUT)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "MirrelProgramOutput.cmake needs -D${required}=...")
  endif()
endforeach()
set(ENV{${VARIABLE}} "${VALUE}")
execute_process(COMMAND ${EMULATOR} ${PROGRAM}
                OUTPUT_FILE ${OUTPUT}.part
                ERROR_VARIABLE errors
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT}.part)
  message(FATAL_ERROR "${VARIABLE}=${VALUE} ${PROGRAM} failed (${status}):\n${errors}")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
