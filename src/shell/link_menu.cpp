#include "shell/link_menu.h"

#include "build_config.h"
#include "shell/link_opening.h"

namespace zarilon {

std::vector<MenuEntry> allowed_menu_entries(const MenuContext& context) {
  std::vector<MenuEntry> entries;
  if (context.link && !context.link->empty()) {
    if (is_web_or_mail_url(*context.link)) entries.push_back(MenuEntry::open_link);
    entries.push_back(MenuEntry::copy_link);
  }
  if (context.editable) {
    entries.insert(entries.end(),
                   {MenuEntry::cut, MenuEntry::copy, MenuEntry::paste, MenuEntry::delete_text, MenuEntry::select_all});
  } else if (context.selection) {
    entries.push_back(MenuEntry::copy);
  }
  return entries;
}

std::optional<std::string> open_link_by_the_rules(const std::string& link) {
  auto opened = is_site_or_mail_url(link, build::site_host) ? open_url(link) : open_external_url(link);
  if (!opened) return opened.error();
  return std::nullopt;
}

}  // namespace zarilon
