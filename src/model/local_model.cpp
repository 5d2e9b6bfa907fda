#include "model/local_model.h"

#include "shell/platform/platform.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace zarilon {
namespace {

using Field = std::string LocalModel::*;
constexpr std::array<std::pair<std::string_view, Field>, 3> record_fields{{
    {"tier", &LocalModel::tier},
    {"file", &LocalModel::file},
    {"hash", &LocalModel::hash},
}};

std::expected<std::string, std::string> text_of(const Json& value, std::string_view field) {
  if (!value.is_string())
    return std::unexpected("invalid type: " + std::string(value.type_name()) + " for `" + std::string(field) +
                           "`, expected a string");
  return value.get<std::string>();
}

std::expected<LocalModel, std::string> record_from_object(const Json& object, const std::vector<std::string>& keys) {
  for (auto key = keys.begin(); key != keys.end(); ++key)
    if (std::find(std::next(key), keys.end(), *key) != keys.end())
      return std::unexpected("duplicate field `" + *key + "`");
  LocalModel record;
  for (const auto& [name, field] : record_fields) {
    auto found = object.find(std::string(name));
    if (found == object.end()) {
      if (name == "hash") continue;  // an older record without a digest
      return std::unexpected("missing field `" + std::string(name) + "`");
    }
    auto text = text_of(*found, name);
    if (!text) return std::unexpected(text.error());
    record.*field = std::move(*text);
  }
  return record;
}

std::expected<LocalModel, std::string> record_from_array(const Json& array) {
  if (array.size() < 2 || array.size() > 3)
    return std::unexpected("invalid length " + std::to_string(array.size()) + ", expected 2 or 3 elements");
  LocalModel record;
  for (std::size_t i = 0; i < array.size(); ++i) {
    auto text = text_of(array[i], record_fields[i].first);
    if (!text) return std::unexpected(text.error());
    record.*record_fields[i].second = std::move(*text);
  }
  return record;
}

}  // namespace

std::expected<LocalModel, std::string> deserialize_local_model(std::string_view text) {
  // The general reader would skip a byte-order mark and merge repeated members silently.
  if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected(std::string("byte-order mark before the value"));
  if (json_nesting_exceeds_limit(text)) return std::unexpected(std::string("nested too deep"));
  std::vector<std::string> keys;
  auto record_keys = [&keys](int depth, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::key && depth == 1) keys.push_back(parsed.get<std::string>());
    return true;
  };
  Json value;
  try {
    value = Json::parse(text.begin(), text.end(), record_keys);
  } catch (const Json::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
  if (value.is_object()) return record_from_object(value, keys);
  if (value.is_array()) return record_from_array(value);
  return std::unexpected("invalid type: " + std::string(value.type_name()) + ", expected a record");
}

std::string serialize_local_model(const LocalModel& record) {
  return json_dump(Json{{"tier", record.tier}, {"file", record.file}, {"hash", record.hash}});
}

void write_local_model_record(const AppHandle& app, ModelTier tier, std::string_view file, std::string_view hash) {
  auto path = model_source_path(app, tier);
  if (!path) return;
  LocalModel record{std::string(model_tier_text(tier)), std::string(file), std::string(hash)};
  (void)platform::write_file_once(*path, serialize_local_model(record));
}

}  // namespace zarilon
