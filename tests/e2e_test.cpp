// End to end on every system: the real binary in a fresh directory, one
// table of cases (the directory's contents, the command line, the entries
// expected), console and list file compared byte for byte.
#include <gtest/gtest.h>

#include <errno.h>

#include <string>
#include <utility>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "platform/platform.h"
#include "support.h"

namespace {

using files = std::vector<std::pair<std::string, std::string>>;

// Compared byte for byte with the console, so the CRLF line ends are part of the expectation.
// Refused command lines of exactly two arguments have an echo line put before this text in the
// table.
const std::string usage_text = "HDRSCAN v0.1, make dependencies from quoted includes\r\n"
                               "  usage:  HDRSCAN [-o depfile]\r\n";

// Include names as this system's build writes them: lowered where file
// names ignore case.
std::string cased(std::string names)
{
    // Where case counts, the names come back as they were: "Util.h CONFIG.H " stays so, and
    // elsewhere becomes "util.h config.h ". Adding 32 is right for ASCII capitals alone, hence the
    // range test.
    if (plat_names_ignore_case) {
        for (char& c : names) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + 32);
        }
    }
    return names;
}

// A row with an empty usage is held to entries and list_name; one with a usage text is held to
// that text, and its entries are not looked at. The order of entries does not matter, since
// expected_output puts them in directory order.
struct e2e_case {
    const char* what;
    files put;                      // files to make before the run ("NAME/" makes a directory)
    std::vector<std::string> args;  // the command line after the program
    files entries;                  // source name and its entry line, without the line end
    std::string list_name;          // the list file the run writes
    std::string usage;              // for a refused command line: the whole console; no list is made
};

std::string big_source()
{
    // Longer than any reading buffer, with directives on both sides of
    // every refill and a long line across one.
    std::string text = "#include \"first.h\"\r\n";
    // The lengths run from 0 to 299 and start over, so line starts drift against any fixed buffer
    // size. The loop ends after about 2,030 lines, which places a directive at i = 0, 500, 1000,
    // 1500 and 2000.
    for (int i = 0; text.size() < 300000; ++i) {
        text += std::string(static_cast<size_t>(i % 300), 'x') + "\r\n";
        if (i % 500 == 0)
            text += "# include \"mid" + std::to_string(i) + ".h\"\n";
    }
    // The last directive has no line end, so a scanner that handles a line only on seeing its end
    // would lose last.h.
    return text + "#include \"last.h\"";
}

std::vector<e2e_case> cases()
{
    const std::string a = "#include \"a.h\"\n";
    // In the scanner row one string is given its length because it holds a zero byte, where a C
    // string would end. The double blank in that row's expected line is an empty name followed by
    // its blank. Nothing after the 0x1A byte is expected.
    std::vector<e2e_case> all = {
        {"worked example",
            {{"MAIN.CPP",
                 "#include <types.h>\r\n#include \"Util.h\"\r\n#INCLUDE \"CONFIG.H\"\r\n"
                 "// #include \"old.h\"\r\nint main(void);\r\n"},
                {"UTIL.C", "#include \"util.h\"\r\n"}, {"EMPTY.C", "int empty;\r\n"}},
            {},
            {{"MAIN.CPP", "MAIN.OBJ:\t" + cased("Util.h CONFIG.H old.h ")}, {"UTIL.C", "UTIL.OBJ:\tutil.h "},
                {"EMPTY.C", "EMPTY.OBJ:\t"}},
            "DEPENDS.LST", ""},
        {"empty directory replaces an old list",
            {{"DEPENDS.LST", "stale bytes of an older, longer list\r\n"}}, {}, {}, "DEPENDS.LST", ""},
        {"CPP before C, directories, no other extensions",
            {{"B.C", a}, {"A.CPP", a}, {"LIB.C/", ""}, {"X.CC", a}, {"Y.CXX", a}, {"README", a}, {"Z.CP", a}},
            {}, {{"A.CPP", "A.OBJ:\ta.h "}, {"B.C", "B.OBJ:\ta.h "}, {"LIB.C", "LIB.OBJ:\t"}}, "DEPENDS.LST",
            ""},
        {"lower-case names", {{"main.cpp", "#include \"X.H\"\n"}}, {},
            {{"main.cpp", "main.OBJ:\t" + cased("X.H ")}}, "DEPENDS.LST", ""},
        {"the list file among the sources is not read back", {{"A.C", a}, {"DEPS.C", "#include \"old.h\"\n"}},
            {"-o", "DEPS.C"}, {{"A.C", "A.OBJ:\ta.h "}, {"DEPS.C", "DEPS.OBJ:\t"}}, "DEPS.C", ""},
        {"scanner rules",
            {{"S.C",
                "#include \"Plain.h\"\r\n"
                "#  \tinclude \"blank.h\"\n"
                "#inc lude \"no.h\"\n"
                "#include \"one.h\" /* \"notes\" */\n"
                "#include \"lone.h\n"
                "#include \"\"\n" +
                    std::string("#includ\0#include \"hidden.h\"\n", 29) + "#include <angle.h>\n" +
                    std::string(250, ' ') + "#include \"cut.h\"\n" +
                    "x #INCLUDE \"Up.H\"\r\r\n"
                    "#include \"z.h\"\x1a#include \"after.h\"\n"}},
            {}, {{"S.C", "S.OBJ:\t" + cased("Plain.h blank.h one.h  Up.H z.h ")}}, "DEPENDS.LST", ""},
        {"a source longer than the buffers", {{"BIG.C", big_source()}}, {}, {}, "DEPENDS.LST", ""},
        {"the bundled example", {}, {}, {}, "DEPENDS.LST", ""},
    };
    // Each spelling serves both as the row's title and as its first argument. The title is kept as
    // a bare pointer, which stays valid because it points to a string literal.
    for (const char* form : {"-o", "-O", "/o", "/O", "x-oy", "--output"})
        all.push_back({form, {{"A.C", a}}, {form, "Deps.Out"}, {{"A.C", "A.OBJ:\ta.h "}}, "Deps.Out", ""});
    const e2e_case refused[] = {
        {"one argument", {}, {"-o"}, {}, "", usage_text},
        {"name in the option word", {}, {"-oDEPS.LST"}, {}, "", usage_text},
        {"three arguments", {}, {"-o", "a", "b"}, {}, "", usage_text},
        {"two without the option", {}, {"x", "y z"}, {}, "", "x, y z\r\n" + usage_text},
        {"percent in the echo", {}, {"%s", "%n"}, {}, "", "%s, %n\r\n" + usage_text},
    };
    // Each row is copied so that a source can be added to it: a run that went on in spite of its
    // command line would then have something to list.
    for (e2e_case c : refused) {
        c.put = {{"A.C", a}};
        all.push_back(c);
    }
    return all;
}

