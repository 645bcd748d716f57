// The order of two error chains.
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/por/value_compare.h"

namespace Por::Util {
namespace {

int Sign(int value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

// Fewer code units first; texts of one length by their stored bytes (little-endian code
// units, so the low byte of a unit decides first), terminating zero included.
int CompareWide(const char16_t* left, const char16_t* right) {
  const std::size_t left_length = std::char_traits<char16_t>::length(left);
  const std::size_t right_length = std::char_traits<char16_t>::length(right);
  if (left_length != right_length) return left_length < right_length ? -1 : 1;
  for (std::size_t i = 0; i <= left_length; ++i) {
    const unsigned l = left[i];
    const unsigned r = right[i];
    if ((l & 0xFF) != (r & 0xFF)) return (l & 0xFF) < (r & 0xFF) ? -1 : 1;
    if ((l >> 8) != (r >> 8)) return (l >> 8) < (r >> 8) ? -1 : 1;
  }
  return 0;
}

// Present before absent sorts second: only the right present gives -1.
template <typename T>
bool OnePresent(const T* left, const T* right, int& result) {
  if (left != nullptr && right != nullptr) return false;
  if (left == nullptr && right == nullptr) return false;
  result = right != nullptr ? -1 : 1;
  return true;
}

int CompareParameter(const Common::Error& left, const Common::Error& right, const char* name) {
  int result = 0;
  const char16_t* wide_left = left.FindWide(name);
  const char16_t* wide_right = right.FindWide(name);
  if (wide_left != nullptr && wide_right != nullptr) return CompareWide(wide_left, wide_right);
  if (OnePresent(wide_left, wide_right, result)) return result;
  const char* narrow_left = left.FindNarrow(name);
  const char* narrow_right = right.FindNarrow(name);
  if (narrow_left != nullptr && narrow_right != nullptr) {
    return Sign(std::strcmp(narrow_left, narrow_right));
  }
  if (OnePresent(narrow_left, narrow_right, result)) return result;
  // The one key that runs the other way: the greater number sorts first.
  const std::int64_t number_left = left.FindNumber(name);
  const std::int64_t number_right = right.FindNumber(name);
  if (number_left == number_right) return 0;
  return number_right > number_left ? 1 : -1;
}

// The parameters of two head records by the names their lists end with a comma.
int CompareParameters(const Common::Error& left, const Common::Error& right) {
  const char* left_names = left.Names();
  const char* right_names = right.Names();
  if (left_names == nullptr || right_names == nullptr) {
    if (left_names == right_names) return 0;
    return left_names != nullptr ? 1 : -1;
  }
  std::string_view left_rest(left_names);
  std::string_view right_rest(right_names);
  for (;;) {
    const std::size_t left_comma = left_rest.find(',');
    const std::size_t right_comma = right_rest.find(',');
    const bool left_more = left_comma != std::string_view::npos;
    const bool right_more = right_comma != std::string_view::npos;
    if (!left_more || !right_more) return left_more == right_more ? 0 : left_more ? 1 : -1;
    const std::string left_name(left_rest.substr(0, left_comma));
    const std::string right_name(right_rest.substr(0, right_comma));
    const int names = Sign(left_name.compare(right_name));  // unsigned bytes, prefix first
    if (names != 0) return names;
    const int values = CompareParameter(left, right, left_name.c_str());
    if (values != 0) return values;
    left_rest.remove_prefix(left_comma + 1);
    right_rest.remove_prefix(right_comma + 1);
  }
}

}  // namespace

// The chains are walked down while their codes agree and are not 0; the deepest pair
// decides first, and each record pair above it is looked at only while everything below
// compared equal. This is the order of comparing each pair's reasons before its
// parameters, without a recursion as deep as the chains.
int CompareErrors(const Common::Error& left, const Common::Error& right) {
  std::vector<std::pair<Common::Error, Common::Error>> agreeing;
  Common::Error l = left;
  Common::Error r = right;
  int result = 0;
  for (;;) {
    if (l.Code() != r.Code()) {
      result = l.Code() < r.Code() ? -1 : 1;
      break;
    }
    if (l.Code() == 0) break;
    Common::Error l_reason = l.Reason();
    Common::Error r_reason = r.Reason();
    agreeing.emplace_back(std::move(l), std::move(r));
    l = std::move(l_reason);
    r = std::move(r_reason);
  }
  for (auto it = agreeing.rbegin(); it != agreeing.rend() && result == 0; ++it) {
    result = CompareParameters(it->first, it->second);
  }
  return result;
}

int CompareErrorValues(const View::ErrorValue& left, const View::ErrorValue& right) {
  return CompareErrors(left.GetValue(), right.GetValue());
}

}  // namespace Por::Util
