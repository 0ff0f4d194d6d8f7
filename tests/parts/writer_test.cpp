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
    std::vector<char> word_bytes(64 + text_spare, 'N');
    std::string probe;
    for (size_t n = 0; n <= 40; ++n)
        probe += std::string(n, 'N') + " " + (n % 3 == 0 ? "\r\n" : "");
    probe += std::string("z\0\r\nq\r\n\r\n", 10);
    const size_t size = plat_write_size;
    std::string dir = make_temp_dir();
    std::string path = dir + "/out";
    static struct {
        text_writer w;
        char guard[text_spare];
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

TEST(writer, a_close_that_fails_takes_the_file_away)
{
    // A close can report a write that failed late (on NFS, say): every
    // byte was handed over, yet the file is cut. Here the handle is closed
    // behind the writer's back, so its own close fails for real.
    std::string dir = make_temp_dir();
    std::string path = dir + "/LIST";
    static text_writer out;
    ASSERT_TRUE(text_create(&out, path.c_str()));
    text_write(&out, "entry\n");
    ASSERT_TRUE(text_flush(&out));
    ASSERT_EQ(plat_close(out.handle), 0);
    EXPECT_FALSE(text_close_writer(&out));
    EXPECT_NE(out.error, 0);
    EXPECT_EQ(out.outcome, plat_removed);
    EXPECT_FALSE(path_exists(path));
    remove_tree(dir);
}

TEST(writer, a_writer_without_room_makes_none)
{
    // A stream that drops its writes, or a request larger than the buffer,
    // gets no room: the writes must take the careful way, which drops them
    // or splits them.
    static text_writer dropping;
    text_attach_writer(&dropping, plat_no_handle, 9);
    EXPECT_FALSE(text_reserve(&dropping, 1));
    text_write(&dropping, "lost\n");
    EXPECT_FALSE(text_reserve(&dropping, 1));
    EXPECT_FALSE(text_close_writer(&dropping));
    EXPECT_EQ(dropping.error, 9);
    std::string dir = make_temp_dir();
    static text_writer out;
    ASSERT_TRUE(text_create(&out, (dir + "/out").c_str()));
    text_write(&out, "x");
    EXPECT_FALSE(text_reserve(&out, sizeof out.buffer + 1));
    EXPECT_TRUE(text_reserve(&out, sizeof out.buffer));
    EXPECT_TRUE(text_close_writer(&out));
    EXPECT_EQ(read_file(dir + "/out"), "x");
    remove_tree(dir);
}

#if GTEST_HAS_DEATH_TEST && !defined(_WIN32)
// The tests' build checks the core's invariants (platform/platform.h): a
// commit past the room a reservation made stops the process, so a write
// past a writer's buffer fails the test that makes it.
TEST(writer, the_tests_build_stops_a_commit_past_its_reservation)
{
    std::string dir = make_temp_dir();
    static text_writer out;
    ASSERT_TRUE(text_create(&out, (dir + "/out").c_str()));
    ASSERT_TRUE(text_reserve(&out, 100));
    text_commit(&out, 100 - text_spare);
    EXPECT_DEATH(text_commit(&out, 1), "hdrscan: check failed: .*reserved");
    text_close_writer(&out);
    remove_tree(dir);
}
#endif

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
