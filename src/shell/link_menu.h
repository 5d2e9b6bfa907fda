#pragma once
// What the web view's context menu may offer. The page's links leave the program only
// through the link rules, and the page's state lives in the page: so the menu never offers to
// fetch, save or show a link inside the web view, and never to reload or go back or forward.

#include <optional>
#include <string>
#include <vector>

namespace zarilon {

enum class MenuEntry {
  open_link,       // open the link in the desktop's default handler, through the link rules
  copy_link,       // copy the link's address
  copy,            // copy the selection
  cut,             // editing entries, in an editable field only
  paste,
  delete_text,
  select_all,
};

struct MenuContext {
  std::optional<std::string> link;  // the link under the pointer
  bool selection = false;           // the pointer is over selected text
  bool editable = false;            // the pointer is over an editable field
};

// The entries for `context`, in menu order; empty means no menu at all.
std::vector<MenuEntry> allowed_menu_entries(const MenuContext& context);

// Opens `link` as the page would: the maker's site and mail links as `open_url`, every other
// web link as `open_external_url`; anything else is refused with their error.
std::optional<std::string> open_link_by_the_rules(const std::string& link);

}  // namespace zarilon
