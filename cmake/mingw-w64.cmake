# Cross-builds hdrscan for 64-bit Windows with Debian's mingw-w64 (the
# -posix thread-model compilers), linked statically so hdrscan.exe needs no
# DLL beside it. The tests run under wine when it is installed
# (cmake/wine.cmake):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(HDRSCAN_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${HDRSCAN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HDRSCAN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${HDRSCAN_MINGW_TRIPLE}-windres)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_FIND_ROOT_PATH /usr/${HDRSCAN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
