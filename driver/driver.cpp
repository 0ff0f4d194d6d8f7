#include "driver/driver.h"

#include <string.h>

#include "platform/platform.h"
#include "scan/scan.h"
#include "search/search.h"

const char* const source_extensions[2] = {"CPP", "C"};

namespace {

// Tells whether arg holds one of the option forms anywhere in it.
int holds_option(const char* arg)
{
    return strstr(arg, "-o") || strstr(arg, "-O") || strstr(arg, "/o") || strstr(arg, "/O");
}

// Writes "*." and the extension into spec (size bytes), zero-terminated,
// the extension cut to fit.
void make_spec(const char* extension, char* spec, size_t size)
{
    size_t n = strlen(extension);
    if (n > size - 3)
        n = size - 3;
    spec[0] = '*';
    spec[1] = '.';
    memcpy(spec + 2, extension, n);
    spec[n + 2] = 0;
}

}  // namespace

void print_usage(void)
{
    text_write(&console_stream, "HDRSCAN v0.1, make dependencies from quoted includes\n");
    text_write(&console_stream, "  usage:  HDRSCAN [-o depfile]\n");
}

int generate_list(int count, const char* const* extensions, const char* list_name)
{
    text_stream list_file;
    if (!text_open_write(&list_file, list_name)) {
        // Without a list file there is nothing to generate into; a makefile
        // must not go on with a stale list.
        report_failure(list_name, list_file.error);
        return 1;
    }
    int status = 0;
    char spec[128];
    char next_spec[128];
    for (int i = 0; i < count; ++i) {
        make_spec(extensions[i], spec, sizeof spec);
        // The listing for this extension gathers the sources of the next one
        // on the way, sparing a big directory its second listing.
        if (i + 1 < count) {
            make_spec(extensions[i + 1], next_spec, sizeof next_spec);
            search_expect(next_spec);
        }
        text_write(&console_stream, spec);
        text_write(&console_stream, "\n");
        if (search_first(spec)) {
            do {
                if (!scan_source(found_path, &list_file))
                    status = 1;
            } while (search_next());
        }
        if (search_failure()) {
            // The directory could not be read to its end: the list would
            // silently miss sources.
            report_failure(".", search_failure());
            status = 1;
        }
    }
    if (!text_close(&list_file)) {
        report_failure(list_name, list_file.error);
        status = 1;
    }
    return status;
}

int hdrscan_main(int argc, char** argv)
{
    platform_startup();
    // A name longer than the DOS 127 is held in full, up to the longest
    // path the platform opens.
    char list_name[plat_path_max + 1] = "DEPENDS.LST";
    int status = 0;
    if (argc <= 1) {
        status = generate_list(2, source_extensions, list_name);
    } else if (argc == 3 && holds_option(argv[1])) {
        size_t n = strlen(argv[2]);
        if (n > plat_path_max) {
            print_usage();
        } else {
            memcpy(list_name, argv[2], n + 1);
            status = generate_list(2, source_extensions, list_name);
        }
    } else if (argc == 3) {
        text_write(&console_stream, argv[1]);
        text_write(&console_stream, ", ");
        text_write(&console_stream, argv[2]);
        text_write(&console_stream, "\n");
        print_usage();
    } else {
        print_usage();
    }
    if (!text_close(&console_stream)) {
        report_failure("stdout", console_stream.error);
        status = 1;
    }
    return status;
}
