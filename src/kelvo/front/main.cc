// kelvo: compares two files or directory trees line by line.
//
// The entry routine: start-up, the options, the pairs of names formed
// from the operands, and the exit status (0 same, 1 different, 2 trouble;
// with several pairs the worst of them).
#include "diag.h"
#include "front.h"
#include "i18n.h"

int main(int argc, char **argv)
{
  start_program(argc, argv, nullptr);
  // The usage message names the last word as typed, before the parser
  // moves the operands behind the options.
  const char *last_word = argv[argc - 1];
  prepare_options();
  int first = parse_options(argc, argv);
  complete_settings(argv + 1, first - 1);

  const char *from = parse.from_file, *to = parse.to_file;
  if (from && to)
    fatal(N_("--from-file and --to-file both specified"));
  int status = 0;
  if (from || to) {
    for (int i = first; i < argc; i++) {
      int s = from ? compare_files(nullptr, from, argv[i]) : compare_files(nullptr, argv[i], to);
      if (s > status)
        status = s;
    }
  } else {
    if (argc - first < 2)
      try_help(N_("missing operand after '%s'"), last_word);
    if (argc - first > 2)
      try_help(N_("extra operand '%s'"), argv[first + 2]);
    status = compare_files(nullptr, argv[first], argv[first + 1]);
  }

  print_message_queue();
  check_stdout();
  return status;
}
