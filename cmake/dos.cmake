# Builds hdrscan.com, a DOS .COM program for 386 and later processors, with
# the machine's own g++ in 16-bit mode and ld with our linker script:
#   cmake -S . -B build-dos -DCMAKE_TOOLCHAIN_FILE=cmake/dos.cmake
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(HDRSCAN_DOS ON)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_CXX_FLAGS_INIT
  "-m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-asynchronous-unwind-tables -fno-stack-protector -fno-threadsafe-statics -ffunction-sections -fdata-sections")
# Everything must fit one 64 KiB segment, with the stack. The release
# build keeps the compiler's -O3: the program takes some 27 KiB there, and
# -Os, some 7 KiB less, made the DOS bench 2 to 4% slower.
# There is no C library to link a test program against.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
