// merjo: side-by-side merge of two files.  Start-up, the command line and
// its two operands, then either the side-by-side listing (merjo becomes
// the comparer) or, with -o, the interactive merge into the output file.
#include <cstdlib>

#include "config.h"
#include "diag.h"
#include "i18n.h"
#include "merjo.h"

int main(int argc, char **argv)
{
  start_program(argc, argv, segv_cleanup);
  // Paths that end the process outside exiterr (memory exhaustion) still
  // stop the comparer and remove the temporary file.
  atexit(cleanup);

  // An empty EDITOR is taken as given: the e commands then report it.
  editor_program = DEFAULT_EDITOR_PROGRAM;
  if (const char *e = getenv("EDITOR"))
    editor_program = e;

  const char *last_word = argv[argc - 1];
  kelvoarg(DEFAULT_KELVO_PROGRAM);
  int first = parse_options(argc, argv);
  int operands = argc - first;
  if (operands < 2)
    try_help(N_("missing operand after '%s'"), last_word);
  if (operands > 2)
    try_help(N_("extra operand '%s'"), argv[first + 2]);

  if (!output)
    run_side_by_side(argv[first], argv[first + 1]);
  merge_interactively(argv[first], argv[first + 1]);
}
