// The end-to-end cases that every build runs, as data: see e2e_cases.h.
#include "e2e_cases.h"

#include "driver/driver.h"
#include "platform/platform.h"

#include "files.h"
#include "reference.h"

std::string console_usage()
{
    std::string text;
    for (const char* p = driver_usage_text; *p; ++p) {
        if (*p == '\n')
            text += '\r';
        text += *p;
    }
    return text;
}

std::vector<shown_bytes> utf8_edges()
{
    return {
        // Two bytes: U+00A0, the first past the C1 controls, and U+07FF;
        // the first and the last C1 control; the overlong forms C0 and C1.
        {"\xc2\xa0", "\xc2\xa0"},
        {"\xdf\xbf", "\xdf\xbf"},
        {"\xc2\x80", "\\302\\200"},
        {"\xc2\x9f", "\\302\\237"},
        {"\xc0\x80", "\\300\\200"},
        {"\xc1\xbf", "\\301\\277"},
        // Three bytes: U+0800 and U+FFFF, either side of the surrogates,
        // the surrogates' ends, and overlong forms from E0 80 to E0 9F,
        // the terminal's CSI (U+009B) among them.
        {"\xe0\xa0\x80", "\xe0\xa0\x80"},
        {"\xef\xbf\xbf", "\xef\xbf\xbf"},
        {"\xed\x9f\xbf", "\xed\x9f\xbf"},
        {"\xee\x80\x80", "\xee\x80\x80"},
        {"\xed\xa0\x80", "\\355\\240\\200"},
        {"\xed\xbf\xbf", "\\355\\277\\277"},
        {"\xe0\x80\x80", "\\340\\200\\200"},
        {"\xe0\x9f\xbf", "\\340\\237\\277"},
        {"\xe0\x82\x9b", "\\340\\202\\233"},
        // Four bytes: U+10000, U+1F600 (an emoji) and U+10FFFF; past
        // U+10FFFF; leads that begin nothing; overlong forms from F0 80
        // to F0 8F.
        {"\xf0\x90\x80\x80", "\xf0\x90\x80\x80"},
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
        {"\xf4\x90\x80\x80", "\\364\\220\\200\\200"},
        {"\xf5\x80\x80\x80", "\\365\\200\\200\\200"},
        {"\xf8\x88\x80\x80\x80", "\\370\\210\\200\\200\\200"},
        {"\xf0\x80\x80\x80", "\\360\\200\\200\\200"},
        {"\xf0\x8f\xbf\xbf", "\\360\\217\\277\\277"},
        // A character with one byte too many after it, two after one
        // another, and ones left unfinished; bytes that follow no lead,
        // one of them the only byte above 127 of its name.
        {"\xf0\x9f\x98\x80\x80", "\xf0\x9f\x98\x80\\200"},
        {"\xf4\x8f\xbf\xbf\xdf\xbf", "\xf4\x8f\xbf\xbf\xdf\xbf"},
        {"\xc3\xa9\xe2\x82\xac", "\xc3\xa9\xe2\x82\xac"},
        {"\x80", "\\200"},
        {"\xf0\x9f\x98", "\\360\\237\\230"},
        {"\xe2\x82", "\\342\\202"},
        {"\x80\xbf", "\\200\\277"},
        {"\xfe", "\\376"},
    };
}

namespace {

// Include names as a build writes them: lowered where file names ignore
// case.
std::string cased(bool fold_case, std::string names)
{
    // Only 'A' to 'Z' move, so "Blank-Up.h" gives "blank-up.h". Pass include names only: object
    // names and the fixed words of messages keep their case in every build.
    if (fold_case) {
        for (char& c : names) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + 32);
        }
    }
    return names;
}

