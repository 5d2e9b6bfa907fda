#include "model/update_check.h"

#include "model/download.h"
#include "model/download_digest.h"
#include "model/local_model.h"
#include "model/manifest.h"
#include "model/tiers.h"
#include "shell/app_state.h"
#include "shell/platform/platform.h"

#include <optional>
#include <vector>

namespace zarilon {
namespace {

std::optional<LocalModel> read_local_model(const AppHandle& app, ModelTier tier) {
  auto path = model_source_path(app, tier);
  if (!path) return std::nullopt;
  return read_local_model_record(*path);
}

// The digest of the tier's model file in the per-user data folder; absent when there is no
// such regular file or reading it fails part-way.
std::optional<std::string> hash_installed_model(const AppHandle& app, ModelTier tier) {
  auto path = app.app_local_data_path(model_file_relative_path(tier));
  if (!path) return std::nullopt;
  auto file = platform::ReadFile::open_regular(*path);
  if (!file) return std::nullopt;
  std::vector<char> buffer(HASH_READ_BYTES, '\0');
  Sha256 digest;
  while (true) {
    auto got = file->read(buffer.data(), buffer.size());
    if (!got) return std::nullopt;
    if (*got == 0) break;
    digest.update({buffer.data(), *got});
  }
  return sha256_hex(digest);
}

std::optional<std::string> manifest_file_name(const ModelManifest& manifest, ModelTier tier) {
  const auto& name = tier == ModelTier::small ? manifest.small : manifest.medium;
  if (name && is_valid_model_file_name(*name)) return name;
  return std::nullopt;
}

}  // namespace

void spawn_update_check(const AppHandle& app) {
  app.spawn_blocking([app] { check_model_update(app); });
}

void check_model_update(const AppHandle& app) {
  auto manifest = fetch_manifest(app);
  if (!manifest) return;
  // Taken now: if the setting changed since the load, this may be another tier.
  const ModelTier tier = resolve_model_tier(app);
  const auto record = read_local_model(app, tier);
  const auto new_name = manifest_file_name(*manifest, tier);

  std::string local_digest;
  if (record && !record->hash.empty()) {
    local_digest = record->hash;
  } else {
    auto computed = hash_installed_model(app, tier);
    if (!computed) return;
    local_digest = std::move(*computed);
    // Written whatever the comparison below gives, so the next start skips the hashing.
    write_local_model_record(app, tier, new_name ? *new_name : std::string(model_file_name(tier)), local_digest);
  }

  const auto& new_digest = tier == ModelTier::small ? manifest->small_h : manifest->medium_h;
  if (new_digest) {
    if (!digest_matches(*new_digest, local_digest)) publish_model_update(app, *new_digest);
    return;
  }
  // Without a digest only a changed name tells, and only against a name we recorded.
  if (record && new_name && *new_name != record->file) publish_model_update(app, *new_name);
}

void publish_model_update(const AppHandle& app, const std::string& text) {
  if (auto state = app.try_state<AppState>()) {
    auto pending = state->pending_update.lock();
    if (!pending.poisoned()) *pending = text;
  }
  app.emit("model-update-available", Json(text));
}

}  // namespace zarilon
