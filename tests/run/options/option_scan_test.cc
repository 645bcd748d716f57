// The raw argument scans: the pre-scan that answers before any library is loaded, and the
// masking of secret values before arguments are logged.
#include "run/options/option_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An argv made of writable copies.
class Argv {
 public:
  // Two passes are needed. A growing vector moves its strings, and a short string keeps its
  // characters inside the object, so a pointer taken before the last emplace_back could dangle.
  // The pointers are therefore collected once texts_ has its final size.
  explicit Argv(const std::vector<const char*>& entries) {
    for (const char* e : entries) texts_.emplace_back(e);
    for (std::string& t : texts_) pointers_.push_back(t.data());
  }
  int count() { return static_cast<int>(pointers_.size()); }
  char** data() { return pointers_.data(); }
  // Reads the same buffers that data() hands out, so a change made through argv shows up here.
  // Going through c_str() ends each text at its first NUL. The blank is added only once something
  // has been written, as in "p -w XXX".
  std::string Joined() const {
    std::string out;
    for (const std::string& t : texts_) out += (out.empty() ? "" : " ") + std::string(t.c_str());
    return out;
  }

 private:
  std::vector<std::string> texts_;
  std::vector<char*> pointers_;
};

struct PreScanCase {
  const char* name;
  // Entry 0 stands for the program name and is not counted as an option, which is why {"-v"} alone
  // gives false.
  std::vector<const char*> argv;
  const char* option;
  bool present;
};

class PreScan : public ::testing::TestWithParam<PreScanCase> {};

// The expected answer depends on the arguments before the option as well as on its spelling,
// because an argument that is the value of the one before it must not count as an option.
TEST_P(PreScan, MatchesWholeOptionArgumentsOnly) {
  Argv argv(GetParam().argv);
  EXPECT_EQ(IsOptionPresent(argv.count(), argv.data(), GetParam().option), GetParam().present);
}

