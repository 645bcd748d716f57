// The processor message formatter: the pattern grammar (placeholders,
// nesting, quoting, unterminated and stray parts), argument resolution, the
// default subformat's rendering of every variant type, and the two entry
// points Format and FormatToBuffer.
#include "core/format/processor/processor_message_format.h"

#include <gtest/gtest.h>
#include <unicode/datefmt.h>

#include "core/format/processor/format_case.h"
#include "core/processor/interface.h"

namespace {

using format_test::FormatCase;
using Processor::String;
using Processor::Variant;

Variant S(const char16_t* text) { return Variant(String(text)); }

// Each table has its own fixture class because googletest runs every TEST_P of a suite with every
// instantiation of it; a shared fixture would mix the tables.
class GrammarTable : public format_test::FormatTable {};
TEST_P(GrammarTable, Expands) { Check(); }

// Goes in the fifth field of a row whose pattern trips an assertion. The assertion does not end
// the formatting: such a row still names the text that comes out, as {} gives argument 0.
constexpr const char* kEmptyIndex =
    "!segments[SEGMENT_ARGUMENT].empty(), file processor/format/form_msi";
constexpr const char* kUnknownType = "Assertion failed: false, file processor/format/form_msi";

// An index is read up to the first unsuitable character, so {1x} takes argument 1; with two
// arguments, index 3 or -1 finds nothing and the index alone comes back in braces. An unterminated
// placeholder loses the text before it: "Done {0" leaves "0". Inner placeholders are expanded
// before the outer type runs: for 3, the style 0#none|0<{0} items turns into 0#none|0<3 items, and
// since 0 is below 3 the second case gives "3 items". Text taken from an argument is not expanded
// again.
INSTANTIATE_TEST_SUITE_P(
    Processor, GrammarTable,
    testing::Values(
        FormatCase{"TwoArguments", u"Copy {0} of {1}", {S(u"a"), S(u"b")}, u"Copy a of b"},
        FormatCase{"MissingArgumentShowsIndex", u"Copy {0} of {1}", {S(u"a")}, u"Copy a of {1}"},
        FormatCase{"MissingArgumentDropsTypeAndStyle", u"{3,number}", {S(u"a"), S(u"b")}, u"{3}"},
        FormatCase{"NegativeIndex", u"{-1}", {S(u"a"), S(u"b")}, u"{-1}"},
        FormatCase{"EmptyIndexAssertsAndTakesArgumentZero", u"{}", {S(u"x")}, u"x", kEmptyIndex},
        FormatCase{"EmptyTypeIsNotRegistered", u"<{0,}>", {S(u"x")}, u"<>", kUnknownType},
        FormatCase{"TypeIsTrimmed", u"{0, choice, 0#|0<text}", {Variant(1)}, u"text"},
        FormatCase{"TypeIsCaseSensitive", u"[{0,Choice}]", {Variant(1)}, u"[]", kUnknownType},
        FormatCase{"IndexReadLikeAtoi", u"{1x}", {S(u"a"), S(u"b")}, u"b"},
        FormatCase{"IndexWithBlanks", u"{ 1}", {S(u"a"), S(u"b")}, u"b"},
        FormatCase{"QuotedPlaceholderIsLiteral", u"\uF800{0}\uF800", {S(u"a")}, u"{0}"},
        FormatCase{"QuotedCommaAndBraces", u"a\uF800,}{\uF800b", {}, u"a,}{b"},
        FormatCase{"UnterminatedKeepsOnlyItsField", u"Done {0", {S(u"a")}, u"0"},
        FormatCase{"UnterminatedInTypeField", u"Done {0,number", {S(u"a")}, u"number"},
        FormatCase{"StrayClosingBrace", u"a}b", {}, u"a}b"},
        FormatCase{"CommaOutsidePlaceholder", u"a,b", {}, u"a,b"},
        FormatCase{"EmptyPattern", u"", {}, u""},
        FormatCase{"RepeatedArgument", u"{0}{0}", {S(u"ab")}, u"abab"},
        FormatCase{"ArgumentTextIsNotScanned", u"{0}", {S(u"{0}")}, u"{0}"},
        FormatCase{"NestedPlaceholderExpandedFirst",
                   u"{0,choice,0#none|0<{0} items}",
                   {Variant(3u)},
                   u"3 items"},
        FormatCase{
            "NestedPlaceholderNotChosen", u"{0,choice,0#none|0<{0} items}", {Variant(0u)}, u"none"},
        FormatCase{
            "NestedOtherArgument", u"{0,choice,0#none|0<{1}: {0}}", {Variant(2), S(u"n")}, u"n: 2"},
        FormatCase{"ExtraFieldCommasRunTogether",
                   u"{0,number,integer,#,##0}",
                   {Variant(1234567)},
                   u"1234567"},
        FormatCase{"StyleKeepsItsQuoting", u"{0,choice,1#\uF800a|b\uF800}", {Variant(1)}, u"a|b"},
        FormatCase{"TextAroundPlaceholders", u"<{0}|{1}>", {S(u"a"), Variant(2)}, u"<a|2>"}),
    format_test::CaseName);

class DefaultSubformatTable : public format_test::FormatTable {};
TEST_P(DefaultSubformatTable, RendersByType) { Check(); }

// Sits at namespace scope so that the pointer given to Variant::Binary stays valid for as long as
// the table's rows exist.
const std::uint8_t kBytes[] = {1, 2, 3};

// The variant's type, not its value, decides the grouping: 1234567 gives "1,234,567" as a 32-bit
// number and "1234567" as a 64-bit one. 4294967295 and 18446744073709551615 are the largest
// unsigned values of their widths, so a detour through a signed type would show as -1.
INSTANTIATE_TEST_SUITE_P(
    Processor, DefaultSubformatTable,
    testing::Values(
        FormatCase{"BoolTrue", u"{0}", {Variant(true)}, u"true"},
        FormatCase{"BoolFalse", u"{0}", {Variant(false)}, u"false"},
        FormatCase{"Empty", u"{0}", {Variant()}, u"<void>"},
        FormatCase{"Binary", u"{0}", {Variant::Binary(kBytes, 3)}, u"<binary data>"},
        FormatCase{"VariantType", u"{0}", {Variant::Raw(Variant::TVariant, 7)}, u"<unknown>"},
        FormatCase{"TypeOutsideTheEnumeration", u"{0}", {Variant::Raw(99, 7)}, u"<unknown>"},
        FormatCase{"Identifier", u"{0}", {Variant::Identifier("TString")}, u"TString"},
        FormatCase{"LongWithGrouping", u"{0}", {Variant(1234567)}, u"1,234,567"},
        FormatCase{"ULong", u"{0}", {Variant(4294967295u)}, u"4,294,967,295"},
        FormatCase{"Long64PlainDigits", u"{0}", {Variant(std::int64_t{1234567})}, u"1234567"},
        FormatCase{"ULong64PlainDigits",
                   u"{0}",
                   {Variant(std::uint64_t{18446744073709551615ull})},
                   u"18446744073709551615"},
        FormatCase{"Double", u"{0}", {Variant(1234.5)}, u"1,234.5"},
        FormatCase{"DoubleThreeFractionDigits", u"{0}", {Variant(1234567.891)}, u"1,234,567.891"}),
    format_test::CaseName);

class MessageFormatTest : public format_test::AssertRecorder {};

TEST_F(MessageFormatTest, DefaultDateIsShortDateMediumTime) {
  const double when = 1700000000000.0;
  // The expected text is made by ICU in the same process, because its wording and separators come
  // from ICU's locale data and the hour from the default time zone.
  std::unique_ptr<icu::DateFormat> icu_format(icu::DateFormat::createDateTimeInstance(
      icu::DateFormat::kShort, icu::DateFormat::kMedium, icu::Locale("en_US")));
  icu::UnicodeString expected;
  icu_format->format(when, expected);
  EXPECT_EQ(format_test::U8(format_test::Format(u"{0}", {Variant::Date(when)})),
            format_test::U8(expected));
}

TEST_F(MessageFormatTest, FormatAppendsAndAnswersTheLength) {
  std::unique_ptr<Processor::MessageFormat> format(Processor::CreateMessageFormat());
  String out(u"ab");
  // "ab" plus one appended unit gives 3, so the answer is the length of the whole string and not
  // the 1 unit that this call added.
  EXPECT_EQ(format->Format(out, String(u"x"), nullptr, 0), 3);
  EXPECT_EQ(out, String(u"abx"));
}

// Either the whole text is copied or nothing: capacity 4 leaves the buffer untouched, 10 takes the
// text without a terminator, and 11 has room for the closing zero as well. The answer is 10 each
// time, so a caller learns the needed length even when nothing was written.
TEST_F(MessageFormatTest, FormatToBufferCopiesOnlyWhatFits) {
  std::unique_ptr<Processor::MessageFormat> format(Processor::CreateMessageFormat());
  const Variant argument(String(u"0123456789"));
  const std::u16string pattern = u"{0}";
  struct Case {
    std::int32_t capacity;
    std::u16string buffer;  // after the call, from 11 units of "#"
  } cases[] = {
      {4, u"###########"}, {10, u"0123456789#"}, {11, std::u16string(u"0123456789\0", 11)}};
  for (const Case& c : cases) {
    std::u16string buffer(11, u'#');
    EXPECT_EQ(format->FormatToBuffer(buffer.data(), c.capacity, pattern.data(),
                                     static_cast<std::int32_t>(pattern.size()), &argument, 1),
              10);
    EXPECT_EQ(buffer, c.buffer) << "capacity " << c.capacity;
  }
}

TEST_F(MessageFormatTest, SubformatExceptionLeavesFormatWithTheTextSoFar) {
  std::unique_ptr<Processor::MessageFormat> format(Processor::CreateMessageFormat());
  const Variant argument(String(u"text"));
  String out;
  // The string argument is no error record, so the error subformat throws. The part before the
  // placeholder is already in out by then, and " after" is never reached.
  EXPECT_THROW(format->Format(out, String(u"before {0,error,code} after"), &argument, 1),
               Variant::Error);
  EXPECT_EQ(out, String(u"before "));
}

TEST_F(MessageFormatTest, NegativeCountMeansNoArguments) {
  std::unique_ptr<Processor::MessageFormat> format(Processor::CreateMessageFormat());
  String out;
  format->Format(out, String(u"{0}"), nullptr, -1);
  EXPECT_EQ(out, String(u"{0}"));
}

// An object with named properties; each interface is a sub-object, and every
// descriptor maps its object pointer back to the owner that counts references.
struct Thing;
struct ThingProperties : Processor::NamedProperties {
  Thing* owner = nullptr;
  Processor::InterfacePtr FindProperty(const char* property) override;
};
struct ThingValue : Processor::PropertyValue {
  Thing* owner = nullptr;
  Variant Value() override;
  const char* TypeName() override { return "Thing"; }
};
struct Thing {
  // The sub-objects point back at this very address, so a copied or moved Thing would still refer
  // to the old one. The test keeps its Thing in one place.
  Thing() {
    properties.owner = this;
    value.owner = this;
  }
  int references = 1;
  Variant name;
  ThingProperties properties;
  ThingValue value;
};
Variant ThingValue::Value() { return owner->name; }

class ThingBase : public Processor::BaseObject {
 public:
  explicit ThingBase(Thing* thing) : thing_(thing) {}
  Processor::InterfacePtr QueryInterface(std::uint32_t id) override;

