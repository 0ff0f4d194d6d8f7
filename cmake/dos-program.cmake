# The DOS program, the one place for the DOS build's own steps: the core
# compiled freestanding in 16-bit mode (the toolchain, cmake/dos.cmake),
# laid out by ld in one segment by our script (cmake/dos-com.ld), and
# hdrscan.com the bare image of it; HDRSCAN.TXT for DOS users, and the zip
# that holds both. Included by CMakeLists.txt once the targets exist.

# The core sees HDRSCAN_DOS, takes the memory and string functions of
# platform/freestanding_dos.cpp through its own <string.h>, and must never
# have the compiler turn a loop into a call to one of them.
foreach(target hdrscan_common hdrscan_core hdrscan)
  target_compile_definitions(${target} PRIVATE HDRSCAN_DOS)
  target_include_directories(${target} BEFORE PRIVATE ${PROJECT_SOURCE_DIR}/platform/dos)
  target_compile_options(${target} PRIVATE -fno-builtin -fno-tree-loop-distribute-patterns)
endforeach()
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

# The benchmark's floor program and clock (bench/dos_bench.py), over the
# same platform layer and start-up code.
foreach(tool floor ticks)
  add_executable(hdrscan_dos_${tool} ${PROJECT_SOURCE_DIR}/bench/dos_${tool}.cpp)
  target_link_libraries(hdrscan_dos_${tool} PRIVATE hdrscan_core)
  target_compile_definitions(hdrscan_dos_${tool} PRIVATE HDRSCAN_DOS)
  target_include_directories(hdrscan_dos_${tool} BEFORE PRIVATE ${PROJECT_SOURCE_DIR}/platform/dos)
  target_compile_options(hdrscan_dos_${tool} PRIVATE -fno-builtin -fno-tree-loop-distribute-patterns)
  hdrscan_dos_com(hdrscan_dos_${tool} ${tool})
endforeach()

# For DOS users: the program and a short text with DOS line ends, both
# under 8.3 names at the top of the zip.
configure_file(${PROJECT_SOURCE_DIR}/doc/hdrscan-dos.txt ${PROJECT_BINARY_DIR}/hdrscan-dos.lf @ONLY)
file(READ ${PROJECT_BINARY_DIR}/hdrscan-dos.lf HDRSCAN_DOS_TEXT)
string(REPLACE "\n" "\r\n" HDRSCAN_DOS_TEXT "${HDRSCAN_DOS_TEXT}")
file(WRITE ${PROJECT_BINARY_DIR}/HDRSCAN.TXT "${HDRSCAN_DOS_TEXT}")
install(FILES ${PROJECT_BINARY_DIR}/hdrscan.com DESTINATION . RENAME HDRSCAN.COM)
install(FILES ${PROJECT_BINARY_DIR}/HDRSCAN.TXT DESTINATION .)
set(CPACK_GENERATOR ZIP)
set(CPACK_SYSTEM_NAME dos)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
