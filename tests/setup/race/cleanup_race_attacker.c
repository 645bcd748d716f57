/* The racing user of the clean-up race test, run as that user: as fast as it can it
 * exchanges the entry `name` of `dir` with its own link to `target`, atomically (the link
 * is made again whenever it is gone), until the file `stop` appears.
 *
 *   cleanup_race_attacker /srv/home/.Tolvane/shared a /victim /tmp/stop */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  char entry[4096], link[4096];
  snprintf(entry, sizeof entry, "%s/%s", argv[1], argv[2]);
  snprintf(link, sizeof link, "%s/.swap", argv[1]);
  unsigned long swaps = 0;
  struct stat info;
  while (access(argv[4], F_OK) != 0) {
    if (lstat(link, &info) != 0) symlink(argv[3], link);
    if (renameat2(AT_FDCWD, entry, AT_FDCWD, link, RENAME_EXCHANGE) == 0) ++swaps;
  }
  printf("swaps %lu\n", swaps);
  return 0;
}
