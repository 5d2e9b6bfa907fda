#include "shell/link_menu.h"

#include <gtest/gtest.h>

namespace zarilon {
namespace {

using enum MenuEntry;

TEST(LinkMenu, OffersOnlyWhatTheLinkRulesAndThePageAllow) {
  struct Case {
    const char* name;
    const char* link;  // none when null
    bool selection;
    bool editable;
    std::vector<MenuEntry> entries;
  };
  const Case cases[] = {
      {"web link", "https://example.com/a.pdf", false, false, {open_link, copy_link}},
      {"mail link", "mailto:help@example.com", false, false, {open_link, copy_link}},
      {"file link: its address only", "file:///etc/passwd", false, false, {copy_link}},
      {"script link: its address only", "javascript:alert(1)", false, false, {copy_link}},
      {"selected link text", "https://example.com/", true, false, {open_link, copy_link, copy}},
      {"selected text", nullptr, true, false, {copy}},
      {"input field", nullptr, false, true, {cut, copy, paste, delete_text, select_all}},
      {"plain page: no menu", nullptr, false, false, {}},
      {"empty link: no menu", "", false, false, {}},
  };
  for (const auto& c : cases) {
    MenuContext context{.selection = c.selection, .editable = c.editable};
    if (c.link) context.link = c.link;
    EXPECT_EQ(allowed_menu_entries(context), c.entries) << c.name;
  }
}

TEST(LinkMenu, OpeningALinkKeepsTheCommandsRules) {
  EXPECT_EQ(open_link_by_the_rules("file:///etc/passwd"), "URL не разрешён");
  EXPECT_EQ(open_link_by_the_rules("javascript:alert(1)"), "URL не разрешён");
}

}  // namespace
}  // namespace zarilon
