/*
 * Turns a file-layer code into an error value that carries readable text. MakeFileError finds the
 * code's message in a fixed table, fetches the text from the catalogue and passes both to
 * MakeFileErrorWithText, which picks the form of the record by the paths given. Callers with a
 * text of their own enter at that second step.
 */
#include "files/iface/file_errors.h"

#include <iterator>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"

namespace {

struct CodeText {
  std::uint32_t code;
  MessageId message;
};

// The search takes the first match, so a code belongs in one row. A new FileError code needs a row
// here, or its errors carry no text.
constexpr CodeText kTexts[] = {
    {FileError::kRead, MSG_READ_FILE_ERROR},
    {FileError::kEndOfFile, MSG_END_OF_FILE},
    {FileError::kWrite, MSG_WRITE_FILE_ERROR},
    {FileError::kDiskFull, MSG_DISK_FULL},
    {FileError::kSeek, MSG_SEEK_FILE_ERROR},
    {FileError::kNoMemory, MSG_NOT_ENOUGH_MEMORY},
    {FileError::kOpen, MSG_OPEN_FILE_ERROR},
    {FileError::kDelete, MSG_DELETE_FILE_ERROR},
    {FileError::kRename, MSG_RENAME_FILE_ERROR},
    {FileError::kCreate, MSG_CREATE_FILE_ERROR},
    {FileError::kNotReady, MSG_DRIVE_NOT_READY},
    {FileError::kReadOnly, MSG_FILE_READ_ONLY},
    {FileError::kCorrupted, MSG_FILE_CORRUPTED},
    {FileError::kNotSupported, MSG_NOT_SUPPORTED},
    {FileError::kCanceled, MSG_CANCELED},
    {FileError::kNotFound, MSG_FILE_NOT_FOUND},
    {FileError::kExists, MSG_FILE_ALREADY_EXISTS},
    {FileError::kAccessDenied, MSG_ACCESS_DENIED},
    {FileError::kNetworkDisconnected, MSG_NETWORK_DISCONNECTED},
    {FileError::kLockFailed, MSG_LOCK_FILE_ERROR},
    {FileError::kBackup, MSG_BACKUP_ERROR},
    {FileError::kRecover, MSG_RECOVER_ERROR},
    {FileError::kSecurityWrite, MSG_SECURITY_OPEN_FOR_WRITE_ERROR},
    {FileError::kPipeClosed, MSG_PIPE_READ_END_CLOSED},
};

}  // namespace

const char16_t* FileErrorText(std::uint32_t code) {
  for (const CodeText& row : kTexts) {
    // The table holds message ids and the text is fetched at each call, so it comes from the
    // catalogue as it stands at that moment.
    if (row.code == code) return GetMessageStringW(row.message);
  }
  return nullptr;
}

const char16_t* FileErrorText(FileError::AltText alt) {
  switch (alt) {
    case FileError::AltText::kHardLinksNotSupported:
      return GetMessageStringW(MSG_HARD_LINKS_NOT_SUPPORTED);
    case FileError::AltText::kSymLinksNotSupported:
      return GetMessageStringW(MSG_SYMLINKS_NOT_SUPPORTED);
    // kNone leaves the switch and gets the general text of kNotSupported.
    case FileError::AltText::kNone:
      break;
  }
  return FileErrorText(FileError::kNotSupported);
}

Common::Error MakeFileError(std::uint32_t code, const Common::ErrorSite& site, const char* path1,
                            const char* path2) {
  return MakeFileErrorWithText(code, FileErrorText(code), site, path1, path2);
}

Common::Error MakeFileErrorWithText(std::uint32_t code, const char16_t* text,
                                    const Common::ErrorSite& site, const char* path1,
                                    const char* path2) {
  using Common::ErrorParam;
  // The test for both paths comes first, since the path1 test below would also accept that case
  // and lose path2. A path2 without path1 adds no parameter.
  if (path1 != nullptr && path2 != nullptr) {
    return Common::Error(
        code, text, {ErrorParam::Narrow("path1", path1), ErrorParam::Narrow("path2", path2)}, site);
  }
  if (path1 != nullptr) return Common::Error(code, text, {ErrorParam::Narrow("path", path1)}, site);
  // Reached without paths only; a null text then takes the constructor that has no text argument.
  if (text == nullptr) return Common::Error(code, site);
  return Common::Error(code, text, site);
}
