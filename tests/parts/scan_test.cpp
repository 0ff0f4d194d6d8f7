// The include scanner: which pieces give names, the entry bytes, the object
// name, and sources that are not plain readable files.
#include <errno.h>
#include <gtest/gtest.h>
#include <stddef.h>
#include <string.h>
#include <sys/stat.h>
#if defined(_WIN32)
#include <windows.h>
#endif

#include <string>
#include <vector>

#include "files.h"
#include "fixture.h"
#include "harness.h"
#include "list/list.h"
#include "reference.h"
#include "scan/directive.h"
#include "scan/forms.h"
#include "scan/lines.h"
#include "scan/scan.h"
#include "scan/scan_parts.h"
#include "text/text.h"

namespace {

using names = std::vector<std::string>;

// The names a source gives where file names keep their case (kept) and
// where they ignore it (lowered); only the letters 'A' to 'Z' differ.
struct name_case {
    const char* what;
    std::string source;
    names kept;
    names lowered;
};

std::vector<name_case> name_cases()
{
    std::string long_line = "#include " + std::string(250, ' ') + "\"late.h\"\n";
    std::string split_directive = std::string(250, ' ') + "#include \"cut.h\"\n";
    std::string split_blanks = std::string(245, ' ') + "#" + std::string(20, ' ') + "include \"cut.h\"\n";
    return {
        {"angle include gives nothing", "#include <stdio.h>\n", {}, {}},
        {"quoted include", "#include \"a.h\"\n", {"a.h"}, {"a.h"}},
        {"capitals", "#INCLUDE \"CONFIG.H\"\r\n", {"CONFIG.H"}, {"config.h"}},
        {"mixed case", "#InClUdE \"cJSON.h\"\n", {"cJSON.h"}, {"cjson.h"}},
        {"behind a line comment", "// #include \"old.h\"\n", {"old.h"}, {"old.h"}},
        {"inside a block comment", "/* #include \"blk.h\" */\n", {"blk.h"}, {"blk.h"}},
        {"after other text", "x = 1; #include \"mid.h\"\n", {"mid.h"}, {"mid.h"}},
        {"blank between # and include", "# include \"b.h\"\n", {"b.h"}, {"b.h"}},
        {"tab between # and include", "#\tinclude \"t.h\"\n", {"t.h"}, {"t.h"}},
        {"nested blanks and tabs", "  #  \t include\t\"n.h\"\n", {"n.h"}, {"n.h"}},
        {"blanks then capitals", "#  INCLUDE \"UP.H\"\n", {"UP.H"}, {"up.h"}},
        {"dropped CR among the blanks", "# \r include \"c.h\"\r\n", {"c.h"}, {"c.h"}},
        {"blank inside the word is no directive", "#inc lude \"no.h\"\n", {}, {}},
        {"blanks carry include past the piece end", split_blanks, {}, {}},
        {"longer word qualifies", "#includes \"yes.h\"\n", {"yes.h"}, {"yes.h"}},
        {"name ends at the next quote", "#include \"config.h\" /* see \"notes\" */\n", {"config.h"},
            {"config.h"}},
        {"quote before the directive counts", "\"x\" #include y\"\n", {"x"}, {"x"}},
        {"adjacent quotes give an empty name", "#include \"\"\n", {""}, {""}},
        {"a lone quote gives nothing", "#include \"open.h\n", {}, {}},
        {"blanks around the name's quotes", "#include  \t \"sp.h\"  \n", {"sp.h"}, {"sp.h"}},
        {"repeats are kept in order", "#include \"b.h\"\n#include \"a.h\"\n#include \"b.h\"\n",
            {"b.h", "a.h", "b.h"}, {"b.h", "a.h", "b.h"}},
        {"quotes past the first 254 bytes are lost", long_line, {}, {}},
        {"directive split by the 254 boundary", split_directive, {}, {}},
        {"zero byte hides the rest", std::string("\0#include \"z.h\"\n", 16), {}, {}},
        {"zero byte before the directive hides it", std::string("\"q\"\0#include \"w\"\n", 17), {}, {}},
        {"zero byte inside the name", std::string("#include \"a\0b.h\"\n", 17), {}, {}},
        {"zero byte after the name", std::string("#include \"z.h\"\0 \"w\"\n", 20), {"z.h"}, {"z.h"}},
        {"near miss before a zero byte", std::string("#includ\0#include \"r.h\"\n#include \"s.h\"\n", 39),
            {"s.h"}, {"s.h"}},
        {"Ctrl-Z ends the source", "#include \"a.h\"\n\x1a#include \"b.h\"\n", {"a.h"}, {"a.h"}},
        {"Ctrl-Z inside a line", "#include \"a.h\"\x1a\"\n", {"a.h"}, {"a.h"}},
        {"CR-only lines read as one long line", "#include \"a.h\"\r#include \"b.h\"\r", {"a.h"}, {"a.h"}},
        {"blank and percent kept", "#include \"my file%s.h\"\n", {"my file%s.h"}, {"my file%s.h"}},
        {"bytes above 127 unchanged", "#include \"\xc4\xd6.h\"\n", {"\xc4\xd6.h"}, {"\xc4\xd6.h"}},
        {"capitals and their neighbours", "#include \"@ABCDEFGHIJKLMNOPQRSTUVWXYZ[`az{\"\n",
            {"@ABCDEFGHIJKLMNOPQRSTUVWXYZ[`az{"}, {"@abcdefghijklmnopqrstuvwxyz[`az{"}},
        {"no final line end", "#include \"end.h\"", {"end.h"}, {"end.h"}},
    };
}

// The names scan_piece gives for the pieces of source, with or without
// lowering.
names piece_names(const std::string& source, int fold_case)
{
    names found;
    for (const std::string& p : reference_pieces(source)) {
        char piece[scan_piece_buffer] = {};
        char lowered[scan_piece_buffer];
        memcpy(piece, p.data(), p.size());
        const char* name = nullptr;
        scan_piece tp = {piece, p.size(), false};
        size_t n = 0;
        if (scan_piece_name(&tp, fold_case, lowered, &name, &n))
            found.emplace_back(name, n);
    }
    return found;
}

std::string entry_of(const names& found, const char* object)
{
    return reference_entry(object, found).value_or("(no entry)");
}

// Console and list file bytes of scan_source run in-process on path, with
// its result (0 or an error code).
struct scan_capture {
    int result = -1;
    std::string console;
    std::string list;
};

scan_capture capture_scan(const std::string& path, bool exact_only = false)
{
    scan_capture capture;
    std::string dir = make_temp_dir();
    std::string console_path = dir + "/console";
    std::string list_path = dir + "/list";
    capture.result = harness_scan(path.c_str(), console_path.c_str(), list_path.c_str(), exact_only);
    capture.console = read_file(console_path);
    capture.list = read_file(list_path);
    remove_tree(dir);
    return capture;
}

// The sources are named as the run names them, in the current folder: a
// path with a drive or a folder would make an object name make misreads.
// Each test runs in every form of the searches this processor runs.
class scan_source_test : public inside_folder_test, public ::testing::WithParamInterface<unsigned> {
protected:
    void SetUp() override
    {
        inside_folder_test::SetUp();
        harness_use_form(GetParam());
    }
};

INSTANTIATE_TEST_SUITE_P(forms, scan_source_test, ::testing::ValuesIn(harness_form_kinds()), form_test_name);

TEST_P(scan_source_test, names_and_entry_bytes)
{
    for (const name_case& c : name_cases()) {
        std::string path = "SRC.CPP";
        write_file(path, c.source);
        scan_capture got = capture_scan(path);
        // The run gives the names of this system's rule.
        const names& expected = plat_names_ignore_case ? c.lowered : c.kept;
        std::string head = entry_of(expected, "SRC.OBJ");
        EXPECT_EQ(got.console, head + "\r\n") << c.what;
        EXPECT_EQ(got.list, head + "\r\n\r\n") << c.what;
        EXPECT_EQ(got.result, 0) << c.what;
        // Both rules, whichever this system uses.
        EXPECT_EQ(piece_names(c.source, 0), c.kept) << c.what;
        EXPECT_EQ(piece_names(c.source, 1), c.lowered) << c.what;
        EXPECT_EQ(reference_names(c.source, false), c.kept) << c.what << " (reference)";
        EXPECT_EQ(reference_names(c.source, true), c.lowered) << c.what << " (reference)";
    }
}

// The scanner works on whole blocks of bytes, so the directive, the quotes,
// a zero byte and the end of the name fall at every offset within a block
// and across block ends; each source must still give the reference names.
TEST_P(scan_source_test, every_offset_gives_the_reference_names)
{
    std::string path = "SRC.CPP";
    for (size_t pad = 0; pad < 34; ++pad) {
        std::string lead(pad, ' ');
        std::string source;
        for (size_t n : {0, 1, 7, 15, 16, 17, 31, 32, 33, 100, 200, 240})
            source += lead + "#Include \"" + std::string(n, 'N') + "\"\r\n";
        for (size_t n : {0, 1, 14, 15, 16, 30})
            source += lead + "#" + std::string(n, n % 2 ? '\t' : ' ') + "include \"B" + std::string(n, 'b') +
                "\" \"x\"\n";
        for (size_t cut = 1; cut <= 8; ++cut) {
            std::string word = "#include \"Z.h\"\n";
            word.insert(cut, 1, '\0');
            source += lead + word;
        }
        source += lead + std::string("\"q\" #include\0 \"w\"\n", 19);
        source += lead + "#includ";
        write_file(path, source);
        scan_capture got = capture_scan(path);
        EXPECT_EQ(got.list, entry_of(reference_names(source, plat_names_ignore_case), "SRC.OBJ") + "\r\n\r\n")
            << "lead of " << pad;
        EXPECT_EQ(piece_names(source, 0), reference_names(source, false)) << "lead of " << pad;
        EXPECT_EQ(piece_names(source, 1), reference_names(source, true)) << "lead of " << pad;
    }
}

// The fast path decides a line that opens with the directive by one step
// over the 32 bytes after it; a line of every length, with its name of
// every length, at every column, meets each edge of that step.
TEST_P(scan_source_test, include_lines_of_every_length_at_every_column)
{
    std::string path = "SRC.CPP";
    std::string source;
    for (size_t column = 0; column <= 33; ++column) {
        for (size_t name = 0; name <= 34; ++name) {
            for (size_t tail = 0; tail <= 34; ++tail) {
                source += std::string(column, column % 2 ? '\t' : ' ') + "#include \"" +
                    std::string(name, 'N') + "\"" + std::string(tail, tail % 5 ? 't' : '"') + "\n";
            }
        }
    }
    write_file(path, source);
    scan_capture got = capture_scan(path);
    EXPECT_EQ(got.list, entry_of(reference_names(source, plat_names_ignore_case), "SRC.OBJ") + "\r\n\r\n");
    EXPECT_EQ(piece_names(source, 0), reference_names(source, false));
}

// The include lines that the line test decides itself, or must leave to the
// exact path, each one step from the other: a CR before the LF or
// elsewhere, a zero byte, a Ctrl-Z, a quote before the directive, odd bytes
// in the name (first, inside, last, alone), a lead of blanks or text, no
// line end.
std::vector<std::string> line_shapes()
{
    return {
        "#include \"a.h\"\n",
        "#include \"a.h\"\r\n",
        "#include \"a.h\"\r\r\n",
        "#include \"a.h\"\r",
        "#include \"a\r.h\"\n",
        "#inc\rlude \"a.h\"\n",
        "#include <a.h>\n",
        "#include \"lone.h\n",
        "#include \"lone.h\n\"q\" x\n",
        "#include \"a.h\" \"b.h\"\n",
        "#include \"\"\n",
        "#  INCLUDE\t\"Up.H\"\r\n",
        "#\rinclude \"cr.h\"\n",
        "#include \"a\rb.h\"\r\n",
        std::string("#include \"z\0.h\"\r\n", 17),
        "#include \"z.h\"\x1a\r\n",
        "#\r\r\n#include \"a.h\"\n",
        "    #include \"lead.h\"\n",
        "// #include \"c.h\"\r\n",
        "\"q\" #include \"w.h\"\n",
        "#define X 1 #include \"d.h\"\n",
        std::string("#include \"z\0.h\"\n", 16),
        std::string("\0#include \"z.h\"\n", 16),
        "#include \"z.h\"\x1a\n",
        "#include \"my file.h\"\n",
        "#include \".WAIT\"\n",
        "#include \"$(x).h\" \"#.h\"\n",
        "#include \"\x7f\x80\xff.h\"\n",
        "#include \"t\t.h\"\n",
        "#include \"x.h:\"\n",
        "#include \"=\"\n",
        "#include \"*x.h\"\r\n",
        "#include \"" + std::string(28, 'n') + "\"\r\n",
        "#include \"" + std::string(40, 'n') + "\"\n",
        "#include \"" + std::string(60, 'n') + "\" \r\n",
        "#include \"" + std::string(240, 'n') + "\"\n",
        "#include \"" + std::string(242, 'n') + "\"\r\n",
        "#include \"ends.h\"",
    };
}

// Console and list of scan_source and of the exact path alone, both held to
// the reference names, for the source at path, which holds bytes.
void expect_both_paths(const std::string& path, const std::string& bytes, const std::string& what)
{
    scan_capture fast = capture_scan(path);
    scan_capture exact = capture_scan(path, true);
    std::string object = path.substr(0, path.rfind('.')) + ".OBJ";
    std::string entry = entry_of(reference_names(bytes, plat_names_ignore_case), object.c_str());
    ASSERT_EQ(exact.list, entry + "\r\n\r\n") << what << " (exact path)";
    ASSERT_EQ(fast.list, exact.list) << what;
    ASSERT_EQ(fast.console, exact.console) << what;
}

// The line test decides what it can from the bytes in front of it and
// leaves the rest to the exact path; both must give the same bytes where
// the two meet: each shape with its CR or LF at every place of the 32-byte
// windows, after a lead that puts it at each side of the 254-byte cut, and
// across the end of the read buffer at every offset.
TEST_P(scan_source_test, line_test_gives_the_bytes_of_the_exact_path)
{
    std::string path = "SRC.CPP";
    std::vector<std::string> shapes = line_shapes();
    // Each shape also with its quotes and line end past the first 32 bytes.
    for (const std::string& shape : line_shapes()) {
        std::string later = shape;
        size_t word = later.find("nclude");
        if (word != std::string::npos)
            later.insert(word + 6, 40, word % 2 ? '\t' : ' ');
        shapes.push_back(later);
    }
    // A CR, a zero byte or a Ctrl-Z at every place of the first two windows:
    // before the LF, inside the name, and at the end of a window.
    for (size_t n = 0; n <= 66; ++n) {
        std::string name(n, 'w');
        shapes.push_back("#include \"" + name + "\"\r\n");
        shapes.push_back("#include \"" + name + "\" \r\n");
        shapes.push_back("#include \"" + name + "\"\r\r\n");
        shapes.push_back("#include \"" + name + "\rv\"\n");
        shapes.push_back("#include \"" + name + "\"\x1a\n#include \"gone.h\"\n");
        shapes.push_back("#include \"" + name + "\"" + std::string("\0\n", 2));
        shapes.push_back("#include \"" + name + std::string("\0\"\n", 3));
        shapes.push_back("#include \"" + name + "\" x\ry\n");
    }
    for (const std::string& shape : shapes) {
        // Leads of text with no line end, so the shape's piece starts at the
        // cut: the shape fits its piece, or just does not.
        std::string source;
        for (size_t lead : {0, 1, 31, 32, 33, 200, 215, 220, 226, 230, 240, 253, 254, 255})
            source += std::string(lead, lead % 2 ? ' ' : 'x') + shape + "\n";
        for (const std::string& other : line_shapes())
            source += shape + other;
        write_file(path, source);
        expect_both_paths(path, source, "shape " + shape);
    }
    // Across the read buffer's end: the line test may take a line only
    // where its LF is among the bytes read, and hands the rest over.
    std::string filler;
    while (filler.size() < plat_read_size - 600)
        filler += "int filler_line_without_directive;\n";
    // A last line cut by the end of the text, after a first read whose
    // bytes, still in the buffer past the text, hold quotes and LFs: the
    // line test must not read them as the line's.
    // The last lines' lengths put the read's old quotes and LFs at every
    // phase after them.
    std::vector<std::string> lasts = {"#include \"ab\"c", "#include \"\r"};
    for (const char* lead : {"", "  "}) {
        for (const char* tail : {"\"a", "\"ab", "\"abc"}) {
            lasts.push_back(std::string(lead) + "#include " + tail);
            lasts.push_back(std::string(lead) + "#include" + std::string(40, ' ') + tail);
        }
    }
    for (const std::string& last : lasts) {
        std::string source;
        while (source.size() < plat_read_size)
            source += "q\"\n";
        source.resize(plat_read_size);
        source.back() = '\n';
        source += last;
        write_file(path, source);
        expect_both_paths(path, source, std::string("a last line ") + last);
    }
    // The directive itself cut by the buffer's end at each of its bytes.
    for (size_t offset = 1; offset <= 10; ++offset) {
        std::string source = filler + std::string(plat_read_size - filler.size() - offset - 1, 'p') + "\n";
        source += "#include \"edge.h\"\n#  include \"next.h\"\n";
        write_file(path, source);
        expect_both_paths(path, source, "the directive at the buffer's end less " + std::to_string(offset));
    }
    for (const std::string& shape : line_shapes()) {
        for (size_t offset = 0; offset < 48; offset += 3) {
            std::string source = filler;
            source += std::string(plat_read_size - source.size() - offset, 'p') + "\n";
            source += shape + shape + "#include \"after.h\"\n";
            write_file(path, source);
            expect_both_paths(
                path, source, "shape " + shape + " at the buffer's end less " + std::to_string(offset));
        }
    }
}

TEST_P(scan_source_test, names_put_near_the_end_of_the_write_buffers_stay_inside_them)
{
    // The line test copies a short name with one fixed-size move, into
    // room it made once for the whole read. A source of one short include
    // line, scanned when the writers have about as much room left as the
    // line is long, must still store nothing past their buffers: a guard
    // stands right after each, which a stray byte would change while the
    // files stayed right.
    write_file("ONE.C", "#include \"x\"\n");
    struct guarded_writer {
        text_writer w;
        char guard[text_spare];
    };
    static guarded_writer console, list_file;
    static_assert(offsetof(text_writer, buffer) + sizeof console.w.buffer == sizeof(text_writer),
        "the guard must follow the buffer's last byte");
    const std::string guard(text_spare, 'G');
    std::vector<size_t> leads = {0};
    for (size_t lead = plat_write_size - 64; lead <= plat_write_size; ++lead)
        leads.push_back(lead);
    std::string console_tail, list_tail;
    for (size_t lead : leads) {
        for (guarded_writer* g : {&console, &list_file}) {
            memcpy(g->guard, guard.data(), guard.size());
            ASSERT_TRUE(text_create(&g->w, g == &console ? "console" : "list"));
            text_write_bytes(&g->w, std::string(lead, 'a').data(), lead);
        }
        static list_output out;
        list_attach(&out, &console.w, &list_file.w, false);
        EXPECT_EQ(scan_source_by("ONE.C", &out, harness_form(), scan_path::line_test_first), 0);
        ASSERT_TRUE(text_close_writer(&list_file.w));
        ASSERT_TRUE(text_close_writer(&console.w));
        std::string shown = read_file("console");
        std::string listed = read_file("list");
        if (lead == 0) {
            console_tail = shown;
            list_tail = listed;
            ASSERT_NE(shown.find("x "), std::string::npos) << shown;
        }
        EXPECT_EQ(shown, std::string(lead, 'a') + console_tail) << "lead of " << lead;
        EXPECT_EQ(listed, std::string(lead, 'a') + list_tail) << "lead of " << lead;
        ASSERT_EQ(std::string(console.guard, guard.size()), guard) << "console, lead of " << lead;
        ASSERT_EQ(std::string(list_file.guard, guard.size()), guard) << "list, lead of " << lead;
    }
}

// The line test reserves room in both writers once for a whole read buffer
// and puts names there unchecked: sources that are all short include
// lines, one after another into the same writers, fill that room as far as
// any can, at every phase of the writers' buffers.
TEST_P(scan_source_test, sources_of_short_names_fill_the_room_the_line_test_reserves)
{
    static text_writer console;
    static text_writer list_file;
    ASSERT_TRUE(text_create(&console, "console"));
    ASSERT_TRUE(text_create(&list_file, "list"));
    static list_output out;
    list_attach(&out, &console, &list_file, false);
    std::string console_wanted;
    std::string list_wanted;
    for (int k = 0; k < 12; ++k) {
        std::string source;
        for (int i = 0; source.size() < 50000; ++i) {
            std::string name = std::to_string(100000 + i * 7 + k) + std::string(14 + (i + k) % 3, 'n');
            source += "#include \"" + name + (k % 2 ? "\"\r\n" : "\"\n");
        }
        std::string path = "S" + std::to_string(k) + ".C";
        write_file(path, source);
        ASSERT_EQ(scan_source_by(path.c_str(), &out, harness_form(), scan_path::line_test_first), 0);
        std::string entry = entry_of(
            reference_names(source, plat_names_ignore_case), ("S" + std::to_string(k) + ".OBJ").c_str());
        console_wanted += entry + "\r\n";
        list_wanted += entry + "\r\n\r\n";
    }
    ASSERT_TRUE(text_close_writer(&list_file));
    ASSERT_TRUE(text_close_writer(&console));
    EXPECT_TRUE(read_file("console") == console_wanted) << "the console differs";
    EXPECT_TRUE(read_file("list") == list_wanted) << "the list differs";
}

// A console that drops its writes (closed, or failed) has no room to give:
// the names go to the list file alone, which must still be whole.
TEST_P(scan_source_test, a_console_that_drops_its_writes_leaves_the_list_whole)
{
    std::string source;
    for (int i = 0; source.size() < (size_t {2} << 20); ++i)
        source += "#include \"h" + std::to_string(i) + ".h\"\n";
    write_file("BIG.C", source);
    static text_writer console;
    static text_writer list_file;
    text_attach_writer(&console, plat_no_handle, 9);
    ASSERT_TRUE(text_create(&list_file, "list"));
    static list_output out;
    list_attach(&out, &console, &list_file, false);
    EXPECT_EQ(scan_source_by("BIG.C", &out, harness_form(), scan_path::line_test_first), 0);
    EXPECT_TRUE(text_close_writer(&list_file));
    EXPECT_FALSE(text_close_writer(&console));
    std::string entry = entry_of(reference_names(source, plat_names_ignore_case), "BIG.OBJ");
    EXPECT_TRUE(read_file("list") == entry + "\r\n\r\n") << "the list differs";
}

// The line test tells the bytes a name may hold by classes of its own, in
// each machine's form: every byte value in every place of a name, through
// the scanner, must give what the list's rule gives.
TEST_P(scan_source_test, every_byte_in_every_place_of_a_name_gives_the_rule_s_entry)
{
    std::string source;
    for (int v = 0; v < 256; ++v) {
        std::string b(1, static_cast<char>(v));
        for (const std::string& name : {b, b + "x.h", "x" + b + "y.h", "x.h" + b, "x" + b + "#.h",
                 "x#" + b + ".h", b + b + ".h", std::string(20, 'w') + b, std::string(29, 'w') + b + "z"})
            source += "#include \"" + name + "\"\n";
    }
    write_file("ALL.C", source);
    expect_both_paths("ALL.C", source, "every byte");
}

TEST_P(scan_source_test, missing_source_completes_the_entry_and_tells_why)
{
    std::string path = "GONE.C";
    scan_capture got = capture_scan(path);
#if defined(_WIN32)
    EXPECT_EQ(got.result, ERROR_FILE_NOT_FOUND);
#else
    EXPECT_EQ(got.result, ENOENT);
#endif
    EXPECT_EQ(got.console, "GONE.OBJ:\t\r\n");
    EXPECT_EQ(got.list, "GONE.OBJ:\t\r\n\r\n");
}

TEST_P(scan_source_test, directory_is_an_empty_source)
{
    make_dir(dir + "/LIB.C");
    scan_capture got = capture_scan("LIB.C");
    EXPECT_EQ(got.result, 0);
    EXPECT_EQ(got.list, "LIB.OBJ:\t\r\n\r\n");
}

#if !defined(_WIN32)

TEST_P(scan_source_test, fifo_is_an_empty_source)
{
    // A FIFO that no writer ever opens: a blocking open would wait forever.
    std::string path = "PIPE.C";
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    scan_capture got = capture_scan(path);
    EXPECT_EQ(got.result, 0);
    EXPECT_EQ(got.list, "PIPE.OBJ:\t\r\n\r\n");
}

TEST_P(scan_source_test, read_error_completes_the_entry_and_tells_why)
{
    // Reading this process's memory at offset 0 opens fine and fails with EIO.
    scan_capture got = capture_scan("/proc/self/mem");
    EXPECT_EQ(got.result, EIO);
    EXPECT_EQ(got.console, "/proc/self/mem.OBJ:\t\r\n");
    EXPECT_EQ(got.list, "/proc/self/mem.OBJ:\t\r\n\r\n");
}

#endif

// The tables of plain bytes the forms are held to: a range (the printable
// bytes), a range with holes, more holes than SSE2's range takes, none and
// all plain, and random ones. Every other class is the line test's own.
constexpr scan_byte_bits plain_table(int n)
{
    scan_byte_bits bits = scan_line_bytes();
    unsigned seed = 7;
    for (int k = 6; k < n; ++k) {
        for (int v = 0; v < 256; ++v)
            seed = seed * 1103515245u + 12345u;
    }
    const char* holes = n == 1 ? "#" : n == 2 ? "#$%" : n == 3 ? "!#$%(*:;=?[\\{|~" : "";
    for (int v = 0; v < 256; ++v) {
        bool plain = v >= 0x21 && v < 0x7f;
        for (const char* h = holes; *h; ++h)
            plain = plain && v != static_cast<unsigned char>(*h);
        if (n == 4)
            plain = false;
        if (n == 5)
            plain = true;
        if (n >= 6) {
            seed = seed * 1103515245u + 12345u;
            plain = (seed >> 16) % 3 != 0;
        }
        bits.of[v] =
            static_cast<unsigned char>((bits.of[v] & ~scan_class_odd) | (plain ? 0 : scan_class_odd));
    }
    return bits;
}

constexpr scan_classes table0 = scan_make_classes(plain_table(0).of);
constexpr scan_classes table1 = scan_make_classes(plain_table(1).of);
constexpr scan_classes table2 = scan_make_classes(plain_table(2).of);
constexpr scan_classes table3 = scan_make_classes(plain_table(3).of);
constexpr scan_classes table4 = scan_make_classes(plain_table(4).of);
constexpr scan_classes table5 = scan_make_classes(plain_table(5).of);
constexpr scan_classes table6 = scan_make_classes(plain_table(6).of);
constexpr scan_classes table7 = scan_make_classes(plain_table(7).of);
constexpr scan_classes table8 = scan_make_classes(plain_table(8).of);
constexpr scan_classes table9 = scan_make_classes(plain_table(9).of);

// Whether the form made for c calls any byte strictly between first and
// second of the 32 bytes at p odd, as the line test asks it of a name.
template<class form>
HDRSCAN_ALWAYS_INLINE bool form_name_has_odd(const unsigned char* p, uint32_t first, uint32_t second)
{
    typename form::setup s = form::make();
    return form::name_has_odd(form::window_at(p, s), p, first, second, s);
}

template<const scan_classes& c> bool plain_has_odd(const unsigned char* p, uint32_t first, uint32_t second)
{
    return form_name_has_odd<scan_plain<c>>(p, first, second);
}
#if defined(HDRSCAN_FORM_SSE2)
template<const scan_classes& c> bool sse2_has_odd(const unsigned char* p, uint32_t first, uint32_t second)
{
    return form_name_has_odd<scan_sse2<c>>(p, first, second);
}
#endif
#if defined(HDRSCAN_FORM_AVX2)
template<const scan_classes& c>
__attribute__((target("avx2,bmi,bmi2"), flatten)) bool avx2_has_odd(
    const unsigned char* p, uint32_t first, uint32_t second)
{
    return form_name_has_odd<scan_avx2<c>>(p, first, second);
}
#endif
#if defined(HDRSCAN_FORM_NEON)
template<const scan_classes& c> bool neon_has_odd(const unsigned char* p, uint32_t first, uint32_t second)
{
    return form_name_has_odd<scan_neon<c>>(p, first, second);
}
#endif

// Every form this build holds, made for the table c.
struct table_forms {
    const scan_classes* classes;
    std::vector<std::pair<const char*, bool (*)(const unsigned char*, uint32_t, uint32_t)>> forms;
};

template<const scan_classes& c> table_forms forms_of()
{
    table_forms t = {&c, {{"plain", plain_has_odd<c>}}};
#if defined(HDRSCAN_FORM_SSE2)
    t.forms.push_back({"sse2", sse2_has_odd<c>});
#endif
#if defined(HDRSCAN_FORM_AVX2)
    if (scan_processor_forms() & scan_form_avx2)
        t.forms.push_back({"avx2", avx2_has_odd<c>});
#endif
#if defined(HDRSCAN_FORM_NEON)
    t.forms.push_back({"neon", neon_has_odd<c>});
#endif
    return t;
}

// A name is put straight into the outputs only where the line test's form
// calls none of its bytes odd: each form, made for each table, with each
// byte value at each place of a name, alone and among others. Where a
// form can read the table (a range and up to 8 holes: the first three
// tables and none and all plain) it calls no other byte odd.
TEST(line_test, odd_bytes_follow_the_plain_table)
{
    const table_forms tables[] = {forms_of<table0>(), forms_of<table1>(), forms_of<table2>(),
        forms_of<table3>(), forms_of<table4>(), forms_of<table5>(), forms_of<table6>(), forms_of<table7>(),
        forms_of<table8>(), forms_of<table9>()};
    for (size_t n = 0; n < sizeof tables / sizeof tables[0]; ++n) {
        const scan_classes* c = tables[n].classes;
        auto odd = [c](unsigned char b) { return (c->of[b] & scan_class_odd) != 0; };
        for (const auto& form : tables[n].forms) {
            unsigned char bytes[64] = {};
            for (int v = 0; v < 256; ++v) {
                // No LF, after which the masks need not tell, and no byte
                // the test would take for the name's end.
                if (v == '\n')
                    continue;
                for (uint32_t at = 1; at < 31; ++at) {
                    for (size_t i = 0; i < 32; ++i)
                        bytes[i] = static_cast<unsigned char>('a' + (i + static_cast<size_t>(v)) % 26);
                    bytes[at] = static_cast<unsigned char>(v);
                    bool alone = form.second(bytes, at - 1, at + 1);
                    bool among = form.second(bytes, 0, 31);
                    bool wanted_among = false;
                    for (uint32_t i = 1; i < 31; ++i)
                        wanted_among = wanted_among || odd(bytes[i]);
                    std::string where = std::string(form.first) + ", table " + std::to_string(n) + ", byte " +
                        std::to_string(v) + " at " + std::to_string(at);
                    if (odd(bytes[at])) {
                        ASSERT_TRUE(alone) << where;
                    }
                    if (wanted_among) {
                        ASSERT_TRUE(among) << where;
                    }
                    if (n < 3 || n == 4 || n == 5) {
                        ASSERT_EQ(alone, odd(bytes[at])) << where;
                        ASSERT_EQ(among, wanted_among) << where;
                    }
                }
            }
        }
    }
}

// The directive match decides most places by one compare of a packed word,
// whose bytes must stand where the machine loads them from, and folds case
// with a bit that must leave bytes above 127 alone on machines of either
// char signedness: every byte at every place of the word, and the word cut.
TEST(directive, every_byte_at_every_place_of_the_word)
{
    const char word[] = "#include";
    for (size_t k = 1; k < 8; ++k) {
        for (int v = 0; v < 256; ++v) {
            // One byte more, so the misplaced '#' of a wrong byte order
            // never lands on an end.
            char text[16] = "#include\"x\"";
            text[k] = static_cast<char>(v);
            unsigned char low = static_cast<unsigned char>(v >= 'A' && v <= 'Z' ? v + 32 : v);
            ptrdiff_t wanted = low == static_cast<unsigned char>(word[k]) ? 8
                : v == '\r'                                               ? scan_directive_cut
                                                                          : 0;
            for (size_t end : {size_t(8), size_t(11)})
                EXPECT_EQ(scan_directive_length(text, text + end), wanted) << "byte " << v << " at " << k;
        }
    }
    for (size_t end = 1; end < 8; ++end)
        EXPECT_EQ(scan_directive_length(word, word + end), scan_directive_cut) << "cut after " << end;
    const char blanks[] = "# \tInClUdE";
    EXPECT_EQ(scan_directive_length(blanks, blanks + 10), 10);
}

struct object_case {
    const char* path;
    const char* object;
};

TEST(object_name, replaces_what_follows_the_last_dot)
{
    const object_case cases[] = {
        {"MAIN.CPP", "MAIN.OBJ"},
        {"main.cpp", "main.OBJ"},
        {"longer.name.CPP", "longer.name.OBJ"},
        {"trail.", "trail.OBJ"},
        {"noext", "noext.OBJ"},
        {".C", ".OBJ"},
    };
    for (const object_case& c : cases) {
        char object[64];
        scan_object_name(c.path, object, sizeof object);
        EXPECT_STREQ(object, c.object) << c.path;
    }
    char small[8];
    scan_object_name("ABCDEFGHIJ.C", small, sizeof small);
    // Cut to fit, never past the buffer.
    EXPECT_STREQ(small, "ABCDOBJ");
}

}  // namespace
