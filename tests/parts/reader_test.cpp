// The text-mode reader: CR dropping, Ctrl-Z, the pieces cut a byte at a
// time across every refill boundary, the cursor that tells a byte's piece
// without cutting, and the word-at-a-time searches it all rests on.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "files.h"
#include "fixture.h"
#include "guarded.h"
#include "harness.h"
#include "reference.h"
#include "scan/reader.h"
#include "scan/words.h"

namespace {

using pieces = std::vector<std::string>;

// The pieces that the production reader cuts from bytes, read from a file
// in reads of chunk bytes. A read error fails the calling test.
pieces production_pieces(const std::string& bytes, size_t chunk)
{
    // The same bytes come in for many read sizes in a row; they are written
    // to the file once.
    static std::string dir;
    static std::string written;
    if (dir.empty()) {
        dir = make_temp_dir();
        atexit([] { remove_tree(dir); });
    }
    std::string path = dir + "/pieces";
    if (written != bytes || !path_exists(path)) {
        write_file(path, bytes);
        written = bytes;
    }
    harness_read got = harness_pieces(path.c_str(), chunk);
    EXPECT_EQ(got.error, 0);
    return got.pieces;
}

struct piece_case {
    const char* what;
    std::string input;
    pieces expected;
};

std::string repeat(char c, size_t n)
{
    return std::string(n, c);
}

std::vector<piece_case> piece_cases()
{
    return {
        {"empty source", "", {}},
        {"LF lines", "a\nbc\n", {"a\n", "bc\n"}},
        {"CR LF lines read like LF lines", "a\r\nbc\r\n", {"a\n", "bc\n"}},
        {"last line without LF", "a\nb", {"a\n", "b"}},
        {"CR alone is dropped, lines join", "a\rb\rc", {"abc"}},
        {"second of two CRs is delivered", "a\r\r\nb", {"a\r\n", "b"}},
        {"CR CR CR LF keeps one CR and the LF", "a\r\r\r\n", {"a\r\n"}},
        {"CR at the very end", "ab\r", {"ab"}},
        {"Ctrl-Z ends the text",
            "a\nb\x1a"
            "c\nd\n",
            {"a\n", "b"}},
        {"Ctrl-Z after a dropped CR ends the text",
            "a\r\x1a"
            "b\n",
            {"a"}},
        {"Ctrl-Z first",
            "\x1a"
            "abc\n",
            {}},
        {"zero bytes are delivered", std::string("a\0b\n", 4), {std::string("a\0b\n", 4)}},
        {"exactly 254 before LF gives an LF piece", repeat('x', 254) + "\n", {repeat('x', 254), "\n"}},
        {"253 and LF fit one piece", repeat('x', 253) + "\n", {repeat('x', 253) + "\n"}},
        {"300 characters in two pieces", repeat('y', 300) + "\n", {repeat('y', 254), repeat('y', 46) + "\n"}},
        {"dropped CRs do not count toward 254", repeat('z', 200) + "\r\r\r" + repeat('z', 60),
            {repeat('z', 200) + "\r" + repeat('z', 53), repeat('z', 7)}},
        {"CR-only lines become pieces of 254", repeat('q', 127) + "\r" + repeat('q', 127) + "\r" + "qq\r",
            {repeat('q', 254), "qq"}},
        {"a CR whose byte starts the next piece", repeat('w', 254) + "\rv\n", {repeat('w', 254), "v\n"}},
        {"a CR whose byte ends a piece", repeat('w', 253) + "\rvu\n", {repeat('w', 253) + "v", "u\n"}},
        {"pieces of CR pairs alone", repeat('\r', 1020), {repeat('\r', 254), repeat('\r', 254), "\r\r"}},
    };
}

// Reads of 1, 2, 3, ... bytes put every byte of a case on a refill boundary.
const size_t chunks[] = {1, 2, 3, 7, 64, 65536};

TEST(reader, pieces_follow_the_text_rules)
{
    for (const piece_case& c : piece_cases()) {
        ASSERT_EQ(reference_pieces(c.input), c.expected) << c.what << " (reference)";
        for (size_t chunk : chunks)
            EXPECT_EQ(production_pieces(c.input, chunk), c.expected) << c.what << ", reads of " << chunk;
    }
}

TEST(reader, long_sources_cross_refills_with_pieces_in_flight)
{
    // A source longer than the buffer, with lines of every length up to 600
    // and CR runs, so pieces straddle each refill at every offset.
    std::string input;
    for (int i = 0; input.size() < 300000; ++i) {
        input += std::string(static_cast<size_t>(i % 600), 'a' + i % 26);
        if (i % 7 == 0)
            input += "#include \"h" + std::to_string(i) + ".h\"";
        input += (i % 3 == 0) ? "\r\n" : (i % 11 == 0) ? "\r\r\n" : (i % 13 == 0) ? "\r" : "\n";
    }
    pieces all = reference_pieces(input);
    for (size_t chunk : {size_t(997), size_t(4096), size_t(65536), size_t(plat_read_size)})
        EXPECT_EQ(production_pieces(input, chunk), all) << "reads of " << chunk;
}

TEST(reader, ctrl_z_ends_the_text_wherever_it_stands)
{
    // Each read is cut at its first Ctrl-Z, and no read follows: one at
    // every offset around lines, and across refills on both sides of the
    // read size.
    const std::string line = "#include \"name.h\"";
    std::string base;
    for (size_t run : {size_t(0), size_t(31), size_t(64), size_t(150)})
        base += std::string(run, 'c') + line + (run % 2 ? "\r\n" : "\n");
    for (size_t at = 0; at <= base.size(); ++at) {
        std::string input = base;
        input.insert(at, "\x1a");
        for (size_t chunk : chunks)
            ASSERT_EQ(production_pieces(input, chunk), reference_pieces(input))
                << "Ctrl-Z at " << at << ", reads of " << chunk;
    }
    std::string input;
    for (int i = 0; input.size() < 300000; ++i)
        input += std::string(static_cast<size_t>(i % 300), 'k') + (i % 5 == 0 ? line : "") + "\n";
    for (size_t at :
        {size_t(65535), size_t(65536), size_t(98303), size_t(98304), size_t(98305), size_t(200000)}) {
        std::string cut = input;
        cut[at] = '\x1a';
        for (size_t chunk : {size_t(4096), size_t(65536), size_t(98304)})
            EXPECT_EQ(production_pieces(cut, chunk), reference_pieces(cut)) << "Ctrl-Z at " << at;
    }
}

// Each piece of one line as cutting gives it: where it starts, the index
// after its last raw byte, and whether it is full.
struct cut_range {
    size_t start, after;
    bool full;
};

std::vector<cut_range> cut_ranges(const std::string& text)
{
    std::vector<cut_range> ranges;
    const unsigned char* b = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t at = 0; at < text.size();) {
        char piece[scan_piece_max];
        size_t n;
        size_t after;
        EXPECT_TRUE(scan_cut_piece(b, at, text.size(), false, piece, &n, &after));
        if (n == 0)
            break;
        ranges.push_back({at, after, n == scan_piece_max});
        at = after;
    }
    return ranges;
}

