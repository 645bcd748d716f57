// Common::Error: the record kinds, parameters, SetReason, errno reasons and
// the out-of-memory record.

#include "core/error/error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/error/error_record.h"
#include "error_test_util.h"

namespace {

using Common::Error;
using Common::ErrorParam;
using Common::ErrorRecord;
using ErrorTest::Refs;
using ErrorTest::Site;

// The error is made by a function inside the test, not stored in the case. A stored error would be
// shared by the copies of the parameter, and the check for a count of 1 would fail.
struct KindCase {
  const char* label;
  std::function<Error()> make;
  std::uint32_t code;
  std::u16string message;
  std::string names;
};

class ErrorKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(ErrorKind, AnswersCodeMessageNamesAndModule) {
  ErrorTest::ScopedCLocale locale;
  const KindCase& c = GetParam();
  Error e = c.make();
  ASSERT_TRUE(e.Failed());
  EXPECT_EQ(e.Code(), c.code);
  EXPECT_EQ(e.Message(), c.message);
  EXPECT_STREQ(e.Names(), c.names.c_str());
  EXPECT_STREQ(e.FindNarrow("$module"), "mvsetup_Kestrum_lxa64_43601");
  // Names are matched with their case, and the module identity is stored as narrow text, so the
  // wide lookup on the next line finds nothing.
  EXPECT_EQ(e.FindNarrow("$Module"), nullptr);
  EXPECT_EQ(e.FindWide("$module"), nullptr);
  EXPECT_EQ(e.FindNumber("missing"), 0);
  EXPECT_EQ(e.Reason().Head(), nullptr);
  // A constructor hands over exactly one reference, held by e. The temporary that the Reason check
  // made has not changed that.
  EXPECT_EQ(Refs(e), 1);
}

// In every row "$module" comes last, after the parameters the constructor was given. A null narrow
// text gives an empty message, not a failure.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ErrorKind,
    ::testing::Values(
        KindCase{"CodeOnly", [] { return Error(0x19, Site()); }, 0x19, u"", "$module"},
        KindCase{"Narrow", [] { return Error(0x40001, "plain bytes", Site()); }, 0x40001,
                 u"plain bytes", "$module"},
        KindCase{"NarrowNull",
                 [] { return Error(0x40001, static_cast<const char*>(nullptr), Site()); }, 0x40001,
                 u"", "$module"},
        KindCase{"Utf16", [] { return Error(0x40001, u"w\u00e9de", Site()); }, 0x40001,
                 u"w\u00e9de", "$module"},
        KindCase{"Token", [] { return Error(10, u"Bad token.", "--x", Site()); }, 10, u"Bad token.",
                 "token,$module"},
        KindCase{"Params",
                 [] {
                   return Error(0x40007, u"Open failed.",
                                {ErrorParam::Narrow("path", "/a"), ErrorParam::Number("n", 3)},
                                Site());
                 },
                 0x40007, u"Open failed.", "path,n,$module"},
        KindCase{"Errno",
                 [] {
                   Error e;
                   // With no head to attach to, the errno record becomes the head, so the row
                   // expects its code 0xFFF1 directly.
                   Common::AddPosixError(e, ENOENT);
                   return e;
                 },
                 0xFFF1, u"No such file or directory", "code,$module"}),
    [](const auto& info) { return std::string(info.param.label); });

// A zero code wins over whatever text, token or parameters come with it: no record is made and the
// arguments are dropped. Callers can thus pass a status code through without testing it first.
TEST(ErrorValue, CodeZeroIsSuccessWithoutRecord) {
  const std::vector<Error> errors = {Error(),
                                     Error(0, Site()),
                                     Error(0, "text", Site()),
                                     Error(0, u"text", Site()),
                                     Error(0, u"text", "token", Site()),
                                     Error(0, u"text", {ErrorParam::Number("n", 1)}, Site())};
  for (const Error& e : errors) {
    EXPECT_FALSE(e.Failed());
    EXPECT_FALSE(static_cast<bool>(e));
    EXPECT_EQ(e.Head(), nullptr);
    EXPECT_EQ(e.Code(), 0u);
    EXPECT_EQ(e.GetText(), u"Success");
    // Without a record there is still a name list, so callers need no null check before using it.
    EXPECT_STREQ(e.Names(), "$module");
  }
  EXPECT_EQ(Error::Empty().Head(), nullptr);
}

