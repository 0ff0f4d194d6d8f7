/*
 * Runs the production reader and scan_source on named files and hands back plain results that a
 * test can compare. The reader and the writers are static and reused, so calls must not overlap,
 * and each call closes what it opened.
 */
#include "harness.h"

#include "platform/platform.h"
#include "scan/scan.h"
#include "text/text.h"

harness_read harness_pieces(const char* path, size_t chunk, bool holding, size_t size)
{
    harness_read got;
    // The reader's buffers are large: one serves every call.
    static text_reader reader;
    if (text_open_read(&reader, path) != text_opened) {
        // An open can fail with no error code set; -1 keeps that from looking like success.
        got.error = reader.error ? reader.error : -1;
        return got;
    }
    reader.chunk = chunk;
    // The fill is not zero, so a zero found after the first piece was put there by the reader.
    std::vector<char> buffer(size + text_read_slack, 'x');
    for (;;) {
        if (holding) {
            text_piece piece;
            if (!text_read_include_piece(&reader, buffer.data(), size, &piece))
                break;
            got.pieces.emplace_back(piece.bytes, piece.length);
            // The line end comes as a flag here; adding it back makes these pieces comparable with
            // the plain ones.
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
    // Both loops end the same way after the last piece and after a failed read; only this value
    // tells them apart.
    got.error = reader.error;
    text_close_reader(&reader);
    return got;
}

int harness_scan(const char* path, const char* console_path, const char* list_path)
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
    int result = scan_source(path, &out);
    text_close_writer(&list_file);
    text_close_writer(&console);
    return result;
}

std::string harness_error_text(int error)
{
    char scratch[256];
    const char* text = plat_error_text(error, scratch, sizeof scratch);
    return text ? text : "error " + std::to_string(error);
}
