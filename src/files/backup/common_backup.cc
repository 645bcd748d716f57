/*
 * Backs up one directory entry as a series of typed streams sent to the caller's sink. The entry
 * is looked up through a directory iterator, its contents are opened when its type and the flags
 * allow, and the streams are written in a fixed order. Small payloads go out as a single block,
 * while contents are handed to the plain stream copier. The first failure stops the entry and is
 * wrapped in one error naming the directory and the entry.
 */
#include "files/backup/common_backup.h"

#include <cstring>

#include "files/backup/plain_streams.h"
#include "files/iface/file_errors.h"

namespace {

constexpr const char* kSource = "core/file/backup";
using BackupBytes::Store;

// All ones means that no attribute word is available. The fallback then goes by type alone:
// kDirectory and higher values give 0x10, lower ones 0. The result also decides whether times are
// written.
std::uint32_t AttributeWord(i_dir::iterator& entry) {
  const std::uint32_t attributes = entry.GetAttributes();
  if (attributes != 0xFFFFFFFFu) return attributes;
  return entry.GetType() >= FileType::kDirectory ? BackupStream::kDirectoryAttribute : 0;
}

// Depends on the numeric order of the FileType constants, so renumbering them changes which
// entries count.
bool IsNode(std::uint32_t type) {
  return type >= FileType::kCharDevice && type <= FileType::kSymLink;
}

// The writer is destroyed on return, which ends the stream before the next one is opened.
Common::Error WriteContents(BackupSink& sink, i_file& contents,
                            const BackupParameters& parameters) {
  std::unique_ptr<BackupStreamWriter> writer;
  if (Common::Error e = OpenBackupStream(sink, BackupStream::kContents, writer)) return e;
  return BackupPlainStream(contents, *writer, parameters);
}

Common::Error WriteTimes(BackupSink& sink, i_dir::iterator& entry) {
  const std::int64_t modified = entry.GetModificationTime();
  const std::int64_t created = entry.GetCreationTime();
  // Only two zeros leave the stream out. If just one time is zero, all 16 bytes are still written,
  // modification first.
  if (modified == 0 && created == 0) return {};
  std::uint8_t bytes[16];
  Store(bytes, static_cast<std::uint64_t>(modified));
  Store(bytes + 8, static_cast<std::uint64_t>(created));
  return WriteBackupStream(sink, BackupStream::kTimes, bytes, sizeof bytes);
}

Common::Error WriteUnixInfo(BackupSink& sink, i_dir::iterator& entry) {
  // An ordinary entry without a known mode needs no record. A node gets one regardless, because
  // its type, device numbers or link target travel in no other stream.
  if (!IsNode(entry.GetType()) && entry.GetUnixMode() == BackupStream::kUnknown) return {};
  const std::vector<std::uint8_t> header = MakeItemHeader(entry);
  // An empty header means that the link target was too long for its 16-bit count.
  if (header.empty()) return MakeFileError(FileError::kCorrupted, MV_SITE("MakeItemHeader"));
  return WriteBackupStream(sink, BackupStream::kUnixInfo, header.data(),
                           static_cast<std::uint32_t>(header.size()));
}

}  // namespace

Common::Error OpenBackupStream(BackupSink& sink, std::uint32_t streamId,
                               std::unique_ptr<BackupStreamWriter>& writer) {
  writer.reset(sink.OpenStream(streamId));
  if (writer != nullptr) return {};
  // The sink's own reason is preferred; the generic write error ensures that a null writer is
  // never reported as success.
  if (sink.Failed()) return sink.TakeLastError();
  return MakeFileError(FileError::kWrite, MV_SITE("OpenStream"));
}

Common::Error WriteBackupStream(BackupSink& sink, std::uint32_t streamId, const void* bytes,
                                std::uint32_t size) {
  std::unique_ptr<BackupStreamWriter> writer;
  if (Common::Error e = OpenBackupStream(sink, streamId, writer)) return e;
  BackupBlock block = writer->AllocateBlock(size);
  if (!block) {
    if (writer->Failed()) return writer->TakeLastError();
    return MakeFileError(FileError::kNoMemory, MV_SITE("WriteItemChunks"));
  }
  std::memcpy(block.Payload(), bytes, size);
  // The count has to be set by hand, as copying into the payload does not record its length.
  // WriteBlock returns nothing, so its failure is read from the writer afterwards.
  block.count = size;
  writer->WriteBlock(std::move(block));
  return writer->TakeLastError();
}

