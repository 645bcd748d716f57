// The kind indices of the value library (the order of every visitor, of the value order
// between kinds and of the kind names) and the names error messages use for them.
//
//   Por::Util::KindName(Por::Kind::kString)   // "string"
//   Por::Util::KindName(Por::Kind::kNone)     // "17": a unit that visits nothing
#pragma once

#include <string>

namespace Por {

namespace Kind {
inline constexpr int kNil = 0;
inline constexpr int kBoolean = 1;
inline constexpr int kByte = 2;
inline constexpr int kSByte = 3;
inline constexpr int kWord = 4;
inline constexpr int kSWord = 5;
inline constexpr int kDWord = 6;
inline constexpr int kSDWord = 7;
inline constexpr int kQWord = 8;
inline constexpr int kSQWord = 9;
inline constexpr int kDouble = 10;
inline constexpr int kBlob = 11;
inline constexpr int kGuid = 12;
inline constexpr int kString = 13;
inline constexpr int kError = 14;
inline constexpr int kArray = 15;
inline constexpr int kComposite = 16;
// What a unit reads as when its Accept calls no Visit.
inline constexpr int kNone = 17;
inline constexpr int kCount = 17;
}  // namespace Kind

namespace Util {
// "nil", "boolean", ... "composite"; any other index as its unsigned decimal number.
std::string KindName(int index);
}  // namespace Util

}  // namespace Por
