// The include scanner: which pieces give names, the entry bytes, the object
// name, and sources that are not plain readable files. Every source is also
// read in reads of a few bytes, so that each of its bytes meets the end of
// a read, where the scanner keeps a line's start and decides it again.
#include <errno.h>
#include <gtest/gtest.h>
#include <stddef.h>
#include <string.h>
#include <sys/stat.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <string>
#include <vector>

#include "files.h"
#include "fixture.h"
#include "guarded.h"
#include "harness.h"
#include "list/list.h"
#include "reference.h"
#include "scan/piece.h"
#include "scan/reader.h"
#include "scan/scan.h"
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
        {"the word without its '#' is no directive", "!include \"make.mak\"\n", {}, {}},
        {"blanks carry include past the piece end", split_blanks, {}, {}},
        {"longer word qualifies", "#includes \"yes.h\"\n", {"yes.h"}, {"yes.h"}},
        {"name ends at the next quote", "#include \"config.h\" /* see \"notes\" */\n", {"config.h"},
            {"config.h"}},
        {"quote before the directive counts", "\"x\" #include y\"\n", {"x"}, {"x"}},
        {"a CR before the '#' is dropped", "\"a\rb\" #include y\"\n", {"ab"}, {"ab"}},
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
        {"near miss before a zero byte", std::string("#includ\0#include \"r.h\"\n#include \"s.h\"\n", 38),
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

// The names the rule of a piece gives for the pieces of source, with or
// without lowering. Each piece stands right before memory that cannot be
// read, and then right after it: a read past either end stops the test.
names piece_names(const std::string& source, int fold_case)
{
    names found;
    for (const std::string& p : reference_pieces(source)) {
        std::string got[2];
        bool named[2];
        for (int side = 0; side < 2; ++side) {
            const char* piece = reinterpret_cast<const char*>(side ? guarded_at_start(p) : guarded_at_end(p));
            const char* name = nullptr;
            size_t n = 0;
            named[side] = scan_piece_name(piece, p.size(), &name, &n);
            if (named[side])
                got[side].assign(name, n);
        }
        EXPECT_EQ(named[0], named[1]) << "the piece " << p;
        EXPECT_EQ(got[0], got[1]) << "the piece " << p;
        if (named[0]) {
            if (fold_case) {
                for (char& c : got[0])
                    c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
            }
            found.push_back(got[0]);
        }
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

scan_capture capture_scan(const std::string& path, size_t chunk = 0)
{
    scan_capture capture;
    std::string dir = make_temp_dir();
    std::string console_path = dir + "/console";
    std::string list_path = dir + "/list";
    capture.result = harness_scan(path.c_str(), console_path.c_str(), list_path.c_str(), chunk);
    capture.console = read_file(console_path);
    capture.list = read_file(list_path);
    remove_tree(dir);
    return capture;
}

// Reads of a few bytes put every byte of a source at the end of a read;
// the full read size puts none but the buffer's own there.
const size_t chunks[] = {1, 2, 3, 5, 8, 13, 64, 0};

// Holds the console and list of scan_source, in reads of every size of
// chunks, to the reference names of bytes, which the source at path holds.
void expect_reference_entry(const std::string& path, const std::string& bytes, const std::string& what)
{
    std::string object = path.substr(0, path.rfind('.')) + ".OBJ";
    std::string entry = entry_of(reference_names(bytes, plat_names_ignore_case), object.c_str());
    for (size_t chunk : chunks) {
        // Tiny reads of a long source cost a call for each byte.
        if (chunk && chunk < 13 && bytes.size() > 20000)
            continue;
        scan_capture got = capture_scan(path, chunk);
        ASSERT_EQ(got.list, entry + "\r\n\r\n") << what << ", reads of " << chunk;
        ASSERT_EQ(got.console, entry + "\r\n") << what << ", reads of " << chunk;
        ASSERT_EQ(got.result, 0) << what;
    }
}

// The sources are named as the run names them, in the current folder: a
// path with a drive or a folder would make an object name make misreads.
class scan_source_test : public inside_folder_test { };

TEST_F(scan_source_test, names_and_entry_bytes)
{
    for (const name_case& c : name_cases()) {
        std::string path = "SRC.CPP";
        write_file(path, c.source);
        // The run gives the names of this system's rule, in reads of every
        // size.
        const names& expected = plat_names_ignore_case ? c.lowered : c.kept;
        std::string head = entry_of(expected, "SRC.OBJ");
        for (size_t chunk : chunks) {
            scan_capture got = capture_scan(path, chunk);
            EXPECT_EQ(got.console, head + "\r\n") << c.what << ", reads of " << chunk;
            EXPECT_EQ(got.list, head + "\r\n\r\n") << c.what << ", reads of " << chunk;
            EXPECT_EQ(got.result, 0) << c.what;
        }
        // Both rules, whichever this system uses.
        EXPECT_EQ(piece_names(c.source, 0), c.kept) << c.what;
        EXPECT_EQ(piece_names(c.source, 1), c.lowered) << c.what;
        EXPECT_EQ(reference_names(c.source, false), c.kept) << c.what << " (reference)";
        EXPECT_EQ(reference_names(c.source, true), c.lowered) << c.what << " (reference)";
    }
}

// The scanner looks at a machine word at a time, so the directive, the
// quotes, a zero byte and the end of the name fall at every offset within
// a word and across word ends; each source must still give the reference
// names.
TEST_F(scan_source_test, every_offset_gives_the_reference_names)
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
        source += lead + std::string("\"q\" #include\0 \"w\"\n", 18);
        source += lead + "#includ";
        write_file(path, source);
        expect_reference_entry(path, source, "lead of " + std::to_string(pad));
        EXPECT_EQ(piece_names(source, 0), reference_names(source, false)) << "lead of " << pad;
        EXPECT_EQ(piece_names(source, 1), reference_names(source, true)) << "lead of " << pad;
    }
}

// A line of every length, with its name of every length, at every column,
// meets each edge of a word and of the reach in which a common line's LF
// is looked for.
TEST_F(scan_source_test, include_lines_of_every_length_at_every_column)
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
    expect_reference_entry(path, source, "every length");
    EXPECT_EQ(piece_names(source, 0), reference_names(source, false));
}

