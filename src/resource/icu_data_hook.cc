/*
 * Answers ICU's request for a data file with a heap block read from the resource archive.
 * IcuMapDataFile turns the path into a member name, reads the member and hands the block to the
 * record, which owns it until IcuUnmapDataFile frees it.
 */
#include "resource/icu_data_hook.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "resource/resource_files.h"

namespace {

constexpr char kItemPrefix[] = "./icudt38l/";
constexpr char kCommonDataPath[] = "./icudt38l.dat";
constexpr char kCommonDataMember[] = "icudt38l.dat";
constexpr std::uint32_t kSmallestData = 24;

}  // namespace

bool IcuMapDataFile(IcuDataMemory* memory, const char* path) {
  if (memory == nullptr || path == nullptr) return false;
  std::string member;
  const std::size_t prefix = sizeof kItemPrefix - 1;
  if (std::strncmp(path, kItemPrefix, prefix) == 0) {
    member = path + prefix;
  } else if (std::strcmp(path, kCommonDataPath) == 0) {
    member = kCommonDataMember;
  } else {
    return false;
  }
  for (char& c : member) {
    if (c == '/') c = '_';
  }
  std::uint32_t size = 0;
  raw_data data = ReadResourceFile(member.c_str(), size);
  // The upper limit keeps the cast to the record's signed 32-bit length exact; a block refused
  // here is still owned by `data` and freed on return.
  if (!data || size < kSmallestData || size > INT32_MAX) return false;
  memory->map = data.release();
  memory->header = memory->map;
  memory->mapAddress = memory->map;
  memory->length = static_cast<std::int32_t>(size);
  return true;
}

void IcuUnmapDataFile(IcuDataMemory* memory) {
  if (memory == nullptr || memory->map == nullptr) return;
  std::free(memory->map);
  // With the pointer cleared, a second unmap returns early instead of freeing twice.
  memory->map = nullptr;
  memory->mapAddress = nullptr;
  memory->header = nullptr;
  memory->length = 0;
}
