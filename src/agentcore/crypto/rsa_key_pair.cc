/*
 * Holds an RSA key pair as the raw bytes of two memory BIOs and moves those bytes in and out.
 * Pairs are built in MakeRsaKeyPair, whether the bytes come from a caller, another pair or the two
 * shared files. Nothing here parses a key, so malformed key text goes unnoticed until some later
 * use.
 */
#include <openssl/err.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "agentcore/crypto/rsa_key_pair_impl.h"

namespace Osk {
namespace {

// The iterators read the stream's buffer directly and leave the stream state alone, so reaching
// the end does not set failbit and does not throw.
std::string ReadWhole(std::ifstream& in) {
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::ifstream OpenOrThrow(const std::string& path) {
  std::ifstream in;
  // Set before open, so that a file that cannot be opened throws std::ios_base::failure instead of
  // reading as empty.
  in.exceptions(std::ios::failbit);
  in.open(path, std::ios::binary);
  return in;
}

// The BIO's contents through a buffer of 1024 bytes, grown when they do not fit.
std::vector<char> ReadContents(BIO* bio) {
  std::vector<char> buffer(1024);
  std::size_t needed = 0;
  // The failed first call still reports the size: for 1700 bytes it returns false with needed at
  // 1700, and the second call then fits.
  if (!ReadMemoryBio(bio, buffer.data(), buffer.size(), needed)) {
    buffer.resize(needed);
    ReadMemoryBio(bio, buffer.data(), buffer.size(), needed);
  }
  buffer.resize(needed);
  return buffer;
}

}  // namespace

RsaException::RsaException() {
  // ERR_error_string_n with a buffer of our own: ERR_error_string's static one is shared by
  // every thread.
  char text[256];
  // Peeking leaves the error in the queue and takes the newest one, so the exception must be built
  // before another OpenSSL call on this thread adds its own.
  ERR_error_string_n(ERR_peek_last_error(), text, sizeof text);
  message_ = text;
}

// The BIO gets its own copy, so the caller's bytes may go afterwards. With length 0 they are not
// looked at and may be null.
MemoryBio MakeMemoryBio(const void* bytes, std::uint32_t length) {
  MemoryBio bio(BIO_new(BIO_s_mem()));
  if (!bio) throw RsaException();
  if (length == 0) return bio;
  if (BIO_write(bio.get(), bytes, static_cast<int>(length)) != static_cast<int>(length)) {
    throw RsaException();
  }
  return bio;
}

bool ReadMemoryBio(BIO* bio, char* buffer, std::size_t length, std::size_t& needed) {
  char* contents = nullptr;
  // This gives a pointer into the BIO and consumes nothing, so the same contents can be read
  // again.
  const long size = BIO_get_mem_data(bio, &contents);
  needed = size > 0 ? static_cast<std::size_t>(size) : 0;
  if (needed > length) return false;
  if (needed != 0) std::copy(contents, contents + needed, buffer);
  return true;
}

void FreeRsaKeyPair(RsaKeyPair* pair) {
  if (pair == nullptr) return;
  pair->publicKey.reset();
  pair->privateKey.reset();
  delete pair;
}

RsaKeyPairHandle MakeRsaKeyPair(const void* privateKey, std::uint32_t privateLength,
                                const void* publicKey, std::uint32_t publicLength) {
  // Both BIOs are complete before the pair is allocated; if the second one throws, the first is
  // released by its own handle.
  MemoryBio privateBio = MakeMemoryBio(privateKey, privateLength);
  MemoryBio publicBio = MakeMemoryBio(publicKey, publicLength);
  RsaKeyPairHandle pair(new RsaKeyPair);
  pair->privateKey = std::move(privateBio);
  pair->publicKey = std::move(publicBio);
  return pair;
}

// Goes through the bytes so that the copy shares no BIO with the source and either can be freed
// first.
RsaKeyPairHandle CopyRsaKeyPair(const RsaKeyPair& pair) {
  const std::vector<char> privateText = ReadContents(pair.privateKey.get());
  const std::vector<char> publicText = ReadContents(pair.publicKey.get());
  return MakeRsaKeyPair(privateText.data(), static_cast<std::uint32_t>(privateText.size()),
                        publicText.data(), static_cast<std::uint32_t>(publicText.size()));
}

RsaKeyPairHandle LoadSharedKeyPair(const std::string& directory) {
  // Both files are opened before either is read, so a missing one throws before any key text is in
  // memory.
  std::ifstream privateFile = OpenOrThrow(directory + "/" + "shared.prv");
  std::ifstream publicFile = OpenOrThrow(directory + "/" + "shared.pub");
  const std::string privateText = ReadWhole(privateFile);
  const std::string publicText = ReadWhole(publicFile);
  return MakeRsaKeyPair(privateText.data(), static_cast<std::uint32_t>(privateText.size()),
                        publicText.data(), static_cast<std::uint32_t>(publicText.size()));
}

}  // namespace Osk
