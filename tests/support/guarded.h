// Bytes placed right against memory that cannot be touched, so that a
// search that reads one byte before or past what it was given stops the
// test with a fault, where the plain build of the tests would read the
// neighbouring bytes unseen and no sanitizer looks.
#ifndef HDRSCAN_TESTS_GUARDED_H
#define HDRSCAN_TESTS_GUARDED_H

#include <stddef.h>

#include <string>

// A page that may be read and written, with one that may not right before
// it and another right after it. Mapped once for the whole test program.
struct guarded_page {
    unsigned char* bytes;
    size_t size;
};

// The guarded page; aborts the test program when it cannot be mapped.
const guarded_page& guarded();

// Copies bytes (at most a page) to the end of the guarded page and returns
// where they start: the byte after the last one cannot be read.
const unsigned char* guarded_at_end(const std::string& bytes);

// Copies bytes (at most a page) to the start of the guarded page and
// returns it: the byte before the first one cannot be read.
const unsigned char* guarded_at_start(const std::string& bytes);

#endif