TEST(ErrorValue, NarrowTextWidensEachByteWithoutDecoding) {
  Error e(0x40001, "\xC3\xA9", Site());
  EXPECT_EQ(e.Message(), (std::u16string{0x00C3, 0x00A9}));
}

TEST(ErrorValue, CatalogueTextIsReferencedOtherTextsAreCopied) {
  const char16_t* catalogue_text = GetMessageStringW(MSG_READ_FILE_ERROR);
  ASSERT_TRUE(Common::IsInActiveCatalogue(catalogue_text));
  Error referenced(0x40001, catalogue_text, Site());
  // A catalogue text is stored as an 8-byte address, so the record's size does not depend on the
  // length of the text. This holds only while the catalogue text stays in place.
  EXPECT_EQ(referenced.Head()->size, Common::kRecordFixedSize + 8);
  EXPECT_EQ(Common::RefAt(referenced.Head(), Common::kTextRefOffset),
            reinterpret_cast<std::uintptr_t>(catalogue_text));

  std::u16string local(catalogue_text);
  Error copied(0x40001, local.c_str(), Site());
  // A copied text adds its UTF-16 units and a terminator at two bytes each after the same 8 bytes:
  // ten units would add 22.
  EXPECT_EQ(copied.Head()->size, Common::kRecordFixedSize + 8 + (local.size() + 1) * 2);
  local[0] = u'X';  // the record owns its copy
  EXPECT_EQ(copied.Message(), catalogue_text);
  EXPECT_EQ(referenced.Message(), catalogue_text);
}

TEST(ErrorValue, SiteFieldsAreKept) {
  Error e(0x40001, u"x", Site(0xabcdef, "core/file/posix", "Open", 7));
  EXPECT_EQ(e.SiteId(), 0xabcdefu);
  EXPECT_STREQ(e.File(), "core/file/posix");
  EXPECT_STREQ(e.Function(), "Open");
  EXPECT_EQ(e.Line(), 7u);
  // Both sites stand on one line, so the two differences are 0. The id follows the file and the
  // line, and the function name has no part in it.
  const Common::ErrorSite a = MV_ERROR_SITE("A"), b = MV_ERROR_SITE("B");
  EXPECT_EQ(b.id - a.id, static_cast<std::uint64_t>(b.line - a.line));
}

TEST(ErrorValue, ParametersAnswerByNameAndType) {
  // 300 units sit beside a one-unit value in the same record, so the lookups have to cope with
  // values of very different lengths.
  Common::String long_wide(300, u'w');
  Error e(0x40007, u"Open failed.",
          {ErrorParam::Narrow("path", "/etc/x"), ErrorParam::Wide("name", long_wide),
           ErrorParam::Number("count", -5), ErrorParam::Wide("short", u"s")},
          Site());
  EXPECT_STREQ(e.Names(), "path,name,count,short,$module");
  EXPECT_STREQ(e.FindNarrow("path"), "/etc/x");
  EXPECT_EQ(e.FindWide("name"), long_wide);
  EXPECT_EQ(e.FindWide("short"), std::u16string(u"s"));
  EXPECT_EQ(e.FindNumber("count"), -5);
  // Each lookup answers only its own type.
  EXPECT_EQ(e.FindNarrow("name"), nullptr);
  EXPECT_EQ(e.FindWide("path"), nullptr);
  EXPECT_EQ(e.FindNumber("path"), 0);
  EXPECT_EQ(e.FindNarrow("Path"), nullptr);
  EXPECT_STREQ(e.FindNarrow("$module"), Common::kModuleIdentity);
  // A copy made by SetReason's clone keeps every value.
  Error shared = e;
  // shared and e hold the same record at this point, so attaching a reason has to clone it. The
  // clone must carry the parameter values along, not just the code and message.
  shared.SetReason(Error(1, Site()));
  EXPECT_NE(shared.Head(), e.Head());
  EXPECT_EQ(shared.FindWide("name"), long_wide);
  EXPECT_EQ(shared.FindNumber("count"), -5);
}

