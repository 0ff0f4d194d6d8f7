// The DOS build's own memory and string functions, built here with an
// "fs_" prefix, held to the C library's on a table of cases.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

extern "C" {
void* fs_memcpy(void* to, const void* from, size_t n);
void* fs_memmove(void* to, const void* from, size_t n);
void* fs_memset(void* to, int c, size_t n);
int fs_memcmp(const void* a, const void* b, size_t n);
void* fs_memchr(const void* s, int c, size_t n);
size_t fs_strlen(const char* s);
int fs_strcmp(const char* a, const char* b);
char* fs_strrchr(const char* s, int c);
char* fs_strstr(const char* haystack, const char* needle);
}

namespace {

// The standard fixes only the sign of a comparison's result, so 5 from one library and 1 from the
// other both become 1 here and agree.
int sign(int v)
{
    return (v > 0) - (v < 0);
}

// Strings with zero bytes, bytes above 127 and repeats, to search and compare.
const std::vector<std::string> texts = {
    std::string(),
    std::string("a"),
    std::string("abc"),
    std::string("abcabc"),
    std::string("ab\0cd", 5),
    std::string("\xff\x80z", 3),
    std::string("#include \"x.h\""),
    std::string(300, 'q'),
};

TEST(freestanding, search_and_length_functions)
{
    for (const std::string& t : texts) {
        // The string functions stop at the first zero byte, while memchr is given t.size(): for
        // "ab\0cd" the length is 2, yet memchr searches all 5 bytes.
        const char* s = t.c_str();
        EXPECT_EQ(fs_strlen(s), strlen(s)) << t;
        // The searches convert c to a byte, so 'a' + 256 must find 'a'. For 0, strrchr finds the
        // terminator, which lies outside memchr's range.
        for (int c : {0, int {'a'}, int {'c'}, int {'q'}, int {'z'}, 0xff, 0x80, int {'"'}, 'a' + 256}) {
            EXPECT_EQ(fs_memchr(s, c, t.size()), memchr(s, c, t.size())) << t << " " << c;
            EXPECT_EQ(fs_strrchr(s, c), strrchr(s, c)) << t << " " << c;
        }
        // An empty needle matches at the start; "cab" is found only across the repeat in "abcabc",
        // and "cd" never, as it lies behind a zero byte.
        for (const char* needle : {"", "a", "bc", "abc", "cab", "cd", "x.h\"", "qqqq", "zz"})
            EXPECT_EQ(fs_strstr(s, needle), strstr(s, needle)) << t << " " << needle;
    }
}

TEST(freestanding, memchr_at_every_offset_and_length)
{
    // The search goes a word at a time from an aligned start: the byte at
    // every place from every start, over every length around the words'
    // ends, among bytes one bit or one away from it.
    alignas(8) unsigned char b[64];
    // The furthest range ends at 7 + 40 = 47, inside the 64 bytes.
    for (size_t from = 0; from < 8; ++from) {
        for (size_t n = 0; n <= 40; ++n) {
            for (size_t at = 0; at <= n; ++at) {
                for (int c : {0, 0x23, 0x80, 0xff}) {
                    // Flipping one bit keeps every byte different from c, and refilling removes
                    // the match planted by the previous round.
                    for (size_t i = 0; i < sizeof b; ++i)
                        b[i] = static_cast<unsigned char>(c ^ (1 << (i % 8)));
                    // With at == n nothing is planted, so the search must return null.
                    if (at < n)
                        b[from + at] = static_cast<unsigned char>(c);
                    ASSERT_EQ(fs_memchr(b + from, c, n), memchr(b + from, c, n))
                        << "from " << from << ", length " << n << ", at " << at << ", byte " << c;
                }
            }
        }
    }
}

TEST(freestanding, comparisons)
{
    for (const std::string& a : texts) {
        for (const std::string& b : texts) {
            // The shorter size keeps both reads in bounds; "abc" and "abcabc" are then equal to
            // memcmp but not to strcmp.
            size_t n = a.size() < b.size() ? a.size() : b.size();
            EXPECT_EQ(sign(fs_memcmp(a.data(), b.data(), n)), sign(memcmp(a.data(), b.data(), n)))
                << a << " " << b;
            EXPECT_EQ(sign(fs_strcmp(a.c_str(), b.c_str())), sign(strcmp(a.c_str(), b.c_str())))
                << a << " " << b;
        }
    }
}

TEST(freestanding, copies_fills_and_overlapping_moves)
{
    for (size_t n : {size_t {0}, size_t {1}, size_t {7}, size_t {64}, size_t {255}}) {
        for (size_t from = 0; from < 9; ++from) {
            for (size_t to = 0; to < 9; ++to) {
                std::vector<unsigned char> mine(300), theirs(300);
                // Multiples of 7 repeat only after 256 bytes, so a byte moved from the wrong place
                // shows. The furthest write ends at 8 + 255 = 263, leaving a tail that must stay
                // unchanged.
                for (size_t i = 0; i < mine.size(); ++i)
                    mine[i] = theirs[i] = static_cast<unsigned char>(i * 7);
                EXPECT_EQ(fs_memmove(mine.data() + to, mine.data() + from, n), mine.data() + to);
                memmove(theirs.data() + to, theirs.data() + from, n);
                EXPECT_EQ(mine, theirs) << "move " << n << " from " << from << " to " << to;
            }
        }
        // The extra byte must stay 0 in the targets, which exposes a copy or fill that runs one
        // too far.
        std::vector<unsigned char> src(n + 1, 0x5a), mine(n + 1, 0), theirs(n + 1, 0);
        EXPECT_EQ(fs_memcpy(mine.data(), src.data(), n), mine.data());
        memcpy(theirs.data(), src.data(), n);
        EXPECT_EQ(mine, theirs) << "copy " << n;
        // Only the low byte of the value counts: 0x1a5 fills with 0xa5.
        EXPECT_EQ(fs_memset(mine.data(), 0x1a5, n), mine.data());
        memset(theirs.data(), 0x1a5, n);
        EXPECT_EQ(mine, theirs) << "fill " << n;
    }
}

}  // namespace
