#include "shell/window/web_view_guards.h"

#include "shell/link_menu.h"

#include <string>

namespace zarilon::window {
namespace {

// Cancelling before a destination is chosen leaves no file behind; the destination handler
// refuses again in case a download gets that far.
gboolean on_decide_destination(WebKitDownload* download, gchar*, gpointer) {
  webkit_download_cancel(download);
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  webkit_download_cancel(download);
}

void on_open_link(GSimpleAction*, GVariant* parameter, gpointer) {
  // Nothing can show a failure here: the entry exists only for links the rules accept, and a
  // desktop without a default handler simply opens nothing.
  (void)open_link_by_the_rules(g_variant_get_string(parameter, nullptr));
}

WebKitContextMenuItem* stock_item(MenuEntry entry) {
  switch (entry) {
    case MenuEntry::copy_link:
      return webkit_context_menu_item_new_from_stock_action(WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD);
    case MenuEntry::copy:
      return webkit_context_menu_item_new_from_stock_action(WEBKIT_CONTEXT_MENU_ACTION_COPY);
    case MenuEntry::cut:
      return webkit_context_menu_item_new_from_stock_action(WEBKIT_CONTEXT_MENU_ACTION_CUT);
    case MenuEntry::paste:
      return webkit_context_menu_item_new_from_stock_action(WEBKIT_CONTEXT_MENU_ACTION_PASTE);
    case MenuEntry::delete_text:
      return webkit_context_menu_item_new_from_stock_action(WEBKIT_CONTEXT_MENU_ACTION_DELETE);
    case MenuEntry::select_all:
      return webkit_context_menu_item_new_from_stock_action(WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL);
    case MenuEntry::open_link:
      break;
  }
  return nullptr;
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit, gpointer action) {
  MenuContext context;
  if (webkit_hit_test_result_context_is_link(hit)) {
    if (const char* link = webkit_hit_test_result_get_link_uri(hit)) context.link = link;
  }
  context.selection = webkit_hit_test_result_context_is_selection(hit);
  context.editable = webkit_hit_test_result_context_is_editable(hit);

  webkit_context_menu_remove_all(menu);
  const auto entries = allowed_menu_entries(context);
  for (MenuEntry entry : entries) {
    WebKitContextMenuItem* item =
        entry == MenuEntry::open_link
            ? webkit_context_menu_item_new_from_gaction(G_ACTION(action), "Открыть ссылку",
                                                        g_variant_new_string(context.link->c_str()))
            : stock_item(entry);
    if (item) webkit_context_menu_append(menu, item);
  }
  return entries.empty();  // TRUE shows no menu at all
}

}  // namespace

void refuse_downloads(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

void restrict_context_menu(WebKitWebView* view) {
  // The action lives as long as the view, which is the program's.
  GSimpleAction* open = g_simple_action_new("open-link", G_VARIANT_TYPE_STRING);
  g_signal_connect(open, "activate", G_CALLBACK(on_open_link), nullptr);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), open);
}

}  // namespace zarilon::window
