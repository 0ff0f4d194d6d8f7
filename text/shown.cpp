// The forms names are shown in on a terminal.
#include "text/shown.h"

#include <string.h>

#include "platform/platform.h"

size_t text_utf8_length(const char* name, size_t length)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(name);
    plat_utf8_lead lead = plat_utf8_lead_of(s[0]);
    if (lead.need < 0 || length < static_cast<size_t>(lead.need) + 1)
        return 0;
    for (int i = 1; i <= lead.need; ++i) {
        unsigned char low = i == 1 ? lead.low : 0x80;
        unsigned char high = i == 1 ? lead.high : 0xbf;
        if (s[i] < low || s[i] > high)
            return 0;
    }
    return static_cast<size_t>(lead.need) + 1;
}

size_t text_shown_form(const char* name, size_t length, bool utf8, char* shown, size_t size)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(name);
    size_t n = 0;
    for (size_t i = 0; i < length;) {
        unsigned char c = s[i];
        size_t whole = 1;
        bool escape = c < 0x20 || c == 0x7f;
        if (utf8 && c > 0x7f) {
            whole = text_utf8_length(name + i, length - i);
            // U+0080 to U+009F are the C1 controls, which a terminal obeys.
            escape = whole == 0 || (whole == 2 && c == 0xc2 && s[i + 1] < 0xa0);
            if (escape)
                whole = 1;
        }
        if (escape) {
            if (n + 4 >= size)
                break;
            shown[n++] = '\\';
            shown[n++] = static_cast<char>('0' + (c >> 6));
            shown[n++] = static_cast<char>('0' + ((c >> 3) & 7));
            shown[n++] = static_cast<char>('0' + (c & 7));
        } else {
            if (n + whole >= size)
                break;
            memcpy(shown + n, s + i, whole);
            n += whole;
        }
        i += whole;
    }
    shown[n] = 0;
    return n;
}
