#include "search/search.h"

#include <string.h>

find_record search_record;
char search_spec[80];
char found_path[plat_name_max + 1];

namespace {

// Copies the found name into found_path when the platform found one.
int take_result(int result)
{
    if (result != find_found)
        return 0;
    // Both buffers hold the longest name the platform allows.
    memcpy(found_path, search_record.name, strlen(search_record.name) + 1);
    return 1;
}

}  // namespace

int search_first(const char* spec)
{
    find_set_transfer(&search_record);
    size_t n = strlen(spec);
    if (n >= sizeof search_spec) {
        // A cut pattern would match other names. The platform refuses
        // the whole one, which ends any search under way and finds nothing.
        search_spec[0] = 0;
        return take_result(find_first(spec, attr_directory));
    }
    memcpy(search_spec, spec, n + 1);
    return take_result(find_first(search_spec, attr_directory));
}

void search_expect(const char* spec)
{
    find_expect(spec, attr_directory);
}

int search_next(void)
{
    // The transfer address is set again in case anything else used it
    // since the previous call.
    find_set_transfer(&search_record);
    return take_result(find_next());
}

int search_failure(void)
{
    return search_record.error;
}
