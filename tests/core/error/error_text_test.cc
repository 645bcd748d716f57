// The text form of error chains, with the built-in labels and with the labels
// of another active catalogue.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/error/error.h"
#include "error_test_util.h"

namespace {

using Common::Error;
using Common::ErrorParam;
using ErrorTest::Site;

// The expected text fixes the layout of a chain: the first record starts at the margin, and each
// later line carries a "| " prefix. A line break inside a message or a value opens a new prefixed
// line, as "/tmp/a" and "b" show. A lone "|" separates records, and no line break follows the last
// line.
TEST(ErrorText, ChainWithParametersAndReasons) {
  // Declared first so that the C locale covers both the creation of the ENOENT record and GetText;
  // its English text is compared literally below.
  ErrorTest::ScopedCLocale locale;
  Error e(0x40001, u"Error occurred while reading the file.",
          {ErrorParam::Wide("path", u"/tmp/a\nb"), ErrorParam::Number("count", 255),
           ErrorParam::Narrow("mode", "r\xC3\xA9")},
          Site(0x1234, "core/file/posix_file", "Read", 42));
  // A null file leaves out the file line, while the function line stays.
  Error reason(0x40007, u"Open\nfailed.", Site(0xabc, nullptr, "open", 0));
  Common::AddPosixError(reason, ENOENT, Site(0x99, "core/common/error", "AddPosixError", 7));
  // The finished chain reads 0x40001, then 0x40007, then the errno record 0xfff1, whose code
  // parameter 0x2 is ENOENT.
  e.SetReason(reason);

  EXPECT_EQ(e.GetText(),
            u"Error 0x40001: Error occurred while reading the file.\n"
            u"| line: 0x1234\n"
            u"| file: core/file/posix_file:42\n"
            u"| function: Read\n"
            u"| path: /tmp/a\n"
            u"| b\n"
            u"| count: 0xff\n"
            u"| mode: r\u00e9\n"
            u"| $module: mvsetup_Kestrum_lxa64_43601\n"
            u"|\n"
            u"| error 0x40007: Open\n"
            u"| failed.\n"
            u"| line: 0xabc\n"
            u"| function: open\n"
            u"| $module: mvsetup_Kestrum_lxa64_43601\n"
            u"|\n"
            u"| error 0xfff1: No such file or directory\n"
            u"| line: 0x99\n"
            u"| file: core/common/error:7\n"
            u"| function: AddPosixError\n"
            u"| code: 0x2\n"
            u"| $module: mvsetup_Kestrum_lxa64_43601");
}

// The error is held as a factory, so it is built when the test runs and not while the table is
// registered.
struct TextCase {
  const char* label;
  std::function<Error()> make;
  std::u16string text;
};

class SingleRecordText : public ::testing::TestWithParam<TextCase> {};

TEST_P(SingleRecordText, Renders) { EXPECT_EQ(GetParam().make().GetText(), GetParam().text); }

// The label becomes part of the test name, so it must be unique and made of letters, digits or
// underscores. An empty site still prints "line: 0x0" but neither file nor function.
INSTANTIATE_TEST_SUITE_P(
    Records, SingleRecordText,
    ::testing::Values(
        TextCase{"CodeOnlyWithoutSite", [] { return Error(0x19, Common::ErrorSite{}); },
                 u"Error 0x19\n| line: 0x0\n| $module: mvsetup_Kestrum_lxa64_43601"},
        TextCase{"CatalogueMessageFiveLines",
                 [] {
                   return Error(0x40001, GetMessageStringW(MSG_READ_FILE_ERROR),
                                Site(0x5, "core/file/posix_file", "Read", 12));
                 },
                 u"Error 0x40001: Error occurred while reading the file.\n| line: 0x5\n"
                 u"| file: core/file/posix_file:12\n| function: Read\n"
                 u"| $module: mvsetup_Kestrum_lxa64_43601"},
        TextCase{"Token", [] { return Error(10, u"Bad.", "--x", Site(0x1, nullptr, nullptr, 0)); },
                 u"Error 0xa: Bad.\n| line: 0x1\n| token: --x\n"
                 u"| $module: mvsetup_Kestrum_lxa64_43601"},
        TextCase{"NegativeNumberAndEmptyNarrow",
                 [] {
                   // The cast gives the null message the wide text type. The number -1 prints as
                   // its 64-bit two's complement, and an empty value keeps its name line with the
                   // blank after the colon.
                   return Error(0x1, static_cast<const char16_t*>(nullptr),
                                {ErrorParam::Number("n", -1), ErrorParam::Narrow("s", "")},
                                Site(0xffffffffffffffffull, nullptr, nullptr, 0));
                 },
                 u"Error 0x1\n| line: 0xffffffffffffffff\n| n: 0xffffffffffffffff\n| s: \n"
                 u"| $module: mvsetup_Kestrum_lxa64_43601"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ErrorText, SuccessWhenNoRecordOrHeadCodeZero) {
  EXPECT_EQ(Error().GetText(), u"Success");
  Error e(0x1, u"x", Site());
  e.Head()->code = 0;  // unshared: as a reader-made record with code 0 would be
  EXPECT_EQ(e.GetText(), u"Success");
}

// A record with code 0 ends the walk as well as being hidden: 0x3 hangs below it and does not
// appear either.
TEST(ErrorText, ReasonWithCodeZeroEndsTheText) {
  Error e(0x1, Common::ErrorSite{});
  Error hidden(0x2, Common::ErrorSite{});
  hidden.SetReason(Error(0x3, Common::ErrorSite{}));
  hidden.Head()->code = 0;
  e.SetReason(hidden);
  EXPECT_EQ(e.GetText(), u"Error 0x1\n| line: 0x0\n| $module: mvsetup_Kestrum_lxa64_43601");
}

// A small catalogue (entries up to the "Error" label) with other label texts.
const std::uint8_t* TranslatedCatalogue() {
  // Built once, on the first call. The vector stays allocated, so the returned pointer remains
  // valid after the function returns.
  static const std::vector<std::uint8_t>* catalogue = [] {
    const std::map<MessageId, std::u16string> texts = {
        {MSG_ERROR, u"Fehler"},     {MSG_ERROR_CAUSE, u"fehler"},      {MSG_ERROR_LINE, u"Zeile"},
        {MSG_ERROR_FILE, u"Datei"}, {MSG_ERROR_FUNCTION, u"Funktion"}, {MSG_SUCCESS, u"Erfolg"}};
    // A message id is the byte offset of its entry: an 8-byte header comes first, then 4 bytes per
    // entry. The id 16 would be entry (16 - 8) / 4 = 2 and need 3 entries.
    const std::size_t entries =
        (std::max({MSG_ERROR, MSG_SUCCESS, MSG_ERROR_FUNCTION}) - 8) / 4 + 1;
    auto* bytes = new std::vector<std::uint8_t>(8 + 4 * entries + 2, 0);  // never freed
    // The data pointer is fetched anew on each write because the inserts below may move the
    // buffer.
    auto put32 = [bytes](std::size_t at, std::uint32_t v) {
      std::memcpy(bytes->data() + at, &v, 4);
    };
    put32(4, Common::kCatalogueFormat);
    // The two zero bytes after the table form one empty UTF-16 text, shared by the entries that
    // have no label here.
    const std::size_t empty_text = 8 + 4 * entries;
    for (std::size_t i = 0; i < entries; ++i) {
      const std::size_t word = 8 + 4 * i;
      auto found = texts.find(static_cast<MessageId>(word));
      std::size_t at = empty_text;
      if (found != texts.end()) {
        at = bytes->size();
        const auto* units = reinterpret_cast<const std::uint8_t*>(found->second.c_str());
        // Copies the terminating zero too: "Fehler" has 6 units and takes 14 bytes.
        bytes->insert(bytes->end(), units, units + (found->second.size() + 1) * 2);
      }
      // An entry stores the distance from itself to its text, so a text at byte 100 for the entry
      // at 8 is stored as 92.
      put32(word, static_cast<std::uint32_t>(at - word));
    }
    // The total size goes into the first word last, since it is known only after the texts are
    // appended.
    put32(0, static_cast<std::uint32_t>(bytes->size()));
    return bytes;
  }();
  return catalogue->data();
}

TEST(ErrorText, LabelsFollowTheActiveCatalogue) {
  Common::SetActiveCatalogue(TranslatedCatalogue());
  Error e(0x2, u"x", Site(0x1, "f", "g", 3));
  e.SetReason(Error(0x3, Common::ErrorSite{}));
  const Common::String success = Error().GetText();
  const Common::String text = e.GetText();
  // Both texts are taken before this reset. Null brings back the built-in labels, which the other
  // tests rely on and the last check confirms.
  Common::SetActiveCatalogue(nullptr);

  EXPECT_EQ(success, u"Erfolg");
  EXPECT_EQ(text,
            u"Fehler 0x2: x\n| Zeile: 0x1\n| Datei: f:3\n| Funktion: g\n"
            u"| $module: mvsetup_Kestrum_lxa64_43601\n|\n"
            u"| fehler 0x3\n| Zeile: 0x0\n| $module: mvsetup_Kestrum_lxa64_43601");
  EXPECT_EQ(Error().GetText(), u"Success");
}

}  // namespace
