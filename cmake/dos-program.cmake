# The DOS program, the one place for the DOS build's own steps: the core
# compiled freestanding in 16-bit mode (the toolchain, cmake/dos.cmake),
# laid out by ld in one segment by our script (cmake/dos-com.ld), and
# hdrscan.com the bare image of it; HDRSCAN.TXT for DOS users, and the zip
# that holds both with the licence and the recipe for wmake. Included by
# CMakeLists.txt once the targets exist.

# The core and every program over it see HDRSCAN_DOS, take the memory and
# string functions of platform/freestanding_dos.cpp through their own
# <string.h>, and must never have the compiler turn a loop into a call to
# one of them. -fstack-usage gives each function's frame for the size
# figures.
target_compile_definitions(hdrscan_core PUBLIC HDRSCAN_DOS)
target_include_directories(hdrscan_core BEFORE PUBLIC ${PROJECT_SOURCE_DIR}/platform/dos)
target_compile_options(hdrscan_core PUBLIC -fno-builtin -fno-tree-loop-distribute-patterns -fstack-usage)
# There is nothing to run the tests on.
set(HDRSCAN_TESTS OFF)

# ld lays the program out in one segment by our script, and the .COM is
# the bare image of it; the map tells what each part takes.
set(HDRSCAN_COM_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/dos-com.ld)
set(CMAKE_CXX_LINK_EXECUTABLE
  "ld -m elf_i386 -T ${HDRSCAN_COM_SCRIPT} --oformat elf32-i386 --no-warn-rwx-segments --gc-sections -Map <TARGET>.map -o <TARGET> <OBJECTS> <LINK_LIBRARIES>")
# Makes name.com the bare image of the program target.
function(hdrscan_dos_com target name)
  set_target_properties(${target} PROPERTIES SUFFIX .elf LINK_DEPENDS ${HDRSCAN_COM_SCRIPT})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND objcopy -O binary -j .text -j .rodata -j .data $<TARGET_FILE:${target}> ${PROJECT_BINARY_DIR}/${name}.com
    VERBATIM)
endfunction()
hdrscan_dos_com(hdrscan hdrscan)
add_custom_command(TARGET hdrscan POST_BUILD COMMAND size -A $<TARGET_FILE:hdrscan> VERBATIM)

# Every build writes its size figures to dos-sizes.md beside the program,
# the frames read from the .su files of the targets that make it.
set(HDRSCAN_SIZE_FACTS ${PROJECT_BINARY_DIR}/dos-sizes-facts.cmake)
set(su_dirs hdrscan_core hdrscan)
list(TRANSFORM su_dirs REPLACE "(.+)" "${PROJECT_BINARY_DIR}/CMakeFiles/\\1.dir")
file(WRITE ${HDRSCAN_SIZE_FACTS}
  "set(ELF ${PROJECT_BINARY_DIR}/hdrscan.elf)\n"
  "set(COM ${PROJECT_BINARY_DIR}/hdrscan.com)\n"
  "set(SU_DIRS \"${su_dirs}\")\n"
  "set(COMPILER \"g++ ${CMAKE_CXX_COMPILER_VERSION}\")\n")
add_custom_command(TARGET hdrscan POST_BUILD
  COMMAND ${CMAKE_COMMAND} -DFACTS=${HDRSCAN_SIZE_FACTS} -DOUT=${PROJECT_BINARY_DIR}/dos-sizes.md
    -P ${PROJECT_SOURCE_DIR}/cmake/dos-sizes.cmake
  VERBATIM)

# The benchmark's floor program and clock (bench/dos_bench.py), over the
# same platform layer and start-up code.
foreach(tool floor ticks)
  add_executable(hdrscan_dos_${tool} ${PROJECT_SOURCE_DIR}/bench/dos_${tool}.cpp)
  target_link_libraries(hdrscan_dos_${tool} PRIVATE hdrscan_core)
  hdrscan_dos_com(hdrscan_dos_${tool} ${tool})
endforeach()

# For DOS users: the program, a short text, the licence and the example's
# recipe for Open Watcom's wmake, all with 8.3 names and the texts with DOS
# line ends, at the top of a zip whose own name is 8.3 too: HDRSCN01.ZIP
# for version 0.1.
hdrscan_crlf_text(${PROJECT_SOURCE_DIR}/doc/hdrscan-dos.txt HDRSCAN.TXT)
hdrscan_crlf_text(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.TXT)
hdrscan_crlf_text(${PROJECT_SOURCE_DIR}/examples/makefile.wat MAKEFILE.WAT)
install(FILES ${PROJECT_BINARY_DIR}/hdrscan.com DESTINATION . RENAME HDRSCAN.COM)
string(REPLACE "." "" HDRSCAN_VERSION_DIGITS ${PROJECT_VERSION})
string(LENGTH ${HDRSCAN_VERSION_DIGITS} digits)
math(EXPR letters "8 - ${digits}")
string(SUBSTRING HDRSCN 0 ${letters} HDRSCAN_ZIP_NAME)
set(CPACK_PACKAGE_FILE_NAME ${HDRSCAN_ZIP_NAME}${HDRSCAN_VERSION_DIGITS})
set(CPACK_GENERATOR ZIP)
set(CPACK_ARCHIVE_FILE_EXTENSION ZIP)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
