# Cross-compiles dovoze.exe for 64-bit Windows with MinGW-w64 (Debian's g++-mingw-w64-x86-64):
#   cmake -S . -B build/win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# Everything is linked statically, so the program needs no DLL beyond the system's. Where Wine
# is found, the tests run under it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(DOVOZE_MINGW x86_64-w64-mingw32)
# The POSIX threads flavour: it has std::thread, which the tone and the tests use.
set(CMAKE_C_COMPILER ${DOVOZE_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DOVOZE_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${DOVOZE_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${DOVOZE_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(DOVOZE_WINE NAMES wine wine64)
if(DOVOZE_WINE)
  # A prefix of the build's own, so that a run depends on nothing in the user's home.
  set(DOVOZE_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${CMAKE_COMMAND} -E env WINEPREFIX=${DOVOZE_WINEPREFIX} WINEDEBUG=-all ${DOVOZE_WINE})
endif()