// The include lines that are common (one piece, decided where they stand)
// and rare (cut a byte at a time), each one step from the other: a CR
// before the LF or elsewhere, a zero byte, a Ctrl-Z, a quote before the
// directive, odd bytes in the name (first, inside, last, alone), a lead of
// blanks or text, no line end.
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
        "\"q\r\"w\" #include \"x.h\"\n",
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
        "#include \"" + std::string(243, 'n') + "\"\r\n",
        "#include \"" + std::string(244, 'n') + "\"\n",
        "#include \"ends.h\"",
    };
}

// Each shape with its CR or LF at every place of a word, after a lead that
// puts it at each side of the 254-byte cut, one after another, in reads of
// every size; and across the end of a full read at every offset.
TEST_F(scan_source_test, every_line_shape_gives_the_reference_names)
{
    std::string path = "SRC.CPP";
    std::vector<std::string> shapes = line_shapes();
    // Each shape also with its quotes and line end far from its directive.
    for (const std::string& shape : line_shapes()) {
        std::string later = shape;
        size_t word = later.find("nclude");
        if (word != std::string::npos)
            later.insert(word + 6, 40, word % 2 ? '\t' : ' ');
        shapes.push_back(later);
    }
    // A CR, a zero byte or a Ctrl-Z at every place of the first words:
    // before the LF, inside the name, and at the end of a word.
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
        expect_reference_entry(path, source, "shape " + shape);
    }
    // A last line cut by the end of the text, after a first read whose
    // bytes, still in the buffer past the text, hold quotes and LFs: the
    // scan must not read them as the line's.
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
        expect_reference_entry(path, source, std::string("a last line ") + last);
    }
    // Across a full read's end: the directive itself at each of its bytes,
    // and each shape at offsets around it.
    std::string filler;
    while (filler.size() < plat_read_size - 600)
        filler += "int filler_line_without_directive;\n";
    for (size_t offset = 1; offset <= 10; ++offset) {
        std::string source = filler + std::string(plat_read_size - filler.size() - offset - 1, 'p') + "\n";
        source += "#include \"edge.h\"\n#  include \"next.h\"\n";
        write_file(path, source);
        expect_reference_entry(
            path, source, "the directive at the buffer's end less " + std::to_string(offset));
    }
    for (const std::string& shape : line_shapes()) {
        for (size_t offset = 0; offset < 48; offset += 3) {
            std::string source = filler;
            source += std::string(plat_read_size - source.size() - offset, 'p') + "\n";
            source += shape + shape + "#include \"after.h\"\n";
            write_file(path, source);
            expect_reference_entry(
                path, source, "shape " + shape + " at the buffer's end less " + std::to_string(offset));
        }
    }
}

