// The serialization units' start-up objects, in their construction order: the trait
// vocabulary, the configuration, schedule and time registrations, the polymorphic-type
// unit and one unit of common records only. They are destroyed at exit in the reverse
// order. A program that links the library keeps them through the anchor symbol (see the
// library's link options). Apart from the registrations nothing reads them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config/por/por_name.h"
#include "config/serialize/meta_info.h"
#include "config/serialize/registration_data_impl.h"
#include "core/text/common_string.h"

namespace Serialization {
namespace {

// A named record of the layer: the name, and members that start empty and stay so.
struct NamedRecord {
  explicit NamedRecord(const char* record_name) : name(record_name) {}
  std::string name;
  std::uint32_t word = 0;
  std::shared_ptr<void> first;
  std::shared_ptr<void> second;
  bool flag = false;
  std::uint32_t words[2] = {};
};

// What every unit holds: "ClassID", "Object" and an empty shared reference.
struct CommonRecords {
  NamedRecord class_id{"ClassID"};
  NamedRecord object{"Object"};
  std::shared_ptr<void> empty;
};

// Value-library names with their text owned and hash 0.
struct LayerNames {
  Por::Name time_now_offset{"TimeNowOffset", 0};
  Por::Name cache_read_disabled{"CacheReadDisabled", 0};
  Por::Name channel_id{"ChannelID", 0};
  Por::Name channel_creation{"ChannelCreation", 0};
  Por::Name channel_removal{"ChannelRemoval", 0};
  Por::Name channel_error{"ChannelError", 0};
};

constexpr char16_t kForensicDataPath[] = u"Tolvane\\Fullward\\Forensic data";

SharedMetaInfoTraits Register(const char* type_name) {
  auto traits = std::make_shared<MetaInfoTraits>();
  traits->push_back(MetaInfoTrait{"Is", "StringValue", type_name});
  return traits;
}

std::vector<SharedMetaInfoTraits> RegisterAll(Data::TypeNames names) {
  std::vector<SharedMetaInfoTraits> registered;
  registered.reserve(names.size());
  for (const char* name : names) registered.push_back(Register(name));
  return registered;
}

FieldTraitMap LogonFields() {
  FieldTraitMap fields;
  for (const char* field : {"User", "Password"}) {
    SharedMetaInfoTraits& traits = fields[field];
    traits = std::make_shared<MetaInfoTraits>();
    traits->push_back(MetaInfoTrait{"Obscured", "NilValue", ""});
  }
  return fields;
}

struct TraitVocabularyUnit {
  CommonRecords records;
  std::string version{"version"};
  std::string traits{"traits"};
  std::string trait{"trait"};
  std::string name{"name"};
  std::string type{"type"};
};

struct ConfigurationUnit {
  CommonRecords records;
  LayerNames names;
  Common::String forensic_data{kForensicDataPath};
  std::vector<SharedMetaInfoTraits> types{Register("Connectivity::Logon")};
  FieldTraitMap logon_fields = LogonFields();
  ConfigurationUnit() {
    std::vector<SharedMetaInfoTraits> rest = RegisterAll(Data::kConfigurationTypes);
    types.insert(types.end(), rest.begin(), rest.end());
  }
};

struct RegistrationUnit {
  explicit RegistrationUnit(Data::TypeNames type_names) : types(RegisterAll(type_names)) {}
  CommonRecords records;
  LayerNames names;
  std::vector<SharedMetaInfoTraits> types;
};

struct PolymorphicTypeUnit {
  CommonRecords records;
  NamedRecord poly_type{"polyType"};
  Common::String forensic_data{kForensicDataPath};
};

const TraitVocabularyUnit g_trait_vocabulary;
const ConfigurationUnit g_configuration;
const RegistrationUnit g_schedule(Data::kScheduleTypes);
const RegistrationUnit g_time(Data::kTimeTypes);
const PolymorphicTypeUnit g_polymorphic_type;
const CommonRecords g_records_only;

}  // namespace

const std::vector<SharedMetaInfoTraits>& RegisteredTypes(SerializationUnit unit) {
  switch (unit) {
    case SerializationUnit::kConfiguration:
      return g_configuration.types;
    case SerializationUnit::kSchedule:
      return g_schedule.types;
    case SerializationUnit::kTime:
    default:
      return g_time.types;
  }
}

const FieldTraitMap& LogonFieldTraits() { return g_configuration.logon_fields; }

}  // namespace Serialization

extern "C" void mv_serialization_registrations_anchor() {}
