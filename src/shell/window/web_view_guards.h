#pragma once
// The web view's own ways around the page: downloads it would start by itself and the
// entries of its context menu. Both are held to what the page may do through its commands.

#include "shell/window/gtk_compat.h"

namespace zarilon::window {

// Every download the web context starts is cancelled before it picks a file.
void refuse_downloads(WebKitWebContext* context);

// The context menu keeps only the entries that the link rules and the page allow.
void restrict_context_menu(WebKitWebView* view);

}  // namespace zarilon::window
