# Cross-builds hdrscan for another Linux machine with Debian's cross
# compilers (g++-TRIPLET), the machine picked by its triplet:
#   cmake -S . -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/cross-linux.cmake -DHDRSCAN_TARGET=s390x-linux-gnu
# Where qemu-user is installed, the build's programs run under
# qemu-ARCH with the cross compiler's libraries (/usr/TRIPLET), so ctest
# runs the suite there; cpack -G DEB gives a package for the machine's
# Debian architecture.
#
# -DCMAKE_CROSSCOMPILING_EMULATOR= (empty) runs nothing: the tests are then
# left out, as on a machine without qemu-user.

# CMake reads this file again for each check it compiles, in a project of
# its own: the triplet has to go along.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES HDRSCAN_TARGET)

# Each machine Debian builds for: its triplet, CMake's name of the
# processor, the qemu-user program that runs it, the Debian architecture,
# and where qemu-user finds the machine's dynamic loader and libraries.
# That is the cross compiler's own tree, but for i686: there qemu-i386 7.2
# hangs the child of every fork under the cross C library, and runs the
# x86-64 machine's own 32-bit libraries (libc6-i386, lib32stdc++6) instead.
set(HDRSCAN_CROSS_MACHINES
  "aarch64-linux-gnu aarch64 aarch64 arm64 /usr/aarch64-linux-gnu"
  "arm-linux-gnueabihf armv7l arm armhf /usr/arm-linux-gnueabihf"
  "i686-linux-gnu i686 i386 i386 /"
  "s390x-linux-gnu s390x s390x s390x /usr/s390x-linux-gnu"
  "powerpc64le-linux-gnu ppc64le ppc64le ppc64el /usr/powerpc64le-linux-gnu")
set(HDRSCAN_CROSS_KNOWN "")
foreach(machine IN LISTS HDRSCAN_CROSS_MACHINES)
  string(REPLACE " " ";" machine "${machine}")
  list(GET machine 0 triplet)
  list(APPEND HDRSCAN_CROSS_KNOWN ${triplet})
  if(triplet STREQUAL "${HDRSCAN_TARGET}")
    list(GET machine 1 CMAKE_SYSTEM_PROCESSOR)
    list(GET machine 2 HDRSCAN_QEMU_ARCH)
    list(GET machine 3 HDRSCAN_DEBIAN_ARCH)
    list(GET machine 4 HDRSCAN_QEMU_ROOT)
  endif()
endforeach()
if(NOT HDRSCAN_DEBIAN_ARCH)
  string(REPLACE ";" ", " HDRSCAN_CROSS_KNOWN "${HDRSCAN_CROSS_KNOWN}")
  message(FATAL_ERROR "cmake/cross-linux.cmake: -DHDRSCAN_TARGET=TRIPLET, one of ${HDRSCAN_CROSS_KNOWN}")
endif()

set(CMAKE_SYSTEM_NAME Linux)
# GoogleTest's build is C and C++; hdrscan's own is C++ alone.
set(CMAKE_C_COMPILER ${HDRSCAN_TARGET}-gcc)
set(CMAKE_CXX_COMPILER ${HDRSCAN_TARGET}-g++)
# libgcc linked in: armhf takes its division and unwinding helpers from
# libgcc_s otherwise, and the cross library's symbols name its package
# libgcc-s1-armhf-cross, which no armhf machine has; the package would not
# install. So every package depends on the C library alone, as on amd64.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static-libgcc)
set(CMAKE_FIND_ROOT_PATH /usr/${HDRSCAN_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(HDRSCAN_QEMU qemu-${HDRSCAN_QEMU_ARCH})
  if(HDRSCAN_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${HDRSCAN_QEMU} -L ${HDRSCAN_QEMU_ROOT})
  else()
    message(STATUS "hdrscan: qemu-${HDRSCAN_QEMU_ARCH} not found (Debian: qemu-user), ${HDRSCAN_TARGET} programs cannot run here")
  endif()
endif()
