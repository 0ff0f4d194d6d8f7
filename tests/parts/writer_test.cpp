// The text writer: LF out as CR LF across every flush, the room test of its
// word writes at every offset of its buffer, the pair's stage, and a
// discarded list.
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
    // A probe of names of every length, line ends, a zero byte and a text
    // with an LF inside, written after a lead of every length that puts
    // some byte of the probe on the buffer's end. Words are given from a
    // buffer of their own length. A guard stands right after the writer's
    // buffer: a line end or a name stored past the buffer's end would change
    // no byte of the file, only whatever the program keeps behind it.
    std::string probe;
    for (size_t n = 0; n <= 40; ++n)
        probe += std::string(n, 'N') + " " + (n % 3 == 0 ? "\r\n" : "");
    probe += std::string("z\0\r\nq\r\n\r\n", 10);
    const size_t size = plat_write_size;
    std::string dir = make_temp_dir();
    std::string path = dir + "/out";
    static struct {
        text_writer w;
        char guard[64];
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
            // A word of its own length, so that a read past it is a read
            // past its memory; an empty vector has no bytes to point at.
            std::vector<char> word(n, 'N');
            text_write_word(&out, n ? word.data() : "", n);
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
    int error = 0;
    ASSERT_TRUE(plat_close(out.handle, &error));
    EXPECT_FALSE(text_close_writer(&out));
    EXPECT_NE(out.error, 0);
    EXPECT_EQ(out.outcome, plat_removed);
    EXPECT_FALSE(path_exists(path));
    remove_tree(dir);
}

TEST(writer, a_writer_that_drops_its_writes_takes_no_word)
{
    // A stream that drops its writes has no room, whatever is asked of it;
    // its first error stays.
    static text_writer dropping;
    text_attach_writer(&dropping, plat_no_handle, 9);
    text_write_word(&dropping, "lost", 4);
    text_write(&dropping, "lost\n");
    EXPECT_EQ(dropping.len, 0u);
    EXPECT_FALSE(text_close_writer(&dropping));
    EXPECT_EQ(dropping.error, 9);
}

// Words of every length from none to past the stage's size, one after
// another, with bytes written to one writer alone between them (as a name
// shown otherwise on a terminal is): both files hold every word in its
// place, each once.
TEST(writer, the_pair_s_stage_keeps_the_order_of_every_write)
{
    std::string dir = make_temp_dir();
    static text_writer console;
    static text_writer list;
    ASSERT_TRUE(text_create(&console, (dir + "/console").c_str()));
    ASSERT_TRUE(text_create(&list, (dir + "/list").c_str()));
    static text_pair pair;
    text_pair_attach(&pair, &console, &list);
    std::string wanted_console;
    std::string wanted_list;
    for (size_t n = 0; n <= plat_stage_size + 300; n += n < 40 ? 1 : 97) {
        std::string word(n, static_cast<char>('a' + n % 26));
        text_pair_write_word(&pair, word.data(), n);
        wanted_console += word + " ";
        wanted_list += word + " ";
        if (n % 5 == 0) {
            text_pair_settle(&pair);
            text_write(&console, "c\n");
            text_write(&list, "l\n\n");
            wanted_console += "c\r\n";
            wanted_list += "l\r\n\r\n";
        }
    }
    text_pair_settle(&pair);
    EXPECT_EQ(pair.staged, 0u);
    ASSERT_TRUE(text_close_writer(&console));
    ASSERT_TRUE(text_close_writer(&list));
    EXPECT_TRUE(read_file(dir + "/console") == wanted_console) << "the console differs";
    EXPECT_TRUE(read_file(dir + "/list") == wanted_list) << "the list differs";
    remove_tree(dir);
}

#if GTEST_HAS_DEATH_TEST && !defined(_WIN32)
// The tests' build checks the core's invariants (platform/platform.h): a
// writer whose gathered bytes pass its room stops the process, so a write
// past a writer's buffer fails the test that makes it.
TEST(writer, the_tests_build_stops_a_writer_past_its_room)
{
    std::string dir = make_temp_dir();
    static text_writer out;
    ASSERT_TRUE(text_create(&out, (dir + "/out").c_str()));
    out.len = sizeof out.buffer + 1;
    EXPECT_DEATH(text_check_room(&out), "hdrscan: check failed: .*buffer");
    out.len = 0;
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
    text_write_word(&out, "word", 4);
    EXPECT_TRUE(text_close_writer(&out));
    EXPECT_EQ(read_file(path), "another file\n");
    remove_tree(dir);
}

}  // namespace
