// First paint of the window program: how long after the window maps the page first shows,
// beside how long the window takes to map. Each start runs on a private X server (Xvfb) with
// a fresh data folder and no network; the window's pixels are read back until they are no
// longer the blank of an empty window.

#include "bench_support.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using zarilon::bench::Clock;
using zarilon::bench::seconds_since;

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int stdout_fd = -1) {
  std::vector<char*> args, vars;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& v : env) vars.push_back(const_cast<char*>(v.c_str()));
  vars.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdout_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), vars.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// A private X server; its display name.
struct XServer {
  pid_t pid = -1;
  std::string display;
  XServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid = spawn({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp", "-screen", "0", "1280x1024x24"},
                {});
    close(fds[1]);
    char buffer[32] = {};
    ssize_t n = read(fds[0], buffer, sizeof buffer - 1);
    close(fds[0]);
    if (n > 0) display = ":" + std::string(buffer, static_cast<std::size_t>(n - (buffer[n - 1] == '\n' ? 1 : 0)));
  }
  ~XServer() { stop(pid); }
};

Window find_viewable_top_level(Display* display) {
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
        !attributes.override_redirect && attributes.width > 200)
      found = children[i];
  }
  if (children) XFree(children);
  return found;
}

// The page has painted when the window shows more than a handful of colours.
bool shows_the_page(Display* display, Window window) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes)) return false;
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (!image) return false;
  std::set<unsigned long> colours;
  for (int y = 0; y < attributes.height && colours.size() <= 8; y += 4)
    for (int x = 0; x < attributes.width && colours.size() <= 8; x += 4) colours.insert(XGetPixel(image, x, y));
  XDestroyImage(image);
  return colours.size() > 8;
}

struct Start {
  double map = 0;    // seconds from the start of the process to the mapped window
  double paint = 0;  // seconds from the start of the process to the first painted page
};

std::optional<Start> measure_one(const fs::path& program, const fs::path& folder) {
  XServer x;
  if (x.display.empty()) return std::nullopt;
  fs::remove_all(folder);
  fs::create_directories(folder / "home");
  const std::string dead = "http://127.0.0.1:9";
  std::vector<std::string> env = {"DISPLAY=" + x.display,
                                  "HOME=" + (folder / "home").string(),
                                  "XDG_DATA_HOME=" + (folder / "data").string(),
                                  "XDG_CACHE_HOME=" + (folder / "cache").string(),
                                  "XDG_CONFIG_HOME=" + (folder / "config").string(),
                                  "XDG_RUNTIME_DIR=" + folder.string(),
                                  "https_proxy=" + dead, "http_proxy=" + dead, "all_proxy=" + dead,
                                  "PATH=/usr/bin:/bin"};
  for (const char* keep : {"GDK_BACKEND", "WEBKIT_DISABLE_COMPOSITING_MODE", "LIBGL_ALWAYS_SOFTWARE", "WEBKIT_SKIA_ENABLE_CPU_RENDERING", "WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_DMABUF_RENDERER_DISABLE_GBM", "WEBKIT_SKIA_GPU_PAINTING_THREADS", "WEBKIT_SKIA_CPU_PAINTING_THREADS"})
    if (const char* value = std::getenv(keep)) env.push_back(std::string(keep) + "=" + value);
  Display* display = nullptr;
  for (int i = 0; i < 100 && !display; ++i) {
    display = XOpenDisplay(x.display.c_str());
    if (!display) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!display) return std::nullopt;

  const auto started = Clock::now();
  const pid_t pid = spawn({program.string()}, env);
  Start start;
  Window window = 0;
  while (seconds_since(started) < 20) {
    if (!window && (window = find_viewable_top_level(display))) start.map = seconds_since(started);
    if (window && shows_the_page(display, window)) {
      start.paint = seconds_since(started);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  stop(pid);
  XCloseDisplay(display);
  if (start.paint == 0) return std::nullopt;
  return start;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path program = fs::canonical("/proc/self/exe").parent_path() / "zarilon";
  const fs::path folder = zarilon::bench::bench_folder(argc, argv) / "first-paint";
  std::vector<double> maps, paints_after_map;
  for (int run = 0; run < 7; ++run) {
    auto start = measure_one(program, folder);
    if (!start) {
      std::fprintf(stderr, "start %d: the page never showed\n", run + 1);
      return 1;
    }
    maps.push_back(start->map);
    paints_after_map.push_back(start->paint - start->map);
  }
  const double map = zarilon::bench::median(maps), paint = zarilon::bench::median(paints_after_map);
  std::printf("window maps after      %.3f s (median of %zu starts)\n", map, maps.size());
  std::printf("page paints after map  %.3f s (goal: under 0.5 s)\n", paint);
  std::printf("ratio first paint after map / window map time: %.2f\n", paint / map);
}
