// The example's settings, which main.cpp includes.
#ifndef CONFIG_H
#define CONFIG_H

#define PROGRAM_NAME "example"

#endif