// Lines a byte at a time cost their own length and no more: a line of
// megabytes full of '#' and of directives, CR runs long past a read, and
// one piece after another of one line, each with a name.
TEST_F(scan_source_test, long_lines_give_the_reference_names)
{
    std::string path = "LONG.C";
    std::vector<std::string> sources;
    std::string hashes;
    while (hashes.size() < (size_t {3} << 20))
        hashes += "# #include \"h.h\" #incl ";
    sources.push_back(hashes + "\n#include \"after.h\"\n");
    sources.push_back(std::string(3 << 20, '\r') + "#include \"cr.h\"\n");
    sources.push_back(std::string((3 << 20) + 1, '\r') + "#include \"cr.h\"\n");
    std::string pieces;
    for (int i = 0; pieces.size() < 600000; ++i)
        pieces +=
            "#include \"p" + std::to_string(i) + "\"" + std::string(254 - 13 - std::to_string(i).size(), ' ');
    sources.push_back(pieces + "\n");
    for (const std::string& source : sources) {
        write_file(path, source);
        std::string entry = entry_of(reference_names(source, plat_names_ignore_case), "LONG.OBJ");
        for (size_t chunk : {size_t(4093), size_t(0)}) {
            scan_capture got = capture_scan(path, chunk);
            ASSERT_TRUE(got.list == entry + "\r\n\r\n") << "a long line, reads of " << chunk;
        }
    }
}

TEST_F(scan_source_test, names_put_near_the_end_of_the_write_buffers_stay_inside_them)
{
    // A source of one short include line, scanned when the writers have
    // about as much room left as the line is long, must still store
    // nothing past their buffers: a guard stands right after each, which a
    // stray byte would change while the files stayed right.
    write_file("ONE.C", "#include \"x\"\n");
    struct guarded_writer {
        text_writer w;
        char guard[64];
    };
    static guarded_writer console, list_file;
    static_assert(offsetof(text_writer, buffer) + sizeof console.w.buffer == sizeof(text_writer),
        "the guard must follow the buffer's last byte");
    const std::string guard(sizeof console.guard, 'G');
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
        int error = -1;
        EXPECT_TRUE(scan_source("ONE.C", &out, &error));
        EXPECT_EQ(error, 0);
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

// Names are gathered in the outputs' stage and taken by both writers at
// once: sources that are all short include lines, one after another into
// the same writers, fill the stage and the writers at every phase of
// both.
TEST_F(scan_source_test, sources_of_short_names_fill_the_stage_and_the_writers)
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
        int error = -1;
        ASSERT_TRUE(scan_source(path.c_str(), &out, &error));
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

// A console that drops its writes (closed, or failed) takes nothing: the
// names go to the list file alone, which must still be whole.
TEST_F(scan_source_test, a_console_that_drops_its_writes_leaves_the_list_whole)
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
    int error = -1;
    EXPECT_TRUE(scan_source("BIG.C", &out, &error));
    EXPECT_TRUE(text_close_writer(&list_file));
    EXPECT_FALSE(text_close_writer(&console));
    std::string entry = entry_of(reference_names(source, plat_names_ignore_case), "BIG.OBJ");
    EXPECT_TRUE(read_file("list") == entry + "\r\n\r\n") << "the list differs";
}

// Every byte value in every place of a name, through the scanner, must give
// what the list's rule gives.
TEST_F(scan_source_test, every_byte_in_every_place_of_a_name_gives_the_rule_s_entry)
{
    std::string source;
    for (int v = 0; v < 256; ++v) {
        std::string b(1, static_cast<char>(v));
        for (const std::string& name : {b, b + "x.h", "x" + b + "y.h", "x.h" + b, "x" + b + "#.h",
                 "x#" + b + ".h", b + b + ".h", std::string(20, 'w') + b, std::string(29, 'w') + b + "z"})
            source += "#include \"" + name + "\"\n";
    }
    write_file("ALL.C", source);
    expect_reference_entry("ALL.C", source, "every byte");
}

