// A tiny program whose dependency list hdrscan writes.
#include <stdio.h>
#include "config.h"
#include "util.h"

int main(void)
{
    printf("%s %d\n", PROGRAM_NAME, twice(21));
    return 0;
}
