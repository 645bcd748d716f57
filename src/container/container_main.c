/* mvpayload_agent: the package set of one release carried as a program. The
 * packages live in the non-loaded ".zip" section that the build attaches;
 * run by itself the program only names itself and tells how to unpack it.
 * Written in C so that it needs the C library and nothing else. */
#include <stdio.h>

int main(int argc, char** argv) {
  /* An empty argument vector is possible (execve with argv = {NULL}). */
  const char* self = argc > 0 && argv[0] != NULL ? argv[0] : "mvpayload_agent";
  puts("This is container for RPMs set.");
  printf("Run \"unzip %s\" if you want to extract the packages.\n", self);
  return 0;
}
