// zarilon-headless: the program without a window, driven by JSON lines on standard input.

#include "model/download_server.h"
#include "shell/folders.h"
#include "shell/headless/headless_services.h"
#include "shell/headless/line_protocol.h"
#include "shell/headless/options.h"
#include "shell/platform/platform.h"
#include "shell/setup_app.h"

#include <cstdio>
#include <iostream>

int main(int argc, char** argv) {
  using namespace zarilon;
  // Rebuilds the standard streams' buffers, so it must come before any thread may write to
  // them: the setup hook starts the model load, whose back ends report on standard error.
  std::ios::sync_with_stdio(false);
  auto options = headless::parse_options({argv + 1, static_cast<std::size_t>(argc - 1)});
  if (!options) {
    std::fprintf(stderr, "zarilon-headless: %s\n%s\n", options.error().c_str(), headless::usage);
    return 2;
  }

  // Test servers: their address and the roots their certificates chain to.
  auto server_overrides = load_download_server_overrides(options->model_server, options->ca_file);
  if (!server_overrides) {
    std::fprintf(stderr, "zarilon-headless: --ca-file: %s\n", server_overrides.error().c_str());
    return 2;
  }

  headless::LineOutput output;
  auto data_dir = options->data_dir ? *options->data_dir : default_app_local_data_dir();
  auto resource_dir = options->resource_dir ? *options->resource_dir : default_resource_dir();
  AppHandle app(std::make_shared<headless::HeadlessServices>(data_dir, resource_dir, output));
  app.manage(std::make_shared<DownloadServerOverrides>(std::move(*server_overrides)));
  if (auto set_up = setup_app(app); !set_up) {
    std::fprintf(stderr, "zarilon-headless: Failed to setup app: %s\n", set_up.error().c_str());
    return 101;
  }

  headless::serve_lines(std::cin, output, app);

  // Background jobs may still run on detached workers; end at once, as the window program
  // does, rather than tear down what they use.
  std::fflush(stdout);
  platform::immediate_exit(0);
}