// The entries of a case in the order the run yields them: every CPP source
// in directory order, then every C source.
void expected_output(const e2e_case& c, const std::string& dir, std::string* console, std::string* list)
{
    // Read after the run, so the order is that of the directory with the list file already in it.
    const std::vector<std::string> order = directory_order(dir);
    // The pattern line is expected on the console even when no source matches, and never in the
    // list.
    for (const char* ext : {".CPP", ".C"}) {
        *console += std::string("*") + ext + "\r\n";
        for (const std::string& name : order) {
            for (const auto& e : c.entries) {
                std::string n = e.first;
                std::string upper;
                for (char ch : n)
                    upper.push_back(ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 32) : ch);
                size_t dot = upper.rfind('.');
                // The extension is compared to the name's end, so "A.CPP" is not taken for ".C".
                // Every entry name needs a '.', since compare throws when rfind found none.
                if (e.first == name && upper.compare(dot, std::string::npos, ext) == 0) {
                    *console += e.second + "\r\n";
                    *list += e.second + "\r\n\r\n";
                }
            }
        }
    }
}

TEST(e2e, table_of_runs)
{
    // A copy, because two rows get their entries only here, found by their titles.
    for (e2e_case c : cases()) {
        SCOPED_TRACE(c.what);
        std::string dir = make_temp_dir();
        for (const auto& f : c.put) {
            if (!f.first.empty() && f.first.back() == '/')
                make_dir(dir + "/" + f.first.substr(0, f.first.size() - 1));
            else
                write_file(dir + "/" + f.first, f.second);
        }
        if (std::string(c.what) == "the bundled example") {
            for (const char* name : {"main.cpp", "util.c", "util.h", "config.h"})
                write_file(dir + "/" + name, read_file(examples_dir() + "/" + name));
            c.entries = {{"main.cpp", "main.OBJ:\tconfig.h util.h "}, {"util.c", "util.OBJ:\tutil.h "}};
        }
        if (std::string(c.what) == "a source longer than the buffers") {
            // Its names follow from its text, by the reference reading.
            std::string names;
            for (const std::string& n : reference_names(big_source(), plat_names_ignore_case))
                names += n + " ";
            // These two checks hold the reference reading itself to known names; otherwise an
            // empty result from it could agree with an equally empty run.
            EXPECT_NE(names.find("first.h mid0.h mid500.h"), std::string::npos);
            EXPECT_NE(names.find(" last.h "), std::string::npos);
            c.entries = {{"BIG.C", "BIG.OBJ:\t" + names}};
        }
        // The checks below do not stop the test, so a failing row still has its directory removed
        // and the later rows still run.
        run_result r = run_tool(dir, c.args);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        if (!c.usage.empty()) {
            EXPECT_EQ(r.out, c.usage);
            EXPECT_FALSE(path_exists(dir + "/DEPENDS.LST"));
        } else {
            std::string console;
            std::string list;
            expected_output(c, dir, &console, &list);
            EXPECT_EQ(r.out, console);
            EXPECT_EQ(read_file(dir + "/" + c.list_name), list);
            // A list name given on the command line replaces the default one, so no second list
            // may appear.
            if (c.list_name != "DEPENDS.LST") {
                EXPECT_FALSE(path_exists(dir + "/DEPENDS.LST"));
            }
        }
        remove_tree(dir);
    }
}

TEST(e2e, list_file_that_cannot_be_created)
{
    std::string dir = make_temp_dir();
    write_file(dir + "/A.C", "#include \"a.h\"\n");
    run_result r = run_tool(dir, {"-o", "no/such/dir/DEPS.LST"});
#if defined(_WIN32)
    // Windows has a separate code for a missing directory on the way to a file, while POSIX gives
    // ENOENT for either.
    int missing = ERROR_PATH_NOT_FOUND;
#else
    int missing = ENOENT;
#endif
    // Not even the "*.CPP" line is expected: the list file has to be opened before the search
    // prints anything.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "hdrscan: no/such/dir/DEPS.LST: " + error_text(missing) + "\n");
    EXPECT_EQ(r.status, 1);
    remove_tree(dir);
}

}  // namespace
