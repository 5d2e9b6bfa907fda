#include "shell/window/command_bridge.h"

#include "shell/shell_queries.h"
#include "shell/window/main_thread.h"

#include <fmt/format.h>

#include <atomic>
#include <memory>

namespace zarilon::window {
namespace {

// Defines the page's bridge before any page script runs. Answers arrive as JSON texts
// {"ok": value} or {"err": value}; events arrive through __zarilonEmit.
constexpr const char* bridge_glue = R"js((() => {
  const handler = window.webkit.messageHandlers.zarilon;
  const listeners = new Map();
  const bridge = Object.freeze({
    invoke(command, args) {
      let message;
      try {
        message = JSON.stringify({ cmd: String(command), args: args === undefined ? {} : args });
      } catch (error) {
        return Promise.reject(String(error));
      }
      return handler.postMessage(message).then((reply) => {
        const answer = JSON.parse(reply);
        if (Object.prototype.hasOwnProperty.call(answer, "ok")) return answer.ok;
        throw answer.err;
      });
    },
    listen(event, callback) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event).add(callback);
      return () => listeners.get(event)?.delete(callback);
    },
  });
  const emit = (event, payload) => {
    for (const callback of [...(listeners.get(event) ?? [])]) {
      try { callback(payload); } catch (error) { console.error(error); }
    }
  };
  Object.defineProperty(window, "__zarilon", { value: bridge });
  Object.defineProperty(window, "__zarilonEmit", { value: emit });
})();)js";

struct BridgeData {
  WebKitWebView* view;
  std::string origin;
  AppHandle app;
};

// One pending page call. The reply object is touched on the main thread only; answering
// from another thread posts there. If every holder drops it unanswered, it answers an error,
// so the page's promise always settles.
class ReplyChannel {
 public:
  ReplyChannel(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  ReplyChannel(const ReplyChannel&) = delete;
  ReplyChannel& operator=(const ReplyChannel&) = delete;
  ~ReplyChannel() {
    if (!answered_.exchange(true)) post(false, Json("the call was dropped without an answer"));
  }

  void answer(bool ok, const Json& value) {
    if (answered_.exchange(true)) return;
    post(ok, value);
  }

 private:
  void post(bool ok, const Json& value) {
    Json answer = Json::object();
    answer[ok ? "ok" : "err"] = value;
    std::string text = json_dump(answer);
    WebKitScriptMessageReply* reply = reply_;
    JSCContext* context = context_;
    post_to_main_thread([reply, context, text = std::move(text)] {
      JSCValue* value = jsc_value_new_string(context, text.c_str());
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::atomic<bool> answered_{false};
};

struct ParsedMessage {
  std::string command;
  Json args;
};

std::expected<ParsedMessage, std::string> parse_message(JSCValue* value) {
  if (!jsc_value_is_string(value)) return std::unexpected(std::string("the bridge expects a JSON text"));
  GCharPtr text(jsc_value_to_string(value));
  Json message = Json::parse(text.get(), nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded() || !message.is_object()) return std::unexpected(std::string("the call is no JSON object"));
  auto command = message.find("cmd");
  if (command == message.end() || !command->is_string())
    return std::unexpected(std::string("the call names no command"));
  ParsedMessage parsed{command->get<std::string>(), Json::object()};
  if (auto args = message.find("args"); args != message.end()) parsed.args = std::move(*args);
  return parsed;
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer user_data) {
  const auto& bridge = *static_cast<BridgeData*>(user_data);
  auto channel = std::make_shared<ReplyChannel>(reply, jsc_value_get_context(value));

  if (!shows_page_origin(bridge.view, bridge.origin)) {
    const char* uri = webkit_web_view_get_uri(bridge.view);
    channel->answer(false, Json(fmt::format("calls are accepted only from {} (not from {})", bridge.origin,
                                            uri ? uri : "an unknown document")));
    return TRUE;
  }
  auto message = parse_message(value);
  if (!message) {
    channel->answer(false, Json(message.error()));
    return TRUE;
  }

  Responder responder([channel](bool ok, const Json& answer) { channel->answer(ok, answer); });
  std::string command = message->command;
  bool handled = false;
  try {
    handled = route_page_call(
        CommandCall{std::move(message->command), Payload(std::move(message->args)), std::move(responder), bridge.app});
  } catch (const std::exception& failure) {
    channel->answer(false, Json(std::string(failure.what())));
    return TRUE;
  }
  if (!handled) channel->answer(false, Json(fmt::format("Command {} not found", command)));
  return TRUE;
}

}  // namespace

bool shows_page_origin(WebKitWebView* view, const std::string& origin) {
  const char* uri = webkit_web_view_get_uri(view);
  if (!uri) return false;
  std::string_view text = uri;
  return text.starts_with(origin + "/") || text == origin;
}

std::string event_script(std::string_view event, const Json& payload) {
  return fmt::format("window.__zarilonEmit && window.__zarilonEmit({}, {});", json_dump(Json(std::string(event))),
                     json_dump(payload));
}

void install_command_bridge(WebKitUserContentManager* manager, WebKitWebView* view, const std::string& origin,
                            const AppHandle& app) {
  std::string allowed = origin + "/*";
  const char* allow_list[] = {allowed.c_str(), nullptr};
  WebKitUserScript* glue = webkit_user_script_new(bridge_glue, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(manager, glue);
  webkit_user_script_unref(glue);

  // The bridge lives as long as the process; nothing tears the window down.
  auto* data = new BridgeData{view, origin, app};
  g_signal_connect(manager, fmt::format("script-message-with-reply-received::{}", bridge_handler_name).c_str(),
                   G_CALLBACK(on_message), data);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, bridge_handler_name, nullptr);
}

}  // namespace zarilon::window
