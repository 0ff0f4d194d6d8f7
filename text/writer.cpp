// The writing side of the DOS text streams: LF goes out as CR LF.
#include <string.h>

#include "text/text.h"

namespace {

const unsigned char lf = 10;
const unsigned char cr = 13;

}  // namespace

// Starts with an empty buffer and no name. A nonzero error passed in makes later writes do
// nothing, and with a null name closing never discards the file.
void text_attach_writer(text_writer* w, plat_handle handle, int error)
{
    w->handle = handle;
    w->error = error;
    w->len = 0;
    w->name = nullptr;
    w->outcome = plat_left_alone;
    w->info = plat_file_info {};
}

bool text_create(text_writer* w, const char* name)
{
    text_attach_writer(w, plat_no_handle, 0);
    bool created = plat_create(name, &w->handle, &w->info, &w->error);
    // Only the pointer is kept, so the string must outlive its use by close or discard. A failed
    // create leaves it null.
    if (created)
        w->name = name;
    return created;
}

bool text_writes_file(const text_writer* w, plat_handle handle, const plat_file_info* info)
{
    return plat_same_file(handle, info, w->handle, &w->info);
}

void text_write(text_writer* w, const char* text)
{
    text_write_bytes(w, text, strlen(text));
}

void text_write_bytes(text_writer* w, const char* bytes, size_t length)
{
    // The first error sticks: later calls drop their bytes.
    if (w->handle == plat_no_handle || w->error)
        return;
    const size_t capacity = sizeof w->buffer;
    // Text that fits and holds no LF is copied in one go; the rest takes the loop, which turns
    // "a\nb" into a, CR, LF, b.
    if (length <= capacity - w->len && !memchr(bytes, '\n', length)) {
        memcpy(w->buffer + w->len, bytes, length);
        w->len += length;
        text_check_room(w);
        return;
    }
    const char* end = bytes + length;
    while (bytes < end) {
        // Room for a CR LF pair is always made first, so a line end never
        // splits across two writes.
        if (capacity - w->len < 2 && !text_flush(w))
            return;
        const char* stop = static_cast<const char*>(memchr(bytes, '\n', static_cast<size_t>(end - bytes)));
        size_t n = static_cast<size_t>((stop ? stop : end) - bytes);
        // Zero means an LF is the very next byte, since the loop condition rules out empty input.
        if (n == 0) {
            w->buffer[w->len++] = cr;
            w->buffer[w->len++] = lf;
            ++bytes;
            continue;
        }
        // At least two bytes are free here, so a clipped run still advances and the next round
        // flushes and goes on.
        if (n > capacity - w->len)
            n = capacity - w->len;
        memcpy(w->buffer + w->len, bytes, n);
        w->len += n;
        bytes += n;
    }
    text_check_room(w);
}

void text_write_word(text_writer* w, const char* bytes, size_t length)
{
    text_write_bytes(w, bytes, length);
    text_write_bytes(w, " ", 1);
}

bool text_flush(text_writer* w)
{
    if (w->handle != plat_no_handle && !w->error && w->len > 0)
        plat_write(w->handle, w->buffer, w->len, &w->error);
    // The buffer is emptied even when the write fails, so those bytes are not retried.
    w->len = 0;
    return w->error == 0;
}

bool text_close_writer(text_writer* w)
{
    if (w->handle == plat_no_handle)
        return w->error == 0;
    bool ok = text_flush(w);
    // A failed writer without a name is still closed below, and keeps its first error.
    if (!ok && w->name) {
        w->outcome = plat_discard(w->handle, w->name, &w->info);
    } else {
        int closed = 0;
        if (!plat_close(w->handle, &closed) && w->error == 0) {
            w->error = closed;
            // What the close could not write out is lost: the file is cut.
            if (w->name)
                w->outcome = plat_discard(plat_no_handle, w->name, &w->info);
        }
    }
    // Clearing the handle makes a second close just report the stored result.
    w->handle = plat_no_handle;
    return w->error == 0;
}

void text_discard(text_writer* w)
{
    // Needs both an open handle and a name; buffered bytes are dropped unwritten.
    if (w->handle == plat_no_handle || !w->name)
        return;
    w->outcome = plat_discard(w->handle, w->name, &w->info);
    w->handle = plat_no_handle;
    w->len = 0;
}

void text_pair_attach(text_pair* pair, text_writer* console, text_writer* list)
{
    pair->console = console;
    pair->list = list;
    pair->staged = 0;
}

void text_pair_settle(text_pair* pair)
{
    text_write_bytes(pair->console, pair->stage, pair->staged);
    text_write_bytes(pair->list, pair->stage, pair->staged);
    pair->staged = 0;
}

void text_pair_write_word_slowly(text_pair* pair, const char* bytes, size_t length)
{
    // Staged bytes must go out first, or a long word sent directly would overtake them.
    text_pair_settle(pair);
    // Strictly shorter, so the emptied stage has at least one byte left beyond the word.
    if (length < sizeof pair->stage) {
        text_pair_write_word(pair, bytes, length);
        return;
    }
    text_write_word(pair->console, bytes, length);
    text_write_word(pair->list, bytes, length);
}
