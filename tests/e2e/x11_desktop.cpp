#include "e2e/x11_desktop.h"

#include "support/window_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <memory>
#include <thread>

namespace zarilon::test {
namespace {

using namespace std::chrono_literals;

struct XDisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

// The top-level window whose _NET_WM_NAME is `title`; 0 when there is none.
Window find_titled_window(Display* display, const std::string& title) {
  Atom name_atom = XInternAtom(display, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* value = nullptr;
    if (XGetWindowProperty(display, children[i], name_atom, 0, 1024, False, utf8, &type, &format, &items, &after,
                           &value) == Success &&
        value) {
      if (std::string(reinterpret_cast<char*>(value), items) == title) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
          found = children[i];
      }
      XFree(value);
    }
  }
  if (children) XFree(children);
  return found;
}

bool mapped_popup_exists(Display* display) {
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return false;
  bool found = false;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes{};
    found = XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
            attributes.override_redirect;
  }
  if (children) XFree(children);
  return found;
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
  Atom property = XInternAtom(display.get(), name.c_str(), False);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* value = nullptr;
  std::string text;
  if (XGetWindowProperty(display.get(), DefaultRootWindow(display.get()), property, 0, 1024, False, XA_STRING, &type,
                         &format, &items, &after, &value) == Success &&
      value) {
    text.assign(reinterpret_cast<char*>(value), items);
    XFree(value);
  }
  return text;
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
