// Reading a source as DOS text: large reads into one buffer, the text cut
// at its first Ctrl-Z, and the delivered bytes of a line counted and cut
// into pieces.
#include "scan/reader.h"

#include <string.h>

bool scan_open_source(scan_reader* r, const char* name, int* error, size_t read_size)
{
    r->handle = plat_no_handle;
    r->error = 0;
    r->consumed = 0;
    const size_t most = plat_read_size;
    r->read_size = read_size < most ? read_size : most;
    r->len = 0;
    bool opened = plat_open_read(name, &r->handle, &r->info, error);
    r->at_end = !opened || r->handle == plat_no_handle;
    return opened;
}

bool scan_refill(scan_reader* r, size_t carry_from)
{
    size_t carry = r->len - carry_from;
    HDRSCAN_CHECK(carry <= scan_carry);
    memmove(r->buffer, r->buffer + carry_from, carry);
    r->len = carry;
    if (r->at_end)
        return false;
    size_t got = 0;
    if (!plat_read(r->handle, r->buffer + carry, r->read_size, &got, &r->error) || got == 0) {
        r->at_end = true;
        return false;
    }
    r->consumed += got;
    // A regular file read to the size it had at open needs no further read
    // to learn that it is over.
    if (r->info.size && r->consumed >= r->info.size)
        r->at_end = true;
    // A Ctrl-Z ends the text for good, wherever it stands: once per read,
    // the text is cut there.
    const void* z = memchr(r->buffer + carry, scan_ctrl_z, got);
    if (z) {
        got = static_cast<size_t>(static_cast<const unsigned char*>(z) - (r->buffer + carry));
        r->at_end = true;
    }
    r->len = carry + got;
    HDRSCAN_CHECK(r->len <= sizeof r->buffer);
    return got > 0;
}

void scan_close_source(scan_reader* r)
{
    // A close after reading loses nothing: its failure tells nothing.
    int ignored = 0;
    if (r->handle != plat_no_handle)
        plat_close(r->handle, &ignored);
    r->handle = plat_no_handle;
    r->at_end = true;
}

void scan_cursor_walk(scan_cursor* c, const unsigned char* text, size_t to)
{
    size_t at = c->walked;
    while (at < to) {
        if (c->after_cr) {
            // The byte after a dropped CR is delivered whatever it is.
            c->after_cr = false;
            ++at;
            if (++c->held == scan_piece_max) {
                c->piece = at;
                c->held = 0;
            }
            continue;
        }
        // Every byte up to the next CR is delivered: a piece ends after
        // each scan_piece_max of them.
        const void* cr = memchr(text + at, scan_cr, to - at);
        size_t stop = cr ? static_cast<size_t>(static_cast<const unsigned char*>(cr) - text) : to;
        c->held += stop - at;
        if (c->held >= scan_piece_max) {
            c->held %= scan_piece_max;
            c->piece = stop - c->held;
        }
        at = stop;
        if (at < to) {
            c->after_cr = true;
            ++at;
        }
    }
    c->walked = at;
}

bool scan_cut_piece(
    const unsigned char* text, size_t from, size_t len, bool more, char* piece, size_t* length, size_t* after)
{
    size_t at = from;
    size_t n = 0;
    while (n < scan_piece_max) {
        // A CR last in the text has no byte yet to deliver.
        if (at == len || (text[at] == scan_cr && at + 1 == len)) {
            // The text ran out before the piece did: more of it may follow.
            if (more)
                return false;
            break;
        }
        unsigned char c = text[at];
        if (c == scan_cr)
            c = text[++at];
        ++at;
        piece[n++] = static_cast<char>(c);
        if (c == scan_lf)
            break;
    }
    *length = n;
    *after = at;
    return true;
}