TEST(ErrorValue, ParametersGatheredAtRunTimeAnswerTheSame) {
  // The vector overload has to give the same record as the braced list, down to "$module" at the
  // end. An empty vector leaves that name alone, and code zero still makes no record.
  std::vector<ErrorParam> params;
  for (int i = 0; i < 3; ++i)
    params.push_back(ErrorParam::Number(i == 0 ? "a" : i == 1 ? "b" : "c", i));
  params.push_back(ErrorParam::Narrow("d", "text"));
  const Error e(0x40007, u"Rebuilt.", params, Site());
  EXPECT_STREQ(e.Names(), "a,b,c,d,$module");
  EXPECT_EQ(e.FindNumber("c"), 2);
  EXPECT_STREQ(e.FindNarrow("d"), "text");
  EXPECT_STREQ(Error(0x40007, u"None.", std::vector<ErrorParam>{}, Site()).Names(), "$module");
  EXPECT_FALSE(Error(0, u"Zero.", params, Site()).Failed());
}

TEST(ErrorValue, TokenAnswersItsToken) {
  std::string token = "--bogus";
  Error e(10, u"Bad.", token.c_str(), Site());
  // The new text is as long as the old one, so it overwrites the same buffer. A record that had
  // kept the pointer would now answer "changed".
  token = "changed";
  EXPECT_STREQ(e.FindNarrow("token"), "--bogus");
  EXPECT_EQ(e.FindWide("token"), nullptr);
}

// SetReason on an error with a reason, unshared or shared with a copy, given a
// reason or the empty error.
struct ReasonCase {
  const char* label;
  bool shared;
  bool empty_reason;
};

// A record held by one error may be changed in place, while a record with more holders must be
// cloned first. The four rows cross that choice with setting a new reason and clearing the old
// one.
class SetReasonCase : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(SetReasonCase, ReplacesTheReasonWithoutTouchingSharers) {
  const ReasonCase& c = GetParam();
  Error old_reason(0x2, u"old", Site());
  Error e(0x1, u"head", Site());
  e.SetReason(old_reason);
  Error copy;
  // Shares the head record only. The reason hangs on that record, so the count of old_reason does
  // not rise.
  if (c.shared) copy = e;
  // Kept as a bare pointer, because another Error would add a reference and turn the unshared case
  // into a shared one.
  ErrorRecord* head_before = e.Head();
  Error reason = c.empty_reason ? Error() : Error(0x3, u"new", Site());

  e.SetReason(reason);

