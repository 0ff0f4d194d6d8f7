/*
 * Drives the production reader and scanner in-process and hands failures back as values, so that
 * callers with and without a test framework can use it. The reader, the writers and the chosen
 * scan_machine are static and reused from call to call, without locks, so calls must not overlap.
 */
#include "harness.h"

#include "platform/platform.h"
#include "scan/reader.h"
#include "scan/scan.h"
#include "scan/scan_parts.h"
#include "text/text.h"

const scan_machine* harness_machine()
{
    static scan_machine machine;
    static bool chosen = false;
    if (!chosen) {
        scan_choose_machine(&machine);
        chosen = true;
    }
    return &machine;
}

harness_read harness_pieces(const char* path, size_t chunk, bool includes_only, size_t size)
{
    harness_read got;
    // The reader's buffers are large: one serves every call.
    static text_reader reader;
    if (text_open_read(&reader, path, chunk) != text_open_result::opened) {
        // The error is nonzero after every failed open, even when the reader left no code.
        got.error = reader.error ? reader.error : -1;
        return got;
    }
    // The 'x' fill makes a missing terminator visible: in a zero-filled buffer the check of
    // buffer[n] would pass by itself.
    std::vector<char> buffer(size + text_read_slack, 'x');
    for (;;) {
        if (includes_only) {
            text_piece piece;
            text_include_result result =
                text_read_include_piece(&reader, harness_machine(), reader.pos, buffer.data(), size, &piece);
            if (result == text_include_result::over)
                break;
            if (result == text_include_result::refilled)
                continue;
            got.pieces.emplace_back(piece.bytes, piece.length);
            // The piece's length leaves out the LF, so it is put back to compare with pieces that
            // keep theirs.
            if (piece.ends_line)
                got.pieces.back() += '\n';
            continue;
        }
        size_t n = text_read_piece(&reader, buffer.data(), size);
        if (n == 0)
            break;
        if (buffer[n] != 0)
            got.terminated = false;
        got.pieces.emplace_back(buffer.data(), n);
    }
    // A piece of length 0 ends the loop on a read error as well as at the end, so only this code
    // tells the two apart.
    got.error = reader.error;
    text_close_reader(&reader);
    return got;
}

int harness_scan(const char* path, const char* console_path, const char* list_path, bool exact_only)
{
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
    int result = scan_source_by(
        path, &out, harness_machine(), exact_only ? scan_path::exact_only : scan_path::line_test_first);
    text_close_writer(&list_file);
    text_close_writer(&console);
    return result;
}

std::string harness_error_text(int error)
{
    char scratch[256];
    const char* text = plat_error_text(error, scratch, sizeof scratch);
    // text may point into scratch, so it is copied into the returned string before scratch goes
    // away. A null text gives, for code 5, "error 5".
    return text ? text : "error " + std::to_string(error);
}