std::string big_source()
{
    // Longer than any reading buffer, with directives on both sides of
    // every refill and a long line across one.
    std::string text = "#include \"first.h\"\r\n";
    // The runs of x grow from 0 to 299 bytes and start again, so line ends keep shifting against
    // the buffer edges. The text passes 300000 bytes shortly after i = 2000, which gives mid0.h,
    // mid500.h, mid1000.h, mid1500.h and mid2000.h.
    for (int i = 0; text.size() < 300000; ++i) {
        text += std::string(static_cast<size_t>(i % 300), 'x') + "\r\n";
        if (i % 500 == 0)
            text += "# include \"mid" + std::to_string(i) + ".h\"\n";
    }
    // The last directive has no line end, so it is found only if the unfinished piece at the end
    // of the file is scanned too.
    return text + "#include \"last.h\"";
}

// Sources of nothing but short include lines, a dozen of them: their
// names fill as much of the writers' room as names can.
files short_name_sources()
{
    files sources;
    for (int k = 0; k < 12; ++k) {
        std::string text;
        for (int i = 0; text.size() < 50000; ++i)
            text += "#include \"n" + std::to_string(1000000 + i * 13 + k) + "_twenty.h\"\n";
        sources.push_back({"S" + std::to_string(k) + ".C", text});
    }
    return sources;
}

}  // namespace

