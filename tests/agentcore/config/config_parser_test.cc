/*
 * Checks the YAML configuration layer: a short name selects a file below the agent home, and
 * slash-separated key paths read, write and remove nodes in the loaded tree. Changes stay in
 * memory until ConfigSave writes the tree back. Most tests load a text through Loaded and then
 * tell apart two kinds of failure: a ConfigParserException with its own message, caught by
 * ParserError, and the exceptions of yaml-cpp, which pass through unchanged. A missing file, an
 * empty file and a missing key each behave differently.
 */
#include "agentcore/config/config_parser.h"

#include <gtest/gtest.h>

#include "agentcore/config/key_path.h"
#include "support/agent_home.h"

namespace {

// Holds one node for each outcome: n is a null value, nulls a list with a null in it, and word a
// text that is no boolean.
constexpr const char* kDocument =
    "a:\n"
    "  b: text\n"
    "  n:\n"
    "scalar: s\n"
    "list: [x, y, z]\n"
    "nulls: [p, ~]\n"
    "flag: true\n"
    "word: maybe\n"
    "number: 42\n";

// The message of the ConfigParserException the call throws; "" when it throws none.
template <typename Call>
std::string ParserError(Call call) {
  // Other exception types are not caught and fail the test, so a yaml-cpp error cannot pass for a
  // parser message.
  try {
    call();
  } catch (const Osk::ConfigParserException& e) {
    return e.what();
  }
  return "";
}

Osk::ConfigHandle Loaded(const test_support::AgentHome& home, const std::string& text) {
  // The text goes through a real file because loading by name is the way in; "reg" maps to this
  // path.
  home.Write("var/ostrel/reg.yml", text);
  return Osk::LoadOskConfig("reg");
}

// Splitting keeps empty components at the start and in the middle but adds none for a trailing
// slash. In an indexed component only the last bracket pair counts, an index that is no number
// becomes 0, and one beyond the int range is clamped to the nearest limit, so 99999999999 gives
// 2147483647.
TEST(KeyPath, SplitAndIndexedComponents) {
  EXPECT_EQ(Osk::SplitKeyPath("a//b"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(Osk::SplitKeyPath("/a/b/"), (std::vector<std::string>{"", "a", "b"}));
  EXPECT_EQ(Osk::SplitKeyPath(""), std::vector<std::string>{});
  struct Case {
    const char* component;
    const char* name;
    int index;
  };
  const Case cases[] = {
      {"list[3]", "list", 3},
      {"list[x]", "list", 0},
      {"list[]", "list", 0},
      {"x]", "x", 0},
      {"[2]", "", 2},
      {"a[1][2]", "a[1]", 2},
      {"a[99999999999]", "a", 2147483647},
      {"a[-99999999999]", "a", -2147483648},
  };
  for (const Case& c : cases) {
    const Osk::IndexedKey key = Osk::ParseIndexedKey(c.component);
    EXPECT_EQ(key.name, c.name) << c.component;
    EXPECT_EQ(key.index, c.index) << c.component;
  }
}

TEST(LoadOskConfig, NamesMapToTheirFilesBelowTheHome) {
  test_support::AgentHome home;
  const char* cases[][2] = {
      {"ostrel", "etc/ostrel.yaml"},
      {"info", "var/run/ostrel/ostrel.info"},
      {"reg", "var/ostrel/reg.yml"},
      {"reg/anything", "var/ostrel/reg.yml"},
      {"http-proxy", "var/ostrel/http-proxy.yaml"},
      {"oauth/", "var/ostrel/oauth.yml"},
  };
  for (const auto& c : cases) {
    const Osk::ConfigHandle config = Osk::LoadOskConfig(c[0]);
    EXPECT_EQ(config->path, home.File(c[1])) << c[0];
    // A missing file is no error: the handle knows its path and holds an empty document.
    EXPECT_TRUE(Osk::ConfigIsEmpty(*config)) << c[0];
  }
  // Only the part before the first slash selects the file and it must match whole, so
  // "reg/anything" works while "regs" and "x/reg" do not. The message quotes the full name.
  EXPECT_EQ(ParserError([] { Osk::LoadOskConfig("regs"); }), "'regs' config name is incorrect");
  EXPECT_EQ(ParserError([] { Osk::LoadOskConfig("x/reg"); }), "'x/reg' config name is incorrect");
  EXPECT_EQ(ParserError([] { Osk::LoadOskConfig(""); }), "config name is empty");
}

TEST(LoadOskConfig, AnEmptyFileIsADocumentWithoutKeysAndBadYamlFails) {
  test_support::AgentHome home;
  const Osk::ConfigHandle empty = Loaded(home, "");
  // Unlike a missing file, an existing file with no text does not count as empty, though it has no
  // keys either.
  EXPECT_FALSE(Osk::ConfigIsEmpty(*empty));
  EXPECT_EQ(Osk::ConfigGetStringOr(*empty, "a", "default"), "default");
  home.Write("var/ostrel/reg.yml", "a: [b\n");
  const std::string error = ParserError([] { Osk::LoadOskConfig("reg"); });
  const std::string prefix = "Failed to parse config at '" + home.File("var/ostrel/reg.yml") +
                             "' with error: yaml-cpp: error at line ";
  // Only the beginning is compared, which leaves the position and wording supplied by yaml-cpp
  // open.
  EXPECT_EQ(error.substr(0, prefix.size()), prefix) << error;
}

TEST(ConfigGetString, KeyPaths) {
  test_support::AgentHome home;
  const Osk::ConfigHandle config = Loaded(home, kDocument);
  struct Case {
    const char* keyPath;
    const char* text;
  };
  // Components with an empty name are passed over in a lookup, which is why "a//b" and even
  // "[2]/a/b" reach the same node as "a/b".
  const Case cases[] = {
      {"a/b", "text"},  {"a//b", "text"}, {"/a/b", "text"}, {"a/b/", "text"},
      {"list[0]", "x"}, {"list[2]", "z"}, {"list[x]", "x"}, {"[2]/a/b", "text"},
  };
  for (const Case& c : cases) EXPECT_EQ(Osk::ConfigGetString(*config, c.keyPath), c.text);
  EXPECT_EQ(ParserError([&] { Osk::ConfigGetString(*config, "list[3]"); }),
            "'list[3]' parameter is not found");
  EXPECT_EQ(ParserError([&] { Osk::ConfigGetString(*config, "a/c"); }),
            "'a/c' parameter is not found");
  EXPECT_EQ(ParserError([&] { Osk::ConfigGetString(*config, "missing[0]"); }),
            "'missing[0]' parameter is not found");
  // The value of a/n is null, and looking below null counts as a missing key; looking below a text
  // throws BadSubscript instead, as the next test shows.
  EXPECT_EQ(ParserError([&] { Osk::ConfigGetString(*config, "a/n/deeper"); }),
            "'a/n/deeper' parameter is not found");
}

// Only a missing key gives the default: a path through a scalar and a value of the wrong
// kind fail in the plain read and the *Or read alike.
TEST(ConfigGetString, FailuresOtherThanAMissingKeyPassTheOrGetters) {
  test_support::AgentHome home;
  const Osk::ConfigHandle config = Loaded(home, kDocument);
  EXPECT_EQ(Osk::ConfigGetStringOr(*config, "a/c", "default"), "default");
  EXPECT_THROW(Osk::ConfigGetString(*config, "scalar/b"), YAML::BadSubscript);
  EXPECT_THROW(Osk::ConfigGetStringOr(*config, "scalar/b", "d"), YAML::BadSubscript);
  EXPECT_THROW(Osk::ConfigGetString(*config, "a/n"), YAML::TypedBadConversion<std::string>);
  EXPECT_THROW(Osk::ConfigGetStringOr(*config, "a/n", "d"), YAML::TypedBadConversion<std::string>);
  EXPECT_THROW(Osk::ConfigGetString(*config, "a"), YAML::TypedBadConversion<std::string>);
  EXPECT_THROW(Osk::ConfigGetStringOr(*config, "list", "d"), YAML::TypedBadConversion<std::string>);
}

TEST(ConfigGetters, ListsBooleansAndIntegers) {
  test_support::AgentHome home;
  const Osk::ConfigHandle config = Loaded(home, kDocument);
  using List = std::vector<std::string>;
  EXPECT_EQ(Osk::ConfigGetStringList(*config, "list"), (List{"x", "y", "z"}));
  // A single null element makes the whole list unreadable; it is neither skipped nor read as an
  // empty text.
  EXPECT_THROW(Osk::ConfigGetStringList(*config, "nulls"), YAML::TypedBadConversion<List>);
  EXPECT_THROW(Osk::ConfigGetStringList(*config, "scalar"), YAML::TypedBadConversion<List>);
  EXPECT_EQ(ParserError([&] { Osk::ConfigGetStringList(*config, "none"); }),
            "'none' parameter is not found");
  EXPECT_TRUE(Osk::ConfigGetBoolOr(*config, "flag", false));
  EXPECT_TRUE(Osk::ConfigGetBoolOr(*config, "none", true));
  EXPECT_THROW(Osk::ConfigGetBoolOr(*config, "word", false), YAML::TypedBadConversion<bool>);
  EXPECT_EQ(Osk::ConfigGetIntOr(*config, "number", 0), 42);
  EXPECT_EQ(Osk::ConfigGetIntOr(*config, "none", 7), 7);
  EXPECT_THROW(Osk::ConfigGetIntOr(*config, "scalar", 0), YAML::TypedBadConversion<int>);
}

TEST(ConfigSetters, ReplaceTheNodeWholeAndCreateThePath) {
  test_support::AgentHome home;
  const Osk::ConfigHandle config = Loaded(home, "a:\n  b: {c: d}\n");
  // The map {c: d} under a/b gives way to the text; nothing is merged.
  Osk::ConfigSetString(*config, "a/b", "flat");
  Osk::ConfigSetStringList(*config, "x/list", {"1", "2"});
  // An empty list is stored as a value of its own, so reading it back gives no elements rather
  // than a missing key error.
  Osk::ConfigSetStringList(*config, "x/none", {});
  Osk::ConfigSetBool(*config, "x/flag", false);
  Osk::ConfigSetInt(*config, "x/number", -5);
  Osk::ConfigSetString(*config, "seq[0]", "first");
  // Setting index 0 of an absent key and then index 1 builds a list, so the elements are set in
  // rising order.
  Osk::ConfigSetString(*config, "seq[1]", "second");
  EXPECT_EQ(Osk::ConfigGetString(*config, "a/b"), "flat");
  EXPECT_EQ(Osk::ConfigGetStringList(*config, "x/list"), (std::vector<std::string>{"1", "2"}));
  EXPECT_TRUE(Osk::ConfigGetStringList(*config, "x/none").empty());
  // The default is the opposite of the stored value, so a lost write would show.
  EXPECT_FALSE(Osk::ConfigGetBoolOr(*config, "x/flag", true));
  EXPECT_EQ(Osk::ConfigGetIntOr(*config, "x/number", 0), -5);
  EXPECT_EQ(Osk::ConfigGetStringList(*config, "seq"),
            (std::vector<std::string>{"first", "second"}));
  EXPECT_THROW(Osk::ConfigSetString(*config, "a/b/c", "through a scalar"), YAML::BadSubscript);
}

TEST(ConfigRemove, EntriesElementsAndMissingParents) {
  test_support::AgentHome home;
  const Osk::ConfigHandle config =
      Loaded(home, "x: [a, b, c]\nregistration:\n  server: s\nm: {k: v, l: w}\n");
  // The parent must exist, and the message names the parent path, here "oauth/client", without the
  // last component.
  EXPECT_EQ(ParserError([&] { Osk::ConfigRemove(*config, "oauth/client/id"); }),
            "'oauth/client' parameter is not found");
  // A missing last key below an existing parent is ignored, so removing twice does no harm. A list
  // index outside the list does fail, as x[5] shows.
  Osk::ConfigRemove(*config, "registration/zeromqgateway");
  EXPECT_EQ(Osk::ConfigGetString(*config, "registration/server"), "s");
  // The later elements move up: c, once at index 2, is then at index 1.
  Osk::ConfigRemove(*config, "x[1]");
  EXPECT_EQ(Osk::ConfigGetStringList(*config, "x"), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(ParserError([&] { Osk::ConfigRemove(*config, "x[5]"); }),
            "'x[5]' parameter is not found");
  Osk::ConfigRemove(*config, "m/k");
  // A path ending in a slash removes nothing: m keeps its other entry l.
  Osk::ConfigRemove(*config, "m/");
  EXPECT_EQ(Osk::ConfigGetStringOr(*config, "m/k", "gone"), "gone");
  EXPECT_EQ(Osk::ConfigGetString(*config, "m/l"), "w");
  Osk::ConfigRemove(*config, "registration");
  EXPECT_EQ(Osk::ConfigGetStringOr(*config, "registration/server", "gone"), "gone");
  EXPECT_FALSE(Osk::ConfigIsEmpty(*config));
  // The empty path stands for the root, so this drops the whole document, including x and m, which
  // were still there.
  Osk::ConfigRemove(*config, "");
  EXPECT_TRUE(Osk::ConfigIsEmpty(*config));
}

TEST(ConfigRemove, FromAnEmptyDocumentOnlyMissingParentsFail) {
  test_support::AgentHome home;
  const Osk::ConfigHandle config = Osk::LoadOskConfig("reg");
  // A key at the top level has no parent that could be missing, so this passes even without a
  // document.
  Osk::ConfigRemove(*config, "oauth");
  EXPECT_EQ(ParserError([&] { Osk::ConfigRemove(*config, "registration/zeromqgateway"); }),
            "'registration' parameter is not found");
  EXPECT_TRUE(Osk::ConfigIsEmpty(*config));
}

TEST(ConfigSave, AMissingFileBecomesTheDocumentWithItsDirectories) {
  test_support::AgentHome home;
  const Osk::ConfigHandle config = Osk::LoadOskConfig("reg");
  ASSERT_TRUE(Osk::ConfigIsEmpty(*config));
  // Reading with a default must not create the key or the document; only the setter below does.
  EXPECT_EQ(Osk::ConfigGetStringOr(*config, "a/b", "default"), "default");
  Osk::ConfigSetString(*config, "a/b", "c");
  Osk::ConfigSave(*config);
  // The saved text ends without a line break, and the directory for it did not have to be made by
  // the test.
  EXPECT_EQ(home.Read("var/ostrel/reg.yml"), "a:\n  b: c");
}

// The file is rewritten from the tree: untouched keys come out again in their order, new
// keys last; comments go.
TEST(ConfigSave, KeepsTheOtherKeysInTheirOrder) {
  test_support::AgentHome home;
  const Osk::ConfigHandle config = Loaded(home, "# comment\nz: 1\na: 2\n");
  Osk::ConfigSetString(*config, "m", "3");
  Osk::ConfigSave(*config);
  EXPECT_EQ(home.Read("var/ostrel/reg.yml"), "z: 1\na: 2\nm: 3");
}

}  // namespace
