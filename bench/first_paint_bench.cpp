// First paint of the window program: how long after the window maps the page first shows,
// beside how long the window takes to map. Each start runs on a private X server (Xvfb) with
// a fresh data folder and no network; the window's pixels are read back until they are no
// longer the blank of an empty window.

#include "bench_support.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/window_session.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <set>
#include <thread>

namespace {

using zarilon::bench::Clock;
using zarilon::bench::seconds_since;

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

std::optional<Start> measure_one() {
  zarilon::test::TempDir folder;
  zarilon::test::XServer x;
  Display* display = XOpenDisplay(x.display().c_str());
  if (!display) return std::nullopt;

  const auto started = Clock::now();
  // The test programs' confined environment: the folder's data, no network.
  zarilon::test::ChildProcess program(zarilon::test::window_program(), {},
                                      {.extra_env = zarilon::test::program_env(folder, x.display(), 9),
                                       .stderr_file = folder / "stderr.txt"});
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
  XCloseDisplay(display);
  if (start.paint == 0) return std::nullopt;
  return start;
}

}  // namespace

int main() {
  std::vector<double> maps, paints_after_map;
  for (int run = 0; run < 7; ++run) {
    auto start = measure_one();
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
