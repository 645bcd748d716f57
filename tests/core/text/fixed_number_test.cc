/*
 * Checks the fixed-width decimal and hexadecimal formatters by the exact units they write. Each
 * row names a formatter, a value and a set of flags. Format picks the call, narrows the value to
 * the formatter's width and returns what was written, which the test compares with the row.
 */
#include "core/text/fixed_number.h"

#include <gtest/gtest.h>

#include <string>

namespace {

enum class Form { DecimalWord, DecimalQword, HexByte, HexWord, HexDword, HexQword, HexByteA };

struct FormatCase {
  const char* name;
  Form form;
  std::uint64_t value;
  unsigned flags;
  std::u16string written;  // the units written, the NUL included when flag 4 asks for it
};

// Formats into a buffer pre-filled with '#' and answers everything up to the
// first '#', so both the NUL and untouched positions are visible.
std::u16string Format(Form form, std::uint64_t value, unsigned flags) {
  // Longer than the longest output, twenty digits and a NUL, so some filler is left to mark the
  // end.
  char16_t wide[40];
  char narrow[40];
  std::fill(std::begin(wide), std::end(wide), u'#');
  std::fill(std::begin(narrow), std::end(narrow), '#');
  switch (form) {
    case Form::DecimalWord:
      FormatDecimalWord(wide, static_cast<std::uint16_t>(value), flags);
      break;
    case Form::DecimalQword:
      FormatDecimalQword(wide, value, flags);
      break;
    case Form::HexByte:
      FormatHexByte(wide, static_cast<std::uint8_t>(value), flags);
      break;
    case Form::HexWord:
      FormatHexWord(wide, static_cast<std::uint16_t>(value), flags);
      break;
    case Form::HexDword:
      FormatHexDword(wide, static_cast<std::uint32_t>(value), flags);
      break;
    case Form::HexQword:
      FormatHexQword(wide, value, flags);
      break;
    case Form::HexByteA:
      FormatHexByteA(narrow, static_cast<std::uint8_t>(value), flags);
      // Widened through unsigned char to keep bytes above 127 positive. The filler is copied too,
      // so the end is found in the same way as for the wide forms.
      for (int i = 0; i < 40; ++i) wide[i] = static_cast<unsigned char>(narrow[i]);
      break;
  }
  std::u16string written(wide, 40);
  return written.substr(0, written.find(u'#'));
}

class NumberFormatTest : public testing::TestWithParam<FormatCase> {};

TEST_P(NumberFormatTest, WritesExactUnits) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(Format(c.form, c.value, c.flags), c.written);
}

using namespace std::string_literals;
// Flag 1 right-aligns a decimal in a field of 5 or 20 units, flag 2 fills the field with blanks
// and flag 4 adds a NUL. For hex, 0x20 puts 0x in front, 0x40 adds h with a leading 0 if there is
// no prefix, and 0x10 makes these markers upper case: 0x0A with 0x54 gives 00AH and a NUL. The s
// suffix keeps the NUL in the expected text, which would otherwise end before it.
const FormatCase kFormatCases[] = {
    {"WordZero", Form::DecimalWord, 0, 4, u"0\0"s},
    {"WordMax", Form::DecimalWord, 65535, 4, u"65535\0"s},
    {"WordNoNul", Form::DecimalWord, 42, 0, u"42"},
    {"WordRightAligned", Form::DecimalWord, 42, 5, u"   42\0"s},
    {"WordRightAlignedZero", Form::DecimalWord, 0, 1, u"    0"},
    {"WordBlankFieldLeftAligned", Form::DecimalWord, 42, 2, u"42   "},
    {"WordBlankFieldNulAfterDigits", Form::DecimalWord, 42, 6, u"42\0  "s},
    {"WordBlankFieldRightAligned", Form::DecimalWord, 7, 3, u"    7"},
    {"WordInnerZerosKept", Form::DecimalWord, 10002, 4, u"10002\0"s},
    {"QwordMax", Form::DecimalQword, UINT64_MAX, 4, u"18446744073709551615\0"s},
    {"QwordSmall", Form::DecimalQword, 100, 4, u"100\0"s},
    {"QwordRightAligned", Form::DecimalQword, 5, 1, u"                   5"},
    {"HexByteOnly", Form::HexByte, 0x0A, 4, u"0A\0"s},
    {"HexBytePrefix", Form::HexByte, 0x0A, 0x24, u"0x0A\0"s},
    {"HexByteUpperSuffix", Form::HexByte, 0x0A, 0x54, u"00AH\0"s},
    {"HexByteLowerSuffix", Form::HexByte, 0xFF, 0x40, u"0FFh"},
    {"HexByteBothMarkers", Form::HexByte, 0xB0, 0x60, u"0xB0h"},
    {"HexByteUpperBoth", Form::HexByte, 0xB0, 0x74, u"0XB0H\0"s},
    {"HexByteIgnoresDecimalFlags", Form::HexByte, 0x01, 0x07, u"01\0"s},
    {"HexWord", Form::HexWord, 0xBEEF, 0x24, u"0xBEEF\0"s},
    {"HexDwordLeadingZeros", Form::HexDword, 0x1F, 4, u"0000001F\0"s},
    {"HexQword", Form::HexQword, 0x0123456789ABCDEFull, 4, u"0123456789ABCDEF\0"s},
    {"HexByteNarrow", Form::HexByteA, 0xC3, 0x34, u"0XC3\0"s},
};
INSTANTIATE_TEST_SUITE_P(Table, NumberFormatTest, testing::ValuesIn(kFormatCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
