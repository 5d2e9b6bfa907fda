#pragma once
// Facts about the application that the shell itself answers, before any command of the
// program is looked up: the page reads the program's version this way.

#include "base/json.h"

#include <optional>
#include <string_view>

namespace zarilon {

inline constexpr std::string_view app_version_query = "app_version";

// The answer to a shell query, or nothing when `name` is none (then it goes to the commands).
std::optional<Json> answer_shell_query(std::string_view name);

}  // namespace zarilon
