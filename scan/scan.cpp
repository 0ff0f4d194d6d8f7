// The scan of one source: its object name, the include line test over each
// read buffer in the run's form, the exact path of pieces for every line it
// leaves, and the entry that list/ writes of what they find.
#include "scan/scan.h"

#include <stdint.h>
#include <string.h>

#include "scan/directive.h"
#include "scan/lines.h"
#include "scan/reader.h"
#include "scan/scan_parts.h"

void scan_object_name(const char* path, char* object_name, size_t size)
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

bool scan_piece_name(
    const scan_piece* in, bool fold_case, char* lowered, const char** name, size_t* name_length)
{
    const char* piece = in->bytes;
    size_t length = in->length;
    // Nothing after a zero byte is seen.
    const char* zero = static_cast<const char*>(memchr(piece, 0, length));
    if (zero)
        length = static_cast<size_t>(zero - piece);
    const char* end = piece + length;
    if (!scan_holds_directive(piece, length))
        return false;
    const char* first = static_cast<const char*>(memchr(piece, '"', length));
    if (!first)
        return false;
    // A lone quote encloses nothing; such a piece adds no name.
    const char* second =
        static_cast<const char*>(memchr(first + 1, '"', static_cast<size_t>(end - first - 1)));
    if (!second)
        return false;
    size_t n = static_cast<size_t>(second - first - 1);
    if (fold_case) {
        scan_copy_lowered(first + 1, n, lowered);
        *name = lowered;
    } else {
        *name = first + 1;
    }
    *name_length = n;
    return true;
}

const scan_form* scan_choose_form_from(unsigned kinds)
{
    for (size_t i = 0; i < scan_form_count; ++i) {
        if (kinds & scan_forms[i].kind)
            return &scan_forms[i];
    }
    return &scan_forms[scan_form_count - 1];
}

const scan_form* scan_choose_form()
{
    return scan_choose_form_from(scan_processor_forms());
}

const char* scan_form_name(const scan_form* form)
{
    return form->name;
}

int scan_source(const char* path, list_output* out, const scan_form* form)
{
    return scan_source_by(path, out, form, scan_path::line_test_first);
}

int scan_source_by(const char* path, list_output* out, const scan_form* form, scan_path path_taken)
{
    // Zeroed once, so the whole-block reads of the name never meet bytes
    // that were not written.
    char line_buffer[scan_piece_buffer] = {};
    char object_name[plat_path_max + 5];
    char lowered[scan_piece_buffer];

    scan_object_name(path, object_name, sizeof object_name);
    size_t head = strlen(object_name);
    // An object name make would misread gives the source no entry at all,
    // so there is nothing to read it for.
    if (!list_begin_entry(out, object_name, head))
        return 0;

    scan_reader source;
    scan_open_result opened = scan_open_source(&source, path);
    int failure = 0;
    if (opened == scan_open_result::failed) {
        failure = source.error;
    } else if (opened == scan_open_result::opened) {
        // The list file itself, matched by the search, is not read back
        // while it is being written: what it held would depend on buffering.
        if (!text_writes_file(out->outputs.list, source.handle, &source.info)) {
            // Only a piece that holds the directive can name a header; the
            // reader passes over the others without copying them.
            scan_piece piece;
            for (;;) {
                size_t from = source.pos;
                if (path_taken == scan_path::line_test_first && !source.text_over)
                    from = form->decide_lines(&source, out);
                scan_include_result got = scan_read_include_piece(
                    &source, form->search, from, line_buffer, scan_piece_request, &piece);
                if (got == scan_include_result::over)
                    break;
                if (got == scan_include_result::refilled)
                    continue;
                const char* name;
                size_t n;
                // The name comes from inside one line, so it holds no LF.
                if (scan_piece_name(&piece, plat_names_ignore_case != 0, lowered, &name, &n))
                    list_write_name(out, name, n);
            }
            failure = source.error;
        }
        scan_close_source(&source);
    }

    list_end_entry(out);
    return failure;
}
