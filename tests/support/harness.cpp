// The production reader and scanner run in-process, in the form of the
// searches a test asks for.
#include "harness.h"

#include "platform/platform.h"
#include "scan/forms.h"
#include "scan/lines.h"
#include "scan/reader.h"
#include "scan/scan.h"
#include "scan/scan_parts.h"
#include "text/text.h"

namespace {

const scan_form* chosen = nullptr;

}  // namespace

std::vector<unsigned> harness_form_kinds()
{
    std::vector<unsigned> kinds;
    unsigned here = scan_processor_forms();
    for (size_t i = 0; i < scan_form_count; ++i) {
        if (here & scan_forms[i].kind)
            kinds.push_back(scan_forms[i].kind);
    }
    return kinds;
}

void harness_use_form(unsigned kind)
{
    chosen = scan_choose_form_from(kind);
}

const scan_form* harness_form()
{
    if (!chosen)
        chosen = scan_choose_form();
    return chosen;
}

std::string harness_form_name(unsigned kind)
{
    return scan_form_name(scan_choose_form_from(kind));
}

size_t harness_search(const unsigned char* b, size_t from)
{
    return static_cast<size_t>(harness_form()->search(b + from) - b);
}

harness_read harness_pieces(const char* path, size_t chunk, bool includes_only, size_t size)
{
    harness_read got;
    // The reader's buffers are large: one serves every call.
    static scan_reader reader;
    if (scan_open_source(&reader, path, chunk) != scan_open_result::opened) {
        got.error = reader.error ? reader.error : -1;
        return got;
    }
    std::vector<char> buffer(size + text_spare, 'x');
    for (;;) {
        if (includes_only) {
            scan_piece piece;
            scan_include_result result = scan_read_include_piece(
                &reader, harness_form()->search, reader.pos, buffer.data(), size, &piece);
            if (result == scan_include_result::over)
                break;
            if (result == scan_include_result::refilled)
                continue;
            got.pieces.emplace_back(piece.bytes, piece.length);
            if (piece.ends_line)
                got.pieces.back() += '\n';
            continue;
        }
        size_t n = scan_read_piece(&reader, buffer.data(), size);
        if (n == 0)
            break;
        if (buffer[n] != 0)
            got.terminated = false;
        got.pieces.emplace_back(buffer.data(), n);
    }
    got.error = reader.error;
    scan_close_source(&reader);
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
        path, &out, harness_form(), exact_only ? scan_path::exact_only : scan_path::line_test_first);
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
