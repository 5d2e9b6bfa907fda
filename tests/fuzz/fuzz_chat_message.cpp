// `ChatMessage` from any JSON value: an object with text members `role` and `content`, or
// an array of exactly two texts; the reasons name the record as the page expects; both
// forms of a decoded message decode to it again.

#include "fuzz_support.h"
#include "model/chat_message.h"

using namespace zarilon;

namespace {

bool has_text(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  // Values reach the decoders from the call readers, which take no deeper text.
  if (json_nesting_exceeds_limit(text)) return 0;
  const Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return 0;

  auto message = decode_chat_message(value);
  const bool fits = (value.is_object() && has_text(value, "role") && has_text(value, "content")) ||
                    (value.is_array() && value.size() == 2 && value[0].is_string() && value[1].is_string());
  FUZZ_CHECK(message.has_value() == fits);

  if (!message) {
    const std::string& reason = message.error();
    if (value.is_array() && value.size() < 2) FUZZ_CHECK(reason.find("struct ChatMessage with 2 elements") != std::string::npos);
    if (value.is_array() && value.size() > 2) FUZZ_CHECK(reason.find("fewer elements in array") != std::string::npos);
    if (!value.is_array() && !value.is_object()) FUZZ_CHECK(reason.find("struct ChatMessage") != std::string::npos);
    return 0;
  }

  for (const Json& form : {Json{{"content", message->content}, {"role", message->role}}, Json{message->role, message->content}}) {
    auto again = decode_chat_message(Json::parse(json_dump(form)));
    FUZZ_CHECK(again.has_value() && again->role == message->role && again->content == message->content);
  }
  return 0;
}