TEST_F(scan_source_test, missing_source_completes_the_entry_and_tells_why)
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

TEST_F(scan_source_test, directory_is_an_empty_source)
{
    make_dir(dir + "/LIB.C");
    scan_capture got = capture_scan("LIB.C");
    EXPECT_EQ(got.result, 0);
    EXPECT_EQ(got.list, "LIB.OBJ:\t\r\n\r\n");
}

#if !defined(_WIN32)

TEST_F(scan_source_test, fifo_is_an_empty_source)
{
    // A FIFO that no writer ever opens: a blocking open would wait forever.
    std::string path = "PIPE.C";
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    scan_capture got = capture_scan(path);
    EXPECT_EQ(got.result, 0);
    EXPECT_EQ(got.list, "PIPE.OBJ:\t\r\n\r\n");
}

TEST_F(scan_source_test, a_source_of_unknown_size_is_read_until_a_read_finds_no_more)
{
    // A pipe tells no size at open, as DOS tells none for any file, so
    // only a read that finds nothing ends the text: the last line, with no
    // LF, is decided only then. Read through the pipe's name, in reads of
    // every size.
    std::string source;
    for (int i = 0; source.size() < 3000; ++i)
        source +=
            std::string(static_cast<size_t>(i % 40), ' ') + "#include \"p" + std::to_string(i) + ".h\"\n";
    source += "#include \"last.h\"";
    names expected = reference_names(source, plat_names_ignore_case);
    for (size_t chunk : chunks) {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        ASSERT_EQ(write(ends[1], source.data(), source.size()), static_cast<ssize_t>(source.size()));
        close(ends[1]);
        std::string path = "/proc/self/fd/" + std::to_string(ends[0]);
        scan_capture got = capture_scan(path, chunk);
        close(ends[0]);
        EXPECT_EQ(got.result, 0) << "reads of " << chunk;
        EXPECT_EQ(got.list, entry_of(expected, (path + ".OBJ").c_str()) + "\r\n\r\n") << "reads of " << chunk;
    }
}

TEST_F(scan_source_test, read_error_completes_the_entry_and_tells_why)
{
    // Reading this process's memory at offset 0 opens fine and fails with EIO.
    scan_capture got = capture_scan("/proc/self/mem");
    EXPECT_EQ(got.result, EIO);
    EXPECT_EQ(got.console, "/proc/self/mem.OBJ:\t\r\n");
    EXPECT_EQ(got.list, "/proc/self/mem.OBJ:\t\r\n\r\n");
}

#endif

// The directive match decides most places by one compare of a packed word,
// whose bytes must stand where the machine loads them from, and folds case
// with a bit that must leave bytes above 127 alone on machines of either
// char signedness: every byte at every place of the word, and the word cut.
TEST(directive, every_byte_at_every_place_of_the_word)
{
    const char word[] = "#include";
    auto at = [](const char* text, size_t end) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
        return scan_directive_at(p, p + end);
    };
    for (size_t k = 1; k < 8; ++k) {
        for (int v = 0; v < 256; ++v) {
            // One byte more, so the misplaced '#' of a wrong byte order
            // never lands on an end.
            char text[16] = "#include\"x\"";
            text[k] = static_cast<char>(v);
            unsigned char low = static_cast<unsigned char>(v >= 'A' && v <= 'Z' ? v + 32 : v);
            scan_directive_found wanted = low == static_cast<unsigned char>(word[k]) ? scan_directive
                : v == '\r'                                                          ? scan_undecided
                                                                                     : scan_no_directive;
            for (size_t end : {size_t(8), size_t(11)})
                EXPECT_EQ(at(text, end), wanted) << "byte " << v << " at " << k;
        }
    }
    // The word cut short, right before memory that cannot be read: the
    // match looks no further than its end.
    for (size_t end = 1; end < 8; ++end) {
        const unsigned char* p = guarded_at_end(std::string(word, end));
        EXPECT_EQ(scan_directive_at(p, p + end), scan_undecided) << "cut after " << end;
    }
    EXPECT_EQ(at("# \tInClUdE", 10), scan_directive);
    EXPECT_EQ(at("#\t \t", 4), scan_undecided);
    EXPECT_EQ(at("# x", 3), scan_no_directive);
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
