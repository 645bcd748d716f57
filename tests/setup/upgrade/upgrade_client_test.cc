// The upgrade tool client: the report stream split and decoded, the outcome of a run folded
// into one error, the tool located through the registry and run as a fake script.
#include "setup/upgrade/upgrade_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "setup/upgrade/upgrade_client_impl.h"
#include "setup/upgrade/upgrade_fakes.h"
#include "support/captured_log.h"
#include "support/left_running.h"

namespace {

using EnterpriseUpgrade::JsonStream;
using setup_test::Hex;
using setup_test::Payload;
using setup_test::RecordingControl;
using setup_test::Utf8;
using Lines = std::vector<std::string>;

// Tests the client at two levels. Decoder hands report text to JsonStream, which passes complete
// objects to IpcBridge; the bridge calls the recording control and, for completion reports, also
// this trap, and the tables compare the recorded lines. The UpgradeRun tests start bash scripts
// through CreateUpgradeControl and look at the error Wait returns, which joins the reported
// completion with exit code and standard error. A tool must be registered before the control is
// created, because its location is resolved there.
struct RecordingTrap : EnterpriseUpgrade::IpcCompletionTrap {
  Lines codes;
  void SetCompletion(const Common::Error& error) override { codes.push_back(Hex(error)); }
};

// Feeds writes through a stream into a bridge over a recording sink.
struct Decoder {
  explicit Decoder(std::size_t maxObject = EnterpriseUpgrade::kMaxReportObject)
      : bridge(control, trap), stream(bridge, maxObject) {}
  // Each text is one Write, so a table row decides where the stream is cut, and each write must be
  // taken in full. The result holds the calls since the decoder was made, not just those of this
  // feed.
  Lines Feed(const Lines& writes) {
    for (const std::string& text : writes) {
      std::uint64_t done = 0;
      stream.Write(text.data(), text.size(), done);
      EXPECT_EQ(done, text.size());
    }
    return control->Calls();
  }
  // Members are initialised in the order they are declared: the bridge needs the control and the
  // trap, and the stream needs the bridge. Moving one of them up would hand over an object that
  // does not exist yet.
  std::shared_ptr<RecordingControl> control = std::make_shared<RecordingControl>();
  RecordingTrap trap;
  EnterpriseUpgrade::IpcBridge bridge;
  JsonStream stream;
};

// Extra members must bring their own leading comma, as they are pasted in before the closing
// brace.
std::string Act(int type, const std::string& more = "", const char* action = "a") {
  return "{\"CtrlType\":" + std::to_string(type) + ",\"Action\":\"" + action +
         "\",\"Workflow\":\"w\"" + more + "}";
}
std::string Completion(const std::string& members) { return "{\"CtrlType\":1" + members + "}"; }

struct StreamCase {
  const char* name;
  Lines writes;
  Lines calls;
  Lines completions;  // what the trap recorded
};

class ReportStream : public ::testing::TestWithParam<StreamCase> {};

// The trap is compared in each case as well, so a report that is not a completion must leave it
// untouched.
TEST_P(ReportStream, DecodesEachObjectByItsType) {
  Decoder decoder;
  EXPECT_EQ(decoder.Feed(GetParam().writes), GetParam().calls);
  EXPECT_EQ(decoder.trap.codes, GetParam().completions);
}

// The asterisk is outside the Base64 alphabet, so decoding fails. Unlike WithPayload, this text
// has no leading comma and its users add one.
const std::string kBad = "\"ErrorPayload\":\"not*base64\"";
std::string WithPayload(std::uint32_t code) {
  return ",\"ErrorPayload\":\"" + Payload(code) + "\"";
}

// Objects are found by counting braces outside strings. In AStrayBraceSwallowsWhatFollows the
// stray brace opens level 1, the report inside goes to 2 and back, and the lone closing brace ends
// the object; the whole is not valid JSON and is dropped, so only "b" arrives. In
// BracesAndQuotesInStrings the text ends in an escaped backslash, which must not make the quote
// after it count as escaped.
INSTANTIATE_TEST_SUITE_P(
    Stream, ReportStream,
    ::testing::Values(
        StreamCase{
            "TextBeforeAnObject", {"tool starting\n" + Act(5) + "\n"}, {"scheduling a/w"}, {}},
        StreamCase{"TwoObjectsInOneWrite",
                   {Act(5) + Act(5, "", "b")},
                   {"scheduling a/w", "scheduling b/w"},
                   {}},
        StreamCase{
            "OneObjectOverThreeWrites",
            {"{\"CtrlT", "ype\":2,\"Action\":\"a\",\"Workf", "low\":\"w\",\"Details\":\"d\"}"},
            {"message a/w d"},
            {}},
        StreamCase{"BracesAndQuotesInStrings",
                   {Act(2, ",\"Details\":\"x } { \\\" y\\\\\"")},
                   {"message a/w x } { \" y\\"},
                   {}},
        StreamCase{"AStrayBraceSwallowsWhatFollows",
                   {"junk { not json " + Act(5) + " } " + Act(5, "", "b")},
                   {"scheduling b/w"},
                   {}},
        StreamCase{
            "MalformedObjectDropped", {"{\"CtrlType\":5 \"x\"}" + Act(5)}, {"scheduling a/w"}, {}},
        StreamCase{"NestedObjectsAreOneReport",
                   {Act(5, ",\"Extra\":{\"x\":{\"y\":[1,{}]}}")},
                   {"scheduling a/w"},
                   {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Reports whose type is not a number of a known kind are dropped silently. 4294967301 is 2 to the
// power of 32 plus 5, so cutting it to 32 bits would turn it into a valid scheduling report.
INSTANTIATE_TEST_SUITE_P(
    ControlType, ReportStream,
    ::testing::Values(
        StreamCase{"Zero", {"{\"CtrlType\":0,\"Action\":\"a\",\"Workflow\":\"w\"}"}, {}, {}},
        StreamCase{"Nine", {"{\"CtrlType\":9,\"Action\":\"a\",\"Workflow\":\"w\"}"}, {}, {}},
        StreamCase{"String", {"{\"CtrlType\":\"5\",\"Action\":\"a\",\"Workflow\":\"w\"}"}, {}, {}},
        StreamCase{"Missing", {"{\"Action\":\"a\",\"Workflow\":\"w\"}"}, {}, {}},
        StreamCase{"Negative", {"{\"CtrlType\":-5,\"Action\":\"a\",\"Workflow\":\"w\"}"}, {}, {}},
        StreamCase{"Beyond32Bits",
                   {"{\"CtrlType\":4294967301,\"Action\":\"a\",\"Workflow\":\"w\"}"},
                   {},
                   {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A status that is missing or not a number reads as 0, which is success. Statuses 1 and 3 have
// fixed error codes, while 2 takes its code from the payload and is dropped when that cannot be
// decoded. The trap gets the same code as the control, and with several completions it is called
// for each in order, so the last code stands.
INSTANTIATE_TEST_SUITE_P(
    Completion, ReportStream,
    ::testing::Values(
        StreamCase{"WithoutStatus", {Completion("")}, {"completion 0 0"}, {"0"}},
        StreamCase{
            "StatusAsText", {Completion(",\"CompletionStatus\":\"1\"")}, {"completion 0 0"}, {"0"}},
        StreamCase{"Success", {Completion(",\"CompletionStatus\":0")}, {"completion 0 0"}, {"0"}},
        StreamCase{"ActionsFailed",
                   {Completion(",\"CompletionStatus\":1")},
                   {"completion 1 28C0004"},
                   {"28C0004"}},
        StreamCase{"Interrupted",
                   {Completion(",\"CompletionStatus\":3")},
                   {"completion 3 28C0003"},
                   {"28C0003"}},
        StreamCase{"FailedWithItsError",
                   {Completion(",\"CompletionStatus\":2" + WithPayload(0x12340001))},
                   {"completion 2 12340001"},
                   {"12340001"}},
        StreamCase{"FailedWithoutAnError", {Completion(",\"CompletionStatus\":2," + kBad)}, {}, {}},
        StreamCase{"UnknownStatus", {Completion(",\"CompletionStatus\":7")}, {}, {}},
        StreamCase{"TheLastOneWins",
                   {Completion(",\"CompletionStatus\":1") + Completion(",\"CompletionStatus\":0")},
                   {"completion 1 28C0004", "completion 0 0"},
                   {"28C0004", "0"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The kinds differ in what they tolerate. An issue without a usable error is dropped, but a
// skipped action is still reported, with code 0. Details may be null for an interest report and
// then read as empty, while a number in their place drops it. A null action likewise reads as
// empty, but a missing workflow drops the report.
INSTANTIATE_TEST_SUITE_P(
    Actions, ReportStream,
    ::testing::Values(
        StreamCase{
            "Message", {Act(2, ",\"Details\":\"caf\xC3\xA9\"")}, {"message a/w caf\xC3\xA9"}, {}},
        StreamCase{"MessageWithoutDetails", {Act(2)}, {}, {}},
        StreamCase{"DetailsNotText", {Act(7, ",\"Details\":5")}, {}, {}},
        StreamCase{"InInterest", {Act(7, ",\"Details\":null")}, {"interest a/w "}, {}},
        StreamCase{"Progress",
                   {Act(3, ",\"ProgressCurrent\":3,\"ProgressTotal\":4")},
                   {"progress a/w 3/4"},
                   {}},
        StreamCase{"ProgressWithoutTotal", {Act(3, ",\"ProgressCurrent\":3")}, {}, {}},
        StreamCase{"Issue", {Act(4, WithPayload(0x12340001))}, {"issue a/w 12340001"}, {}},
        StreamCase{"IssueWithBadBase64", {Act(4, "," + kBad)}, {}, {}},
        StreamCase{"IssueWithoutACode", {Act(4, WithPayload(0))}, {}, {}},
        StreamCase{"Skipped", {Act(6, WithPayload(0x12340001))}, {"skipped a/w 12340001"}, {}},
        StreamCase{"SkippedWithBadBase64", {Act(6, "," + kBad)}, {"skipped a/w 0"}, {}},
        StreamCase{"OutOfInterest",
                   {Act(8, ",\"CompletionStatus\":2" + WithPayload(0x12340001))},
                   {"out a/w 2 12340001"},
                   {}},
        StreamCase{"OutOfInterestStatus3", {Act(8, ",\"CompletionStatus\":3")}, {}, {}},
        StreamCase{"OutOfInterestWithoutStatus", {Act(8)}, {}, {}},
        StreamCase{"NullActionReadsEmpty",
                   {"{\"CtrlType\":5,\"Action\":null,\"Workflow\":\"w\"}"},
                   {"scheduling /w"},
                   {}},
        StreamCase{"MissingWorkflow", {"{\"CtrlType\":5,\"Action\":\"a\"}"}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The object has 255 bytes and is cut at 100, so it passes the limit of 64 before its end is seen.
// The rest must be skipped up to the closing brace without a second log line; the next report, 42
// bytes long, then decodes normally.
TEST(ReportStream, AnObjectPastTheLimitIsDroppedOnce) {
  test_support::CapturedLog log;
  Decoder decoder(64);
  const std::string big = Act(2, ",\"Details\":\"" + std::string(200, 'x') + "\"");
  EXPECT_EQ(decoder.Feed({big.substr(0, 100), big.substr(100), Act(5)}), Lines{"scheduling a/w"});
  const std::string text = log.Text();
  const std::string line = "Upgrade tool report longer than 64 bytes dropped";
  ASSERT_NE(text.find(line), std::string::npos);
  EXPECT_EQ(text.find(line, text.find(line) + 1), std::string::npos);
}

TEST(ErrorChain, TheCauseGoesBehindTheLastFailedRecord) {
  const Common::Error inner(0x2, u"inner", MV_ERROR_SITE("Test"));
  Common::Error outer(0x1, u"outer", MV_ERROR_SITE("Test"));
  outer.SetReason(inner);
  // This copy is taken before the cause is added. If copies share their reason records, writing
  // the cause into the existing chain would change this one too, so the append has to build new
  // records.
  const Common::Error handedOut = outer;
  const Common::Error cause(0x3, u"cause", MV_ERROR_SITE("Test"));
  const Common::Error chain = EnterpriseUpgrade::AppendInnermostCause(outer, cause);
  EXPECT_EQ(chain.Code(), 0x1u);
  EXPECT_EQ(chain.Reason().Code(), 0x2u);
  EXPECT_EQ(chain.Reason().Reason().Code(), 0x3u);
  EXPECT_FALSE(handedOut.Reason().Reason()) << "an error handed out earlier stays as it was";
  EXPECT_FALSE(inner.Reason());
  // An empty error has no record to hang the cause on, so the cause itself becomes the result.
  EXPECT_EQ(EnterpriseUpgrade::AppendInnermostCause(Common::Error(), cause).Code(), 0x3u);
}

// Runs of fake tools.
class UpgradeRun : public ::testing::Test {
 protected:
  EnterpriseUpgrade::UpgradeToolRequest Request() const {
    EnterpriseUpgrade::UpgradeToolRequest request;
    request.workflows = {"qovra"};
    return request;
  }
  // Registers the script first, since creating the control resolves the tool, and keeps its path
  // for tests that compare the command line. The returned error is empty when the run succeeded.
  Common::Error Run(const std::string& body) {
    path_ = tools_.Tool(body);
    return EnterpriseUpgrade::CreateUpgradeControl(Request(), control_)->Wait();
  }
  static std::string Narrow(const Common::Error& error, const char* name) {
    const char* text = error.FindNarrow(name);
    return text != nullptr ? text : "<absent>";
  }
  static std::string Wide(const Common::Error& error, const char* name) {
    const char16_t* text = error.FindWide(name);
    return text != nullptr ? Utf8(text) : "<absent>";
  }

  setup_test::FakeTools tools_;
  std::shared_ptr<RecordingControl> control_ = std::make_shared<RecordingControl>();
  std::string path_;
};

TEST_F(UpgradeRun, SuccessReportedAndExitZeroIsNoError) {
  EXPECT_FALSE(Run("echo '{\"CtrlType\":1,\"CompletionStatus\":0}'"));
  EXPECT_EQ(control_->Calls(), Lines{"completion 0 0"});
}

// Exit code 0 alone is not success: without a completion report the result is the unknown status,
// with the exit details as its reason and nothing behind them.
TEST_F(UpgradeRun, NoCompletionReportIsAnUnknownStatus) {
  const Common::Error result = Run("echo '{\"CtrlType\":5,\"Action\":\"a\",\"Workflow\":\"w\"}'");
  EXPECT_EQ(result.Code(), EnterpriseUpgrade::kUpgradeUnknownStatus);
  EXPECT_EQ(result.Message(), u"Upgrade tool completed with unknown status.");
  const Common::Error details = result.Reason();
  EXPECT_EQ(details.Code(), EnterpriseUpgrade::kUpgradeExitDetails);
  EXPECT_EQ(Narrow(details, "ExitCode"), "0");
  EXPECT_EQ(Wide(details, "Stderr"), "<none>");
  EXPECT_EQ(Wide(details, "Command"), path_ + " --workflow=qovra");
  EXPECT_STREQ(details.Names(), "ExitCode,Stderr,Command,$module");
  EXPECT_FALSE(details.Reason());
}

// A completion without a status counts as success, so there is no reported error to put in front.
// The failing exit code still makes the run fail, and its details become the outermost error.
TEST_F(UpgradeRun, ReportedSuccessWithAFailingExitIsTheExitDetailsAlone) {
  const Common::Error result = Run("echo '{\"CtrlType\":1}'; exit 2");
  EXPECT_EQ(result.Code(), EnterpriseUpgrade::kUpgradeExitDetails);
  EXPECT_EQ(Narrow(result, "ExitCode"), "2");
  EXPECT_EQ(Wide(result, "Stderr"), "<none>");
  EXPECT_FALSE(result.Reason());
}

TEST_F(UpgradeRun, StandardErrorIsTrimmed) {
  // The script sends no completion report, so the exit details are found one level down, behind
  // the unknown status.
  const Common::Error result = Run("printf '  word \\n' >&2; exit 3");
  EXPECT_EQ(result.Code(), EnterpriseUpgrade::kUpgradeUnknownStatus);
  EXPECT_EQ(Wide(result.Reason(), "Stderr"), "word");
  EXPECT_EQ(Narrow(result.Reason(), "ExitCode"), "3");
}

TEST_F(UpgradeRun, AReportedFailureIsFollowedByTheExitDetails) {
  const Common::Error result = Run("echo '{\"CtrlType\":1,\"CompletionStatus\":1}'");
  EXPECT_EQ(result.Code(), EnterpriseUpgrade::kUpgradeActionsFailed);
  EXPECT_EQ(result.Reason().Code(), EnterpriseUpgrade::kUpgradeExitDetails);
  ASSERT_EQ(control_->completions.size(), 1u);
  // The exit details are added after the control has been told, and the error it stored must not
  // grow along with the result.
  EXPECT_FALSE(control_->completions[0].Reason()) << "the error given to OnCompletion stays";
}

TEST_F(UpgradeRun, ASlowToolIsWaitedFor) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Run("sleep 3; echo '{\"CtrlType\":1}'"));
  // The bound lies 100 milliseconds under the script's sleep to allow for timer differences; it
  // only has to show that Wait did not return early.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2900));
  EXPECT_EQ(control_->Calls(), Lines{"completion 0 0"});
}

// A process the tool left running with its output open (a service it started) does not
// hold up the wait: the run goes on once the tool has exited, with every report it wrote.
TEST_F(UpgradeRun, AProcessTheToolLeftRunningDoesNotHoldUpTheWait) {
  test_support::LeftRunning left;
  // Starts as an error, so the check for success below can pass only if the run really assigned
  // its result.
  Common::Error result(0x1, u"not run", MV_ERROR_SITE("test"));
  const auto took = test_support::LeftRunning::Timed(
      [&] { result = Run(left.Command("{\"CtrlType\":1,\"CompletionStatus\":0}\n", 0)); });
  EXPECT_LT(took, test_support::LeftRunning::kPromptly);
  EXPECT_FALSE(result);
  EXPECT_EQ(control_->Calls(), Lines{"completion 0 0"});
}

TEST_F(UpgradeRun, InterruptAsksTheToolToStop) {
  // The ready file is made after the trap is set, so its presence means the signal will be
  // handled. Bash runs a trap only once the current foreground command has ended, which is why the
  // loop sleeps in short steps.
  path_ = tools_.Tool(
      "trap 'echo \"{\\\"CtrlType\\\":1,\\\"CompletionStatus\\\":3}\"; exit 0' TERM\n"
      "touch \"$(dirname \"$0\")/ready\"\nwhile :; do sleep 0.05; done");
  auto tool = EnterpriseUpgrade::CreateUpgradeControl(Request(), control_);
  // Waits up to 200 times 25 milliseconds, about 5 seconds. A signal sent before the trap is in
  // place would end the script without its completion report, and the result would not be the
  // interrupted error.
  for (int i = 0; i < 200 && !std::ifstream(tools_.File("ready")); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  tool->Interrupt();
  const Common::Error result = tool->Wait();
  EXPECT_EQ(result.Code(), EnterpriseUpgrade::kUpgradeInterrupted);
  EXPECT_EQ(result.Reason().Code(), EnterpriseUpgrade::kUpgradeExitDetails);
}

TEST_F(UpgradeRun, TheRequestBecomesTheArguments) {
  path_ =
      tools_.Tool("printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"\necho '{\"CtrlType\":1}'");
  EnterpriseUpgrade::UpgradeToolRequest request;
  request.workflows = {"qovra", "tsn"};
  request.stage = "after-start";
  // The largest unsigned 64-bit value; passing it through a signed type would print -1.
  request.loggingGate = 18446744073709551615ull;
  request.previousVersion = "25.1.2";
  // The old entry must vanish, which shows that the function replaces the list instead of
  // appending to it.
  std::vector<Common::String> arguments = {u"old"};
  EnterpriseUpgrade::BuildUpgradeToolArguments(request, arguments);
  Lines texts;
  for (const Common::String& argument : arguments) texts.push_back(Utf8(argument));
  const Lines expected = {path_,
                          "--workflow=qovra",
                          "--workflow=tsn",
                          "--stage=after-start",
                          "--logging-gate=18446744073709551615",
                          "--previous-version=25.1.2"};
  EXPECT_EQ(texts, expected);
  // The real run repeats the check from the tool's side: the script writes one argument per line,
  // so a split or joined argument would show. The tool's path is not among them because "$@"
  // leaves it out.
  EXPECT_FALSE(EnterpriseUpgrade::CreateUpgradeControl(request, control_)->Wait());
  EXPECT_EQ(test_support::ReadFileText(tools_.File("args")),
            "--workflow=qovra\n--workflow=tsn\n--stage=after-start\n"
            "--logging-gate=18446744073709551615\n--previous-version=25.1.2\n");

  EnterpriseUpgrade::UpgradeToolRequest plain;
  plain.workflows = {"qovra"};
  EnterpriseUpgrade::BuildUpgradeToolArguments(plain, arguments);
  // Path and workflow remain: fields left unset add no argument, and the six entries of the call
  // before are gone.
  EXPECT_EQ(arguments.size(), 2u);
}

TEST(UpgradeTool, AnUnregisteredToolIsNotStarted) {
  setup_test::FakeTools tools;
  const std::string marker = tools.File("started");
  // The script exists and could run but is deliberately not registered; the marker file would
  // betray a start by any other route.
  tools.Script("touch '" + marker + "'");
  EnterpriseUpgrade::UpgradeToolRequest request;
  try {
    // The failure is thrown while the control is being created, so there is no object to wait on.
    EnterpriseUpgrade::CreateUpgradeControl(request, std::make_shared<RecordingControl>());
    FAIL() << "no error";
  } catch (const Common::Error& error) {
    EXPECT_EQ(error.Code(), EnterpriseUpgrade::kUpgradeToolNotFound);
    EXPECT_EQ(error.Message(), u"Cannot resolve upgrade tool location.");
    EXPECT_TRUE(error.Reason()) << "the cause is kept";
  }
  EXPECT_FALSE(std::ifstream(marker));
}

TEST(UpgradeTool, ARegisteredFileThatIsMissing) {
  setup_test::FakeTools tools;
  tools.Register(tools.File("gone"));
  try {
    EnterpriseUpgrade::GetUpgradeToolFullPath();
    FAIL() << "no error";
  } catch (const Common::Error& error) {
    EXPECT_EQ(error.Code(), EnterpriseUpgrade::kUpgradeToolNotFound);
    // The outer code is the same as for an unregistered tool; only the reason tells the two cases
    // apart.
    EXPECT_EQ(error.Reason().Code(), 0x25E0002u);
  }
}

}  // namespace
