// A seam in the C library's readdir, which every caller in the test
// program sees, the platform layer linked into it among them: through it
// the tests give a listing without entry types, as some file systems give
// it, and one that fails midway, as a failing disk does, on a file system
// that does neither. POSIX systems only.
#ifndef HDRSCAN_TESTS_READDIR_SEAM_H
#define HDRSCAN_TESTS_READDIR_SEAM_H

// What readdir does while a test sets it; as it starts, what the C
// library does. A test that changes it sets it back.
struct readdir_seam {
    bool strip_types;            // every entry comes as DT_UNKNOWN: the platform layer must ask
    int entries_before_failure;  // this many entries more, then none, with errno EIO; -1 for no failure
};

extern readdir_seam readdir_seam_now;

#endif
