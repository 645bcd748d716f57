// Golden dumps of unit trees.
#include "config/por/unit_print.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>

#include "config/por/por_test_units.h"
#include "config/por/scripted_error.h"

namespace {

using namespace por_test;

// Prints into a fresh string stream, so a test can compare the whole text at once. The defaults,
// line ends on and no indent, are the form that the golden table expects.
std::string Dump(const View::Unit& unit, bool newline = true, const std::string& indent = "") {
  std::ostringstream out;
  Por::Util::PrintUnit(unit, indent, out, newline);
  return out.str();
}

// The unit is held as a factory, so the table itself builds no tree; each is made when its test
// runs. The name ends up in the test's name, so it must be unique within the table and free of
// spaces and punctuation.
struct DumpCase {
  const char* name;
  std::function<UnitPtr()> unit;
  const char* dump;
};

class Dumps : public testing::TestWithParam<DumpCase> {};

TEST_P(Dumps, Golden) {
  const DumpCase& c = GetParam();
  // The pointer returned by c.unit() is a temporary that lives until the end of the full
  // expression, long enough for Dump to use the reference.
  EXPECT_EQ(Dump(*c.unit()), c.dump);
}

// The digits differ from part to part, so swapped parts would show. The bytes 0x00, 0x16 in Data4
// must print as 0016, which proves that leading zeros are kept.
Common::Guid SampleGuid() {
  Common::Guid guid;
  guid.Data1 = 0x1B4E28BA;
  guid.Data2 = 0x2FA1;
  guid.Data3 = 0x41D2;
  const std::uint8_t data4[8] = {0x88, 0x3F, 0x00, 0x16, 0xD3, 0xCC, 0xA4, 0x27};
  std::copy(std::begin(data4), std::end(data4), guid.Data4);
  return guid;
}

// The integer rows sit at the limits of their types, where a wrong width or sign would change the
// number. Byte values must print as numbers and not as characters: 255 and -128. The double rows
// expect the shortest text that reads back as the same value, hence 0.1 and not a longer row of
// digits.
INSTANTIATE_TEST_SUITE_P(
    Por, Dumps,
    testing::Values(
        DumpCase{"CompositeWithNegativeSWord", [] { return Comp(Prop("a", I16(-5))); },
                 "Root (Composite)\n  a (s) = -5\n"},
        DumpCase{"BooleanWithSearchableTrait",
                 [] { return WithTrait(Bool(false), "Searchable", Bool(true)); },
                 "Root (b) = 0\n  [Searchable (b) = 1]\n"},
        DumpCase{"Nil", [] { return Nil(); }, "Root (NIL)\n"},
        DumpCase{"Byte", [] { return U8(255); }, "Root (h) = 255\n"},
        DumpCase{"SByte", [] { return I8(-128); }, "Root (a) = -128\n"},
        DumpCase{"Word", [] { return U16(65535); }, "Root (t) = 65535\n"},
        DumpCase{"DWord", [] { return U32(4294967295u); }, "Root (j) = 4294967295\n"},
        DumpCase{"SDWord", [] { return I32(-2147483647 - 1); }, "Root (i) = -2147483648\n"},
        DumpCase{"QWord", [] { return U64(18446744073709551615ull); },
                 "Root (y) = 18446744073709551615\n"},
        DumpCase{"SQWord", [] { return I64(std::numeric_limits<std::int64_t>::min()); },
                 "Root (x) = -9223372036854775808\n"},
        DumpCase{"Double", [] { return Dbl(1.0 / 3); }, "Root (d) = 0.3333333333333333\n"},
        DumpCase{"DoubleShortest", [] { return Dbl(0.1); }, "Root (d) = 0.1\n"},
        DumpCase{"DoubleExponent", [] { return Dbl(1e300); }, "Root (d) = 1e+300\n"},
        DumpCase{"Blob",
                 [] {
                   // A blob prints its size but not its bytes, so three bytes give "Size = 3".
                   return Blob({1, 2, 3});
                 },
                 "Root (Blob) Size = 3\n"},
        DumpCase{"Guid", [] { return GuidUnit(SampleGuid()); },
                 "Root (Common::Guid) = 1B4E28BA-2FA1-41D2-883F-0016D3CCA427\n"},
        DumpCase{"StringAsUtf8", [] { return Str(u"gr\u00FC\u00DFe"); },
                 "Root (Common::String) = gr\xC3\xBC\xC3\x9F"
                 "e\n"},
        DumpCase{"EmptyString", [] { return Str(u""); }, "Root (Common::String) = \n"},
        DumpCase{"ArrayElementsNumbered", [] { return Arr(U32(7), Str(u"x"), Nil()); },
                 "Root (Array)\n  0 (j) = 7\n  1 (Common::String) = x\n  2 (NIL)\n"},
        DumpCase{"NestedTraitsAndChildren",
                 [] {
                   // Each level adds two spaces: list is at two, its trait and its element 0 both
                   // at four. Traits come before the children of the same unit.
                   return Comp(Prop("list", WithTrait(Arr(U32(1)), "Searchable", Nil())),
                               Prop("n", WithTrait(U32(2), "Is", Str(u"count"))));
                 },
                 "Root (Composite)\n"
                 "  list (Array)\n"
                 "    [Searchable (NIL)]\n"
                 "    0 (j) = 1\n"
                 "  n (j) = 2\n"
                 "    [Is (Common::String) = count]\n"},
        // A composite trait value prints on the trait's line; "]" follows the trait indent.
        DumpCase{"CompositeTraitValue",
                 [] {
                   // The trait is indented by two and its properties by four, but with no line
                   // ends those indents become gaps within one line. The two spaces before "]" are
                   // the trait's own indent again. A scalar trait value, as in the next row,
                   // closes without that gap.
                   return WithTrait(U32(0), "Range",
                                    Comp(Prop("From", U32(1)), Prop("To", U32(9))));
                 },
                 "Root (j) = 0\n  [Range (Composite)    From (j) = 1    To (j) = 9  ]\n"},
        DumpCase{"TraitValueWithTraits",
                 [] { return WithTrait(U32(0), "A", WithTrait(U32(1), "B", U32(2))); },
                 "Root (j) = 0\n  [A (j) = 1    [B (j) = 2]]\n"}),
    [](const testing::TestParamInfo<DumpCase>& info) { return std::string(info.param.name); });

TEST(ErrorDump, CodeLineTagMessageAndReasons) {
  // The outer code is 0xFA000A = 250 * 65536 + 10 = 16384010. Codes print in decimal, line tags in
  // lowercase hex without a prefix.
  const Common::Error chain =
      ScriptedError({.code = 0xFA000A, .line_tag = 0x1234, .message = u"Outer \u00E9"},
                    ScriptedError({.code = 5, .line_tag = 0xABCDEF},
                                  ScriptedError({.code = 6, .message = u"in"})));
  // The reason with code 5 has no message, so its "Message =" part is left out, while a missing
  // line tag still prints as 0. Each reason goes two spaces deeper than the error it explains.
  EXPECT_EQ(Dump(*Err(chain)),
            "Root (Common::Error) Code = 16384010 LineTag = 1234 Message = Outer \xC3\xA9\n"
            "  (SubError) Code = 5 LineTag = abcdef\n"
            "    (SubError) Code = 6 LineTag = 0 Message = in\n");
}

// A reason with code 0 ends the chain, also when it has reasons of its own.
TEST(ErrorDump, AReasonWithCodeZeroEndsTheChain) {
  // The error with code 7 hangs below the one with code 0, so it must vanish from the dump
  // together with its parent.
  const Common::Error chain =
      ScriptedError({.code = 0xFA000A, .line_tag = 0x1234},
                    ScriptedError({.code = 0, .line_tag = 1}, ScriptedError({.code = 7})));
  EXPECT_EQ(Dump(*Err(chain)), "Root (Common::Error) Code = 16384010 LineTag = 1234\n");
  // The rule is for reasons only: an outermost error with code 0 is still printed.
  EXPECT_EQ(Dump(*Err(Common::Error())), "Root (Common::Error) Code = 0 LineTag = 0\n");
}

TEST(UnitDump, WithoutNewlinesAndWithAnIndent) {
  const UnitPtr unit = WithTrait(Comp(Prop("a", I16(-5)), Prop("b", Nil())), "T", Bool(true));
  // Without line ends the indents remain and are all that separates the parts; nothing follows the
  // last one.
  EXPECT_EQ(Dump(*unit, false), "Root (Composite)  [T (b) = 1]  a (s) = -5  b (NIL)");
  // The caller's indent starts every line, and the deeper levels add their two spaces after it, so
  // "> " becomes ">   ".
  EXPECT_EQ(Dump(*unit, true, "> "),
            "> Root (Composite)\n>   [T (b) = 1]\n>   a (s) = -5\n>   b (NIL)\n");
}

TEST(UnitDump, PrintTraitsOfNoSetPrintsNothing) {
  std::ostringstream out;
  // A null trait set is valid input and leaves the stream untouched.
  Por::Util::PrintTraits(nullptr, "", out, true);
  EXPECT_EQ(out.str(), "");
}

}  // namespace
