#pragma once
// The page's three documents in the per-user data folder, stored byte for byte.

#include "shell/app_handle.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace zarilon {

using DataPath = std::expected<std::filesystem::path, std::string>;
using DataPathFunction = DataPath (*)(const AppHandle&);

// `relative` in AppLocalData, or "cannot resolve AppLocalData path: <the shell's reason>".
DataPath resolve_in_app_local_data(const AppHandle& app, const std::filesystem::path& relative);

DataPath settings_path(const AppHandle& app);
DataPath profile_path(const AppHandle& app);
DataPath conversations_path(const AppHandle& app);

// The most of a page file that the load commands hand back to the page.
inline constexpr std::uint64_t DATA_FILE_MAX_BYTES = std::uint64_t{256} << 20;
// The most the native readers take of settings.json and profile.json: both hold one small
// object, and both are read while a model job holds the chat model.
inline constexpr std::uint64_t NATIVE_DATA_FILE_MAX_BYTES = std::uint64_t{1} << 20;

// The file's text; a missing file (or folder on its path) reads as the empty text. Only a
// regular file of at most `max_bytes` bytes is read: anything else is a "read(...)" error.
std::expected<std::string, std::string> read_data_file(const AppHandle& app, DataPathFunction path_of,
                                                       std::uint64_t max_bytes = DATA_FILE_MAX_BYTES);

// Writes through "<name>.json.tmp", flushed to disk, then renamed over the target, so a
// reader (or a crash) sees the old text or the new one, whole.
std::expected<void, std::string> write_data_file(const AppHandle& app, DataPathFunction path_of, std::string_view text);

}  // namespace zarilon
