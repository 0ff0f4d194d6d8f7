# Runs the Windows build's programs under wine, so ctest can run its suite
# on Linux: the one place wine is set up. Included by CMakeLists.txt in a
# cross build for Windows. Debian's wine64 package puts wine64 and
# wineserver in /usr/lib/wine, outside PATH.
#
# The emulator is a script written into the build folder: it makes the
# build's own wine prefix the first time, and where no wine server runs it
# starts one, which stays 30 seconds after the last program ends, and
# wine's helper processes with it, all with their streams on /dev/null
# (one run at a time does this); then it runs the program. A server or
# helper started by a program itself would inherit that program's pipes
# and hold them open, and each caller reading them would wait seconds.
#
# -DCMAKE_CROSSCOMPILING_EMULATOR= (empty) runs nothing: the tests are
# then left out, as on a machine without wine.
if(DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    message(STATUS "hdrscan: CMAKE_CROSSCOMPILING_EMULATOR is given empty, wine is not used")
  endif()
  return()
endif()
find_program(HDRSCAN_WINE64 wine64 PATHS /usr/lib/wine)
find_program(HDRSCAN_WINESERVER wineserver PATHS /usr/lib/wine)
if(NOT HDRSCAN_WINE64 OR NOT HDRSCAN_WINESERVER)
  message(STATUS "hdrscan: wine64 not found (Debian: wine64), Windows programs cannot run here")
  return()
endif()
set(HDRSCAN_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh @ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR sh ${CMAKE_BINARY_DIR}/wine-run.sh)
