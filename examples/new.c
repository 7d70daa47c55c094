#include <stdio.h>
#include <stdlib.h>

/* Print a greeting a number of times. */
static void greet(const char *name, int times)
{
  for (int i = 0; i < times; i++)
    printf("Hello, %s.\n", name);
}

int main(int argc, char **argv)
{
  greet(argc > 1 ? argv[1] : "world", 3);
  return EXIT_SUCCESS;
}
