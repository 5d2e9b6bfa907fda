#include "base/json.h"

namespace zarilon {

std::string json_dump(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool json_nesting_exceeds_limit(std::string_view text) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > MAX_JSON_DEPTH) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

JsonTextFlaw json_text_flaw(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return JsonTextFlaw::nul_byte;
  if (json_nesting_exceeds_limit(text)) return JsonTextFlaw::too_deep;
  return JsonTextFlaw::none;
}

}  // namespace zarilon
