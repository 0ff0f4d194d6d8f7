// The memory and string functions of the DOS build, which has no C library:
// platform/freestanding_dos.cpp provides exactly these.
#ifndef HDRSCAN_DOS_STRING_H
#define HDRSCAN_DOS_STRING_H

#include <stddef.h>

extern "C" {
void* memcpy(void* to, const void* from, size_t n);
void* memmove(void* to, const void* from, size_t n);
void* memset(void* to, int c, size_t n);
int memcmp(const void* a, const void* b, size_t n);
void* memchr(const void* s, int c, size_t n);
size_t strlen(const char* s);
int strcmp(const char* a, const char* b);
char* strrchr(const char* s, int c);
char* strstr(const char* haystack, const char* needle);
}

#endif
