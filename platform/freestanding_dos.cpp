// The memory and string functions of the DOS build, which has no C library;
// the compiler may call the first four itself. Plain loops, compiled with
// -fno-builtin and -fno-tree-loop-distribute-patterns so they never turn
// into calls to themselves. The tests build this file on Linux with
// HDRSCAN_FREESTANDING_TEST, which renames each function with a "fs_"
// prefix, and hold it to the C library's.
#include <stddef.h>
#include <stdint.h>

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

// The 32-bit word at p, which needs no alignment.
inline uint32_t word_at(const unsigned char* p)
{
    uint32_t w;
    __builtin_memcpy(&w, p, 4);
    return w;
}

// Tells whether one of the 16 bytes at p is b, whose copies fill
// pattern: exact, and out of line, since it is asked only where the quick
// test flags.
__attribute__((noinline)) bool holds_byte(const unsigned char* p, uint32_t pattern)
{
    for (int i = 0; i < 16; i += 4) {
        uint32_t w = word_at(p + i) ^ pattern;
        if ((w - 0x01010101u) & ~w & 0x80808080u)
            return true;
    }
    return false;
}

// The scanner's search for every '#' and for Ctrl-Z: eight 32-bit words a
// step, then four, which the 386 reads in one go each where they are
// aligned. Their quick flags are gathered with no branch between them; a
// byte from 0x80 up may flag falsely, so a step that flags is tested again
// exactly, and the word that holds the byte is then looked at a byte at a
// time, so the order of the bytes in a word does not matter.
void* FS_NAME(memchr)(const void* s, int c, size_t n)
{
    const unsigned char* p = static_cast<const unsigned char*>(s);
    const unsigned char* end = p + n;
    const unsigned char b = static_cast<unsigned char>(c);
    for (; p < end && (reinterpret_cast<uintptr_t>(p) & 3) != 0; ++p) {
        if (*p == b)
            return const_cast<unsigned char*>(p);
    }
    const uint32_t ones = 0x01010101u;
    const uint32_t pattern = ones * b;
    for (; end - p >= 32; p += 32) {
        uint32_t flags = ((word_at(p) ^ pattern) - ones) | ((word_at(p + 4) ^ pattern) - ones) |
            ((word_at(p + 8) ^ pattern) - ones) | ((word_at(p + 12) ^ pattern) - ones) |
            ((word_at(p + 16) ^ pattern) - ones) | ((word_at(p + 20) ^ pattern) - ones) |
            ((word_at(p + 24) ^ pattern) - ones) | ((word_at(p + 28) ^ pattern) - ones);
        if ((flags & 0x80808080u) && (holds_byte(p, pattern) || holds_byte(p + 16, pattern)))
            break;
    }
    for (; end - p >= 16; p += 16) {
        uint32_t flags = ((word_at(p) ^ pattern) - ones) | ((word_at(p + 4) ^ pattern) - ones) |
            ((word_at(p + 8) ^ pattern) - ones) | ((word_at(p + 12) ^ pattern) - ones);
        if ((flags & 0x80808080u) && holds_byte(p, pattern))
            break;
    }
    for (; p < end; ++p) {
        if (*p == b)
            return const_cast<unsigned char*>(p);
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
