/*
 * Finds the display text of an error in a fixed order: an error without a head record gives an
 * empty string, the error's own message wins when it has one, and only then is the code looked up
 * in a constant table. The table holds message ids, so the text comes from the catalogue at the
 * time of the call.
 */
#include "core/processor/file_error_text.h"

#include "core/catalogue/message_ids.h"

namespace Processor {
namespace {

struct CodeText {
  std::uint32_t code;
  MessageId message;
};

// Rows are matched by value and not by position, so gaps are allowed: 0x40018 has no row and ends
// in the empty string.
constexpr CodeText kFileErrorTexts[] = {
    {0x40001, MSG_PROC_FILE_READ},
    {0x40002, MSG_PROC_FILE_END_OF_FILE},
    {0x40003, MSG_PROC_FILE_WRITE},
    {0x40004, MSG_PROC_FILE_DISK_FULL},
    {0x40005, MSG_PROC_FILE_SEEK},
    {0x40006, MSG_PROC_FILE_NO_MEMORY},
    {0x40007, MSG_PROC_FILE_OPEN},
    {0x40008, MSG_PROC_FILE_DELETE},
    {0x40009, MSG_PROC_FILE_RENAME},
    {0x4000A, MSG_PROC_FILE_CREATE},
    {0x4000B, MSG_PROC_FILE_NOT_READY},
    {0x4000C, MSG_PROC_FILE_READ_ONLY},
    {0x4000D, MSG_PROC_FILE_CORRUPTED},
    {0x4000E, MSG_PROC_FILE_NOT_SUPPORTED},
    {0x4000F, MSG_PROC_FILE_CANCELED},
    {0x40010, MSG_PROC_FILE_BUSY},
    {0x40011, MSG_PROC_FILE_NOT_FOUND},
    {0x40012, MSG_PROC_FILE_NOT_LAST_VOLUME},
    {0x40013, MSG_PROC_FILE_EXISTS},
    {0x40014, MSG_PROC_FILE_ACCESS_DENIED},
    {0x40015, MSG_PROC_FILE_NETWORK_DISCONNECTED},
    {0x40016, MSG_PROC_FILE_NETWORK_TIMEOUT},
    {0x40017, MSG_PROC_FILE_LOCK},
    {0x40019, MSG_PROC_FILE_BACKUP},
    {0x4001A, MSG_PROC_FILE_RECOVER},
};

}  // namespace

String FileErrorText(const Common::Error& error) {
  if (error.Head() == nullptr) return String();
  const Common::String own = error.Message();
  if (!own.empty()) return String(own);
  const std::uint32_t code = error.Code();
  for (const CodeText& entry : kFileErrorTexts) {
    if (entry.code == code) return CatalogueString(entry.message);
  }
  return String();
}

}  // namespace Processor
