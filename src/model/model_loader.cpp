#include "model/model_loader.h"

#include "base/utf8.h"
#include "model/download.h"
#include "model/embed_task.h"
#include "model/exit_hook.h"
#include "model/llama_backend.h"
#include "model/model_slot.h"
#include "model/model_status.h"
#include "model/tiers.h"
#include "model/update_check.h"
#include "shell/app_state.h"
#include "shell/platform/platform.h"

#include <fmt/format.h>

#include <mutex>

namespace zarilon {
namespace {

// Run once per process: the embedding-model task and the exit hook after the first
// successful load, the update check after the first successful load job.
std::once_flag embed_task_once;
std::once_flag exit_hook_once;
std::once_flag update_check_once;

constexpr const char* no_model_error = "null result from llama cpp";

// Finds or downloads the current tier's file and loads it into `slot`, which the caller holds.
std::expected<void, std::string> load_into_slot(const AppHandle& app, llama_model_ptr& slot);

}  // namespace

std::expected<llama_model_ptr, std::string> load_model_file(const std::filesystem::path& path, std::int32_t gpu_layers) {
  const std::string& text = path.native();
  if (!is_valid_utf8(text)) return std::unexpected(fmt::format("failed to convert path {} to str", text));
  if (text.find('\0') != std::string::npos)
    return std::unexpected(fmt::format("null byte in string {}", utf8_with_replacements(text)));
  // The library would wait for ever on a FIFO and read a device without end; for it, what
  // is no regular file is no model.
  if (platform::regular_file_status(path)) return std::unexpected(std::string(no_model_error));
  auto params = llama_model_default_params();
  params.n_gpu_layers = gpu_layers;
  llama_model_ptr model(llama_model_load_from_file(text.c_str(), params));
  if (!model) return std::unexpected(std::string(no_model_error));
  return model;
}

std::expected<void, std::string> ensure_main_model(const AppHandle& app) {
  auto slot = model_slot().lock();
  if (slot.poisoned()) return std::unexpected(std::string(poisoned_lock_error));
  if (*slot) return {};
  return run_holding_slot([&] { return load_into_slot(app, *slot); });
}

namespace {

std::expected<void, std::string> load_into_slot(const AppHandle& app, llama_model_ptr& slot) {
  auto state = registered_or_private_state(app);
  auto tier = resolve_model_tier(app);
  auto path = find_model_file(app, tier);
  if (!path) {
    auto download = chat_model_download(tier);
    if (auto downloaded = download_model_file(app, download); !downloaded) return std::unexpected(downloaded.error());
    auto target = app.app_local_data_path(download.target);
    if (!target) return std::unexpected(target.error());
    path = *target;
  }

  set_model_status(app, *state, StatusLoading{});
  if (!llama_backend_initialized()) return std::unexpected(std::string("llama backend not initialized"));

  auto model = load_model_file(*path, GPU_ATTEMPT_LAYERS);
  if (!model) {
    // The GPU attempt's failure is not reported; only the CPU attempt's is.
    model = load_model_file(*path, CPU_ATTEMPT_LAYERS);
    if (!model) return std::unexpected(fmt::format("load_from_file({}): {}", path->string(), model.error()));
  }
  slot = std::move(*model);

  std::call_once(embed_task_once, [&] { spawn_embed_model_task(app); });
  std::call_once(exit_hook_once, register_exit_hook);
  return {};
}

}  // namespace

void load_model_job(const AppHandle& app) {
  auto state = registered_or_private_state(app);
  auto loaded = ensure_main_model(app);
  if (loaded) {
    set_model_status(app, *state, StatusReady{});
    std::call_once(update_check_once, [&] { spawn_update_check(app); });
  } else {
    set_model_status(app, *state, StatusFailed{loaded.error()});
  }
}

void retry_model_load(const AppHandle& app) {
  auto state = registered_or_private_state(app);
  set_model_status(app, *state, StatusLoading{});
  app.spawn_blocking([app] { load_model_job(app); });
}

}  // namespace zarilon