// Builds the Unix record with its total length in the first field. A link to "lib" takes 24 + 2 *
// 3 = 30 bytes: the count 3 at offset 20, the units at 22, 24 and 26, and the closing zero at 28.
// A link whose target is null is recorded with count 0.
std::vector<std::uint8_t> MakeItemHeader(i_dir::iterator& entry) {
  const std::uint32_t type = entry.GetType();
  Common::String target;
  if (type == FileType::kSymLink) {
    if (const char16_t* text = entry.GetLinkTarget()) target = text;
    if (target.size() > 0xFFFF) return {};
  }
  std::uint32_t length = BackupStream::kUnixRecordBase;
  if (type == FileType::kCharDevice || type == FileType::kBlockDevice) {
    length = BackupStream::kUnixRecordDevice;
  } else if (type == FileType::kSymLink) {
    length = 24 + 2 * static_cast<std::uint32_t>(target.size());
  }
  // Zero filling supplies the link's terminator, which is not stored separately below.
  std::vector<std::uint8_t> header(length, 0);
  Store(header.data(), length);
  Store(header.data() + 4, type);
  Store(header.data() + 8, entry.GetOwnerId());
  Store(header.data() + 12, entry.GetGroupId());
  Store(header.data() + 16, entry.GetUnixMode());
  if (length == BackupStream::kUnixRecordDevice) {
    Store(header.data() + 20, entry.GetDeviceMajor());
    Store(header.data() + 24, entry.GetDeviceMinor());
  } else if (type == FileType::kSymLink) {
    // Store writes as many bytes as its argument's type has, so the cast keeps this field at two
    // bytes; a wider size would spill over the units that follow.
    Store(header.data() + 20, static_cast<std::uint16_t>(target.size()));
    for (std::size_t i = 0; i < target.size(); ++i) {
      Store(header.data() + 22 + 2 * i, static_cast<std::uint16_t>(target[i]));
    }
  }
  return header;
}

// The order is attributes, contents, times, Unix record. With kDataOnly, only the contents remain,
// and null contents leave that stream out.
Common::Error WriteItemChunks(i_dir::iterator& entry, i_file* contents,
                              const BackupParameters& parameters) {
  if (parameters.sink == nullptr)
    return MakeFileError(FileError::kWrite, MV_SITE("WriteItemChunks"));
  BackupSink& sink = *parameters.sink;
  const bool dataOnly = (parameters.flags & BackupFlags::kDataOnly) != 0;
  const std::uint32_t attributes = AttributeWord(entry);
  if (!dataOnly) {
    std::uint8_t bytes[4];
    Store(bytes, attributes);
    if (Common::Error e = WriteBackupStream(sink, BackupStream::kAttributes, bytes, 4)) return e;
  }
  if (contents != nullptr) {
    if (Common::Error e = WriteContents(sink, *contents, parameters)) return e;
  }
  if (dataOnly) return {};
  // Entries carrying the directory attribute, including one derived from the type, get no times
  // stream.
  if ((attributes & BackupStream::kDirectoryAttribute) == 0) {
    if (Common::Error e = WriteTimes(sink, entry)) return e;
  }
  return WriteUnixInfo(sink, entry);
}

namespace {

Common::Error BackingUpError(i_dir& dir, const Common::String& name, const Common::Error& reason) {
  const char16_t* path = dir.GetDirPath();
  Common::Error e(FileError::kBackup, FileErrorText(FileError::kBackup),
                  {Common::ErrorParam::Wide("path", path != nullptr ? path : u""),
                   Common::ErrorParam::Wide("name", name)},
                  MV_SITE("CommonBackupFile"));
  e.SetReason(reason);
  return e;
}

Common::Error BackupEntry(i_dir& dir, const file_identifier* item,
                          const BackupParameters& parameters, Common::String& name) {
  if (parameters.sink == nullptr)
    return MakeFileError(FileError::kWrite, MV_SITE("CommonBackupFile"));
  std::unique_ptr<i_dir::iterator> entry(item != nullptr ? dir.GetIterator(item)
                                                         : dir.GetSelfIterator());
  if (entry == nullptr) return dir.TakeLastError();
  // Filled in as soon as it is known, so that a later failure can still name the entry. It stays
  // empty when the directory itself is backed up.
  if (item != nullptr && entry->GetName() != nullptr) name = entry->GetName();
  const std::uint32_t type = entry->GetType();
  std::unique_ptr<i_file> contents;
  // Contents are opened only for a named item of type 0 or 6 and without kNoContents; otherwise
  // the null pointer makes WriteItemChunks skip the stream.
  if (item != nullptr && (type == 0 || type == 6) &&
      (parameters.flags & BackupFlags::kNoContents) == 0) {
    contents.reset(dir.OpenI(entry.get(), true));
    if (contents == nullptr) {
      Common::Error e = MakeFileError(FileError::kOpen, MV_SITE("CommonBackupFile"));
      // The directory's error becomes the reason of the open error, which the caller wraps again,
      // so the full chain is kept.
      e.SetReason(dir.TakeLastError());
      return e;
    }
  }
  return WriteItemChunks(*entry, contents.get(), parameters);
}

}  // namespace

Common::Error CommonBackupFile(i_dir& dir, const file_identifier* item,
                               const BackupParameters& parameters) {
  Common::String name;
  Common::Error e = BackupEntry(dir, item, parameters, name);
  if (!e.Failed()) return {};
  return BackingUpError(dir, name, e);
}
