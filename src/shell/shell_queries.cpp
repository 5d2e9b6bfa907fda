#include "shell/shell_queries.h"

#include "build_config.h"

namespace zarilon {

std::optional<Json> answer_shell_query(std::string_view name) {
  if (name == app_version_query) return Json(std::string(build::version));
  return std::nullopt;
}

}  // namespace zarilon
