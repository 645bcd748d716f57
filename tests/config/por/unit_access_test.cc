// Typed reads, property and element lookups, the data accessor, and which errors they
// throw as Por::ModuleError and which as a plain Common::Error.
#include "config/por/unit_access.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "config/por/const_data_accessor.h"
#include "config/por/por_errors.h"
#include "config/por/por_test_units.h"
#include "config/por/unit_match.h"

namespace {

using namespace por_test;

// How a call failed: as a Por::ModuleError, as a plain Common::Error, or not at all.
struct Failure {
  // kNone is the default, so an empty Failure stands for a call that returned normally, and error
  // then says nothing.
  enum Kind { kNone, kModule, kPlain } kind = kNone;
  // Holds a copy made while the exception was handled, so tests can read it after the handler has
  // ended.
  Common::Error error;
};

// Runs the call once and turns its outcome into a value. An exception of another type passes
// through to the test framework, which reports it as a test failure.
Failure FailureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const Por::ModuleError& error) {
    // Handlers are tried in order, so this one stays above the Common::Error handler, which would
    // also take a derived ModuleError and report it as kPlain.
    return {Failure::kModule, error};
  } catch (const Common::Error& error) {
    return {Failure::kPlain, error};
  }
  return {};
}

TEST(StringGetter, ThrowsAModuleErrorNamingBothKinds) {
  const UnitPtr number = Dbl(1.5);
  // The result is discarded; only the way the call ends matters here.
  const Failure failure = FailureOf([&] { Por::Util::GetString(*number); });
  ASSERT_EQ(failure.kind, Failure::kModule);
  EXPECT_EQ(failure.error.Code(), 0xFA000Au);
  EXPECT_EQ(failure.error.Message(),
            u"POR: There is a mismatch in object internal structure. Expected object type is "
            u"'string', actual object type is 'double'.");
  EXPECT_STREQ(failure.error.Names(), "TraceLevel,$module");
  EXPECT_EQ(failure.error.FindNumber("TraceLevel"), 1);
  // The recorded site is the helper that builds the error, not GetString, which the test called.
  EXPECT_STREQ(failure.error.Function(), "MakeTypeMismatchError");
  EXPECT_STREQ(failure.error.File(), "enterprise/common/por/types_mismatch");
}

TEST(StringGetter, ReadsStringsAndFallsBackWhenAsked) {
  const UnitPtr text = Str(u"abc");
  const UnitPtr number = U32(1);
  const UnitPtr nothing = Nothing();
  // A named object is needed because GetString hands back a reference to its fallback, and the
  // checks below compare addresses.
  const Common::String fail_safe = u"fallback";
  EXPECT_EQ(Por::Util::GetString(*text), u"abc");
  // Addresses are compared, not texts: the result refers to the string inside the unit, so no copy
  // is made and the reference is good only while the unit lives.
  EXPECT_EQ(&Por::Util::GetString(*text),
            &dynamic_cast<const View::StringValue&>(*text).GetValue());
  EXPECT_EQ(&Por::Util::GetString(*number, fail_safe), &fail_safe);
  EXPECT_EQ(Por::Util::GetString(*text, fail_safe), u"abc");
  // A unit that visits nothing: the fail-safe value, or a mismatch naming kind 17.
  EXPECT_EQ(&Por::Util::GetString(*nothing, fail_safe), &fail_safe);
  const Failure failure = FailureOf([&] { Por::Util::GetString(*nothing); });
  EXPECT_EQ(failure.kind, Failure::kModule);
  EXPECT_NE(failure.error.Message().find(u"actual object type is '17'"), Common::String::npos);
}

