// The text writer: LF out as CR LF across every flush, and the room test
// of its word writes at every offset of its buffer, and a discarded list.
#include <gtest/gtest.h>
#include <stddef.h>
#include <string.h>

#include <string>

#include "files.h"
#include "text/text.h"

namespace {

TEST(writer, line_ends_become_cr_lf_across_every_flush)
{
    // Long texts cross the write buffer at every offset of a CR LF pair.
    std::string dir = make_temp_dir();
    std::string path = dir + "/out";
    std::string text;
    std::string expected;
    for (int i = 0; text.size() < 50000; ++i) {
        std::string part(static_cast<size_t>(i % 97), 'w');
        text += part + "\n";
        expected += part + "\r\n";
    }
    static text_writer out;
    ASSERT_TRUE(text_create(&out, path.c_str()));
    text_write(&out, text.c_str());
    text_write_bytes(&out, "a\0b\n", 4);
    EXPECT_TRUE(text_close_writer(&out));
    EXPECT_EQ(read_file(path), expected + std::string("a\0b\r\n", 5));
    remove_tree(dir);
}

TEST(writer, the_buffer_end_falls_at_every_offset_of_what_is_written)
{
    // A probe of names of every length up to past the fixed-copy size, line
    // ends, a zero byte and a text with an LF inside, written after a lead
    // of every length that puts some byte of the probe on the buffer's end.
    // Words are given from a buffer with the slack their contract allows.
    // A guard stands right after the writer's buffer: a line end or a
    // name's fixed-size copy stored past the buffer's end would change no
    // byte of the file, only whatever the program keeps behind it.
    std::vector<char> word_bytes(64 + text_read_slack, 'N');
    std::string probe;
    for (size_t n = 0; n <= 40; ++n)
        probe += std::string(n, 'N') + " " + (n % 3 == 0 ? "\r\n" : "");
    probe += std::string("z\0\r\nq\r\n\r\n", 10);
    const size_t size = text_write_size;
    std::string dir = make_temp_dir();
    std::string path = dir + "/out";
    static struct {
        text_writer w;
        char guard[text_read_slack];
    } guarded;
    static_assert(offsetof(text_writer, buffer) + sizeof guarded.w.buffer == sizeof(text_writer),
        "the guard must follow the buffer's last byte");
    text_writer& out = guarded.w;
    const std::string guard(sizeof guarded.guard, 'G');
    std::vector<size_t> leads;
    for (size_t lead = 0; lead < 40; ++lead)
        leads.push_back(lead);
    for (size_t lead = size - probe.size() - 2; lead <= size + 2; ++lead)
        leads.push_back(lead);
    for (size_t lead : leads) {
        memcpy(guarded.guard, guard.data(), guard.size());
        ASSERT_TRUE(text_create(&out, path.c_str()));
        text_write_bytes(&out, std::string(lead, 'a').data(), lead);
        for (size_t n = 0; n <= 40; ++n) {
            text_write_word(&out, word_bytes.data(), n);
            if (n % 3 == 0)
                text_write(&out, "\n");
        }
        text_write_bytes(&out, "z\0\nq\n\n", 7);
        ASSERT_TRUE(text_close_writer(&out));
        ASSERT_EQ(read_file(path), std::string(lead, 'a') + probe) << "lead of " << lead;
        ASSERT_EQ(std::string(guarded.guard, guard.size()), guard) << "lead of " << lead;
    }
    remove_tree(dir);
}

TEST(writer, a_discarded_list_takes_no_more_writes)
{
    // Bytes gathered before and written after the discard go nowhere: not
    // into the file, which is gone, nor into another that took its name.
    std::string dir = make_temp_dir();
    std::string path = dir + "/out";
    static text_writer out;
    ASSERT_TRUE(text_create(&out, path.c_str()));
    text_write(&out, "gathered\n");
    text_discard(&out);
    EXPECT_EQ(out.outcome, plat_removed);
    EXPECT_FALSE(path_exists(path));
    write_file(path, "another file\n");
    text_write(&out, "after\n");
    text_write_word(&out, "word and slack past it, for the copy", 4);
    EXPECT_TRUE(text_close_writer(&out));
    EXPECT_EQ(read_file(path), "another file\n");
    remove_tree(dir);
}

}  // namespace
