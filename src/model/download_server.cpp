#include "model/download_server.h"

#include "model/server_address.h"
#include "model/trust_roots.h"
#include "shell/app_handle.h"
#include "shell/platform/platform.h"

#include <fmt/format.h>

namespace zarilon {
namespace {

// Far more than every public root in PEM form; a test's own authority is a few kilobytes.
constexpr std::uint64_t TRUST_ROOTS_MAX_BYTES = std::uint64_t{4} << 20;

}  // namespace

std::expected<DownloadServerOverrides, std::string> load_download_server_overrides(
    const std::optional<std::string>& base_url, const std::optional<std::filesystem::path>& ca_file) {
  DownloadServerOverrides overrides;
  overrides.base_url = base_url;
  if (ca_file) {
    auto pem = platform::read_regular_file(*ca_file, TRUST_ROOTS_MAX_BYTES);
    if (!pem) return std::unexpected(fmt::format("read({}): {}", ca_file->string(), pem.error().message()));
    overrides.trust_roots_pem = std::move(*pem);
  }
  return overrides;
}

DownloadServer download_server(const AppHandle& app) {
  DownloadServer server;
  auto overrides = app.try_state<DownloadServerOverrides>();
  server.base_url = overrides && overrides->base_url ? *overrides->base_url : model_server_base_url();
  if (overrides && overrides->trust_roots_pem) {
    server.trust_roots_pem = *overrides->trust_roots_pem;
    server.owner = overrides;
  } else {
    server.trust_roots_pem = compiled_trust_roots();
  }
  return server;
}

}  // namespace zarilon