std::vector<e2e_case> e2e_cases(bool fold_case)
{
    const std::string a = "#include \"a.h\"\n";
    // The big source's names follow from its text, by the reference reading.
    std::string big_names;
    for (const std::string& n : reference_names(big_source(), fold_case))
        big_names += n + " ";
    files example;
    for (const char* name : {"main.cpp", "util.c", "util.h", "config.h"})
        example.push_back({name, read_file(examples_dir() + "/" + name)});
    std::vector<e2e_case> all = {
        {"worked example",
            {{"MAIN.CPP",
                 "#include <types.h>\r\n#include \"Util.h\"\r\n#INCLUDE \"CONFIG.H\"\r\n"
                 "// #include \"old.h\"\r\nint main(void);\r\n"},
                {"UTIL.C", "#include \"util.h\"\r\n"}, {"EMPTY.C", "int empty;\r\n"}},
            {},
            {{"MAIN.CPP", "MAIN.OBJ:\t" + cased(fold_case, "Util.h CONFIG.H old.h ")},
                {"UTIL.C", "UTIL.OBJ:\tutil.h "}, {"EMPTY.C", "EMPTY.OBJ:\t"}},
            "DEPENDS.LST", ""},
        {"empty directory replaces an old list",
            {{"DEPENDS.LST", "stale bytes of an older, longer list\r\n"}}, {}, {}, "DEPENDS.LST", ""},
        {"CPP before C, directories, no other extensions",
            {{"B.C", a}, {"A.CPP", a}, {"LIB.C/", ""}, {"X.CC", a}, {"Y.CXX", a}, {"README", a}, {"Z.CP", a}},
            {}, {{"A.CPP", "A.OBJ:\ta.h "}, {"B.C", "B.OBJ:\ta.h "}, {"LIB.C", "LIB.OBJ:\t"}}, "DEPENDS.LST",
            ""},
        {"lower-case names", {{"main.cpp", "#include \"X.H\"\n"}}, {},
            {{"main.cpp", "main.OBJ:\t" + cased(fold_case, "X.H ")}}, "DEPENDS.LST", ""},
        {"capitals lowered, 'A' to 'Z' and no byte beside them", {{"CASE.C", "#include \"@AZ.H\"\n"}}, {},
            {{"CASE.C", "CASE.OBJ:\t" + cased(fold_case, "@AZ.H ")}}, "DEPENDS.LST", ""},
        {"the list file among the sources is not read back", {{"A.C", a}, {"DEPS.C", "#include \"old.h\"\n"}},
            {"-o", "DEPS.C"}, {{"A.C", "A.OBJ:\ta.h "}, {"DEPS.C", "DEPS.OBJ:\t"}}, "DEPS.C", ""},
        {"scanner rules",
            {{"S.C",
                "#include \"Plain.h\"\r\n"
                "#  \tinclude \"blank.h\"\n"
                "# INCLUDE \"Blank-Up.h\"\n"
                "#inc lude \"no.h\"\n"
                "#include \"one.h\" /* \"notes\" */\n"
                "#include \"lone.h\n"
                "#include \"\"\n" +
                    std::string("#includ\0#include \"hidden.h\"\n", 28) + "#include <angle.h>\n" +
                    // An empty line, then a line whose first piece ends
                    // with the directive's '#': the search for that
                    // piece's start goes back to the empty line's LF,
                    // which ends a line like any other.
                    "\n" + std::string(253, ' ') + "#include \"edge.h\"\n" + std::string(250, ' ') +
                    "#include \"cut.h\"\n" +
                    "x #INCLUDE \"Up.H\"\r\r\n"
                    "#include \"z.h\"\x1a#include \"after.h\"\n"}},
            {}, {{"S.C", "S.OBJ:\t" + cased(fold_case, "Plain.h blank.h Blank-Up.h one.h  Up.H z.h ")}},
            "DEPENDS.LST", ""},
        {"names make would misread are left out, each with its message",
            {{"S.C",
                 "#include \"First.h\"\n"
                 "#include \"x.h; touch RAN\"\n"
                 "#include \"$(shell touch RAN)\"\n"
                 "#include \"Two Words.h\"\n"
                 "#include \"Hash#Mark.h\"\n"
                 "#include \"sub\\Dir.h\"\n"
                 "#include \"Tail\\\"\n"
                 "puts(\"#include \\\"junk\\\"\");\n"
                 "#include \"\x1b]0;Title\x07.h\"\n"
                 "#include \"~/Home.h\"\n"
                 "#include \"Comma,Split.h\"\n"
                 "#include \"Angle<Split>.h\"\n"
                 "#include \"x]Split.h\"\n"
                 "#include \"Hang\xff.h\"\n"
                 "#include \".Dot.h\"\n"
                 "#include \".hidden/X.h\"\n"
                 "#include \"..More.h\"\n"
                 "#include \"./Here.h\"\n"
                 "#include \"../Up.h\"\n"
                 "#include \".\\Here.h\"\n"
                 "#include \"..\\Up.h\"\n"
                 "#include \"Bang!Amp&At@Pct%Caret^.h\"\n"
                 "#include \"!Bang.h\"\n"
                 "#include \"Last.h\"\n"},
                {"B.C", a}},
            {},
            {{"S.C",
                 "S.OBJ:\t" +
                     cased(fold_case,
                         "First.h sub\\Dir.h ./Here.h ../Up.h .\\Here.h ..\\Up.h Bang!Amp&At@Pct%Caret^.h "
                         "Last.h ")},
                {"B.C", "B.OBJ:\ta.h "}},
            "DEPENDS.LST", "",
            "hdrscan: S.C: \"" + cased(fold_case, "x.h; touch RAN") +
                "\" left out of the list: make would read it as a rule\n"
                "hdrscan: S.C: \"" +
                cased(fold_case, "$(shell touch RAN)") +
                "\" left out of the list: make would expand it as a variable\n"
                "hdrscan: S.C: \"" +
                cased(fold_case, "Two Words.h") +
                "\" left out of the list: make would read it as two names\n"
                "hdrscan: S.C: \"" +
                cased(fold_case, "Hash#Mark.h") +
                "\" left out of the list: make would read it as a comment\n"
                "hdrscan: S.C: \"" +
                cased(fold_case, "Tail\\") +
                "\" left out of the list: make would read its backslash as an escape\n"
                "hdrscan: S.C: \"#include \\\" left out of the list: make would read it as a comment\n"
                "hdrscan: S.C: \"\\033]0;" +
                cased(fold_case, "Title") +
                "\\007.h\" left out of the list: it holds a control byte\n"
                "hdrscan: S.C: \"~/" +
                cased(fold_case, "Home.h") +
                "\" left out of the list: make would expand it as a home folder\n"
                "hdrscan: S.C: \"" +
                cased(fold_case, "Comma,Split.h") +
                "\" left out of the list: make would read it as two names\n"
                "hdrscan: S.C: \"" +
                cased(fold_case, "Angle<Split>.h") +
                "\" left out of the list: make would read it as two names\n"
                "hdrscan: S.C: \"" +
                cased(fold_case, "x]Split.h") +
                "\" left out of the list: make would read it as two names\n"
                "hdrscan: S.C: \"" +
                cased(fold_case, "Hang") + (plat_console_utf8 ? "\\377" : "\xff") +
                ".h\" left out of the list: make would never finish reading it\n"
                "hdrscan: S.C: \"" +
                cased(fold_case, ".Dot.h") +
                "\" left out of the list: make would read it as a special target\n"
                "hdrscan: S.C: \"" +
                cased(fold_case, ".hidden/X.h") +
                "\" left out of the list: make would read it as a special target\n"
                "hdrscan: S.C: \"" +
                cased(fold_case, "..More.h") +
                "\" left out of the list: make would read it as a special target\n"
                "hdrscan: S.C: \"" +
                cased(fold_case, "!Bang.h") + "\" left out of the list: make would read it as a directive\n"},
        {"an object name make would misread leaves its source out", {{"100%.C", a}, {"B.C", a}}, {},
            {{"B.C", "B.OBJ:\ta.h "}}, "DEPENDS.LST", "",
            "hdrscan: 100%.C: \"100%.OBJ\" left out of the list, so the source has no entry: make would read "
            "it as a pattern\n"},
        {"an object name wmake would cut at its '#'", {{"A#B.C", a}}, {}, {}, "DEPENDS.LST", "",
            "hdrscan: A#B.C: \"A#B.OBJ\" left out of the list, so the source has no entry: make would read "
            "it as a comment\n"},
        {"a source longer than the buffers", {{"BIG.C", big_source()}}, {},
            {{"BIG.C", "BIG.OBJ:\t" + big_names}}, "DEPENDS.LST", ""},
        {"the bundled example", example, {},
            {{"main.cpp", "main.OBJ:\tconfig.h util.h "}, {"util.c", "util.OBJ:\tutil.h "}}, "DEPENDS.LST",
            ""},
    };
    {
        e2e_case c = {
            "sources of short names, one after another", short_name_sources(), {}, {}, "DEPENDS.LST", ""};
        for (const auto& f : c.put) {
            std::string entry = f.first.substr(0, f.first.size() - 1) + "OBJ:\t";
            for (const std::string& n : reference_names(f.second, fold_case))
                entry += n + " ";
            c.entries.push_back({f.first, entry});
        }
        all.push_back(c);
    }
    {
        // More names left out than the notes hold: those that fit are
        // told one by one, the rest counted; the next source starts with
        // none.
        std::string many;
        std::string told;
        for (char c = 'a'; c < 'a' + 12; ++c) {
            std::string name = "$" + std::string(199, c);
            many += "#include \"" + name + "\"\n";
            if (c < 'a' + 5)
                told += "hdrscan: A.CPP: \"" + name +
                    "\" left out of the list: make would expand it as a variable\n";
        }
        all.push_back({"more names left out than the notes hold",
            {{"A.CPP", many + a}, {"B.C", "#include \"$b\"\n" + a}}, {},
            {{"A.CPP", "A.OBJ:\ta.h "}, {"B.C", "B.OBJ:\ta.h "}}, "DEPENDS.LST", "",
            told +
                "hdrscan: A.CPP: 7 more names left out of the list\n"
                "hdrscan: B.C: \"$b\" left out of the list: make would expand it as a variable\n"});
    }
    {
        // One name more than the notes hold, by their count and by their
        // bytes: the one lost is told too.
        const std::string variable = "\" left out of the list: make would expand it as a variable\n";
        std::string by_count;
        std::string told;
        for (int i = 0; i <= plat_notes_max; ++i) {
            std::string name = "$" + std::to_string(i);
            by_count += "#include \"" + name + "\"\n";
            if (i < plat_notes_max)
                told += "hdrscan: A.CPP: \"" + name + variable;
        }
        told += "hdrscan: A.CPP: 1 more name left out of the list\n";
        // Names of 200 bytes and a last one of what is left fill the
        // notes' bytes to the last; the next one finds no room.
        std::string by_bytes;
        for (size_t left = plat_notes_size, k = 0; left > 0; ++k) {
            size_t n = left >= 400 ? 200 : left;
            std::string name = "$" + std::string(n - 1, static_cast<char>('a' + k));
            by_bytes += "#include \"" + name + "\"\n";
            told += "hdrscan: B.C: \"" + name + variable;
            left -= n;
        }
        by_bytes += "#include \"$z\"\n";
        told += "hdrscan: B.C: 1 more name left out of the list\n";
        all.push_back({"one name more than the notes hold", {{"A.CPP", by_count + a}, {"B.C", by_bytes + a}},
            {}, {{"A.CPP", "A.OBJ:\ta.h "}, {"B.C", "B.OBJ:\ta.h "}}, "DEPENDS.LST", "", told});
        // And past them by the hundred, a count of three digits.
        std::string many;
        told.clear();
        for (int i = 0; i < plat_notes_max + 120; ++i) {
            std::string name = "$" + std::to_string(i);
            many += "#include \"" + name + "\"\n";
            if (i < plat_notes_max)
                told += "hdrscan: S.C: \"" + name + variable;
        }
        all.push_back(
            {"names past the notes by the hundred", {{"S.C", many + a}}, {}, {{"S.C", "S.OBJ:\ta.h "}},
                "DEPENDS.LST", "", told + "hdrscan: S.C: 120 more names left out of the list\n"});
    }
    {
        // A name that starts with a dot is left out, whatever follows it,
        // but where it starts a path ("./", "../", ".\", "..\"): BSD make
        // reads such a name as a special source (".WAIT", ".ZIP" in a
        // later version), and wmake drops it. Each group is a source of
        // its own, so that the notes hold every name it leaves out.
        std::vector<std::string> kept = {
            "./x.h", "../x.h", ".\\x.h", "..\\x.h", "./", "../", "./.Z.h", "../.ZIP", "x/.Z.h", "x.Z", "a."};
        std::vector<std::string> groups[3] = {{".", "..", "...", ".../x.h", "..x.h", "..Z", ".x/y.h", ".X/",
                                                  ".X.h", ".~", ".-", "._", ".0", ".WAIT", ".ZIP"},
            {}, {}};
        for (char c = 'A'; c <= 'Z'; ++c) {
            groups[1].push_back(std::string(".") + c);
            groups[2].push_back(std::string(".") + static_cast<char>(c + 32));
        }
        const char* const what[3] = {"a leading dot in every shape but a path's",
            "a leading dot before every capital", "a leading dot before every small letter"};
        for (int g = 0; g < 3; ++g) {
            const std::vector<std::string>& left_out = groups[g];
            std::string text;
            std::string entry = "S.OBJ:\t";
            std::string told;
            for (const std::string& n : kept) {
                text += "#include \"" + n + "\"\n";
                entry += cased(fold_case, n) + " ";
            }
            for (const std::string& n : left_out) {
                text += "#include \"" + n + "\"\n";
                told += "hdrscan: S.C: \"" + cased(fold_case, n) +
                    "\" left out of the list: make would read it as a special target\n";
            }
            all.push_back({what[g], {{"S.C", text}}, {}, {{"S.C", entry}}, "DEPENDS.LST", "", told});
        }
    }
    {
        // A message shows a name as a terminal may safely see it, wherever
        // standard error goes. Half the names in each of two sources, so
        // that the notes hold them all.
        const std::vector<shown_bytes> edges = utf8_edges();
        std::string text[2] = {a, a};
        std::string told[2];
        const char* const source[2] = {"A.CPP", "B.C"};
        for (size_t i = 0; i < edges.size(); ++i) {
            size_t s = i * 2 / edges.size();
            text[s] += "#include \"$" + edges[i].bytes + "\"\n";
            told[s] += std::string("hdrscan: ") + source[s] + ": \"$" +
                (plat_console_utf8 ? edges[i].shown : edges[i].bytes) +
                "\" left out of the list: make would expand it as a variable\n";
        }
        all.push_back({"a message shows every character of UTF-8 and escapes the rest",
            {{"A.CPP", text[0]}, {"B.C", text[1]}}, {}, {{"A.CPP", "A.OBJ:\ta.h "}, {"B.C", "B.OBJ:\ta.h "}},
            "DEPENDS.LST", "", told[0] + told[1]});
    }
    for (const char* form : {"-o", "-O", "/o", "/O", "x-oy", "--output"})
        all.push_back({form, {{"A.C", a}}, {form, "Deps.Out"}, {{"A.C", "A.OBJ:\ta.h "}}, "Deps.Out", ""});
    const std::string usage = console_usage();
    const e2e_case refused[] = {
        {"one argument", {}, {"-o"}, {}, "", usage},
        {"name in the option word", {}, {"-oDEPS.LST"}, {}, "", usage},
        {"three arguments", {}, {"-o", "a", "b"}, {}, "", usage},
        {"two without the option", {}, {"x", "y z"}, {}, "", "x, y z\r\n" + usage},
        {"percent in the echo", {}, {"%s", "%n"}, {}, "", "%s, %n\r\n" + usage},
    };
    for (e2e_case c : refused) {
        c.put = {{"A.C", a}};
        all.push_back(c);
    }
    return all;
}

