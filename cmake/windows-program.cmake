# The Windows program, the one place for the Windows build's own steps: the
# version resource that the program's properties show, made by the
# toolchain's windres from project()'s version, and the zip for Windows
# users, which holds hdrscan.exe stripped, HDRSCAN.TXT, the licence and
# the recipe for wmake, the texts with Windows line ends. Included by
# CMakeLists.txt once the targets exist.

# The version resource (cmake/hdrscan.rc.in). Its copyright line is the
# licence's own, so the two never differ; the licence is configured below,
# so a change to it configures the build again.
enable_language(RC)
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE HDRSCAN_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
# The four numbers of the version, 0 for those project() leaves out (the
# empty ones drop out of the list).
set(HDRSCAN_RC_VERSION ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR} ${PROJECT_VERSION_PATCH}
  ${PROJECT_VERSION_TWEAK} 0 0 0)
list(SUBLIST HDRSCAN_RC_VERSION 0 4 HDRSCAN_RC_VERSION)
list(JOIN HDRSCAN_RC_VERSION "," HDRSCAN_RC_VERSION)
configure_file(${PROJECT_SOURCE_DIR}/cmake/hdrscan.rc.in ${PROJECT_BINARY_DIR}/hdrscan.rc @ONLY)
target_sources(hdrscan PRIVATE ${PROJECT_BINARY_DIR}/hdrscan.rc)

# For Windows users: the program, a short text, the licence and the
# example's recipe for Open Watcom's wmake at the top of the zip's one
# folder, the texts with CR LF so that Notepad of any age shows their
# lines.
hdrscan_crlf_text(${PROJECT_SOURCE_DIR}/doc/hdrscan-windows.txt HDRSCAN.TXT)
hdrscan_crlf_text(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.TXT)
hdrscan_crlf_text(${PROJECT_SOURCE_DIR}/examples/makefile.wat MAKEFILE.WAT)
install(TARGETS hdrscan RUNTIME DESTINATION .)
# The symbols are for debugging the build's own copy; a user's copy is a
# quarter of the size without them.
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR ZIP)
set(CPACK_SYSTEM_NAME win64)
