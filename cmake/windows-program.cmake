# The Windows program, the one place for the Windows build's own steps: the
# version resource that the program's properties show, made by the
# toolchain's windres from project()'s version, and the zip for Windows
# users, which holds hdrscan.exe stripped, HDRSCAN.TXT and the licence, the
# two texts with Windows line ends. Included by CMakeLists.txt once the
# targets exist.

# The version resource. Its copyright line is the licence's own, so the two
# never differ.
enable_language(RC)
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE HDRSCAN_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
# The four numbers of the version, 0 for those project() leaves out.
set(HDRSCAN_RC_VERSION "")
foreach(part MAJOR MINOR PATCH TWEAK)
  set(number "${PROJECT_VERSION_${part}}")
  if(number STREQUAL "")
    set(number 0)
  endif()
  list(APPEND HDRSCAN_RC_VERSION ${number})
endforeach()
list(JOIN HDRSCAN_RC_VERSION "," HDRSCAN_RC_VERSION)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/hdrscan.rc @ONLY CONTENT [=[
// Written by cmake/windows-program.cmake: the version resource of hdrscan.exe.
#include <winver.h>

VS_VERSION_INFO VERSIONINFO
FILEVERSION @HDRSCAN_RC_VERSION@
PRODUCTVERSION @HDRSCAN_RC_VERSION@
FILEFLAGSMASK VS_FFI_FILEFLAGSMASK
FILEFLAGS 0
FILEOS VOS_NT_WINDOWS32
FILETYPE VFT_APP
FILESUBTYPE VFT2_UNKNOWN
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    // US English, Unicode.
    BLOCK "040904B0"
    BEGIN
      VALUE "FileDescription", "@PROJECT_DESCRIPTION@"
      VALUE "FileVersion", "@PROJECT_VERSION@"
      VALUE "InternalName", "hdrscan"
      VALUE "LegalCopyright", "@HDRSCAN_COPYRIGHT@"
      VALUE "OriginalFilename", "hdrscan.exe"
      VALUE "ProductName", "hdrscan"
      VALUE "ProductVersion", "@PROJECT_VERSION@"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x409, 1200
  END
END
]=])
target_sources(hdrscan PRIVATE ${PROJECT_BINARY_DIR}/hdrscan.rc)

# For Windows users: the program, a short text and the licence at the top
# of the zip's one folder, the texts with CR LF so that Notepad of any age
# shows their lines.
configure_file(${PROJECT_SOURCE_DIR}/doc/hdrscan-windows.txt ${PROJECT_BINARY_DIR}/hdrscan-windows.lf @ONLY)
hdrscan_crlf_text(${PROJECT_BINARY_DIR}/hdrscan-windows.lf HDRSCAN.TXT)
hdrscan_crlf_text(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.TXT)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
install(TARGETS hdrscan RUNTIME DESTINATION .)
# The symbols are for debugging the build's own copy; a user's copy is a
# quarter of the size without them.
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR ZIP)
set(CPACK_SYSTEM_NAME win64)
