// The memory and string functions of the DOS build, which has no C library;
// the compiler may call the first four itself. Plain loops, compiled with
// -fno-builtin and -fno-tree-loop-distribute-patterns so they never turn
// into calls to themselves. The tests build this file on Linux with
// HDRSCAN_FREESTANDING_TEST, which renames each function with a "fs_"
// prefix, and hold it to the C library's.
#include <stddef.h>

#if defined(HDRSCAN_FREESTANDING_TEST)
#define FS_NAME(name) fs_##name
#else
#define FS_NAME(name) name
#endif

extern "C" {

void* FS_NAME(memcpy)(void* to, const void* from, size_t n)
{
    unsigned char* d = static_cast<unsigned char*>(to);
    const unsigned char* s = static_cast<const unsigned char*>(from);
    for (size_t i = 0; i < n; ++i)
        d[i] = s[i];
    return to;
}

void* FS_NAME(memmove)(void* to, const void* from, size_t n)
{
    unsigned char* d = static_cast<unsigned char*>(to);
    const unsigned char* s = static_cast<const unsigned char*>(from);
    if (d < s) {
        for (size_t i = 0; i < n; ++i)
            d[i] = s[i];
    } else {
        while (n > 0) {
            --n;
            d[n] = s[n];
        }
    }
    return to;
}

void* FS_NAME(memset)(void* to, int c, size_t n)
{
    unsigned char* d = static_cast<unsigned char*>(to);
    for (size_t i = 0; i < n; ++i)
        d[i] = static_cast<unsigned char>(c);
    return to;
}

int FS_NAME(memcmp)(const void* a, const void* b, size_t n)
{
    const unsigned char* p = static_cast<const unsigned char*>(a);
    const unsigned char* q = static_cast<const unsigned char*>(b);
    for (size_t i = 0; i < n; ++i) {
        if (p[i] != q[i])
            return p[i] < q[i] ? -1 : 1;
    }
    return 0;
}

void* FS_NAME(memchr)(const void* s, int c, size_t n)
{
    const unsigned char* p = static_cast<const unsigned char*>(s);
    for (size_t i = 0; i < n; ++i) {
        if (p[i] == static_cast<unsigned char>(c))
            return const_cast<unsigned char*>(p + i);
    }
    return nullptr;
}

size_t FS_NAME(strlen)(const char* s)
{
    size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

int FS_NAME(strcmp)(const char* a, const char* b)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
    while (*p && *p == *q) {
        ++p;
        ++q;
    }
    return *p == *q ? 0 : *p < *q ? -1 : 1;
}

char* FS_NAME(strrchr)(const char* s, int c)
{
    const char* last = nullptr;
    for (;; ++s) {
        if (*s == static_cast<char>(c))
            last = s;
        if (!*s)
            return const_cast<char*>(last);
    }
}

char* FS_NAME(strstr)(const char* haystack, const char* needle)
{
    for (;; ++haystack) {
        size_t i = 0;
        while (needle[i] && haystack[i] == needle[i])
            ++i;
        if (!needle[i])
            return const_cast<char*>(haystack);
        if (!*haystack)
            return nullptr;
    }
}
}
