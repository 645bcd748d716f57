// Versions of the running kernel and C library and their comparison with a wanted version,
// for the conditions of package lists ("<if component="glibc" condition="l"
// version="2.3.2">") and the package model's C library test.
//
//   std::vector<std::int32_t> parts;
//   SplitVersion("2.6.18-348", parts);                                // 2, 6, 18
//   CompareVersions(kConditionBiggerOrEqual, "2.6.32-754.el6.x86_64", "2.6.32");   // true
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Condition codes, in the order of their names "l", "le", "eq", "be", "b".
inline constexpr int kConditionNone = 0;
inline constexpr int kConditionLess = 1;
inline constexpr int kConditionLessOrEqual = 2;
inline constexpr int kConditionEqual = 3;
inline constexpr int kConditionBiggerOrEqual = 4;
inline constexpr int kConditionBigger = 5;
// The code of a condition name; kConditionNone for any other text.
int ConditionCode(const std::string& name);

// The pieces between dots (empty pieces skipped), each read as atoi reads it.
void SplitVersion(const std::string& text, std::vector<std::int32_t>& parts);
// `used` against `wanted` piece by piece, the shorter padded with -1: true when the
// condition holds; code 0 never holds.
bool CompareVersions(int code, const std::string& used, const std::string& wanted);

// The running kernel's release (uname, at each call; empty when it fails).
std::string GetUsedKernelVersion();
// The C library's version, asked once and kept (asked again while it is empty).
std::string GetUsedGlibcVersion();
// True when the C library is older than `version`, or its version cannot be told.
bool IsGlibcOlderThan(const std::string& version);
