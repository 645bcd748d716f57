// The serialization registrations as the start-up initialisers left them.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <string_view>

#include "config/serialize/meta_info.h"

namespace {

using Serialization::RegisteredTypes;
using Serialization::SerializationUnit;

// Returns the names in registration order, which the caller checks by position. The checks inside
// are EXPECT and not ASSERT because gtest's ASSERT macros return without a value and so cannot
// stand in a function that returns one.
std::vector<std::string> TypeNames(SerializationUnit unit) {
  std::vector<std::string> names;
  for (const auto& traits : RegisteredTypes(unit)) {
    EXPECT_EQ(traits->size(), 1u);
    const Serialization::MetaInfoTrait& is = traits->front();
    EXPECT_STREQ(is.name, "Is");
    EXPECT_STREQ(is.type, "StringValue");
    names.emplace_back(is.value);
  }
  return names;
}

TEST(SerializationRegistrations, EachUnitRegistersItsTypesOnceWithOneIsTrait) {
  const std::vector<std::string> configuration = TypeNames(SerializationUnit::kConfiguration);
  const std::vector<std::string> schedule = TypeNames(SerializationUnit::kSchedule);
  const std::vector<std::string> time = TypeNames(SerializationUnit::kTime);
  // The counts are asserted because the code below indexes up to 125, the last of 126 entries.
  ASSERT_EQ(configuration.size(), 126u);
  ASSERT_EQ(schedule.size(), 44u);
  EXPECT_EQ(time, (std::vector<std::string>{"Common::TimePeriod", "Common::TimeInterval"}));

  EXPECT_EQ(configuration.front(), "Connectivity::Logon");
  for (std::size_t i = 1; i < configuration.size(); ++i) {
    // rfind with start position 0 can match only at the beginning, so this is a prefix test. The
    // loop starts at 1 because the first entry belongs to another namespace.
    EXPECT_EQ(configuration[i].rfind("ConfigurationManagement::", 0), 0u) << configuration[i];
  }
  EXPECT_EQ(configuration[1], "ConfigurationManagement::TraceConfiguration");
  EXPECT_EQ(configuration[125], "ConfigurationManagement::RestoreWarning");
  for (const std::string& name : schedule) EXPECT_EQ(name.rfind("ScheduleManagement::", 0), 0u);
  EXPECT_EQ(schedule.front(), "ScheduleManagement::TimeOfDay");
  EXPECT_EQ(schedule.back(), "ScheduleManagement::Capabilities");

  // The units hold 126 + 44 + 2 = 172 names, so a name repeated within a unit or across units
  // would make the set smaller.
  std::set<std::string> all(configuration.begin(), configuration.end());
  all.insert(schedule.begin(), schedule.end());
  all.insert(time.begin(), time.end());
  EXPECT_EQ(all.size(), 172u);  // no type twice
}

TEST(SerializationRegistrations, LogonFieldsCarryTheObscuredTrait) {
  // The keys are pointers to C strings and have to be compared by content. With pointer order, the
  // sequence and the lookups below would depend on addresses.
  const Serialization::FieldTraitMap& fields = Serialization::LogonFieldTraits();
  ASSERT_EQ(fields.size(), 2u);
  auto it = fields.begin();
  EXPECT_STREQ(it->first, "Password");  // strcmp order
  EXPECT_STREQ((++it)->first, "User");
  for (const auto& [field, traits] : fields) {
    ASSERT_EQ(traits->size(), 1u) << field;
    EXPECT_STREQ(traits->front().name, "Obscured");
    EXPECT_STREQ(traits->front().type, "NilValue");
    EXPECT_STREQ(traits->front().value, "");
  }
  // Both lists hold equal traits, so this compares the pointers.
  EXPECT_NE(fields.at("User"), fields.at("Password"));  // one list each

  // Found by equal text at another address.
  char user[] = "User";
  EXPECT_EQ(fields.count(user), 1u);
  EXPECT_EQ(fields.count("user"), 0u);
}

}  // namespace
