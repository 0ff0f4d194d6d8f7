// The production reader and scanner run in-process.
#include "harness.h"

#include "platform/platform.h"
#include "scan/reader.h"
#include "scan/scan.h"
#include "text/text.h"

harness_read harness_pieces(const char* path, size_t chunk)
{
    harness_read got;
    // The reader's buffer is large: one serves every call.
    static scan_reader reader;
    // A source that opens without a handle counts as a failure too, and -1 stands in when no error
    // code came with it.
    if (!scan_open_source(&reader, path, &got.error, chunk) || reader.handle == plat_no_handle) {
        if (!got.error)
            got.error = -1;
        return got;
    }
    size_t at = 0;  // where the next piece starts
    for (;;) {
        char piece[scan_piece_max];
        size_t n;
        size_t after;
        if (!scan_cut_piece(reader.buffer, at, reader.len, !reader.at_end, piece, &n, &after)) {
            // A refill that brings nothing but reports no error is not the end yet: the cutter
            // runs again and may still give the last piece from what is left.
            if (!scan_refill(&reader, at) && reader.error)
                break;
            // The refill was told where the unfinished piece starts, and cutting goes on from the
            // front of the buffer.
            at = 0;
            continue;
        }
        if (n == 0)
            break;
        got.pieces.emplace_back(piece, n);
        at = after;
    }
    // After a read error the pieces cut before it are still returned, along with the code.
    got.error = reader.error;
    scan_close_source(&reader);
    return got;
}

int harness_scan(const char* path, const char* console_path, const char* list_path, size_t chunk)
{
    // Static, as are the list output and the reader above, so calls must not overlap.
    static text_writer console;
    static text_writer list_file;
    if (!text_create(&console, console_path))
        return -1;
    if (!text_create(&list_file, list_path)) {
        text_close_writer(&console);
        return -1;
    }
    static list_output out;
    list_attach(&out, &console, &list_file, false);
    int error = 0;
    const size_t most = plat_read_size;
    scan_source(path, &out, &error, chunk ? chunk : most);
    // Both are closed even after a failed scan, before the caller looks at the files.
    text_close_writer(&list_file);
    text_close_writer(&console);
    return error;
}

std::string harness_error_text(int error)
{
    char scratch[256];
    const char* text = plat_error_text(error, scratch, sizeof scratch);
    // Both branches become a std::string, so the text is copied before scratch goes away.
    return text ? text : "error " + std::to_string(error);
}
