// Arguments of operations called by name (from scripts, buttons and delayed invokes).
#pragma once

#include <string>
#include <variant>
#include <vector>

namespace engine {

using Value = std::variant<int, float, std::string>;
using Args = std::vector<Value>;

// A missing index and a string argument both give the fallback; text is not parsed, so "12" gives
// 0 by default.
inline int ArgInt(const Args& a, size_t i, int fallback = 0) {
  if (i >= a.size()) return fallback;
  if (auto* v = std::get_if<int>(&a[i])) return *v;
  // The cast drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
  if (auto* f = std::get_if<float>(&a[i])) return int(*f);
  return fallback;
}
inline float ArgFloat(const Args& a, size_t i, float fallback = 0) {
  if (i >= a.size()) return fallback;
  if (auto* f = std::get_if<float>(&a[i])) return *f;
  if (auto* v = std::get_if<int>(&a[i])) return float(*v);
  return fallback;
}
inline std::string ArgString(const Args& a, size_t i) {
  if (i >= a.size()) return {};
  if (auto* s = std::get_if<std::string>(&a[i])) return *s;
  if (auto* v = std::get_if<int>(&a[i])) return std::to_string(*v);
  // std::to_string writes six decimals, so 1.5f becomes "1.500000".
  if (auto* f = std::get_if<float>(&a[i])) return std::to_string(*f);
  return {};
}

}  // namespace engine