TEST(reader, cursor_tells_the_piece_of_every_byte)
{
    // A line of CR runs, pairs and single bytes, some long, some random:
    // walked to every byte in one go and in steps of every size, the
    // cursor names the piece that cutting gives that byte, and holds no
    // count past it.
    std::vector<std::string> lines = {repeat('a', 1000), repeat('\r', 1001), repeat('a', 253) + "\r\r" + "bc",
        repeat('a', 254) + "\r" + repeat('b', 300)};
    std::mt19937 random(7);
    const char alphabet[] = {'\r', '\r', 'x', 'y', '#'};
    for (int k = 0; k < 20; ++k) {
        std::string line;
        for (int i = 0; i < 1500; ++i)
            line += alphabet[random() % sizeof alphabet];
        lines.push_back(line);
    }
    for (const std::string& line : lines) {
        ASSERT_EQ(line.find('\n'), std::string::npos);
        const unsigned char* b = reinterpret_cast<const unsigned char*>(line.data());
        std::vector<cut_range> ranges = cut_ranges(line);
        // The start of the piece that holds the byte at t, or that is in
        // progress at the end: after a full piece, the next.
        auto piece_of = [&](size_t t) {
            size_t start = 0;
            for (const cut_range& r : ranges) {
                if (r.start <= t)
                    start = r.full && t >= r.after ? r.after : r.start;
            }
            return start;
        };
        for (size_t step : {size_t(1), size_t(2), size_t(3), size_t(254), size_t(509), line.size()}) {
            scan_cursor c;
            scan_cursor_at_line(&c, 0);
            for (size_t t = 0; t <= line.size();
                 t = t + step > line.size() && t < line.size() ? line.size() : t + step) {
                scan_cursor_walk(&c, b, t);
                ASSERT_EQ(c.piece, piece_of(t)) << "walked to " << t << " in steps of " << step;
                ASSERT_LT(c.held, size_t(scan_piece_max));
                if (t == line.size())
                    break;
            }
        }
    }
}

// The first byte a or b at or after p, before end, a byte at a time.
const unsigned char* plain_either(
    const unsigned char* p, const unsigned char* end, unsigned char a, unsigned char b)
{
    while (p < end && *p != a && *p != b)
        ++p;
    return p;
}

