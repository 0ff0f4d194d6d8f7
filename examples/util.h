// The example's one helper, which both sources include.
#ifndef UTIL_H
#define UTIL_H

#ifdef __cplusplus
extern "C" {
#endif

int twice(int n);

#ifdef __cplusplus
}
#endif

#endif
