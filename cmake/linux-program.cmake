# The Linux program, the one place for the Linux builds' own steps: what is
# installed beside the binary, and the Debian package's own fields, both as
# Debian's policy has them and lintian checks them: the binary stripped,
# the man page and the changelog compressed with gzip -9n (which keeps no
# name or date, so every build gives the same bytes), the licence in the
# copyright file, and a description of more than its one line. Included by
# CMakeLists.txt once the targets exist.

install(TARGETS hdrscan RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Compresses from (a file in the build folder) into from.gz and installs
# that in destination. It runs when CMake does, which it does again when
# the file's source changes: configure_file made each of them.
find_program(HDRSCAN_GZIP gzip REQUIRED)
function(hdrscan_install_gzipped from destination)
  execute_process(COMMAND ${HDRSCAN_GZIP} -9n -c ${from} OUTPUT_FILE ${from}.gz COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${from}.gz DESTINATION ${destination})
endfunction()
hdrscan_install_gzipped(${PROJECT_BINARY_DIR}/hdrscan.1 ${CMAKE_INSTALL_MANDIR}/man1)
# A native package's changelog, in Debian's form; its first entry names the
# version project() sets, as the package test checks.
configure_file(${PROJECT_SOURCE_DIR}/doc/changelog ${PROJECT_BINARY_DIR}/changelog COPYONLY)
hdrscan_install_gzipped(${PROJECT_BINARY_DIR}/changelog ${CMAKE_INSTALL_DOCDIR})

# The copyright file, in Debian's machine-readable form, made from LICENSE:
# its copyright line, and the licence's text with each line indented and
# each empty line a dot. Configured from LICENSE, so that a change to it
# configures the build again.
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/LICENSE COPYONLY)
file(READ ${PROJECT_BINARY_DIR}/LICENSE licence)
if(NOT licence MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.+)$")
  message(FATAL_ERROR "LICENSE has no line 'Copyright (c) ...' before its text")
endif()
set(holder "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" licence)
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " licence "${licence}")
file(WRITE ${PROJECT_BINARY_DIR}/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: ${PROJECT_NAME}\n"
  "\n"
  "Files: *\n"
  "Copyright: ${holder}\n"
  "License: Expat\n"
  " ${licence}\n")
install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The make recipes, which users copy whole beside their sources: installed
# as they stand, tabs and all, where the man page points.
install(FILES ${PROJECT_SOURCE_DIR}/examples/GNUmakefile ${PROJECT_SOURCE_DIR}/examples/BSDmakefile
  ${PROJECT_SOURCE_DIR}/examples/makefile.wat DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The package: its binary stripped as cmake --install --strip does it (with
# the cross build's own strip, which CMake finds beside its compiler), and
# the lines of the description under project()'s one.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION "hdrscan writes make dependencies for a directory of C and C++ sources:
one entry per source, the object name, a colon and a tab, then every name
the source includes with a double-quoted #include line. The entries go to
the console and to a list file that GNU make and BSD make include as it
stands, in the DOS list format (CR LF line ends), each name written so
that make reads it back as that one file name.
.
It reads no flags and opens no included file, so it is fast on large
trees; unlike gcc -MM it does not follow a header's own includes.")
