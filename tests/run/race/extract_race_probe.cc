// Extracts and loads the library "librace.so" of its resource archive (a ".dat" beside
// it) the given number of times, each time into a new private directory: what the race
// test runs as root while another user tries to slip a library of theirs in.
//
//   HOME=/home/racer/link extract_race_probe 200
#include <cstdlib>

#include "run/util/resource_extract.h"
#include "run/util/temp_file_list.h"

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 1;
  for (int i = 0; i < rounds; ++i) {
    ExtractResource("librace.so", nullptr, true);
    RunTempFiles().RemoveAll();
  }
  return 0;
}
