// Signing of an installed kernel module for the running kernel with the machine-owner key
// of the key directory: every file of the module under /lib/modules/<release>/ is signed
// with the kernel's own sign-file tool (SHA-256); a file compressed with xz, gzip or
// zstd keeps its name and form. It runs while the private key MOK.1 lies in the clear.
//
//   if (!do_sign_kernel_module("blkshot26")) SetSecureBootStatus(SecureBootStatus::SigningFailed);
//
// Failures are logged as errors 0x2E40003; nothing raises.
#pragma once

#include <string>

// True when the module's files were found and every one of them was signed.
bool do_sign_kernel_module(const char* module);

// The first executable sign-file of the kernel's source trees (/usr/src/kernels/<release>,
// /lib/modules/<release>/source, /lib/modules/<release>/build), or empty.
std::string FindSignFile(const std::string& release);

// Signs one module file. A compressed file is decompressed, signed and compressed again as
// a copy in a private directory beside it that then replaces it, so that on any failure
// the file stays as it was.
bool SignModuleFile(const std::string& signFile, const std::string& path);

// ".xz", ".gz" or ".zst" when the path ends so (the text from its last "."), else empty.
std::string CompressionKind(const std::string& path);
// Runs the kind's decompressor on the file and cuts the kind from `path` (true without
// doing anything for the empty kind); false when the tool is missing or fails.
bool DecompressModuleFile(std::string& path, const std::string& kind);
// Runs the kind's compressor on the plain file (true for the empty kind); false when the
// tool is missing or fails.
bool CompressModuleFile(const std::string& path, const std::string& kind);