TEST(words, searches_find_what_a_byte_at_a_time_finds)
{
    // Every start, end and readable floor over bytes one bit or one away
    // from those sought, high bytes, zero bytes, and every place of a word:
    // the machine's byte order decides where a marked byte stands, so this
    // fails where it is taken the wrong way round.
    const unsigned char fillers[][4] = {{'"', '$', 0x19, 0x1b}, {0xa3, 0x9a, 0x80, 0xff},
        {0x00, 0x01, 0x3b, 0x0a}, {0xa3, '"', 0x9a, 0x1b}, {'"', '"', 0x23, 0x21}, {0x0b, 0x0c, 0x0e, 0x0d}};
    const size_t len = 40;
    unsigned char b[len];
    for (const auto& filler : fillers) {
        for (size_t i = 0; i < len; ++i)
            b[i] = filler[(i * 7 + i / 5) % 4];
        for (size_t from = 0; from <= len; ++from) {
            for (size_t end = from; end <= len; ++end) {
                for (size_t floor : {size_t(0), from}) {
                    const unsigned char* p = b + from;
                    const unsigned char* e = b + end;
                    for (unsigned char sought : {'"', '\r', '\n', '#', '\0'}) {
                        ASSERT_EQ(
                            scan_find_either(p, e, sought, 0x1b, b + floor), plain_either(p, e, sought, 0x1b))
                            << "from " << from << " to " << end << ", byte " << int(sought);
                        const unsigned char* last = nullptr;
                        for (const unsigned char* q = p; q < e; ++q) {
                            if (*q == sought)
                                last = q;
                        }
                        ASSERT_EQ(scan_find_last(p, e, sought), last) << "from " << from << " to " << end;
                    }
                    // The first two quotes, and no zero byte before the second.
                    const unsigned char* q1 = plain_either(p, e, '"', 0);
                    const unsigned char* q2 = q1 < e && *q1 == '"' ? plain_either(q1 + 1, e, '"', 0) : e;
                    bool two = q2 < e && *q2 == '"';
                    const unsigned char* first = nullptr;
                    const unsigned char* second = nullptr;
                    ASSERT_EQ(scan_find_two(p, e, '"', b + floor, &first, &second), two)
                        << "from " << from << " to " << end;
                    if (two) {
                        ASSERT_EQ(first, q1);
                        ASSERT_EQ(second, q2);
                    }
                }
            }
        }
    }
}

TEST(words, searches_read_nothing_outside_their_bytes)
{
    // Spans of every length up to a few words, right before memory that
    // cannot be read and then right after it, with nothing readable before
    // the span's start: a search that looks one byte outside its span stops
    // the test. The byte sought stands nowhere (so the whole span is
    // searched), last, first, or first and last.
    const size_t longest = 3 * scan_word_bytes + 1;
    for (size_t len = 0; len <= longest; ++len) {
        for (int place = 0; place < 4; ++place) {
            std::string bytes(len, 'x');
            if (len > 0 && (place == 1 || place == 3))
                bytes.back() = '"';
            if (len > 0 && (place == 2 || place == 3))
                bytes.front() = '"';
            size_t first = bytes.find('"');
            size_t last = bytes.rfind('"');
            bool two = first != std::string::npos && last != first;
            for (int side = 0; side < 2; ++side) {
                const unsigned char* p = side ? guarded_at_start(bytes) : guarded_at_end(bytes);
                const unsigned char* end = p + len;
                ASSERT_EQ(scan_find_either(p, end, '"', '#', p), first == std::string::npos ? end : p + first)
                    << "length " << len << ", place " << place;
                ASSERT_EQ(scan_find_last(p, end, '"'), last == std::string::npos ? nullptr : p + last)
                    << "length " << len << ", place " << place;
                const unsigned char* one = nullptr;
                const unsigned char* other = nullptr;
                ASSERT_EQ(scan_find_two(p, end, '"', p, &one, &other), two)
                    << "length " << len << ", place " << place;
                if (two) {
                    ASSERT_EQ(one, p + first);
                    ASSERT_EQ(other, p + last);
                }
            }
        }
    }
}

TEST(words, every_byte_of_a_word_is_marked_where_it_stands)
{
    // One byte c at each place of a word among others: marked there alone,
    // its place read back, the first and last of two told apart, and the
    // mask of the bytes from each place keeping exactly those.
    for (int c = 0; c < 256; ++c) {
        for (size_t at = 0; at < scan_word_bytes; ++at) {
            unsigned char bytes[sizeof(scan_word)];
            for (size_t i = 0; i < sizeof bytes; ++i)
                bytes[i] = static_cast<unsigned char>(c ^ (0x01 << (i % 8)));
            bytes[at] = static_cast<unsigned char>(c);
            scan_word m = scan_marks(scan_load(bytes), static_cast<unsigned char>(c));
            ASSERT_NE(m, scan_word {0}) << "byte " << c << " at " << at;
            ASSERT_EQ(scan_first_marked(m), at) << "byte " << c;
            ASSERT_EQ(scan_last_marked(m), at) << "byte " << c;
            ASSERT_EQ(scan_clear_first(m), scan_word {0}) << "byte " << c << " at " << at;
            for (size_t k = 0; k < scan_word_bytes; ++k)
                ASSERT_EQ((m & scan_bytes_from(k)) != 0, at >= k)
                    << "byte " << c << " at " << at << ", from " << k;
            if (at + 1 < scan_word_bytes) {
                bytes[scan_word_bytes - 1] = static_cast<unsigned char>(c);
                scan_word two = scan_marks(scan_load(bytes), static_cast<unsigned char>(c));
                ASSERT_EQ(scan_first_marked(two), at);
                ASSERT_EQ(scan_last_marked(two), scan_word_bytes - 1);
                ASSERT_EQ(scan_first_marked(scan_clear_first(two)), scan_word_bytes - 1);
            }
        }
    }
}

}  // namespace
