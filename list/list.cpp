#include "list/list.h"

const unsigned char list_plain_byte[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x00
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x10
    0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0x20
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0x30
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0x40
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0x50
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0x60
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0,  // 0x70
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x80
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x90
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0xa0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0xb0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0xc0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0xd0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0xe0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0xf0
};

void list_begin_entry(list_output* out, const char* object_name, size_t length)
{
    text_write_bytes(out->console, object_name, length);
    text_write_bytes(out->console, ":\t", 2);
    text_write_bytes(out->list_file, object_name, length);
    text_write_bytes(out->list_file, ":\t", 2);
}

void list_write_name(list_output* out, const char* name, size_t length)
{
    text_write_word(out->console, name, length);
    text_write_word(out->list_file, name, length);
}

bool list_reserve(list_output* out, size_t bytes, list_cursor* at)
{
    // The fixed-size copies of short names write past their blanks.
    bytes += text_read_slack;
    if (!text_reserve(out->console, bytes) || !text_reserve(out->list_file, bytes))
        return false;
    at->console = out->console->buffer + out->console->len;
    at->list_file = out->list_file->buffer + out->list_file->len;
    return true;
}

void list_commit(list_output* out, const list_cursor* at)
{
    out->console->len = static_cast<size_t>(at->console - out->console->buffer);
    out->list_file->len = static_cast<size_t>(at->list_file - out->list_file->buffer);
}

void list_end_entry(list_output* out)
{
    text_write(out->console, "\n");
    text_write(out->list_file, "\n\n");
}
