// merjo: entry routine (to be written).
#include "diag.h"

int main(int argc, char **argv)
{
  start_program(argc, argv, nullptr);
  return 2;
}
