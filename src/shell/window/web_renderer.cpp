#include "shell/window/web_renderer.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace zarilon::window {
namespace {

bool has_gpu_render_node() {
  std::error_code error;
  for (std::filesystem::directory_iterator it("/dev/dri", error), end; !error && it != end; it.increment(error))
    if (it->path().filename().string().starts_with("renderD")) return true;
  return false;
}

}  // namespace

void choose_web_renderer() {
  if (!has_gpu_render_node()) setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", /*overwrite=*/0);
}

}  // namespace zarilon::window
