// Processor::Variant: copying and clearing with the string pools, the text
// and number conversions, the errors of reading a variant the wrong way, the
// interface path and the string enumerations that name the types.
#include "core/processor/variant.h"

#include <gtest/gtest.h>
#include <unicode/datefmt.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/processor/format_test_env.h"
#include "core/processor/string_enum.h"
#include "core/processor/variant_allocator.h"

namespace {

using Processor::String;
using Processor::Variant;

std::string U8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// Turns the UTF-16 message into UTF-8, so the tests can compare it with plain literals and print
// it when they fail.
std::string ErrorText(const Common::Error& e) {
  std::string out;
  String(e.Message()).toUTF8String(out);
  return out;
}

// The address of the pooled string is taken before Clear so that it can be followed afterwards.
// Reading through it once first is empty works only because the string object goes back to the
// pool instead of being deleted. The copy must have its own string, or clearing first would empty
// it as well.
TEST(VariantPoolTest, CopyOwnsItsTextAndClearedStringReturnsEmpty) {
  Variant first(String(u"hello"));
  const Variant copy(first);
  const String* pooled = &first.StringValue();
  first.Clear();
  EXPECT_EQ(first.GetType(), Variant::TEmpty);
  EXPECT_EQ(U8(copy.StringValue()), "hello");
  EXPECT_EQ(pooled->length(), 0);  // idle in the pool, buffer kept
  const Variant next(String(u"next"));
  EXPECT_EQ(&next.StringValue(), pooled);  // the most recently returned string is reused
}

TEST(VariantPoolTest, PoolsKeepAtMostTen) {
  {
    // The counts are read after this scope closes, because a string held by a live variant is not
    // idle in the pool. At the brace twelve strings of each kind come back, and two of each are
    // more than the pool keeps.
    std::vector<Variant> strings;
    std::vector<Variant> identifiers;
    for (int i = 0; i < 12; ++i) {
      strings.emplace_back(String(u"text"));
      identifiers.push_back(Variant::Identifier("id"));
    }
  }
  EXPECT_EQ(Variant::Allocator::PooledStringCount(), 10);
  EXPECT_EQ(Variant::Allocator::PooledNarrowStringCount(), 10);
}

TEST(VariantPoolTest, PoolsServeManyThreads) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // Each round takes strings from both pools and returns them at its end, so the eight threads
    // compete for the same pools. A wrong value calls std::abort, which stops the whole test
    // program at once.
    threads.emplace_back([t] {
      for (int i = 0; i < 2000; ++i) {
        const Variant a(String(u"thread text"));
        const Variant b(a);
        const Variant id = Variant::Identifier("id");
        if (b.StringValue().length() != 11 || id.IdentifierValue() != "id") std::abort();
        // The text conversion runs in only four rounds of each thread, and t shifts them: thread 0
        // converts at i = 0, 500, 1000 and 1500, thread 3 at 497, 997, 1497 and 1997.
        if ((i + t) % 500 == 0 && Variant(String(u"5")).AsDouble() != 5) std::abort();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Only the upper bound is checked, since the number of idle strings can depend on how many the
  // threads held at once.
  EXPECT_LE(Variant::Allocator::PooledStringCount(), 10);
}

TEST(VariantPoolTest, MoveLeavesTheSourceEmpty) {
  Variant a(String(u"x"));
  Variant b(std::move(a));
  EXPECT_EQ(a.GetType(), Variant::TEmpty);  // NOLINT: moved-from state is defined
  EXPECT_EQ(U8(b.StringValue()), "x");
  // Assigning over a held string replaces the type along with the value; a plain int becomes
  // TLong.
  b = Variant(7);
  EXPECT_EQ(b.GetType(), Variant::TLong);
}

struct ToStringCase {
  // Becomes the last part of the test name through the lambda below, so it must be unique in its
  // table and made of letters and digits.
  const char* name;
  Variant value;
  const char* text;
};

class VariantToStringTest : public testing::TestWithParam<ToStringCase> {};

TEST_P(VariantToStringTest, Text) { EXPECT_EQ(U8(GetParam().value.ToString()), GetParam().text); }

// In Base64 the first three bytes fill one group, AQID. The lone 0xFF is split into 111111 and
// 110000, which are / and w, and two pads complete the group.
const std::uint8_t kBytes[] = {0x01, 0x02, 0x03, 0xFF};

// The C++ type of the argument picks the variant type and with it the text form: 1234567 as an int
// is grouped with commas, as std::int64_t it is plain digits. The 64-bit form is printed as
// unsigned, so -1 comes out as 2^64 - 1.
INSTANTIATE_TEST_SUITE_P(
    Table, VariantToStringTest,
    testing::Values(ToStringCase{"DateZeroIsEmpty", Variant::Date(0), ""},
                    ToStringCase{"BoolTrue", Variant(true), "true"},
                    ToStringCase{"BoolFalse", Variant(false), "false"},
                    ToStringCase{"Empty", Variant(), ""},
                    ToStringCase{"BinaryIsBase64", Variant::Binary(kBytes, 4), "AQID/w=="},
                    ToStringCase{"EmptyBinary", Variant::Binary(nullptr, 0), ""},
                    ToStringCase{"LongHasGrouping", Variant(1234567), "1,234,567"},
                    ToStringCase{"ULong", Variant(4000000000u), "4,000,000,000"},
                    ToStringCase{"Long64IsPlainDigits", Variant(std::int64_t{1234567}), "1234567"},
                    ToStringCase{"NegativeLong64IsUnsigned", Variant(std::int64_t{-1}),
                                 "18446744073709551615"},
                    ToStringCase{"Double", Variant(2.5), "2.5"},
                    ToStringCase{"Identifier", Variant::Identifier("TName"), "TName"},
                    ToStringCase{"String", Variant(String(u"as is")), "as is"}),
    [](const auto& info) { return std::string(info.param.name); });

// The expected text is made by ICU at run time and not written as a literal, because it depends on
// the default time zone and on the locale data of the installed ICU.
TEST(VariantToStringTest, DateUsesShortDateAndMediumTime) {
  // ICU counts dates in milliseconds, not seconds, from the start of 1970 in UTC.
  const double when = 1700000000000.0;
  std::unique_ptr<icu::DateFormat> icu_format(icu::DateFormat::createDateTimeInstance(
      icu::DateFormat::kShort, icu::DateFormat::kMedium, icu::Locale("en_US")));
  icu::UnicodeString expected;
  icu_format->format(when, expected);
  EXPECT_EQ(U8(Variant::Date(when).ToString()), U8(expected));
}

TEST(VariantToStringTest, ErrorHasNoTextForm) {
  const Variant error(Common::Error(0x40001, u"Boom.", MV_ERROR_SITE("Test")));
  try {
    (void)error.ToString();
    FAIL() << "no exception";
  } catch (const Variant::Error& e) {
    EXPECT_EQ(e.Code(), 0xF0001u);
    const std::string text = ErrorText(e);
    // A search from the end that is limited to position 0 is a test for a prefix. Only the start
    // and the end of the message are fixed here; what the inner error adds after its own text is
    // left open.
    EXPECT_EQ(text.rfind("Failed to convert from TError('Boom.", 0), 0u) << text;
    EXPECT_NE(text.find("') to TString."), std::string::npos) << text;
    // The reported site is part of what is checked, so changing the file, function or line number
    // given by the conversion error breaks this test.
    EXPECT_STREQ(e.File(), "processor/utils/variant");
    EXPECT_STREQ(e.Function(), "FormatConversionError");
    EXPECT_EQ(e.Line(), 39u);
  }
}

struct AsDoubleCase {
  const char* name;
  Variant value;
  double number;
};

class VariantAsDoubleTest : public testing::TestWithParam<AsDoubleCase> {};

// Exact comparison is fine for these doubles: each expected number, including 1.5 and 2^63, has an
// exact binary form.
TEST_P(VariantAsDoubleTest, Number) { EXPECT_EQ(GetParam().value.AsDouble(), GetParam().number); }

// Size units count in steps of 1024 and ignore case: 10 KB is 10 * 1024 = 10240 and 2 mb is 2 *
// 1048576 = 2097152. The last row is 2^63, which would turn negative if it passed through a signed
// 64-bit integer.
INSTANTIATE_TEST_SUITE_P(
    Table, VariantAsDoubleTest,
    testing::Values(AsDoubleCase{"BlankedDecimal", Variant(String(u" 42 ")), 42},
                    AsDoubleCase{"HexPrefix", Variant(String(u"0x1F")), 31},
                    AsDoubleCase{"Fraction", Variant(String(u"1.5")), 1.5},
                    AsDoubleCase{"Size", Variant(String(u"10 KB")), 10240},
                    AsDoubleCase{"SizeLowerCase", Variant(String(u"2 mb")), 2097152},
                    AsDoubleCase{"Identifier", Variant::Identifier("7"), 7},
                    AsDoubleCase{"Bool", Variant(true), 1},
                    AsDoubleCase{"Date", Variant::Date(5.5), 5.5},
                    AsDoubleCase{"NegativeLong", Variant(-3), -3},
                    AsDoubleCase{"HugeULong64KeepsMagnitude",
                                 Variant(std::uint64_t{9223372036854775808ull}),
                                 9223372036854775808.0}),
    [](const auto& info) { return std::string(info.param.name); });

struct NotANumberCase {
  const char* name;
  Variant value;
  const char* text;  // expected error text
};

class VariantNotANumberTest : public testing::TestWithParam<NotANumberCase> {};

TEST_P(VariantNotANumberTest, ThrowsConversionError) {
  try {
    (void)GetParam().value.AsDouble();
    FAIL() << "no exception";
  } catch (const Variant::Error& e) {
    EXPECT_EQ(e.Code(), 0xF0001u);
    EXPECT_EQ(ErrorText(e), GetParam().text);
  }
}

// Text with a sign is refused even though a TLong of -3 converts. Text after the digits is refused
// too unless it is a size unit, as in the table above. An empty variant is shown as <void> in the
// message, while its ToString gives an empty text.
INSTANTIATE_TEST_SUITE_P(
    Table, VariantNotANumberTest,
    testing::Values(NotANumberCase{"Sign", Variant(String(u"-5")),
                                   "Failed to convert from TString('-5') to TDouble."},
                    NotANumberCase{"Letters", Variant(String(u"abc")),
                                   "Failed to convert from TString('abc') to TDouble."},
                    NotANumberCase{"TrailingText", Variant(String(u"7 apples")),
                                   "Failed to convert from TString('7 apples') to TDouble."},
                    NotANumberCase{"Empty", Variant(),
                                   "Failed to convert from TEmpty('<void>') to TDouble."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VariantCheckTypeTest, WrongTypeThrowsGetValueError) {
  const Variant five(5);
  EXPECT_NO_THROW(five.CheckType(Variant::TLong));
  try {
    five.CheckType(Variant::TString);
    FAIL() << "no exception";
  } catch (const Variant::Error& e) {
    // Asking for the wrong type has its own code, one above that of a failed conversion, and its
    // message names the wanted type before the actual one.
    EXPECT_EQ(e.Code(), 0xF0002u);
    EXPECT_EQ(ErrorText(e), "Failed to get value of type 'TString' from value TLong('5').");
    EXPECT_STREQ(e.File(), "processor/utils/variant");
    EXPECT_EQ(e.Line(), 46u);
  }
}

// A value provider seen through its own interface or through a base object.
class FakeProvider : public Processor::ValueProvider {
 public:
  // Starts at one for the test that owns the object on its stack. Nothing is deleted when the
  // count falls, so the tests can read it at any time to find a lost or surplus reference.
  int references = 1;
  Variant answer;
  // Ignores the requested type and returns a copy of the answer, which lets a test supply a value
  // of the wrong type.
  Variant GetValue(std::int32_t) override { return answer; }
};

class FakeBase : public Processor::BaseObject {
 public:
  explicit FakeBase(FakeProvider* provider) : provider_(provider) {}
  Processor::InterfacePtr QueryInterface(std::uint32_t id) override;

 private:
  // Not owned and not counted here; the provider must outlive this object.
  FakeProvider* provider_;
};

class ProviderDescriptor : public Processor::InterfaceDescriptor {
 public:
  explicit ProviderDescriptor(std::uint32_t id) : id_(id) {}
  std::uint32_t Identifier() const override { return id_; }
  Processor::InterfacePtr Cast(void* object, std::uint32_t id) const override;
  Processor::BaseObject* Base(void* object) const override {
    // A new object on each call, which adds no reference to the provider. The descriptor keeps no
    // pointer to it.
    return new FakeBase(static_cast<FakeProvider*>(object));
  }
  // The cast makes no check, so the pointer handed to Variant::Interface must be that of a
  // FakeProvider.
  void AddRef(void* object) const override { ++static_cast<FakeProvider*>(object)->references; }
  void Release(void* object) const override { --static_cast<FakeProvider*>(object)->references; }

 private:
  std::uint32_t id_;
};

// Two descriptors for the same class that differ only in their identifier. The first identifies
// the value provider itself; the second has a different number, so the provider has to be found
// through the base object.
const ProviderDescriptor kProviderInterface(Processor::kValueProviderId);
const ProviderDescriptor kOtherInterface(0x12345678);

// Defined after the constants because it refers to one of them. The reference is added before the
// pointer is returned, as the result carries one of its own, and the result names
// kProviderInterface whichever descriptor was asked.
Processor::InterfacePtr ProviderDescriptor::Cast(void* object, std::uint32_t id) const {
  if (id != Processor::kValueProviderId) return {};
  kProviderInterface.AddRef(object);
  return {object, &kProviderInterface};
}

Processor::InterfacePtr FakeBase::QueryInterface(std::uint32_t id) {
  if (id != Processor::kValueProviderId) return {};
  kOtherInterface.AddRef(provider_);  // answered through another interface: the caller casts
  return {provider_, &kOtherInterface};
}

TEST(VariantInterfaceTest, ValueComesFromTheProvider) {
  FakeProvider provider;
  provider.answer = Variant(String(u"provided"));
  {
    const Variant direct = Variant::Interface(&provider, &kProviderInterface);
    EXPECT_EQ(U8(direct.ToString()), "provided");
    const Variant through_base = Variant::Interface(&provider, &kOtherInterface);
    EXPECT_EQ(U8(through_base.ToString()), "provided");
    // One reference for the test and one for each variant. The path through the base adds more in
    // QueryInterface and in Cast, and these must be gone again by now.
    EXPECT_EQ(provider.references, 3);
  }
  EXPECT_EQ(provider.references, 1);
}

TEST(VariantInterfaceTest, AnswerOfAnotherTypeIsAGetValueError) {
  FakeProvider provider;
  provider.answer = Variant(2.0);
  const Variant v = Variant::Interface(&provider, &kProviderInterface);
  EXPECT_EQ(v.AsDouble(), 2.0);
  EXPECT_THROW((void)v.ToString(), Variant::Error);
  // Still the test's reference and that of v: neither the successful read nor the one that threw
  // has kept one.
  EXPECT_EQ(provider.references, 2);
  const Variant none = Variant::Interface(nullptr, &kProviderInterface);
  EXPECT_THROW((void)none.AsDouble(), Variant::Error);
}

TEST(StringEnumTest, ValuesCountLikeCEnumerations) {
  // An entry without a number is one more than the entry before it, and blanks or tabs around the
  // equals sign are skipped. The minus sign has no effect on the value: E is 3, and F follows with
  // 4.
  const Processor::StringEnum e("Letters", {"A", "B=5", "C", "D = 9", "E\t= -3", "F"});
  const std::pair<const char*, int> expected[] = {{"A", 0}, {"B", 5}, {"C", 6},
                                                  {"D", 9}, {"E", 3}, {"F", 4}};
  ASSERT_EQ(e.Entries().size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(e.Entries()[i].name, expected[i].first);
    EXPECT_EQ(e.Entries()[i].value, expected[i].second);
  }
  EXPECT_EQ(e.ToString(6), "C");
  EXPECT_EQ(e.ToString(4), "F");
}

TEST(StringEnumTest, UnknownValueThrows) {
  const Processor::StringEnum e("Letters", {"A", "B=5"});
  try {
    (void)e.ToString(7);
    FAIL() << "no exception";
  } catch (const Common::Error& error) {
    EXPECT_EQ(error.Code(), 0x10073u);
    EXPECT_EQ(ErrorText(error),
              "Failed to convert value '7' of enumerator 'Letters' to a string value.");
    // The value and the type name can also be looked up by key, apart from the finished message.
    EXPECT_STREQ(error.FindNarrow("ErrorValue"), "7");
    EXPECT_STREQ(error.FindNarrow("EnumTypeName"), "Letters");
    EXPECT_STREQ(error.File(), "processor/string_enum");
    EXPECT_EQ(error.Line(), 129u);
  }
}

TEST(StringEnumTest, VariantTypeNames) {
  EXPECT_EQ(Processor::VariantTypeName(Variant::TDate), "TDate");
  EXPECT_EQ(Processor::VariantTypeName(Variant::TEmpty), "TEmpty");
  EXPECT_THROW(Processor::VariantTypeName(14), Common::Error);
}

}  // namespace