 private:
  Thing* thing_;
};

// One class serves all four descriptors, and view_ records what kind of object the void pointer
// leads to. kNoBase points at a Thing as kWhole does, but offers neither a Base nor a Cast, so no
// name can be reached through it.
class ThingDescriptor : public Processor::InterfaceDescriptor {
 public:
  enum View { kWhole, kProperties, kValue, kNoBase };
  ThingDescriptor(std::uint32_t id, View view) : id_(id), view_(view) {}
  std::uint32_t Identifier() const override { return id_; }
  Processor::InterfacePtr Cast(void* object, std::uint32_t id) const override;
  Processor::BaseObject* Base(void* object) const override {
    return view_ == kWhole ? new ThingBase(OwnerOf(object)) : nullptr;
  }
  void AddRef(void* object) const override { ++OwnerOf(object)->references; }
  void Release(void* object) const override { --OwnerOf(object)->references; }

 private:
  Thing* OwnerOf(void* object) const {
    switch (view_) {
      case kProperties:
        return static_cast<ThingProperties*>(object)->owner;
      case kValue:
        return static_cast<ThingValue*>(object)->owner;
      default:
        return static_cast<Thing*>(object);
    }
  }
  std::uint32_t id_;
  View view_;
};

const ThingDescriptor kWhole(0x11111111, ThingDescriptor::kWhole);
const ThingDescriptor kNoBase(0x22222222, ThingDescriptor::kNoBase);
const ThingDescriptor kPropertiesView(Processor::kNamedPropertiesId, ThingDescriptor::kProperties);
const ThingDescriptor kValueView(Processor::kPropertyValueId, ThingDescriptor::kValue);

// Only the whole object casts; it answers its sub-objects.
Processor::InterfacePtr ThingDescriptor::Cast(void* object, std::uint32_t id) const {
  // Inside this class kWhole is the enumerator; elsewhere, as in ThingBase::QueryInterface, the
  // same name is the descriptor object.
  if (view_ != kWhole) return {};
  Thing* thing = OwnerOf(object);
  Processor::InterfacePtr cast;
  if (id == Processor::kNamedPropertiesId) cast = {&thing->properties, &kPropertiesView};
  if (id == Processor::kPropertyValueId) cast = {&thing->value, &kValueView};
  // The returned pointer carries one reference of its own, which its receiver gives back through
  // Release; a failed cast must add none.
  if (cast.object != nullptr) ++thing->references;
  return cast;
}

// Answered through the whole object's interface: the formatter has to cast.
Processor::InterfacePtr ThingBase::QueryInterface(std::uint32_t id) {
  if (id != Processor::kNamedPropertiesId) return {};
  ++thing_->references;
  return {thing_, &kWhole};
}

Processor::InterfacePtr ThingProperties::FindProperty(const char* property) {
  if (std::string(property) != "Name" || owner->name.GetType() == Variant::TEmpty) return {};
  ++owner->references;
  return {owner, &kWhole};
}

TEST_F(MessageFormatTest, InterfaceArgumentShowsItsNameProperty) {
  Thing thing;
  thing.name = Variant(String(u"disk0"));
  // The variant holds the address of thing, so every change of name below is seen by the next
  // call. A string name is shown as it is; the number 5 gives the type name from ThingValue
  // instead; an empty name gives nothing.
  const std::vector<Variant> by_name = {Variant::Interface(&thing, &kWhole)};
  EXPECT_EQ(format_test::U8(format_test::Format(u"[{0}]", by_name)), "[disk0]");
  thing.name = Variant(5);
  EXPECT_EQ(format_test::U8(format_test::Format(u"[{0}]", by_name)), "[<Thing>]");
  thing.name = Variant();
  EXPECT_EQ(format_test::U8(format_test::Format(u"[{0}]", by_name)), "[]");
  const std::vector<Variant> none = {Variant::Interface(&thing, &kNoBase),
                                     Variant::Interface(nullptr, &kWhole)};
  EXPECT_EQ(format_test::U8(format_test::Format(u"{0}|{1}", none)),
            "<unknown interface>|<unknown interface>");
  // Both vectors are still alive here, so 3 also shows that every reference taken by
  // QueryInterface, Cast and FindProperty while formatting was given back, and that the null
  // interface added none.
  EXPECT_EQ(thing.references, 3);  // the creator's and the two variants' references
}

}  // namespace
