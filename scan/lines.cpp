// The include line test's parts that stay out of its loop: a name the
// careful way, and the test made for each form.
#include "scan/lines.h"

bool scan_write_name(list_output* out, const char* name, size_t length, bool room, unsigned char* at,
    size_t left, unsigned char** next)
{
    if (room)
        text_pair_commit(&out->outputs, at);
    if (plat_names_ignore_case) {
        char lowered[plat_piece_size + text_spare];
        scan_copy_lowered(name, length, lowered);
        list_write_name(out, lowered, length);
    } else {
        list_write_name(out, name, length);
    }
    return !plat_names_ignore_case && text_pair_reserve(&out->outputs, left, next);
}

namespace {

// The forms, made for the run's byte classes.
typedef scan_plain<scan_line_classes> plain_form;
#if defined(HDRSCAN_FORM_SSE2)
typedef scan_sse2<scan_line_classes> sse2_form;
#endif
#if defined(HDRSCAN_FORM_AVX2)
typedef scan_avx2<scan_line_classes> avx2_form;
#endif
#if defined(HDRSCAN_FORM_NEON)
typedef scan_neon<scan_line_classes> neon_form;
#endif

// The loop of each form's include line test, out of line for each value of
// room (scan_decide_run).
template<class form, bool room>
HDRSCAN_NOINLINE const unsigned char* decide_run(scan_run* run, const typename form::setup& setup)
{
    return scan_decide_run<form, room>(run, setup);
}

size_t decide_lines_plain(scan_reader* r, list_output* out)
{
    return scan_decide_lines_with<plain_form>(
        r, out, decide_run<plain_form, true>, decide_run<plain_form, false>);
}

#if defined(HDRSCAN_FORM_SSE2)
size_t decide_lines_sse2(scan_reader* r, list_output* out)
{
    return scan_decide_lines_with<sse2_form>(
        r, out, decide_run<sse2_form, true>, decide_run<sse2_form, false>);
}
#endif

#if defined(HDRSCAN_FORM_AVX2)
// Flattened: the loop and its looks are one body compiled for AVX2, since
// a function for other processors cannot take AVX2 code inline.
template<bool room>
__attribute__((target("avx2,bmi,bmi2"), flatten)) HDRSCAN_NOINLINE const unsigned char* decide_run_avx2(
    scan_run* run, const avx2_form::setup& setup)
{
    return scan_decide_run<avx2_form, room>(run, setup);
}

__attribute__((target("avx2,bmi,bmi2"))) size_t decide_lines_avx2(scan_reader* r, list_output* out)
{
    return scan_decide_lines_with<avx2_form>(r, out, decide_run_avx2<true>, decide_run_avx2<false>);
}
#endif

#if defined(HDRSCAN_FORM_NEON)
size_t decide_lines_neon(scan_reader* r, list_output* out)
{
    return scan_decide_lines_with<neon_form>(
        r, out, decide_run<neon_form, true>, decide_run<neon_form, false>);
}
#endif

}  // namespace

const scan_form scan_forms[] = {
#if defined(HDRSCAN_FORM_AVX2)
    {scan_form_avx2, "avx2", decide_lines_avx2, scan_next_hash_avx2},
#endif
#if defined(HDRSCAN_FORM_SSE2)
    {scan_form_sse2, "sse2", decide_lines_sse2, scan_next_hash_sse2},
#endif
#if defined(HDRSCAN_FORM_NEON)
    {scan_form_neon, "neon", decide_lines_neon, scan_next_hash_neon},
#endif
    {scan_form_plain, "plain", decide_lines_plain, scan_next_hash_plain},
};
const size_t scan_form_count = sizeof scan_forms / sizeof scan_forms[0];
