/*
 * Makes texts and byte blocks unreadable at a glance with a reversible Blowfish transform, and
 * turns them back. A text gets a marker in front, becomes bytes, is enciphered and then written in
 * base64; the way back undoes these steps and accepts the result only if the marker is there. Byte
 * blocks skip marker and base64. One process-wide instance is built at start-up, and further ones
 * can be made on request.
 */
#include <algorithm>

#include "config/security/base64_narrow.h"
#include "config/security/blowfish_scramble.h"
#include "config/serialize/obscurer.h"
#include "core/diag/safe_assert.h"
#include "core/threads/tls.h"

namespace Serialization {
namespace {

constexpr const char* kSource = "enterprise/serialize/blowfish_obscurer";

// Put in front of every text before it is enciphered, and checked when it comes back.
constexpr char16_t kMarker[] = u"E07A2F5B93C";
// The array has 12 units with its final zero; taking 1 off leaves 11.
constexpr std::size_t kMarkerUnits = sizeof kMarker / sizeof kMarker[0] - 1;

// Output and input have the same length, with no padding, so an empty input gives an empty output.
std::vector<std::uint8_t> BlowfishObscurerCipher(const std::vector<std::uint8_t>& in,
                                                 ScrambleDirection direction) {
  std::vector<std::uint8_t> out(in.size());
  BlowfishCfb64(in.data(), out.data(), in.size(), direction);
  return out;
}

class BlowfishObscurer final : public Obscurer {
 public:
  // A text of 2 units becomes 2 * (11 + 2) = 26 bytes before enciphering. Even an empty text
  // yields the 22 bytes of the marker.
  Common::String Obscure(const Common::String& text) const override {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(2 * (kMarkerUnits + text.size()));
    // Low byte first, whatever the machine's byte order: 0x0141 is stored as 0x41, 0x01. Deobscure
    // joins the pairs in the same order.
    auto put = [&bytes](char16_t unit) {
      bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
      bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    };
    std::for_each(kMarker, kMarker + kMarkerUnits, put);
    std::for_each(text.begin(), text.end(), put);
    const std::vector<std::uint8_t> enciphered =
        BlowfishObscurerCipher(bytes, ScrambleDirection::kEncrypt);
    if (enciphered.empty()) {
      MV_SAFE_ASSERT_AT("!encryptedData.empty()", kSource);
      return Common::String();
    }
    const std::string base64 = EncodeBase64Narrow(enciphered.data(), enciphered.size());
    return Common::String(base64.begin(), base64.end());
  }

  // Input that cannot be read back gives an empty string, not an error, so callers cannot tell it
  // from an obscured empty text.
  Common::String Deobscure(const Common::String& text) const override {
    if (text.empty()) return Common::String();
    std::string narrow(text.size(), '\0');
    std::transform(text.begin(), text.end(), narrow.begin(),
                   [](char16_t unit) { return static_cast<char>(unit & 0xFF); });
    const std::optional<std::vector<std::uint8_t>> decoded = DecodeBase64Narrow(narrow);
    if (!decoded || decoded->empty()) return Common::String();
    const std::vector<std::uint8_t> plain =
        BlowfishObscurerCipher(*decoded, ScrambleDirection::kDecrypt);
    // Two bytes make one unit, so an odd count cannot come from Obscure.
    if (plain.empty() || plain.size() % 2 != 0) return Common::String();
    Common::String units(plain.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
      units[i] = static_cast<char16_t>(plain[2 * i] | plain[2 * i + 1] << 8);
    }
    // Only what Obscure made starts with the marker; anything else is no value of ours.
    if (units.compare(0, kMarkerUnits, kMarker, kMarkerUnits) != 0) return Common::String();
    // A text under 11 units has already failed the comparison, so this position lies within the
    // string; the marker alone gives an empty text.
    return units.substr(kMarkerUnits);
  }

  std::vector<std::uint8_t> ObscureBytes(const std::vector<std::uint8_t>& bytes) const override {
    return BlowfishObscurerCipher(bytes, ScrambleDirection::kEncrypt);
  }

  // With no marker to check, foreign bytes are not noticed: they come back deciphered into
  // something else of the same length.
  std::vector<std::uint8_t> DeobscureBytes(const std::vector<std::uint8_t>& bytes) const override {
    return BlowfishObscurerCipher(bytes, ScrambleDirection::kDecrypt);
  }
};

// Made by the start-up initialisers and released at exit, the obscurer first. The holder
// also owns a thread-local index, which nothing stores into.
struct ObscurerHolder {
  ObscurerHolder() : obscurer(CreateBlowfishObscurer()), slot(Common::Tls::AllocIndex(nullptr)) {}
  ~ObscurerHolder() {
    // Members are destroyed only after this body, so without the reset the index would be freed
    // first.
    obscurer.reset();
    Common::Tls::FreeIndex(slot);
  }
  std::unique_ptr<Obscurer> obscurer;
  Common::Tls::Key slot;
};

ObscurerHolder holder;

}  // namespace

std::unique_ptr<Obscurer> CreateBlowfishObscurer() { return std::make_unique<BlowfishObscurer>(); }

// Usable from the construction of `holder` until its destruction, so start-up code in other units
// cannot count on it.
const Obscurer& ProcessObscurer() { return *holder.obscurer; }

}  // namespace Serialization
