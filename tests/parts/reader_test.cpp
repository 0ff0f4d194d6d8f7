// The text-mode reader: CR dropping, Ctrl-Z, and the piece boundaries of
// both the plain and the filtering reader, across every refill boundary.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "files.h"
#include "fixture.h"
#include "harness.h"
#include "reference.h"
#include "scan/forms.h"
#include "scan/reader.h"
#include "text/text.h"

namespace {

using pieces = std::vector<std::string>;

// The pieces that the production reader yields for bytes, read from a file
// in reads of chunk bytes into a buffer of size bytes; with includes_only, only
// the pieces holding the directive. A read error fails the calling test.
pieces production_pieces(const std::string& bytes, size_t chunk, bool includes_only, size_t size = 255)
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
    harness_read got = harness_pieces(path.c_str(), chunk, includes_only, size);
    EXPECT_EQ(got.error, 0);
    EXPECT_TRUE(got.terminated) << "a piece not zero-terminated";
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
    };
}

// Reads of 1, 2, 3, ... bytes put every byte of a case on a refill boundary.
const size_t chunks[] = {1, 2, 3, 7, 64, 65536};

// The readers in each form of the searches this processor runs.
class reader : public ::testing::TestWithParam<unsigned> {
protected:
    void SetUp() override { harness_use_form(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(forms, reader, ::testing::ValuesIn(harness_form_kinds()), form_test_name);

TEST_P(reader, pieces_follow_the_text_rules)
{
    for (const piece_case& c : piece_cases()) {
        for (size_t chunk : chunks) {
            EXPECT_EQ(production_pieces(c.input, chunk, false), c.expected)
                << c.what << ", reads of " << chunk;
        }
        EXPECT_EQ(reference_pieces(c.input), c.expected) << c.what << " (reference)";
    }
}

TEST_P(reader, include_reader_keeps_the_boundaries_of_the_plain_one)
{
    // The word at each place of a case shows where a filtered piece starts,
    // and whether a piece boundary or a dropped CR inside it is honoured. A
    // bare '#' and a word that differs only in its last letter must be
    // passed over.
    const char* const words[] = {"#include", "#InClUdE", "#inc\rlude", "#", "#includ", "# \tinclude",
        "#  INCLUDE", "#\r include", "#inc lude"};
    for (const piece_case& c : piece_cases()) {
        for (const char* word : words) {
            for (size_t at = 0; at <= c.input.size(); ++at) {
                std::string input = c.input;
                input.insert(at, word);
                pieces wanted = reference_pieces_holding(input, "#include");
                for (size_t chunk : chunks) {
                    ASSERT_EQ(production_pieces(input, chunk, true), wanted)
                        << c.what << ", " << word << " at " << at << ", reads of " << chunk;
                }
            }
        }
    }
}

TEST_P(reader, include_reader_gives_full_pieces_with_their_line_ends)
{
    // Include lines of every length around the 254-byte limit, whole or
    // cut, with each kind of line end or none: a piece of exactly 254 bytes
    // may or may not end its line, and the reader must say which.
    const char* const ends[] = {"", "\n", "\r\n", "\r", "\nnext\n", "\r\r\n"};
    for (size_t length = 244; length <= 264; ++length) {
        for (size_t lead : {size_t(0), size_t(3)}) {
            for (const char* end : ends) {
                std::string line =
                    std::string(lead, ' ') + "#include \"" + std::string(length - lead - 11, 'p') + "\"";
                std::string input = line + end + "#include \"b.h\"\n";
                pieces wanted = reference_pieces_holding(input, "#include");
                for (size_t chunk : chunks) {
                    ASSERT_EQ(production_pieces(input, chunk, true), wanted)
                        << "length " << length << ", lead " << lead << ", reads of " << chunk;
                }
            }
        }
    }
}

TEST_P(reader, long_sources_cross_refills_with_pieces_in_flight)
{
    // A source longer than the buffer, with lines of every length up to 600
    // and CR runs, so pieces straddle each refill at every offset.
    std::string input;
    for (int i = 0; input.size() < 300000; ++i) {
        input += std::string(static_cast<size_t>(i % 600), 'a' + i % 26);
        if (i % 7 == 0)
            input += "#include \"h" + std::to_string(i) + ".h\"";
        input += (i % 3 == 0) ? "\r\n" : (i % 11 == 0) ? "\r\r\n" : "\n";
    }
    pieces all = reference_pieces(input);
    pieces wanted = reference_pieces_holding(input, "#include");
    for (size_t chunk : {size_t(997), size_t(4096), size_t(65536)}) {
        EXPECT_EQ(production_pieces(input, chunk, false), all) << "reads of " << chunk;
        EXPECT_EQ(production_pieces(input, chunk, true), wanted) << "reads of " << chunk;
    }
}

TEST_P(reader, ctrl_z_ends_the_text_wherever_the_search_meets_it)
{
    // The search looks for the key and Ctrl-Z together, a vector block at a
    // time, and the bytes after a key are taken before the search has
    // passed them. A Ctrl-Z at every offset around include lines, after runs
    // longer than a block and inside the names, must end the text there.
    const std::string line = "#include \"name.h\"";
    std::string base;
    for (size_t run : {size_t(0), size_t(31), size_t(64), size_t(150)})
        base += std::string(run, 'c') + line + (run % 2 ? "\r\n" : "\n");
    for (size_t at = 0; at <= base.size(); ++at) {
        std::string input = base;
        input.insert(at, "\x1a");
        pieces wanted = reference_pieces_holding(input, "#include");
        for (size_t chunk : chunks)
            ASSERT_EQ(production_pieces(input, chunk, true), wanted)
                << "Ctrl-Z at " << at << ", reads of " << chunk;
    }
    // Across refills, on both sides of the read size.
    std::string input;
    for (int i = 0; input.size() < 300000; ++i)
        input += std::string(static_cast<size_t>(i % 300), 'k') + (i % 5 == 0 ? line : "") + "\n";
    for (size_t at :
        {size_t(65535), size_t(65536), size_t(98303), size_t(98304), size_t(98305), size_t(200000)}) {
        std::string cut = input;
        cut[at] = '\x1a';
        pieces wanted = reference_pieces_holding(cut, "#include");
        for (size_t chunk : {size_t(4096), size_t(65536), size_t(98304)}) {
            EXPECT_EQ(production_pieces(cut, chunk, true), wanted)
                << "Ctrl-Z at " << at << ", reads of " << chunk;
            EXPECT_EQ(production_pieces(cut, chunk, false), reference_pieces(cut)) << "Ctrl-Z at " << at;
        }
    }
}

TEST_P(reader, search_finds_the_first_mark_from_every_start)
{
    // The search under the include reader, held to a byte-at-a-time search:
    // a '#' or a Ctrl-Z at every offset from every start, so at every place
    // in a word and a step, with a second one after it; among bytes one
    // bit or one away from '#' or Ctrl-Z, and among bytes from 0x80 up, which the
    // plain form's word test flags falsely.
    const unsigned char fillers[][4] = {
        {'"', '$', 0x19, 0x1b}, {0xa3, 0x9a, 0x80, 0xff}, {0x00, 0x01, 0x3b, 0x0a}, {0xa3, '"', 0x9a, 0x1b}};
    const size_t len = 80;
    alignas(64) unsigned char b[len + scan_read_slack];
    for (const auto& filler : fillers) {
        for (size_t from = 0; from < 24; ++from) {
            for (size_t at = from; at <= len; ++at) {
                for (unsigned char wanted : {'#', '\x1a'}) {
                    for (size_t i = 0; i < sizeof b; ++i)
                        b[i] = filler[i % 4];
                    // The stop, and one before the start that must not count.
                    b[len] = '#';
                    if (from > 0)
                        b[from - 1] = '#';
                    if (at < len)
                        b[at] = wanted;
                    if (at + 3 < len)
                        b[at + 3] = '\x1a';
                    ASSERT_EQ(harness_search(b, from), at)
                        << "from " << from << ", byte " << int(wanted) << ", filler " << int(filler[0]);
                }
            }
        }
    }
}

TEST_P(reader, limit_is_the_buffer_size_less_one)
{
    EXPECT_EQ(production_pieces("abcdef\n", 65536, false, 4), (pieces {"abc", "def", "\n"}));
    EXPECT_EQ(production_pieces("ab#include\"x\"\n", 65536, true, 12), (pieces {"ab#include\""}));
}

}  // namespace