// These errors have the same code and wording as GetString's, but a caller that catches only
// Por::ModuleError would miss them.
TEST(TypeMismatchVisitors, ThrowAPlainError) {
  const UnitPtr number = U32(1);
  const Failure composite = FailureOf([&] {
    Por::ConstCompositeReader reader("a");
    number->Accept(reader);
  });
  ASSERT_EQ(composite.kind, Failure::kPlain);
  EXPECT_EQ(composite.error.Code(), 0xFA000Au);
  EXPECT_EQ(composite.error.Message(),
            u"POR: There is a mismatch in object internal structure. Expected object type is "
            u"'composite', actual object type is 'dword'.");

  const Failure array = FailureOf([&] {
    // The call needs a processor, but a dword has no elements to deliver, so the value returned
    // here plays no part.
    class Ignore final : public Por::ItemProcessor<const View::Unit> {
      bool Process(const View::Unit&) override { return false; }
    } ignore;
    Por::ForEachArrayElement(*number, ignore);
  });
  ASSERT_EQ(array.kind, Failure::kPlain);
  EXPECT_NE(array.error.Message().find(u"Expected object type is 'array'"), Common::String::npos);

  // Called directly, the throwing helper raises the module error, in contrast to the two visitors
  // above.
  const Failure thrown = FailureOf([] { Por::Util::Detail::ThrowTypeMismatch(16, 17); });
  EXPECT_EQ(thrown.kind, Failure::kModule);
}

// The reader is a visitor that leaves its answer in property. A composite without the name leaves
// it null and raises nothing; the mismatch error is kept for units that are no composites.
TEST(ConstCompositeReader, FindsTheProperty) {
  const UnitPtr composite = Comp(Prop("a", U32(1)), Prop("b", U32(2)));
  Por::ConstCompositeReader reader("b");
  composite->Accept(reader);
  ASSERT_NE(reader.property, nullptr);
  EXPECT_STREQ(reader.property->GetName().Text(), "b");
  Por::ConstCompositeReader missing("c");
  composite->Accept(missing);
  EXPECT_EQ(missing.property, nullptr);
}

// The cast gives null for a null unit as well as for a unit of another kind, so one null check
// covers a failed lookup and a wrong result.
const View::DWordValue* FoundNumber(const View::Unit* unit) {
  return dynamic_cast<const View::DWordValue*>(unit);
}

TEST(FindElement, CompositesByPropertyName) {
  const UnitPtr composite = Comp(Prop("a", U32(1)), Prop("", U32(2)));
  ASSERT_NE(FoundNumber(Por::Util::FindElement(composite.get(), "a")), nullptr);
  EXPECT_EQ(FoundNumber(Por::Util::FindElement(composite.get(), "a"))->GetValue(), 1u);
  // The empty name is an ordinary name here: it finds the property holding 2 and is not treated as
  // a missing name.
  EXPECT_EQ(FoundNumber(Por::Util::FindElement(composite.get(), ""))->GetValue(), 2u);
  EXPECT_EQ(Por::Util::FindElement(composite.get(), "b"), nullptr);
}

TEST(FindElement, MapLikeArraysStopAtTheFirstMatchingKey) {
  const UnitPtr map = Arr(Pair(Str(u"a"), U32(1)), Pair(Str(u"b"), U32(2)));
  EXPECT_EQ(FoundNumber(Por::Util::FindElement(map.get(), "b"))->GetValue(), 2u);
  EXPECT_EQ(Por::Util::FindElement(map.get(), "c"), nullptr);

  // A matching key without "second" ends the search with no result.
  const UnitPtr no_second =
      Arr(Comp(Prop("first", Str(u"k"))), Pair(Str(u"k"), U32(2)), Pair(Str(u"z"), U32(3)));
  // The second entry also has the key "k" and holds 2, but the search has already ended at the
  // first one.
  EXPECT_EQ(Por::Util::FindElement(no_second.get(), "k"), nullptr);
  // An incomplete entry stops only a search for its own key; a search for "z" passes over it.
  EXPECT_EQ(FoundNumber(Por::Util::FindElement(no_second.get(), "z"))->GetValue(), 3u);

  // A key that is no string reads as the empty text.
  const UnitPtr numeric_key = Arr(Pair(U32(7), U32(1)), U32(9), Pair(Str(u"x"), U32(2)));
  EXPECT_EQ(Por::Util::FindElement(numeric_key.get(), "7"), nullptr);
  EXPECT_EQ(FoundNumber(Por::Util::FindElement(numeric_key.get(), ""))->GetValue(), 1u);
  // The plain dword 9 between the pairs has no key at all, and the search steps over it to reach
  // "x".
  EXPECT_EQ(FoundNumber(Por::Util::FindElement(numeric_key.get(), "x"))->GetValue(), 2u);

  // Keys are compared as UTF-8, up to a zero code unit.
  const UnitPtr wide_keys =
      Arr(Pair(Str(u"gr\u00FC\u00DF"), U32(1)), Pair(Str(Common::String(u"ab\0cd", 5)), U32(2)));
  EXPECT_EQ(FoundNumber(Por::Util::FindElement(wide_keys.get(), "gr\xC3\xBC\xC3\x9F"))->GetValue(),
            1u);
  // The explicit length 5 keeps the zero and "cd" inside the key, yet the comparison sees only
  // "ab".
  EXPECT_EQ(FoundNumber(Por::Util::FindElement(wide_keys.get(), "ab"))->GetValue(), 2u);
}

