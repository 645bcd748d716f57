// The installer's error classes: one message per error, logged when it is made, cut to
// 4095 bytes, shared by copies.
#include "run/errors/installer_error.h"

#include <gtest/gtest.h>

#include <string>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "support/captured_log.h"
#include "support/temp_dir.h"

namespace {

using test_support::CapturedLog;

TEST(InstallerError, FormatKeepsTheMessageAndLogsItEvenAtLevelZero) {
  CapturedLog log(0);
  FatalError error;
  // Before the first Format there is no message, and Descr returns null, not an empty string.
  EXPECT_EQ(error.Descr(), nullptr);
  error.Format("Cannot open dir: %s", "/opt/x");
  EXPECT_STREQ(error.Descr(), "Cannot open dir: /opt/x");
  const std::string text = log.Text();
  EXPECT_NE(text.find(":Cannot open dir: /opt/x\n"), std::string::npos) << text;
  // The first newline is also the last character, so the message was logged once and nothing else
  // with it.
  EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line";
}

TEST(InstallerError, InternalErrorNamesItsUnitAndLine) {
  CapturedLog log(0);
  InternalError error("u", 7);
  error.Format("package-set id not specified");
  EXPECT_STREQ(error.Descr(), "Internal error at u:7: package-set id not specified");
  EXPECT_NE(log.Text().find(":Internal error at u:7: package-set id not specified\n"),
            std::string::npos);
}

// The limit holds for the stored message; the log gets all 5000 characters.
TEST(InstallerError, LongMessagesAreCutTo4095BytesButLoggedWhole) {
  CapturedLog log(0);
  const std::string long_text(5000, 'm');
  Error error;
  error.Format("%s", long_text.c_str());
  EXPECT_EQ(std::string(error.Descr()), std::string(4095, 'm'));
  EXPECT_NE(log.Text().find(long_text), std::string::npos);

  InternalError internal("unit", 12);
  internal.Format("%s", long_text.c_str());
  // The prefix counts towards the limit: "Internal error at unit:12: " takes 27 bytes, which
  // leaves 4068 for the text.
  EXPECT_EQ(std::string(internal.Descr()).size(), 4095u);
}

TEST(InstallerError, CopiesShareTheMessage) {
  FatalError error;
  error.Format("%s", "shared");
  try {
    throw error;
  } catch (const FatalError& caught) {
    // The throw copies the error, and equal pointers show that the copy refers to the same message
    // instead of holding its own.
    EXPECT_EQ(caught.Descr(), error.Descr());
  }
}

TEST(InstallerError, CatalogueTextsAreFormatsInTheLocalEncoding) {
  CapturedLog log;
  FatalError conflict;
  conflict.FormatMessageId(GetMessageStringW(MSG_OPTIONS_MUTUALLY_EXCLUSIVE), "--login", "--token");
  EXPECT_STREQ(conflict.Descr(), "Options '--login' and '--token' are mutually exclusive.");

  FatalError empty;
  // An empty format still counts as formatting: Descr is then an empty string and no longer null.
  empty.FormatMessageId(u"");
  ASSERT_NE(empty.Descr(), nullptr);
  EXPECT_STREQ(empty.Descr(), "");
  // The first and the last occurrence are the same one, so the message was not logged a second
  // time.
  EXPECT_EQ(log.Text().find("mutually exclusive"), log.Text().rfind("mutually exclusive"));
}

TEST(InstallerError, RaiseHelpersThrowTheFormattedError) {
  try {
    RaiseFatalMessage(GetMessageStringW(MSG_RUN_AS_ROOT));
    // Reached when the helper returns without throwing, which would otherwise let the test pass
    // unnoticed.
    FAIL();
  } catch (const FatalError& error) {
    EXPECT_STREQ(error.Descr(), "You should run this program as root");
  }
  try {
    RaiseFatalError("code %d", 5);
    // Caught by the base class here, which works because a fatal error is an Error too.
    FAIL();
  } catch (const Error& error) {
    EXPECT_STREQ(error.Descr(), "code 5");
  }
}

// The new message takes the place of the old one and is not appended to it.
TEST(InstallerError, ASecondFormatReplacesTheFirst) {
  Error error;
  error.Format("first");
  error.Format("second");
  EXPECT_STREQ(error.Descr(), "second");
}

TEST(InstallerError, SubclassesAndExitErrorCarryTheirFields) {
  // stdin serves as any FILE pointer would: it is compared and never read. Carrying a file does
  // not give the error a message.
  TransactionError transaction(stdin);
  EXPECT_EQ(transaction.CaptureFile(), stdin);
  EXPECT_EQ(transaction.Descr(), nullptr);
  EXPECT_EQ(OAuth2Error(403).HttpStatus(), 403);
  EXPECT_EQ(ExitError(7).code, 7);
  // An AptError is an Error but not a FatalError, so a handler for FatalError lets it pass, while
  // it does catch a NoResourceError. Binding to a const reference keeps the temporary alive for
  // the cast.
  const Error& as_base = AptError();
  EXPECT_EQ(dynamic_cast<const FatalError*>(&as_base), nullptr);
  const Error& missing = NoResourceError();
  EXPECT_NE(dynamic_cast<const FatalError*>(&missing), nullptr);
}

}  // namespace
