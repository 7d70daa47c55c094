// Version text and help trailer, the same shape in all four programs.
//
// The version text is "NAME (tessary) VERSION", the notice line, the
// licence paragraph, an empty line, and the author line whose form
// depends on the number of authors (one to nine named, more as "others").
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>

// Package settings.
extern const char package_label[];
extern const char package_version[];
extern const char package_notice_word[];
extern const int package_year;
extern const char package_rights_holder[];
extern const char package_licence[];
extern const char package_bug_address[];
extern const char package_home_page[];
extern const char package_general_help[]; // the address of the help page

// The name-display routine: the form of an author name for the current
// locale (names are shown as given).
const char *proper_name(const char *name);

void version_etc_arn(FILE *stream, const char *command_name, const char *package,
                     const char *version, const char *const *authors, size_t n_authors);
void version_etc_ar(FILE *stream, const char *command_name, const char *package,
                    const char *version, const char *const *authors);
void version_etc_va(FILE *stream, const char *command_name, const char *package,
                    const char *version, va_list authors);
// The author names end with a null pointer.
void version_etc(FILE *stream, const char *command_name, const char *package, const char *version,
                 ...);

// The help trailer: bug-report address, home page, general-help line.
void emit_bug_reporting_address();

// Help rows printed whole as "  %s\n", empty rows as an empty line; the
// layout of kelvo3, merjo and octra.
void print_help_rows(const char *const *rows, size_t count);