// Units that cannot be searched give null here, whereas the composite and array visitors throw for
// a dword.
TEST(FindElement, OtherKindsAndNoUnitGiveNothing) {
  EXPECT_EQ(Por::Util::FindElement(nullptr, "a"), nullptr);
  for (int kind = 0; kind < 15; ++kind) {
    const UnitPtr unit = SampleOfKind(kind);
    EXPECT_EQ(Por::Util::FindElement(unit.get(), "a"), nullptr) << kind;
  }
  // The temporary unit lives until the end of the full expression, so its raw pointer stays valid
  // during the call.
  EXPECT_EQ(Por::Util::FindElement(Nothing().get(), "a"), nullptr);
}

TEST(ConstDataAccessor, StepsThroughCompositesAndMaps) {
  const UnitPtr tree = Comp(Prop("x", Arr(Pair(Str(u"y"), Comp(Prop("z", U32(5)))))));
  const Por::ConstDataAccessor root(*tree);
  EXPECT_EQ(&root.GetUnit(), tree.get());
  // The steps are a property, a map key and a property again. The accessors are temporaries, but
  // the reference stays valid because tree owns the unit.
  const View::Unit& z = root["x"]["y"]["z"].GetUnit();
  EXPECT_EQ(dynamic_cast<const View::DWordValue&>(z).GetValue(), 5u);
  EXPECT_NO_THROW(root["x"].EnsureUnitIsValid());
}

TEST(ConstDataAccessor, NamesTheFirstMissingElementWhenUsed) {
  const UnitPtr tree = Comp(Prop("a", U32(1)));
  const Por::ConstDataAccessor root(*tree);
  // The second step starts from an element that was not found; it must keep the first missing
  // name, so the error speaks of 'x' and not of 'y'.
  const Por::ConstDataAccessor broken = root["x"]["y"];  // no error yet
  const Failure failure = FailureOf([&] { broken.GetUnit(); });
  ASSERT_EQ(failure.kind, Failure::kModule);
  EXPECT_EQ(failure.error.Code(), 0xFA0020u);
  EXPECT_EQ(failure.error.Message(), u"POR: Element 'x' cannot be found.");
  // GetUnit was called, but the site is EnsureUnitIsValid, so both ways of using a broken accessor
  // end in the same check.
  EXPECT_STREQ(failure.error.Function(), "EnsureUnitIsValid");
  EXPECT_STREQ(failure.error.File(), "enterprise/common/por/const_data_accessor");
  EXPECT_STREQ(failure.error.Names(), "$module");

  // An owned name that was looked for outlives the name the caller passed.
  Por::ConstDataAccessor kept = root;
  {
    // Built from a std::string that is gone after this statement, and itself destroyed at the end
    // of the block, before the message is made.
    const Por::Name temporary(std::string("gr\xC3\xBC\xC3\x9F"));
    kept = root[temporary];
  }
  EXPECT_EQ(FailureOf([&] { kept.EnsureUnitIsValid(); }).error.Message(),
            u"POR: Element 'gr\u00FC\u00DF' cannot be found.");
}

TEST(ConstDataAccessor, ARootTreeKeepsTheSameText) {
  // release() takes the tree from its temporary owner, which leaves the shared pointer as the only
  // one to delete it.
  std::shared_ptr<const View::Unit> tree(Comp(Prop("a", U32(1))).release());
  const Por::ConstDataAccessor root(tree);
  tree.reset();  // the accessor shares the ownership
  // Both lookups run after the test gave up its pointer; an accessor holding a bare reference
  // would read a destroyed tree here.
  EXPECT_EQ(FailureOf([&] { root["b"].GetUnit(); }).error.Message(),
            u"POR: Element 'b' cannot be found.");
  EXPECT_EQ(dynamic_cast<const View::DWordValue&>(root["a"].GetUnit()).GetValue(), 1u);
}

}  // namespace
