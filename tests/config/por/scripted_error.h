// Error records whose name list, parameters, code, line tag and message a test chooses
// freely (also code 0, a null name list, or a UTF-16 and an 8-bit value under one name),
// for the error comparison and the text dump of the value library.
//
//   Common::Error e = por_test::ScriptedError({.code = 5, .names = "path,$module",
//                                              .params = {{.name = "path", .narrow = "a"}}});
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error/error.h"
#include "core/text/common_string.h"

namespace por_test {

struct ScriptedParam {
  std::string name = {};
  std::optional<Common::String> wide = {};
  std::optional<std::string> narrow = {};
  std::int64_t number = 0;
};

struct ScriptedRecord {
  std::uint32_t code = 0;
  std::optional<std::string> names = "$module";  // nullopt: the record has no list
  std::vector<ScriptedParam> params = {};
  std::uint64_t line_tag = 0;
  Common::String message = {};
};

// One record of the scripted kind, with `reason` as its reason.
Common::Error ScriptedError(const ScriptedRecord& record,
                            const Common::Error& reason = Common::Error());

}  // namespace por_test