// In {"--password", "-u"} the -u is the password, so the answer is false. The cluster -aw ends in
// a letter that takes a value, so the --uninstall after it is skipped too. With --password=-v the
// value is already inside the argument, nothing is skipped and the next -v counts. A letter inside
// a cluster such as -au is not reported by this scan.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreScan,
    ::testing::Values(
        PreScanCase{"Version", {"setup", "--auto", "--version"}, "--version", true},
        PreScanCase{"ShortVersion", {"setup", "-v"}, "-v", true},
        PreScanCase{"PrefixIsNoMatch", {"setup", "-vfoo"}, "-v", false},
        PreScanCase{"LongPrefixIsNoMatch", {"setup", "--versionX"}, "--version", false},
        PreScanCase{"PasswordValueIsNoUninstall", {"setup", "--password", "-uX"}, "-u", false},
        PreScanCase{"PasswordValueExactDash", {"setup", "--password", "-u"}, "-u", false},
        PreScanCase{"ShortValueSkipped", {"setup", "-w", "-v"}, "-v", false},
        PreScanCase{
            "ClusterEndingInValueSkipsNext", {"setup", "-aw", "--uninstall"}, "--uninstall", false},
        PreScanCase{"InlineValueSkipsNothing", {"setup", "--password=-v", "-v"}, "-v", true},
        PreScanCase{"ShortInlineValueSkipsNothing", {"setup", "-wabc", "-u"}, "-u", true},
        PreScanCase{"FlagDoesNotSkip", {"setup", "--auto", "-u"}, "-u", true},
        PreScanCase{"IntegerValueSkipped", {"setup", "--fips-mode", "-v"}, "-v", false},
        PreScanCase{"DoubleDashEndsOptions", {"setup", "--", "--version"}, "--version", false},
        PreScanCase{"ClusterIsLeftToTheParser", {"setup", "-au"}, "-u", false},
        PreScanCase{"ProgramNameNotCounted", {"-v"}, "-v", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct MaskCase {
  const char* name;
  std::vector<const char*> argv;
  // The whole vector joined with blanks, so a case also proves that the neighbouring arguments are
  // unchanged.
  const char* masked;
};

class Masking : public ::testing::TestWithParam<MaskCase> {};

// The masking writes into the argument buffers themselves, which is why Argv holds writable
// copies. One X replaces one character, so "abc" becomes "XXX" and no buffer has to grow.
TEST_P(Masking, SecretValuesBecomeXOfTheSameLength) {
  Argv argv(GetParam().argv);
  MaskSecretArguments(argv.count(), argv.data());
  EXPECT_EQ(argv.Joined(), GetParam().masked);
}

// In -pw the letter p takes w as its value, so the argument itself is kept, yet a following S3cret
// is masked because w may have been meant as the secret option. A following --auto is kept. After
// --token the "--" is masked as the value and the next argument is masked as well, giving "XX
// XXX". In a URL the part between the user's colon and the @ is masked, so u:pw@h becomes u:XX@h.
INSTANTIATE_TEST_SUITE_P(
    Cases, Masking,
    ::testing::Values(
        MaskCase{"LongWithEquals", {"p", "--password=abc"}, "p --password=XXX"},
        MaskCase{"LongThenValue", {"p", "--password", "abc"}, "p --password XXX"},
        MaskCase{"ShortThenValue", {"p", "-w", "abc"}, "p -w XXX"},
        MaskCase{"ShortInline", {"p", "-wabc"}, "p -wXXX"},
        MaskCase{"ShortInlineEquals", {"p", "-w=abc"}, "p -w=XXX"},
        MaskCase{"ClusterClosingWithW", {"p", "-aw", "SECRET"}, "p -aw XXXXXX"},
        MaskCase{"ClusterWithInlineValue", {"p", "-awSECRET"}, "p -awXXXXXX"},
        MaskCase{"OtherShortValueKept", {"p", "-pw"}, "p -pw"},
        MaskCase{
            "ProxyPassword", {"p", "--http-proxy-password", "pp"}, "p --http-proxy-password XX"},
        MaskCase{"TmsPassword", {"p", "--tms-password=q"}, "p --tms-password=X"},
        MaskCase{"Token", {"p", "--token", "t0k"}, "p --token XXX"},
        MaskCase{"EnrollmentToken", {"p", "--enrollment-token=e"}, "p --enrollment-token=X"},
        MaskCase{"OtherOptionsKept", {"p", "--login", "me", "--zorat=u"}, "p --login me --zorat=u"},
        MaskCase{"NoValueAtTheEnd", {"p", "--password"}, "p --password"},
        // A mistyped secret option: its rest and a stray argument after it.
        MaskCase{"NotAnOption", {"p", "--passwordX", "v"}, "p --passwordX X"},
        MaskCase{"NameRunIntoTheValue", {"p", "--passwordS3cret"}, "p --passwordXXXXXX"},
        MaskCase{"ProxyNameRunIntoTheValue",
                 {"p", "--http-proxy-passwordpw", "--auto"},
                 "p --http-proxy-passwordXX --auto"},
        MaskCase{"UnknownLetterBeforeTheSecretOne", {"p", "-xwS3cret"}, "p -xwXXXXXX"},
        MaskCase{"UnknownLetterThenTheSecretOneLast", {"p", "-axw", "S3"}, "p -axw XX"},
        MaskCase{"SecretLetterTakenAsAValue", {"p", "-pw", "S3cret"}, "p -pw XXXXXX"},
        MaskCase{"OptionAfterATakenLetterKept", {"p", "-pw", "--auto"}, "p -pw --auto"},
        MaskCase{"UnknownClusterWithoutSecretLetterKept", {"p", "-xa", "v"}, "p -xa v"},
        MaskCase{"FileLineWithCarriageReturn", {"p", "--password=ab\r"}, "p --password=XXX"},
        // The forms of a mistyped line.
        MaskCase{"OptionAndValueInOneArgument", {"p", "--password secret"}, "p --password XXXXXX"},
        MaskCase{"MistypedOptionName", {"p", "--passwordX=abc"}, "p --passwordXXXXX"},
        MaskCase{"ValueAfterAnEmptyOne", {"p", "--password=", "abc"}, "p --password= XXX"},
        MaskCase{
            "OptionAfterAnEmptyValueKept", {"p", "--password=", "--auto"}, "p --password= --auto"},
        MaskCase{"ValueAfterADoubleDash", {"p", "--token", "--", "abc"}, "p --token XX XXX"},
        MaskCase{"ShortValueAfterADoubleDash", {"p", "-w", "--", "abc"}, "p -w XX XXX"},
        MaskCase{"UrlPasswords",
                 {"p", "--http-proxy-host=http://u:pw@h", "--login", "https://a:b@c"},
                 "p --http-proxy-host=http://u:XX@h --login https://a:X@c"}),
    [](const auto& info) { return std::string(info.param.name); });

struct MessageCase {
  const char* name;
  std::vector<const char*> argv;
  const char* argument;  // as the parser reports it
  const char* shown;
};

class ArgumentMessage : public ::testing::TestWithParam<MessageCase> {};

// The masked text comes back as the result while argv stays as it was, unlike MaskSecretArguments,
// which changes the vector in place.
TEST_P(ArgumentMessage, NeverShowsASecretValue) {
  Argv argv(GetParam().argv);
  EXPECT_EQ(ArgumentForMessage(argv.count(), argv.data(), GetParam().argument), GetParam().shown);
  // None of the argument lists below contains "XX", so finding it would mean that the vector had
  // been masked.
  EXPECT_EQ(argv.Joined().find("XX"), std::string::npos) << "the vector itself is left alone";
}

// The reported argument is judged by its place in the vector: "S3" after "--password --" is
// masked, while "stray" after "--zorat x" is shown. When it is not in the vector at all, its own
// form decides, so --token=S3 still becomes --token=XX.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArgumentMessage,
    ::testing::Values(
        MessageCase{"LeftoverAfterEmptyValue", {"p", "--password=", "S3cr3t"}, "S3cr3t", "XXXXXX"},
        MessageCase{"LeftoverAfterDoubleDashValue", {"p", "--password", "--", "S3"}, "S3", "XX"},
        MessageCase{
            "UnknownOneArgumentForm", {"p", "--password S3"}, "--password S3", "--password XX"},
        MessageCase{"NotInTheVector", {"p"}, "--token=S3", "--token=XX"},
        MessageCase{"OrdinaryLeftoverShown", {"p", "--zorat", "x", "stray"}, "stray", "stray"},
        MessageCase{"LeftoverAfterATakenSecretLetter", {"p", "-pw", "S3cret"}, "S3cret", "XXXXXX"},
        MessageCase{"UnknownNameRunIntoTheValue",
                    {"p", "--passwordS3cret"},
                    "--passwordS3cret",
                    "--passwordXXXXXX"},
        MessageCase{"UnknownLetterInACluster", {"p", "-xwS3cret"}, "-xwS3cret", "-xwXXXXXX"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
