// The zip reader: a zip archive read in place as a read-only directory (`si_dir`) whose
// entries are the archive's members. The archive may sit at the end of any file, in
// particular in the ".zip" section of an ELF program (32- or 64-bit); its offsets are taken
// from where it really starts. Members are stored or deflated; their CRC-32 is checked as
// the last byte is delivered.
//
//   std::unique_ptr<si_dir> zip = OpenZipDir(std::move(file));   // file: an ri_file
//   if (!zip) return;                                              // no usable archive
//   std::unique_ptr<si_file> member(zip->OpenI(u"de\\resource.xml", true));
//   if (!member) return zip->TakeLastError();                      // 0x40002: not there
//   ... member->Read(buf, size, done); test member->Failed() after every call ...
//
// Lookups ignore the case of ASCII letters and take '\\' for '/'. Member names come back
// exactly as stored (bytes widened to UTF-16, no code-page handling): a caller that writes
// members out to disk must refuse absolute names and names with ".." components itself.
// Not read: Zip64 archives (refused, so no archive over 4 GiB), multi-disk archives,
// compression methods other than stored and deflated (such members open holding 0x4000E),
// encryption (an encrypted member ends in "The file is corrupted.").
#pragma once

#include <memory>

#include "files/iface/dir.h"

// Takes `file` over in every case. Null when the file holds no acceptable archive (the
// reason is not passed on). Views and members of the archive may be used from several
// threads as long as each object is used by one thread at a time; a member stays readable
// after every directory view is gone.
std::unique_ptr<si_dir> OpenZipDir(std::unique_ptr<ri_file> file);
