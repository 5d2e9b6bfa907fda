#include "shell/setup_app.h"

#include "base/file_status.h"
#include "model/llama_backend.h"
#include "model/local_model.h"
#include "model/model_loader.h"
#include "model/tiers.h"
#include "shell/app_state.h"
#include "shell/migrate_file.h"

#include <atomic>
#include <optional>

namespace zarilon {
namespace {

namespace fs = std::filesystem;

// Claimed by the first run of the hook; a second run stops at once, before touching anything.
std::atomic<bool> backend_claimed{false};

std::expected<void, std::string> init_backend_once() {
  if (backend_claimed.exchange(true)) return std::unexpected(std::string("llama backend is already initialized"));
  if (llama_backend_initialized()) {
    // Someone filled the back-end cell without the hook: leave it and refuse.
    backend_claimed.store(false);
    return std::unexpected(std::string("backend already initialized"));
  }
  init_llama_backend();
  return {};
}

// The tier a legacy record names, exactly; anything else (no record, unreadable, another
// text) leaves the choice to the memory rule. The user's setting plays no part.
ModelTier legacy_tier(const AppHandle& app) {
  if (auto record_path = app_local_data_file(app, "models/main.source")) {
    if (auto record = read_local_model_record(*record_path)) {
      if (record->tier == "medium") return ModelTier::medium;
      if (record->tier == "small") return ModelTier::small;
    }
  }
  return auto_tier_is_medium(app) ? ModelTier::medium : ModelTier::small;
}

}  // namespace

void migrate_legacy_model(const AppHandle& app) {
  auto legacy_model = app_local_data_file(app, "models/main.gguf");
  if (!legacy_model || !metadata_readable(*legacy_model)) return;
  const ModelTier tier = legacy_tier(app);
  migrate_file(legacy_model, app_local_data_file(app, model_file_relative_path(tier)));
  migrate_file(app_local_data_file(app, "models/main.source"), app_local_data_file(app, model_record_relative_path(tier)));
}

std::expected<void, std::string> setup_app(const AppHandle& app) {
  if (auto backend = init_backend_once(); !backend) return backend;
  // A state registered earlier stays; the new one is dropped.
  app.manage(std::make_shared<AppState>());
  // Before the load job, which must see the tier names.
  migrate_legacy_model(app);
  // The chat model loads in the background; its status reaches the page as events.
  app.spawn_blocking([app] { load_model_job(app); });
  return {};
}

}  // namespace zarilon
