#include "base/strict_json.h"

#include <fmt/format.h>

#include <algorithm>

namespace zarilon {

std::expected<const Json*, std::string> StrictValue::find_unique(std::string_view key) const {
  auto count = std::count(keys.begin(), keys.end(), key);
  if (count == 0) return nullptr;
  if (count > 1) return std::unexpected("duplicate field `" + std::string(key) + "`");
  return &value.at(std::string(key));
}

std::expected<StrictValue, std::string> parse_strict_json(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected(std::string("byte-order mark before the value"));
  // No valid JSON text holds a raw NUL, and the parser would stop reading at it.
  if (auto nul = text.find('\0'); nul != std::string_view::npos)
    return std::unexpected(fmt::format("NUL byte at offset {}", nul));
  // The parser builds and copies values by recursion: deep nesting must not reach it.
  if (json_nesting_exceeds_limit(text)) return std::unexpected(std::string("nested too deep"));
  StrictValue parsed;
  // The parser callback sees every key as it is read, before the object merges repeats.
  auto record_keys = [&parsed](int depth, Json::parse_event_t event, Json& value) {
    if (event == Json::parse_event_t::key && depth == 1) parsed.keys.push_back(value.get<std::string>());
    return true;
  };
  try {
    parsed.value = Json::parse(text.begin(), text.end(), record_keys);
  } catch (const Json::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
  if (!parsed.value.is_object()) parsed.keys.clear();
  return parsed;
}

std::expected<StrictValue, std::string> parse_strict_object(std::string_view text) {
  auto parsed = parse_strict_json(text);
  if (parsed && !parsed->value.is_object()) return std::unexpected(std::string("expected a JSON object"));
  return parsed;
}

}  // namespace zarilon
