#include "base/strict_json.h"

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
  switch (json_text_flaw(text)) {
    case JsonTextFlaw::nul_byte:
      return std::unexpected(std::string("NUL byte in the text"));
    case JsonTextFlaw::too_deep:
      return std::unexpected(std::string("nested too deep"));
    case JsonTextFlaw::none:
      break;
  }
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
