// The reading side of the DOS text streams: CR dropped, Ctrl-Z ending the
// text, lines in pieces, read exactly a byte run at a time.
#include <string.h>

#include "scan/machine.h"
#include "scan/reader.h"

namespace {

const unsigned char lf = 10;
const unsigned char cr = 13;
const unsigned char ctrl_z = 26;

// Makes sure that no Ctrl-Z stands among the buffered bytes, cutting the
// text at the first one. The include reader's search finds Ctrl-Z on its
// way; only the exact reader, which takes bytes beyond that search, needs
// this pass.
void make_clean(text_reader* s)
{
    if (s->clean >= s->len)
        return;
    const void* z = memchr(s->buffer + s->clean, ctrl_z, s->len - s->clean);
    if (z)
        reader_cut_at(s, static_cast<size_t>(static_cast<const unsigned char*>(z) - s->buffer));
    s->clean = s->len;
}

// Makes sure a byte stands at s->pos, reading more when the buffer is used
// up: added when one does, over at the end of the text (then s->text_over
// is set), failed on a read error.
reader_fill_result next_byte_ready(text_reader* s)
{
    if (s->pos < s->len)
        return reader_fill_result::added;
    reader_fill_result got = reader_fill(s, s->pos);
    if (got == reader_fill_result::added) {
        make_clean(s);
        // The new bytes may have begun with the Ctrl-Z.
        if (s->pos == s->len)
            got = reader_fill_result::over;
    }
    if (got == reader_fill_result::over)
        s->text_over = true;
    return got;
}

}  // namespace

void reader_cut_at(text_reader* s, size_t z)
{
    s->len = z;
    s->clean = z;
    s->file_drained = true;
}

reader_fill_result reader_fill(text_reader* s, size_t keep_from)
{
    size_t keep = s->len - keep_from;
    if (keep_from > 0 && keep > 0)
        memmove(s->buffer, s->buffer + keep_from, keep);
    s->len = keep;
    s->pos = s->pos >= keep_from ? s->pos - keep_from : 0;
    s->clean = s->clean >= keep_from ? s->clean - keep_from : 0;
    if (s->file_drained)
        return reader_fill_result::over;
    // The slack at the end is only ever read past the text, never filled.
    size_t room = sizeof s->buffer - text_search_slack - keep;
    size_t want = s->read_size < room ? s->read_size : room;
    size_t got = 0;
    int error = plat_read(s->handle, s->buffer + keep, want, &got);
    if (error) {
        s->error = error;
        return reader_fill_result::failed;
    }
    if (got == 0) {
        s->file_drained = true;
        return reader_fill_result::over;
    }
    // A regular file read to the size it had at open needs no further read
    // to learn that it is over.
    s->consumed += got;
    if (s->info.size && s->consumed >= s->info.size)
        s->file_drained = true;
    s->len += got;
    reader_check_room(s);
    return reader_fill_result::added;
}

size_t reader_end_text(text_reader* s, char* piece)
{
    s->text_over = true;
    s->pos = s->len;
    piece[0] = 0;
    return 0;
}

size_t reader_read_exact(text_reader* s, char* piece, size_t limit)
{
    // Plain bytes are copied a run at a time; LF and CR are taken one by one.
    make_clean(s);
    size_t n = 0;
    while (n < limit) {
        reader_fill_result ready = next_byte_ready(s);
        if (ready == reader_fill_result::failed)
            return reader_end_text(s, piece);
        if (ready == reader_fill_result::over)
            break;
        size_t span = s->len - s->pos < limit - n ? s->len - s->pos : limit - n;
        size_t stop = kernel_next_line_break(s->buffer, s->pos, s->pos + span);
        memcpy(piece + n, s->buffer + s->pos, stop - s->pos);
        n += stop - s->pos;
        s->pos = stop;
        if (n == limit || s->pos == s->len)
            continue;
        unsigned char c = s->buffer[s->pos++];
        if (c == cr) {
            // The byte after a dropped CR may still be in the file.
            ready = next_byte_ready(s);
            if (ready == reader_fill_result::failed)
                return reader_end_text(s, piece);
            if (ready == reader_fill_result::over)
                break;
            c = s->buffer[s->pos++];
        }
        piece[n++] = static_cast<char>(c);
        if (c == lf)
            break;
    }
    piece[n] = 0;
    return n;
}

size_t reader_piece_limit(size_t size)
{
    const size_t largest = text_carry_size;
    return (size < largest ? size : largest) - 1;
}

text_open_result text_open_read(text_reader* s, const char* name, size_t read_size)
{
    plat_handle handle = plat_no_handle;
    int error = plat_open_read(name, &handle, &s->info);
    s->handle = handle;
    s->error = error;
    s->text_over = handle == plat_no_handle;
    s->file_drained = false;
    s->consumed = 0;
    const size_t most = text_buffer_size;
    s->read_size = read_size < most ? read_size : most;
    s->pos = 0;
    s->len = 0;
    s->clean = 0;
    if (error)
        return text_open_result::failed;
    return s->info.is_directory ? text_open_result::directory : text_open_result::opened;
}

size_t text_read_piece(text_reader* s, char* piece, size_t size)
{
    if (s->text_over || s->handle == plat_no_handle)
        return reader_end_text(s, piece);
    return reader_read_exact(s, piece, reader_piece_limit(size));
}

bool text_close_reader(text_reader* s)
{
    if (s->handle != plat_no_handle) {
        plat_close(s->handle);
        s->handle = plat_no_handle;
    }
    s->text_over = true;
    return s->error == 0;
}

bool text_same_file(const text_reader* r, const text_writer* w)
{
    return plat_same_file(r->handle, &r->info, w->handle, &w->info);
}
