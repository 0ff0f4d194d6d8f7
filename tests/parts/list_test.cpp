// The list's entries and names in-process: the rule that lets a name in or
// leaves it out, every byte of it in every place, held to the reference
// without make; and the notes of the names left out, filled to their last
// byte.
#include <gtest/gtest.h>
#include <stddef.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "files.h"
#include "fixture.h"
#include "guarded.h"
#include "list/list.h"
#include "reference.h"
#include "text/text.h"

namespace {

// What an entry wrote to the two outputs.
struct written {
    std::string console;
    std::string list;
};

class list_test : public folder_test {
protected:
    // Runs fill over writers to files in dir, then gives what they hold.
    written capture(const std::function<void(list_output*)>& fill)
    {
        static text_writer console;
        static text_writer list_file;
        std::string console_path = at("console");
        std::string list_path = at("list");
        EXPECT_TRUE(text_create(&console, console_path.c_str()));
        EXPECT_TRUE(text_create(&list_file, list_path.c_str()));
        static list_output out;
        list_attach(&out, &console, &list_file, false);
        fill(&out);
        EXPECT_TRUE(text_close_writer(&list_file));
        EXPECT_TRUE(text_close_writer(&console));
        return {read_file(console_path), read_file(list_path)};
    }
};

// Writes name through list_write_name from a copy right against memory
// that cannot be read, so that a read past the name stops the test: a
// name lowered for a system whose file names ignore case has nothing
// written after it.
void write_name(list_output* out, const std::string& name)
{
    list_write_name(out, reinterpret_cast<const char*>(guarded_at_end(name)), name.size());
}

// The places of a name where a byte's meaning may differ: alone, first,
// inside, last, before and after a '#' (where '\' changes), and doubled.
std::vector<std::string> places_of(char c)
{
    std::string b(1, c);
    return {b, b + "x.h", "x" + b + "y.h", "x.h" + b, "x" + b + "#.h", "x#" + b + ".h", b + b + ".h"};
}

TEST_F(list_test, every_byte_in_every_place_of_an_include_name_follows_the_rule)
{
    for (int v = 0; v < 256; ++v) {
        // LF never reaches a name: a line ends there.
        if (v == '\n')
            continue;
        std::vector<std::string> names = places_of(static_cast<char>(v));
        written got = capture([&](list_output* out) {
            ASSERT_TRUE(list_begin_entry(out, "S.OBJ", 5));
            for (const std::string& n : names)
                write_name(out, n);
            list_end_entry(out);
        });
        std::string entry = reference_entry("S.OBJ", names).value();
        ASSERT_EQ(got.list, entry + "\r\n\r\n") << "byte " << v;
        ASSERT_EQ(got.console, entry + "\r\n") << "byte " << v;
    }
}

TEST_F(list_test, every_byte_in_every_place_of_an_object_name_follows_the_rule)
{
    for (int v = 0; v < 256; ++v) {
        if (v == '\n')
            continue;
        for (std::string object : places_of(static_cast<char>(v))) {
            object += ".OBJ";
            bool begun = false;
            written got = capture([&](list_output* out) {
                begun = list_begin_entry(out, object.data(), object.size());
                if (begun)
                    list_end_entry(out);
            });
            std::optional<std::string> form = reference_list_form(object, true);
            ASSERT_EQ(begun, form.has_value()) << "byte " << v << " in " << object;
            ASSERT_EQ(got.list, form ? *form + ":\t\r\n\r\n" : "") << "byte " << v;
        }
    }
}

TEST_F(list_test, shapes_of_whole_names_follow_the_rule)
{
    // What the rule decides from a whole name rather than one byte: a
    // leading dot (BSD make's special sources, what wmake drops, and the
    // paths that start "./" and "../" or their DOS forms), and names of
    // many '#', of every length and parity.
    std::vector<std::string> names = {".WAIT", ".PHONY", ".A_B", "._", ".", "..", "...", ".a", ".A1",
        ".WAIT.h", ".foo.h", ".hidden/x.h", "./", "./x.h", "../x.h", ".\\x.h", "..\\x.h", ".../x.h",
        "..x/y.h", "a/.b.h", "x.WAIT", "~", "a~", "\\", "a\\b", "a\\#b", "a#\\", "#", ""};
    // A leading dot before every letter: a rule that took in only some
    // (BSD make's special sources are capitals) would let ".ZIP" through.
    for (char c = 'A'; c <= 'Z'; ++c) {
        for (char letter : {c, static_cast<char>(c + 32)}) {
            names.push_back(std::string(".") + letter);
            names.push_back(std::string(".") + letter + "IP");
        }
    }
    for (size_t n = 120; n <= 140; ++n) {
        names.push_back(std::string(n, '#'));
        names.push_back("a" + std::string(n, '#') + "z");
    }
    for (const std::string& name : names) {
        written got = capture([&](list_output* out) {
            ASSERT_TRUE(list_begin_entry(out, "S.OBJ", 5));
            write_name(out, name);
            list_end_entry(out);
        });
        EXPECT_EQ(got.list, reference_entry("S.OBJ", {name}).value() + "\r\n\r\n") << name;
        std::string object = name + ".OBJ";
        written head = capture([&](list_output* out) {
            if (list_begin_entry(out, object.data(), object.size()))
                list_end_entry(out);
        });
        std::optional<std::string> form = reference_list_form(object, true);
        EXPECT_EQ(head.list, form ? *form + ":\t\r\n\r\n" : "") << object;
    }
}

TEST_F(list_test, names_left_out_are_noted_up_to_the_last_byte_of_the_notes)
{
    // Names left out of every length the list can meet, so that the notes
    // run full with each count of bytes to spare: what is noted must read
    // back whole, in order, with the rest counted as lost, and nothing may
    // be stored past the notes. A guard follows them in memory.
    static struct {
        list_output out;
        unsigned char guard[16];
    } guarded;
    // The guard starts right after the notes' names, in the struct's own
    // padding.
    unsigned char* notes_end =
        reinterpret_cast<unsigned char*>(guarded.out.note_names) + sizeof guarded.out.note_names;
    const size_t guard_size = static_cast<size_t>(guarded.guard + sizeof guarded.guard - notes_end);
    const std::string guard(guard_size, 'G');
    for (size_t first = 1; first <= 260; first += 7) {
        memset(notes_end, 'G', guard_size);
        std::vector<std::string> left_out;
        for (size_t i = 0; i < 12; ++i) {
            size_t n = (first + i * 37) % 253;
            left_out.push_back("$" + std::string(n, static_cast<char>('a' + i)));
        }
        list_output* out = &guarded.out;
        written got = capture([&](list_output* real) {
            list_attach(out, real->outputs.console, real->outputs.list, false);
            ASSERT_TRUE(list_begin_entry(out, "S.OBJ", 5));
            for (const std::string& n : left_out)
                write_name(out, n);
            list_end_entry(out);
        });
        ASSERT_EQ(got.list, "S.OBJ:\t\r\n\r\n");
        // A name that no longer fits is lost, and a shorter one after it
        // may still be noted: the notes hold some of the names, in order.
        size_t noted = 0;
        size_t next = 0;
        for (size_t k = 0; k < out->note_count; ++k) {
            const list_note* note = &out->notes[k];
            std::string name(list_note_name(out, note), note->length);
            while (next < left_out.size() && left_out[next] != name)
                ++next;
            ASSERT_LT(next, left_out.size()) << "a note that is no name left out, or out of order: " << name;
            ++next;
            EXPECT_EQ(note->refusal, list_variable);
            EXPECT_EQ(note->kind, list_name_kind::include);
            EXPECT_FALSE(note->cut);
            ++noted;
        }
        EXPECT_GT(noted, 0u);
        EXPECT_EQ(noted + out->notes_lost, left_out.size()) << "first of " << first;
        ASSERT_EQ(std::string(reinterpret_cast<char*>(notes_end), guard_size), guard) << "first of " << first;
        // The next entry starts with none, noted or lost.
        ASSERT_TRUE(list_begin_entry(out, "T.OBJ", 5));
        EXPECT_EQ(out->note_count, 0u);
        EXPECT_EQ(out->notes_lost, 0u);
    }
}

}  // namespace
