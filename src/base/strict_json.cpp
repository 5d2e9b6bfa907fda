#include "base/strict_json.h"

#include <algorithm>

namespace zarilon {

std::expected<const Json*, std::string> StrictObject::find_unique(std::string_view key) const {
  auto count = std::count(keys.begin(), keys.end(), key);
  if (count == 0) return nullptr;
  if (count > 1) return std::unexpected("duplicate field `" + std::string(key) + "`");
  return &value.at(std::string(key));
}

std::expected<StrictObject, std::string> parse_strict_object(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected(std::string("byte-order mark before the value"));
  if (json_nesting_exceeds_limit(text)) return std::unexpected(std::string("nested too deep"));
  StrictObject object;
  // The parser callback sees every key as it is read, before the object merges repeats.
  auto record_keys = [&object](int depth, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::key && depth == 1) object.keys.push_back(parsed.get<std::string>());
    return true;
  };
  try {
    object.value = Json::parse(text.begin(), text.end(), record_keys);
  } catch (const Json::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
  if (!object.value.is_object()) return std::unexpected(std::string("expected a JSON object"));
  return object;
}

}  // namespace zarilon
