// The version text, the help trailer, and the package settings they show.
#include "version.h"

#include <cstdlib>

#include "config.h"
#include "i18n.h"

// Prints the version text and the closing part of the help text from the settings below. The
// author lists reduce to one form: version_etc opens its variable arguments, version_etc_va copies
// them to an array, version_etc_ar counts an array up to its null, and both end in
// version_etc_arn, which does the printing. The version text goes to the caller's stream, while
// the help routines write to standard output.
const char package_label[] = PACKAGE_NAME;
const char package_version[] = PACKAGE_VERSION;
const char package_notice_word[] = "Copyright";
const int package_year = 2026;
const char package_rights_holder[] = "the tessary authors";
// N_ marks the text for translation without looking it up; the lookup happens when version_etc_arn
// prints it.
const char package_licence[] =
    N_("License MIT: you may use, copy, change and pass on this program freely,\n"
       "provided this notice travels with it.\n"
       "It comes with no warranty of any kind, to the extent permitted by law.\n");
const char package_bug_address[] = PACKAGE_BUGREPORT;
const char package_home_page[] = PACKAGE_URL;
// Adjacent literals join with nothing between, so PACKAGE_URL must end in a slash for this to name
// a page below it.
const char package_general_help[] = PACKAGE_URL "help/";

const char *proper_name(const char *name)
{
  return name;
}

void version_etc_arn(FILE *stream, const char *command_name, const char *package,
                     const char *version, const char *const *authors, size_t n)
{
  if (command_name)
    fprintf(stream, "%s (%s) %s\n", command_name, package, version);
  else
    fprintf(stream, "%s %s\n", package, version);
  // TRANSLATORS: the copyright sign; a locale that can show it may use it.
  fprintf(stream, "%s %s %d %s\n", package_notice_word, _("(C)"), package_year,
          package_rights_holder);
  fputs(_(package_licence), stream);
  putc('\n', stream);

  // With fewer than nine authors the entries from n on stay unset, so a case may read no further
  // than its own count.
  const char *a[9];
  for (size_t i = 0; i < n && i < 9; i++)
    a[i] = proper_name(authors[i]);
  switch (n) {
  case 0:
    abort(); // every program names at least one author
  case 1:
    // TRANSLATORS: each %s is an author's name; keep the line breaks.
    fprintf(stream, _("Written by %s.\n"), a[0]);
    break;
  case 2:
    fprintf(stream, _("Written by %s and %s.\n"), a[0], a[1]);
    break;
  case 3:
    fprintf(stream, _("Written by %s, %s, and %s.\n"), a[0], a[1], a[2]);
    break;
  case 4:
    fprintf(stream, _("Written by %s, %s, %s,\nand %s.\n"), a[0], a[1], a[2], a[3]);
    break;
  case 5:
    fprintf(stream, _("Written by %s, %s, %s,\n%s, and %s.\n"), a[0], a[1], a[2], a[3], a[4]);
    break;
  case 6:
    fprintf(stream, _("Written by %s, %s, %s,\n%s, %s, and %s.\n"), a[0], a[1], a[2], a[3], a[4],
            a[5]);
    break;
  case 7:
    fprintf(stream, _("Written by %s, %s, %s,\n%s, %s, %s, and %s.\n"), a[0], a[1], a[2], a[3],
            a[4], a[5], a[6]);
    break;
  case 8:
    fprintf(stream, _("Written by %s, %s, %s,\n%s, %s, %s, %s,\nand %s.\n"), a[0], a[1], a[2], a[3],
            a[4], a[5], a[6], a[7]);
    break;
  case 9:
    fprintf(stream, _("Written by %s, %s, %s,\n%s, %s, %s, %s,\n%s, and %s.\n"), a[0], a[1], a[2],
            a[3], a[4], a[5], a[6], a[7], a[8]);
    break;
  default:
    fprintf(stream, _("Written by %s, %s, %s,\n%s, %s, %s, %s,\n%s, %s, and others.\n"), a[0], a[1],
            a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
    break;
  }
}

void version_etc_ar(FILE *stream, const char *command_name, const char *package,
                    const char *version, const char *const *authors)
{
  size_t n = 0;
  while (authors[n])
    n++;
  version_etc_arn(stream, command_name, package, version, authors, n);
}

void version_etc_va(FILE *stream, const char *command_name, const char *package,
                    const char *version, va_list authors)
{
  // Nine names can be printed; the tenth slot lets the count reach 10, which selects the "and
  // others" form. With twelve names the loop stops at n = 10 and leaves the rest unread; with two,
  // a[2] takes the null and n is 2. Testing n first keeps the write inside the array.
  const char *a[10];
  size_t n = 0;
  while (n < 10 && (a[n] = va_arg(authors, const char *)))
    n++;
  version_etc_arn(stream, command_name, package, version, a, n);
}

void version_etc(FILE *stream, const char *command_name, const char *package, const char *version,
                 ...)
{
  va_list authors;
  va_start(authors, version);
  // The callee advances authors with va_arg, so afterwards it is fit for va_end and nothing else.
  version_etc_va(stream, command_name, package, version, authors);
  va_end(authors);
}

void emit_bug_reporting_address()
{
  printf(_("\nReport bugs to: %s\n"), package_bug_address);
  // TRANSLATORS: %s is the package name, then its web address.
  printf(_("%s home page: <%s>\n"), package_label, package_home_page);
  // TRANSLATORS: %s is the package name, then the address of its help page.
  printf(_("General help using %s: <%s>\n"), package_label, package_general_help);
}

void print_help_rows(const char *const *rows, size_t count)
{
  for (size_t i = 0; i < count; i++) {
    // Empty rows bypass the lookup because gettext translates an empty string to the catalogue's
    // header.
    if (*rows[i])
      printf("  %s\n", _(rows[i]));
    else
      putchar('\n');
  }
}
