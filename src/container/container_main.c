/* mvpayload_agent: the package set of one release carried as a program. The
 * packages live in the non-loaded ".zip" section that the build attaches;
 * run by itself the program only names itself and tells how to unpack it.
 * Written in C so that it needs the C library and nothing else. */
#include <stdio.h>

int main(int argc, char** argv) {
  /* An empty argument vector is possible (execve with argv = {NULL}). */
  const char* self = argc > 0 && argv[0] != NULL ? argv[0] : "mvpayload_agent";
  int failed = puts("This is container for RPMs set.") == EOF;
  failed |= printf("Run \"unzip %s\" if you want to extract the packages.\n", self) < 0;
  /* Standard output may be buffered: a full disk or a closed pipe shows at the flush. */
  failed |= fflush(stdout) == EOF || ferror(stdout);
  return failed ? 1 : 0;
}
