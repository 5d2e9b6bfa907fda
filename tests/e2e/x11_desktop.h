#pragma once
// The desktop around the window program, through X11: what a window manager and a person's
// mouse and keys do to a window.

#include <string>

namespace zarilon::test {

// The root window's text property `name`, as a client sets and reads it.
bool x11_set_root_text(const std::string& display, const std::string& name, const std::string& text);
std::string x11_root_text(const std::string& display, const std::string& name);
// A mapped top-level window with this _NET_WM_NAME exists.
bool x11_window_exists(const std::string& display, const std::string& title);
// Sends the close request a window manager sends for the close button.
bool x11_send_close_request(const std::string& display, const std::string& title);
// Right-clicks at (x, y) of the titled window's content, waits for the context menu, then
// presses the Down key `downs` times and Return, as a person picks an entry of the menu.
bool x11_pick_context_menu_entry(const std::string& display, const std::string& title, int x, int y, int downs);

}  // namespace zarilon::test
