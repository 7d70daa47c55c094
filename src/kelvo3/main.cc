// kelvo3: compares MYFILE, OLDFILE and YOURFILE by running kelvo twice,
// and writes a three-way listing, an ed script or the merged file.
// Exit status: 0 when no conflict was bracketed, 1 when one was, 2 on
// trouble.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "diag.h"
#include "i18n.h"
#include "kelvo3.h"
#include "stdin_copy.h"

int main(int argc, char **argv)
{
  start_program(argc, argv, nullptr);
  int first_operand = parse_kelvo3_options(argc, argv);
  char *const *operands = argv + first_operand;

  int common = choose_common_operand(operands);
  int slot_of_operand[3], operand_of_slot[3];
  make_slot_tables(common, slot_of_operand, operand_of_slot);

  for (int i = 0; i < 3; i++) {
    if (strcmp(operands[i], "-") == 0)
      continue;
    struct stat st;
    if (stat(operands[i], &st) != 0)
      perror_with_exit(operands[i]);
    if (S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      perror_with_exit(operands[i]);
    }
  }

  // The merge reads MYFILE again after kelvo has read it; when MYFILE is
  // standard input, both readings come from one saved copy.
  bool mine_is_stdin = strcmp(operands[0], "-") == 0;
  if (merge && mine_is_stdin)
    save_standard_input();

  signal(SIGCHLD, SIG_DFL);

  two_way_block *list1 = process_kelvo(operands[operand_of_slot[1]], operands[common]);
  two_way_block *list0 = process_kelvo(operands[0], operands[common]);
  three_way_block *regions = make_3way_kelvo(list0, list1);

  bool conflicts = false;
  if (edscript) {
    conflicts = output_kelvo3_edscript(stdout, regions, slot_of_operand, operand_of_slot, labels[0],
                                       labels[1], labels[2]);
  } else if (merge) {
    if (mine_is_stdin)
      rewind_standard_input();
    else
      reopen_standard_input(operands[0]);
    static merge_input in; // its buffer lives until exit
    init_merge_input(&in, STDIN_FILENO);
    conflicts = output_kelvo3_merge(&in, stdout, regions, slot_of_operand, operand_of_slot,
                                    labels[0], labels[1], labels[2]);
    if (in.errnum)
      fatal(N_("read failed"));
  } else {
    output_kelvo3(stdout, regions, slot_of_operand, operand_of_slot);
  }

  check_stdout();
  return conflicts ? 1 : 0;
}
