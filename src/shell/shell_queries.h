#pragma once
// Facts about the application that the shell itself answers, before any command of the
// program is looked up: the page reads the program's version this way.

#include "shell/command_call.h"

#include <string_view>

namespace zarilon {

inline constexpr std::string_view app_version_query = "app_version";

// A page call as both bridges hand it on: a shell query is answered here, anything else goes
// to the command table. False when neither knows the name; the bridge then answers
// "Command {} not found" itself.
bool route_page_call(CommandCall call);

}  // namespace zarilon
