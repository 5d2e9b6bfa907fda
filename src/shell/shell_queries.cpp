#include "shell/shell_queries.h"

#include "build_config.h"
#include "shell/dispatcher.h"

namespace zarilon {

bool route_page_call(CommandCall call) {
  if (call.command == app_version_query) {
    call.responder.resolve(Json(std::string(build::version)));
    return true;
  }
  return invoke_handler(std::move(call));
}

}  // namespace zarilon
