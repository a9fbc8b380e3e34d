# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the POSIX threads flavour, which
# std::thread needs). Programs built so run on Windows, or here under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs are run through Wine when CTest or a build step needs them here.
find_program(MIRREL_WINE NAMES wine wine64)
if(MIRREL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MIRREL_WINE})
endif()

# Self-contained programs: no MinGW runtime DLLs to ship beside them or to find under Wine.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
