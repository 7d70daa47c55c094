#include <stdio.h>

/* Print a greeting a number of times. */
static void greet(const char *name, int times)
{
  for (int i = 0; i < times; i++)
    printf("Hello, %s!\n", name);
}

int main(void)
{
  greet("world", 3);
  return 0;
}
