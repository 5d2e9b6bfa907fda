#include "e2e/x11_desktop.h"

#include "support/window_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace zarilon::test {
namespace {

using namespace std::chrono_literals;

struct XDisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

// The children of the root window, bottom first.
std::vector<Window> top_level_windows(Display* display) {
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned count = 0;
  std::vector<Window> windows;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return windows;
  windows.assign(children, children + count);
  if (children) XFree(children);
  return windows;
}

// A window's text property of the given type; empty when it has none.
std::string text_property(Display* display, Window window, Atom property, Atom type) {
  Atom actual = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* value = nullptr;
  std::string text;
  if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actual, &format, &items, &after, &value) ==
          Success &&
      value) {
    text.assign(reinterpret_cast<char*>(value), items);
    XFree(value);
  }
  return text;
}

bool is_viewable(Display* display, Window window, XWindowAttributes& attributes) {
  return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// The top-level window whose _NET_WM_NAME is `title`; 0 when there is none.
Window find_titled_window(Display* display, const std::string& title) {
  const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  for (Window window : top_level_windows(display)) {
    XWindowAttributes attributes{};
    if (text_property(display, window, name, utf8) == title && is_viewable(display, window, attributes)) return window;
  }
  return 0;
}

bool mapped_popup_exists(Display* display) {
  for (Window window : top_level_windows(display)) {
    XWindowAttributes attributes{};
    if (is_viewable(display, window, attributes) && attributes.override_redirect) return true;
  }
  return false;
}

}  // namespace

bool x11_set_root_text(const std::string& display_name, const std::string& name, const std::string& text) {
  std::unique_ptr<Display, XDisplayCloser> display(XOpenDisplay(display_name.c_str()));
  if (!display) return false;
  Atom property = XInternAtom(display.get(), name.c_str(), False);
  XChangeProperty(display.get(), DefaultRootWindow(display.get()), property, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  XSync(display.get(), False);
  return true;
}

std::string x11_root_text(const std::string& display_name, const std::string& name) {
  std::unique_ptr<Display, XDisplayCloser> display(XOpenDisplay(display_name.c_str()));
  if (!display) return {};
  return text_property(display.get(), DefaultRootWindow(display.get()), XInternAtom(display.get(), name.c_str(), False),
                       XA_STRING);
}

bool x11_window_exists(const std::string& display_name, const std::string& title) {
  std::unique_ptr<Display, XDisplayCloser> display(XOpenDisplay(display_name.c_str()));
  return display && find_titled_window(display.get(), title) != 0;
}

bool x11_send_close_request(const std::string& display_name, const std::string& title) {
  std::unique_ptr<Display, XDisplayCloser> display(XOpenDisplay(display_name.c_str()));
  if (!display) return false;
  Window window = find_titled_window(display.get(), title);
  if (!window) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display.get(), window, False, NoEventMask, &event);
  XFlush(display.get());
  return true;
}

bool x11_pick_context_menu_entry(const std::string& display_name, const std::string& title, int x, int y, int downs) {
  std::unique_ptr<Display, XDisplayCloser> display(XOpenDisplay(display_name.c_str()));
  if (!display) return false;
  Display* d = display.get();
  Window window = find_titled_window(d, title);
  if (!window) return false;
  int root_x = 0, root_y = 0;
  Window child = 0;
  XTranslateCoordinates(d, window, DefaultRootWindow(d), x, y, &root_x, &root_y, &child);
  auto pause = [d](int ms) {
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  };
  XTestFakeMotionEvent(d, -1, root_x, root_y, CurrentTime);
  pause(200);
  XTestFakeButtonEvent(d, 3, True, CurrentTime);
  pause(100);
  XTestFakeButtonEvent(d, 3, False, CurrentTime);
  // The menu comes from the web process, as a mapped pop-up window of its own.
  if (!eventually([&] { return mapped_popup_exists(d); }, 10s)) return false;
  pause(200);
  auto press = [&](KeySym key) {
    const KeyCode code = XKeysymToKeycode(d, key);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    pause(100);
  };
  for (int i = 0; i < downs; ++i) press(XK_Down);
  press(XK_Return);
  pause(300);
  return true;
}

}  // namespace zarilon::test
