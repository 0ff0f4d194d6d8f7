/*
 * Doubles an int for main.cpp, where twice(21) gives 42.
 */
#include "util.h"

int twice(int n)
{
    /* The doubled value must fit in an int. */
    return 2 * n;
}
