/*
 * Supplies the string literal that main.cpp prints through %s.
 */
#ifndef CONFIG_H
#define CONFIG_H

#define PROGRAM_NAME "example"

#endif
