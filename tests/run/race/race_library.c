/* The library the race test extracts (built twice: as root's, and as the racing user's).
 * Loaded, it says whose it is and who owns the file it was loaded from. */
#define _GNU_SOURCE /* dladdr */
#include <dlfcn.h>
#include <stdio.h>
#include <sys/stat.h>

static void Report(void) __attribute__((constructor));

static void Report(void) {
  Dl_info info;
  struct stat file;
  long owner = -1;
  if (dladdr((void*)&Report, &info) != 0 && info.dli_fname != NULL &&
      stat(info.dli_fname, &file) == 0) {
    owner = (long)file.st_uid;
  }
  printf("loaded %s uid=%ld\n", RACE_OWNER, owner);
  fflush(stdout);
}
