// The include line test's parts that stay out of its loop: a name through
// list_write_name, and the lines that need more than one look.
#include "scan/lines.h"

bool line_write_name(list_output* out, const char* name, size_t length, bool room, unsigned char* at,
    size_t left, unsigned char** next)
{
    if (room)
        list_commit(out, at);
    if (plat_names_ignore_case) {
        char lowered[scan_piece_buffer];
        kernel_copy_lowered(name, length, lowered);
        list_write_name(out, lowered, length);
    } else {
        list_write_name(out, name, length);
    }
    return list_reserve(out, left, next) && !plat_names_ignore_case;
}

line_found decide_long_line(const unsigned char* b, size_t line, size_t at, const scan_byte_classes* classes)
{
    const kernel_window_setup setup = kernel_setup_window(classes);
    const line_found left = {line_none, line_none, line_none, false};
    size_t first = line_none;
    size_t second = line_none;
    bool plain = false;
    bool cr_before = false;  // a CR just before the window's first byte, or before the LF
    for (size_t i = at;; i += 32) {
        kernel_window w = kernel_window_at(b + i, setup);
        uint32_t lowest = w.line_end & (0u - w.line_end);
        uint32_t before = w.line_end ? lowest - 1 : ~uint32_t {0};
        uint32_t stop = w.stop & before;
        // A CR is dropped only right before the LF.
        if (cr_before && lowest != 1)
            return left;
        if (stop) {
            uint32_t allowed = w.line_end ? lowest >> 1 : uint32_t {1} << 31;
            size_t cr_at = w.line_end ? i + static_cast<size_t>(__builtin_ctz(lowest)) - 1 : i + 31;
            if (stop != allowed || b[cr_at] != line_cr)
                return left;
            cr_before = true;
        }
        uint32_t quote = w.quote & before;
        if (quote && second == line_none) {
            if (first == line_none) {
                first = i + static_cast<size_t>(__builtin_ctz(quote));
                quote &= quote - 1;
            }
            if (quote) {
                second = i + static_cast<size_t>(__builtin_ctz(quote));
                // Only a name within one window is tested for odd bytes;
                // any other goes through list_write_name.
                if (first >= i)
                    plain = !(w.odd & ((uint32_t {1} << (second - i)) - (uint32_t {2} << (first - i))));
            }
        }
        if (w.line_end) {
            size_t end = i + static_cast<size_t>(__builtin_ctz(lowest));
            // A CR right before the LF is dropped, so it does not count.
            if (end - line - cr_before >= line_piece_limit)
                return left;
            return {end, first, second, plain};
        }
        if (i + 32 - line > line_piece_limit)
            return left;
    }
}
