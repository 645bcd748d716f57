// The ICU data-file hook: serves ICU data from the resource archive instead of files on
// disk. ICU asks for its common data file as "./icudt38l.dat" and for single items as
// "./icudt38l/<item path>"; an item in a deeper folder is the flat member with '_' for
// each '/' ("./icudt38l/coll/root.res" is the member "coll_root.res").
//
//   IcuDataMemory memory{};
//   if (IcuMapDataFile(&memory, "./icudt38l.dat")) { ... IcuUnmapDataFile(&memory); }
#pragma once

#include <cstdint>

// The fields of ICU's data-memory record that the hook fills: the three pointers name
// the same buffer (the block the resource archive's whole-member read gave).
struct IcuDataMemory {
  const void* header = nullptr;
  const void* mapAddress = nullptr;
  void* map = nullptr;
  std::int32_t length = 0;
};

// True when the member for `path` was read into memory (at least 24 bytes). Any failure
// answers false and leaves the record untouched.
bool IcuMapDataFile(IcuDataMemory* memory, const char* path);

// Releases a mapped buffer and clears the record; a null record or one never mapped is
// left alone.
void IcuUnmapDataFile(IcuDataMemory* memory);
