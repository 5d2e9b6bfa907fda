#include "shell/window/run.h"

#include "shell/platform/platform.h"
#include "shell/setup_app.h"
#include "shell/window/app_window.h"
#include "shell/window/gtk_compat.h"
#include "shell/window/run_events.h"
#include "shell/window/web_renderer.h"
#include "shell/window/window_config.h"
#include "shell/window/window_services.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string_view>

namespace zarilon::window {
namespace {

constexpr std::size_t config_thread_stack_bytes = 8 * 1024 * 1024;
constexpr int fatal_status = 101;

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  // The C run time's normal exit: exit handlers run, as after any fatal error.
  std::exit(fatal_status);
}

struct ConfigJob {
  std::optional<GeneratedContext> context;
};

void build_config_on_thread(void* raw) {
  auto& job = *static_cast<ConfigJob*>(raw);
  auto context = build_generated_context();
  if (!context) {
    std::fprintf(stderr, "the generated configuration failed during its creation: %s\n", context.error().c_str());
    platform::immediate_exit(fatal_status);
  }
  job.context = std::move(*context);
}

GeneratedContext build_config() {
  ConfigJob job;
  if (auto error = platform::run_on_thread_with_stack(config_thread_stack_bytes, "generated-config",
                                                      build_config_on_thread, &job))
    fatal("unable to create thread with 8MiB stack: " + error.message());
  return std::move(*job.context);
}

WindowOptions parse_options(int argc, char** argv) {
  WindowOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--automation") {
      options.automation = true;
    } else {
      std::fprintf(stderr, "zarilon: unknown option %s\nusage: zarilon [--automation]\n", argv[i]);
      std::exit(2);
    }
  }
  return options;
}

}  // namespace

void run(int argc, char** argv) {
  GeneratedContext context = build_config();

  // Building the application: the display, the program's name for the desktop.
  g_set_prgname(context.identity.app_id.c_str());
  g_set_application_name(context.identity.product_name.c_str());
  choose_web_renderer();
  if (!gtk_init_check(&argc, &argv)) fatal("error while building the application: cannot open the display");
  WindowOptions options = parse_options(argc, argv);

  auto services = std::make_shared<WindowServices>(context.page_origin);
  AppHandle app(services);

  AppWindow window = create_app_window(context, options, app,
                                       [app] { on_run_event(app, RunEvent::window_close_request); });
  services->attach(window.view);

  std::expected<void, std::string> setup;
  try {
    setup = setup_app(app);
  } catch (const std::exception& failure) {
    setup = std::unexpected(std::string(failure.what()));
  }
  if (!setup) fatal("Failed to setup app: " + setup.error());
  // The page loads only now, so its first command already finds the application state.
  load_page(window, context);
  on_run_event(app, RunEvent::ready);

  gtk_main();
  on_run_event(app, RunEvent::loop_exit);
  std::exit(0);
}

}  // namespace zarilon::window