  EXPECT_EQ(e.Reason().Head(), reason.Head());
  EXPECT_EQ(e.Code(), 0x1u);
  EXPECT_EQ(e.Message(), u"head");
  if (c.shared) {
    // e moves to a clone and gives up its hold on the old head, which copy keeps together with the
    // old reason.
    EXPECT_NE(e.Head(), head_before);
    EXPECT_EQ(copy.Head(), head_before);
    EXPECT_EQ(copy.Reason().Head(), old_reason.Head());
    EXPECT_EQ(Refs(old_reason), 2);  // old_reason and the shared head
  } else {
    EXPECT_EQ(e.Head(), head_before);
    EXPECT_EQ(Refs(old_reason), 1);  // released by the in-place change
  }
  // This holds on both paths: the changed record or the fresh clone belongs to e alone.
  EXPECT_EQ(Refs(e), 1);
  if (!c.empty_reason) {
    // One reference is the local variable and the other is the link from e's record.
    EXPECT_EQ(Refs(reason), 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SetReasonCase,
                         ::testing::Values(ReasonCase{"Unshared", false, false},
                                           ReasonCase{"UnsharedEmptyReason", false, true},
                                           ReasonCase{"Shared", true, false},
                                           ReasonCase{"SharedEmptyReason", true, true}),
                         [](const auto& info) { return std::string(info.param.label); });

// An empty error has no record to carry a link, so it takes over the reason as its own head and
// shares it. An empty reason leaves it empty.
TEST(SetReason, OnEmptyErrorBecomesTheReason) {
  Error reason(0x40001, u"x", Site());
  Error e;
  e.SetReason(reason);
  EXPECT_EQ(e.Head(), reason.Head());
  EXPECT_EQ(Refs(reason), 2);
  Error none;
  none.SetReason(Error());
  EXPECT_EQ(none.Head(), nullptr);
}

TEST(SetReason, ReleasingTheLastHolderFreesOnlyUnsharedReasons) {
  Error cause(0x3, u"cause", Site());
  {
    Error e(0x1, u"head", Site());
    Error middle(0x2, u"middle", Site());
    middle.SetReason(cause);
    e.SetReason(middle);
    // The two holders are the variable and middle's record. e reaches cause only through middle
    // and adds no count of its own. When the block ends, middle's variable goes first, and
    // releasing e then frees the head and the middle record and drops one count from cause.
    EXPECT_EQ(Refs(cause), 2);
  }
  EXPECT_EQ(Refs(cause), 1);  // the chain went away, the separately held record stayed
}

TEST(SetReason, ChainOfItselfDoesNotLoop) {
  Error e(0x1, u"head", Site());
  // The head has to become a clone whose reason is the original record. Linking in place would
  // make the record its own reason: walks over the chain would not end and its count could never
  // reach zero.
  e.SetReason(e);
  EXPECT_EQ(e.Code(), 0x1u);
  EXPECT_EQ(e.Reason().Code(), 0x1u);
  EXPECT_EQ(e.Reason().Reason().Head(), nullptr);
}

TEST(AddPosixError, AddsAnErrnoReason) {
  ErrorTest::ScopedCLocale locale;
  Error e(0x40007, u"Open failed.", Site());
  // Without a site argument the errno record names AddPosixError itself as its origin, and its id
  // is the base of that file plus the line.
  Common::AddPosixError(e, ENOENT);
  Error reason = e.Reason();
  EXPECT_EQ(e.Code(), 0x40007u);
  EXPECT_EQ(reason.Code(), 0xFFF1u);
  EXPECT_EQ(reason.FindNumber("code"), 2);
  EXPECT_STREQ(reason.Names(), "code,$module");
  EXPECT_EQ(reason.Message(), u"No such file or directory");
  EXPECT_STREQ(reason.File(), "core/common/error");
  EXPECT_STREQ(reason.Function(), "AddPosixError");
  EXPECT_EQ(reason.SiteId(), Common::SiteFileBase("core/common/error") + reason.Line());
  EXPECT_STREQ(reason.FindNarrow("$module"), Common::kModuleIdentity);
}

TEST(AddPosixError, UnknownErrnoAndSharedHead) {
  ErrorTest::ScopedCLocale locale;
  Error e(0x1, u"head", Site());
  Error copy = e;
  // copy still holds the head, so the reason goes onto a clone and copy must stay without one. An
  // errno unknown to the system keeps its number in the text.
  Common::AddPosixError(e, 123456, Site(0x77, "here", "There", 9));
  EXPECT_EQ(copy.Reason().Head(), nullptr);
  EXPECT_EQ(e.Reason().FindNumber("code"), 123456);
  EXPECT_EQ(e.Reason().Message(), u"Unknown error 123456");
  EXPECT_EQ(e.Reason().SiteId(), 0x77u);
}

TEST(ChainHoldsCode, FindsTheHeadAndEveryReasonButNeverCodeZero) {
  Error e(0x12F000A, Site());
  Error middle(0x40011, u"not found", Site());
  Common::AddPosixError(middle, ENOENT);
  e.SetReason(middle);
  EXPECT_TRUE(Common::ChainHoldsCode(e, 0x12F000A));
  EXPECT_TRUE(Common::ChainHoldsCode(e, 0x40011));
  EXPECT_TRUE(Common::ChainHoldsCode(e, Common::kPosixErrorCode));
  EXPECT_FALSE(Common::ChainHoldsCode(e, 0x40001));
  // Zero means success, so it is never found, not even in the empty error, whose own code is 0.
  EXPECT_FALSE(Common::ChainHoldsCode(e, 0));
  EXPECT_FALSE(Common::ChainHoldsCode(Error(), 0));
}

TEST(OutOfMemory, ConstructorsFallBackToTheStaticRecord) {
  ErrorRecord* oom = Common::OutOfMemoryRecord();
  // The static record is shared by the whole process, so its count is compared with a measured
  // start value and not with a fixed number.
  const std::int64_t baseline = Common::RefCount(oom);
  {
    ErrorTest::ScopedNoMemory no_memory;
    // The vector has to allocate while the guard is active, so the guard must leave ordinary
    // allocation working and fail only the making of records. All five constructors then end at
    // the same static record.
    std::vector<Error> errors = {Error(0x40001, Site()), Error(0x40001, "t", Site()),
                                 Error(0x40001, u"t", Site()), Error(0x40001, u"t", "k", Site()),
                                 Error(0x40001, u"t", {ErrorParam::Number("n", 1)}, Site())};
    Common::AddPosixError(errors[0], ENOENT);  // the errno record falls back too
    for (const Error& e : errors) {
      EXPECT_EQ(e.Head(), oom);
      EXPECT_EQ(e.Code(), 0xFFF2u);
      EXPECT_EQ(e.Message(), u"");
      EXPECT_EQ(e.SiteId(), 0u);
      EXPECT_EQ(e.File(), nullptr);
      EXPECT_STREQ(e.FindNarrow("$module"), Common::kModuleIdentity);
    }
    EXPECT_EQ(errors[0].Reason().Head(), nullptr);  // attaching needed a clone: dropped
    // Each round copies, moves and overwrites one slot: round 0 passes errors[0] to errors[1]. All
    // slots hold the same record, so the references taken and dropped cancel out, and a leak or a
    // double release would show in the count after the block.
    for (int i = 0; i < 1000; ++i) {
      Error copy = errors[i % errors.size()];
      Error moved = std::move(copy);
      errors[(i + 1) % errors.size()] = moved;
    }
  }
  EXPECT_EQ(Common::RefCount(oom), baseline);
  EXPECT_EQ(oom->code, 0xFFF2u);
  // With memory back, a reason is attached to a private clone of it.
  Common::Ref(oom);
  // Adopt takes over a reference without adding one, so the count is raised just before. Otherwise
  // releasing e would take away a reference it never had.
  Error e = Error::Adopt(oom);
  e.SetReason(Error(0x5, Site()));
  EXPECT_NE(e.Head(), oom);
  EXPECT_EQ(e.Code(), 0xFFF2u);
  EXPECT_EQ(e.Reason().Code(), 0x5u);
  // Attaching the reason already gave back the adopted reference when e moved to the clone. This
  // drops the clone, and the static record must be back at its start value.
  e = Error();
  EXPECT_EQ(Common::RefCount(oom), baseline);
}

TEST(OutOfMemory, FailedCloneKeepsTheOldChainAndReleasesTheReason) {
  Error e(0x1, u"head", Site());
  e.SetReason(Error(0x2, Site()));
  // The second holder forces SetReason to clone. With a single holder it would change the record
  // in place, need no memory and not reach the failing path.
  Error copy = e;
  Error reason(0x3, Site());
  {
    ErrorTest::ScopedNoMemory no_memory;
    e.SetReason(reason);
  }
  EXPECT_EQ(e.Head(), copy.Head());
  EXPECT_EQ(e.Reason().Code(), 0x2u);
  // The failed call must not keep the reference it took on the reason, or the record would leak.
  EXPECT_EQ(Refs(reason), 1);
}

TEST(ErrorValue, CopiesAcrossThreadsKeepTheCount) {
  Error e(0x40001, u"shared", Site());
  Common::AddPosixError(e, EIO);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&e] {
      for (int i = 0; i < 10000; ++i) {
        Error copy = e;
        Error reason = copy.Reason();
        ASSERT_EQ(reason.Code(), 0xFFF1u);
      }
    });
  for (auto& thread : threads) thread.join();
  // A lost update on either record would leave its count off 1. The errno record is checked
  // through next, because calling Reason would add a reference of its own.
  EXPECT_EQ(Refs(e), 1);
  EXPECT_EQ(Common::RefCount(e.Head()->next), 1);
}

}  // namespace
