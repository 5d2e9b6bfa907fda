#include "shell/data_files.h"

#include "base/file_status.h"
#include "base/utf8.h"
#include "shell/platform/platform.h"

#include <fmt/format.h>

namespace zarilon {
DataPath resolve_in_app_local_data(const AppHandle& app, const std::filesystem::path& relative) {
  auto path = app.app_local_data_path(relative);
  if (!path) return std::unexpected(fmt::format("cannot resolve AppLocalData path: {}", path.error()));
  return path;
}

DataPath settings_path(const AppHandle& app) { return resolve_in_app_local_data(app, "settings.json"); }
DataPath profile_path(const AppHandle& app) { return resolve_in_app_local_data(app, "profile.json"); }
DataPath conversations_path(const AppHandle& app) { return resolve_in_app_local_data(app, "conversations.json"); }

std::expected<std::string, std::string> read_data_file(const AppHandle& app, DataPathFunction path_of,
                                                       std::uint64_t max_bytes) {
  auto path = path_of(app);
  if (!path) return std::unexpected(path.error());
  auto text = platform::read_regular_file(*path, max_bytes);
  if (!text) {
    if (platform::is_not_found(text.error())) return std::string();
    return std::unexpected(fmt::format("read({}): {}", path->string(), text.error().message()));
  }
  if (!is_valid_utf8(*text)) return std::unexpected(fmt::format("read({}): stream did not contain valid UTF-8", path->string()));
  return std::move(*text);
}

std::expected<void, std::string> write_data_file(const AppHandle& app, DataPathFunction path_of, std::string_view text) {
  auto path = path_of(app);
  if (!path) return std::unexpected(path.error());

  if (auto created = create_parent_folders(*path); !created) return created;

  auto temporary = *path;
  temporary.replace_extension("json.tmp");
  if (auto write_error = platform::write_file_durably(temporary, text))
    return std::unexpected(fmt::format("write({}): {}", temporary.string(), write_error.message()));

  std::error_code error;
  std::filesystem::rename(temporary, *path, error);
  if (error)
    return std::unexpected(fmt::format("rename({} -> {}): {}", temporary.string(), path->string(), error.message()));
  return {};
}

}  // namespace zarilon
