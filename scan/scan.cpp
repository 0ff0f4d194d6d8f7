#include "scan/scan.h"

#include <string.h>

void make_object_name(const char* path, char* object_name, size_t size)
{
    const char* dot = strrchr(path, '.');
    size_t keep = dot ? static_cast<size_t>(dot - path) + 1 : strlen(path);
    const char* suffix = dot ? "OBJ" : ".OBJ";
    size_t suffix_len = strlen(suffix);
    if (keep + suffix_len + 1 > size)
        keep = size - suffix_len - 1;
    memcpy(object_name, path, keep);
    memcpy(object_name + keep, suffix, suffix_len + 1);
}

int scan_piece(const char* piece, size_t length, char* name)
{
    // Nothing after a zero byte is seen.
    const char* zero = static_cast<const char*>(memchr(piece, 0, length));
    if (zero)
        length = static_cast<size_t>(zero - piece);
    // The piece counts when, lowercased, it holds "#include". Rather than
    // lowercase all of it, each '#' is tried against the word with the case
    // bit forced on, which matches exactly the upper and lower case letters
    // of "include" and nothing else.
    static const char word[] = "include";
    const char* end = piece + length;
    const char* p = piece;
    for (;;) {
        p = static_cast<const char*>(memchr(p, '#', static_cast<size_t>(end - p)));
        if (!p)
            return 0;
        size_t i = 0;
        while (i < 7 && p + 1 + i < end && (p[1 + i] | 0x20) == word[i])
            ++i;
        if (i == 7)
            break;
        ++p;
    }
    const char* first = static_cast<const char*>(memchr(piece, '"', length));
    if (!first)
        return 0;
    const char* last = static_cast<const char*>(memrchr(piece, '"', length));
    // A lone quote encloses nothing; such a piece adds no name.
    if (last == first)
        return 0;
    size_t n = static_cast<size_t>(last - first - 1);
    for (size_t i = 0; i < n; ++i) {
        char c = first[1 + i];
        name[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    }
    name[n] = 0;
    return static_cast<int>(n) + 1;
}

int scan_source(const char* path, text_stream* list_file)
{
    char line_buffer[scan_line_size];
    char object_name[plat_path_max + 5];
    char include_name[scan_line_size];

    make_object_name(path, object_name, sizeof object_name);
    text_write(&console_stream, object_name);
    text_write(&console_stream, ":\t");
    text_write(list_file, object_name);
    text_write(list_file, ":\t");

    text_stream source;
    int opened = text_open_read(&source, path);
    int failure = 0;
    if (opened == text_open_failed) {
        failure = source.error;
    } else if (opened == text_opened) {
        // The list file itself, matched by the search, is not read back
        // while it is being written: what it held would depend on buffering.
        if (!text_same_file(&source, list_file)) {
            // Only a piece with a '#' can hold "#include"; the reader passes
            // over the others without copying them.
            size_t length;
            while ((length = text_read_piece_holding(&source, line_buffer, scan_piece_request, '#')) > 0) {
                int found = scan_piece(line_buffer, length, include_name);
                if (found) {
                    // The name is at most 252 bytes, so its blank fits behind it.
                    size_t n = static_cast<size_t>(found - 1);
                    include_name[n] = ' ';
                    text_write_bytes(&console_stream, include_name, n + 1);
                    text_write_bytes(list_file, include_name, n + 1);
                }
            }
            failure = source.error;
        }
        text_close(&source);
    }

    text_write(&console_stream, "\n");
    text_write(list_file, "\n\n");
    // Reported only after the entry is complete, so a terminal shows the
    // message on a line of its own.
    if (failure) {
        report_failure(path, failure);
        return 0;
    }
    return 1;
}