std::string expected_err(const e2e_case& c)
{
    std::string err;
    for (char ch : c.err) {
        if (ch == '\n')
            err += plat_message_end;
        else
            err += ch;
    }
    return err;
}

void put_files(const std::string& dir, const files& put)
{
    // make_dir makes one level only, so a file inside a directory must come after that directory
    // in put. The slash is cut off first: "LIB.C/" makes dir/LIB.C, and its second string is not
    // used.
    for (const auto& f : put) {
        if (!f.first.empty() && f.first.back() == '/')
            make_dir(dir + "/" + f.first.substr(0, f.first.size() - 1));
        else
            write_file(dir + "/" + f.first, f.second);
    }
}

std::string upper_case(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    }
    return text;
}

void expected_output(
    const e2e_case& c, const std::vector<std::string>& order, std::string* console, std::string* list)
{
    // Both strings are appended to, so they must start empty. The headings come even without
    // sources: an empty directory gives "*.CPP\r\n*.C\r\n" on the console and nothing in the list.
    for (const char* ext : {".CPP", ".C"}) {
        *console += std::string("*") + ext + "\r\n";
        for (const std::string& name : order) {
            // An entry whose name is not in order is dropped silently.
            for (const auto& e : c.entries) {
                std::string upper = upper_case(e.first);
                size_t dot = upper.rfind('.');
                // The whole tail from the last dot is compared, so ".C" does not match "A.CPP";
                // "main.cpp" is raised to "MAIN.CPP", dot is 4, and it falls in the first group. A
                // matching name must have a dot, since compare throws when dot is npos.
                if (e.first == name && upper.compare(dot, std::string::npos, ext) == 0) {
                    *console += e.second + "\r\n";
                    *list += e.second + "\r\n\r\n";
                }
            }
        }
    }
}
