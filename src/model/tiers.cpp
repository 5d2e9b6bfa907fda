#include "model/tiers.h"

#include "base/file_status.h"
#include "base/strict_json.h"
#include "shell/app_handle.h"
#include "shell/data_files.h"
#include "shell/platform/platform.h"

#include <vector>

namespace zarilon {
namespace fs = std::filesystem;

std::string_view model_tier_text(ModelTier tier) { return tier == ModelTier::small ? "small" : "medium"; }

std::string_view model_file_name(ModelTier tier) {
  return tier == ModelTier::small ? "model-s.gguf" : "model-m.gguf";
}

fs::path model_file_relative_path(ModelTier tier) { return fs::path("models") / model_file_name(tier); }

fs::path model_record_relative_path(ModelTier tier) {
  return fs::path("models") / (tier == ModelTier::small ? "model-s.source" : "model-m.source");
}

TierSetting parse_model_tier_setting(std::string_view settings_text) {
  auto settings = parse_strict_object(settings_text);
  if (!settings) return TierSetting::automatic;
  auto tier = settings->find_unique("modelTier");
  if (!tier || !*tier || !(*tier)->is_string()) return TierSetting::automatic;
  const auto& text = (*tier)->get_ref<const std::string&>();
  if (text == "small") return TierSetting::small;
  if (text == "medium") return TierSetting::medium;
  return TierSetting::automatic;
}

TierSetting read_model_tier_setting(const AppHandle& app) {
  // A missing file reads as the empty text, which is no object: automatic as well.
  auto text = read_data_file(app, settings_path, NATIVE_DATA_FILE_MAX_BYTES);
  if (!text) return TierSetting::automatic;
  return parse_model_tier_setting(*text);
}

bool memory_allows_medium(std::optional<std::uint64_t> total_memory) {
  return total_memory && *total_memory >= MEDIUM_TIER_MIN_MEMORY;
}

std::uint64_t memory_in_whole_gib(std::optional<std::uint64_t> total_memory) {
  return total_memory ? *total_memory >> 30 : 0;
}

bool auto_tier_is_medium(const AppHandle&) { return memory_allows_medium(platform::total_physical_memory()); }

namespace {

// The memory is consulted only when the setting leaves the choice to the program.
template <class MediumByMemory>
ModelTier tier_for(TierSetting setting, MediumByMemory medium_by_memory) {
  switch (setting) {
    case TierSetting::small: return ModelTier::small;
    case TierSetting::medium: return ModelTier::medium;
    case TierSetting::automatic: break;
  }
  return medium_by_memory() ? ModelTier::medium : ModelTier::small;
}

}  // namespace

ModelTier resolve_model_tier(const AppHandle& app) {
  return tier_for(read_model_tier_setting(app), [&] { return auto_tier_is_medium(app); });
}

ModelSearchFolders model_search_folders(const AppHandle& app) {
  ModelSearchFolders folders;
  if (auto dir = app.app_local_data_path({})) folders.app_local_data = *dir;
  if (auto dir = app.resource_path({})) folders.resources = *dir;
  if (auto exe = platform::executable_path(); exe && exe->has_parent_path()) folders.executable = exe->parent_path();
  return folders;
}

std::optional<fs::path> find_model_file_in(const ModelSearchFolders& folders, ModelTier tier) {
  std::vector<fs::path> candidates;
  auto relative = model_file_relative_path(tier);
  if (folders.app_local_data) candidates.push_back(*folders.app_local_data / relative);
  if (folders.resources) candidates.push_back(*folders.resources / relative);
  if (folders.executable) {
    candidates.push_back(*folders.executable / relative);
    candidates.push_back(*folders.executable / "models" / "main.gguf");
    candidates.push_back(*folders.executable / "main.gguf");
  }
  for (auto& candidate : candidates)
    if (metadata_readable(candidate)) return candidate;
  return std::nullopt;
}

std::optional<fs::path> find_model_file(const AppHandle& app, ModelTier tier) {
  return find_model_file_in(model_search_folders(app), tier);
}

std::optional<fs::path> model_source_path(const AppHandle& app, ModelTier tier) {
  return app_local_data_file(app, model_record_relative_path(tier));
}

Json get_model_tier_state(const AppHandle& app) {
  auto setting = read_model_tier_setting(app);
  auto memory = platform::total_physical_memory();
  ModelTier current = tier_for(setting, [&] { return memory_allows_medium(memory); });
  auto folders = model_search_folders(app);
  Json state = Json::object();
  state["current"] = model_tier_text(current);
  state["auto"] = setting == TierSetting::automatic;
  state["mediumAllowed"] = true;
  state["smallDownloaded"] = find_model_file_in(folders, ModelTier::small).has_value();
  state["mediumDownloaded"] = find_model_file_in(folders, ModelTier::medium).has_value();
  state["ramGb"] = memory_in_whole_gib(memory);
  return state;
}

}  // namespace zarilon
