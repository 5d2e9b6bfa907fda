#include "shell/window/app_window.h"

#include "shell/folders.h"
#include "shell/window/asset_scheme.h"
#include "shell/window/command_bridge.h"
#include "shell/window/web_view_guards.h"

#include <string_view>

namespace zarilon::window {
namespace {

struct PolicyData {
  std::string origin;
};

// Only documents of the page's origin may load, in the window itself: a stray link, a
// dropped file or a frame of another site is refused (the page opens links through the
// link commands). This keeps foreign documents away from the command bridge.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer user_data) {
  const auto& data = *static_cast<PolicyData*>(user_data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string_view text = uri ? uri : "";
  if (text.starts_with(data.origin + "/") || text == data.origin) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* on_create_web_view(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer user_data) {
  (*static_cast<std::function<void()>*>(user_data))();
  return TRUE;  // only reached if the handler chose not to end the program
}

// WebKit keeps its own data (caches, storage) inside the program's data folder, as the
// program's other files; without a data folder it keeps nothing on disk.
WebKitWebsiteDataManager* create_data_manager() {
  auto folder = default_app_local_data_dir();
  if (!folder) return webkit_website_data_manager_new_ephemeral();
  auto data = (*folder / "webview").string();
  auto cache = (*folder / "webview" / "cache").string();
  return webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(),
                                         nullptr);
}

void set_window_icon(std::span<const unsigned char> png) {
  if (png.empty()) return;
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!loader) return;
  bool written = gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr);
  bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
  if (!written || !closed) return;
  if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader.get())) gtk_window_set_default_icon(icon);
}

struct AutomationData {
  WebKitWebView* view;
  AppIdentity identity;
};

WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer user_data) {
  return static_cast<AutomationData*>(user_data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer user_data) {
  const auto& data = *static_cast<AutomationData*>(user_data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, data.identity.app_id.c_str());
  webkit_application_info_set_version(info, static_cast<guint64>(data.identity.version_major),
                                      static_cast<guint64>(data.identity.version_minor),
                                      static_cast<guint64>(data.identity.version_patch));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), user_data);
}

}  // namespace

AppWindow create_app_window(const GeneratedContext& context, const WindowOptions& options, const AppHandle& app,
                            std::function<void()> on_close_request) {
  set_window_icon(context.window_icon_png);

  GObjectPtr<WebKitWebsiteDataManager> data_manager(create_data_manager());
  WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(data_manager.get());
  register_asset_scheme(web_context, context.asset_scheme, context.page_origin);
  webkit_web_context_set_automation_allowed(web_context, options.automation);
  refuse_downloads(web_context);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager",
                                            content, "is-controlled-by-automation", options.automation, nullptr));
  install_command_bridge(content, view, context.page_origin, app);
  g_object_unref(content);  // the web view holds it

  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), new PolicyData{context.page_origin});
  g_signal_connect(view, "create", G_CALLBACK(on_create_web_view), nullptr);
  restrict_context_menu(view);
  if (options.automation) {
    auto* automation = new AutomationData{view, context.identity};
    g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started), automation);
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), context.window.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), static_cast<gint>(context.window.width),
                              static_cast<gint>(context.window.height));
  gtk_window_set_resizable(GTK_WINDOW(window), context.window.resizable);
  gtk_window_set_role(GTK_WINDOW(window), context.window.label.c_str());
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event),
                   new std::function<void()>(std::move(on_close_request)));
  if (context.window.visible) gtk_widget_show_all(window);
  if (context.window.focused) gtk_window_present(GTK_WINDOW(window));
  gtk_widget_grab_focus(GTK_WIDGET(view));
  return {window, view};
}

void load_page(const AppWindow& window, const GeneratedContext& context) {
  webkit_web_view_load_uri(window.view, context.window.entry_url.c_str());
}

}  // namespace zarilon::window
