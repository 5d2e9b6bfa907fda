// Decoding of command arguments from any payload: every failure has the argument error's
// form, a number is taken exactly when its JSON text is a plain integer that fits 32 bits,
// and what was decoded, put back into a payload, decodes to the same value.

#include "fuzz_support.h"
#include "shell/command_args.h"

#include <array>
#include <string>

using namespace zarilon;

namespace {

constexpr std::string_view command = "generate";
constexpr std::array<std::string_view, 6> keys{"messages", "maxTokens", "seed", "assistantId", "data", "url"};

template <class T>
void check_error_form(const std::expected<T, std::string>& result, std::string_view key) {
  if (result) return;
  const std::string prefix = "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: ";
  FUZZ_CHECK(result.error().starts_with(prefix));
}

// The value under `key` when the payload is an object holding it.
const Json* value_of(const Payload& payload, std::string_view key) {
  const Json* json = std::get_if<Json>(&payload);
  if (!json || !json->is_object()) return nullptr;
  auto it = json->find(key);
  return it == json->end() ? nullptr : &*it;
}

// A plain integer (digits only, as the JSON text of the value) from 0 to 4,294,967,295.
bool is_u32_text(const Json& value) {
  if (!value.is_number()) return false;
  const std::string text = json_dump(value);
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  return std::stoull(text) <= 4294967295ULL;
}

Json messages_json(const std::vector<ChatMessage>& messages) {
  Json list = Json::array();
  for (const auto& m : messages) list.push_back(Json{{"role", m.role}, {"content", m.content}});
  return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  // Values reach the decoders from the call readers, which take no deeper text.
  if (json_nesting_exceeds_limit(text)) return 0;
  Json parsed = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  const Payload payload = parsed.is_discarded() ? Payload(RawBytes{std::string(text)}) : Payload(std::move(parsed));
  const bool raw = std::holds_alternative<RawBytes>(payload);
  const CommandArgs args(command, payload);

  for (auto key : keys) {
    const Json* value = value_of(payload, key);
    const bool absent_or_null = !value || value->is_null();

    auto text_arg = args.text(key);
    check_error_form(text_arg, key);
    FUZZ_CHECK(text_arg.has_value() == (value && value->is_string()));
    if (text_arg) {
      FUZZ_CHECK(*text_arg == value->get<std::string>());
      Payload again = Json{{std::string(key), *text_arg}};
      FUZZ_CHECK(CommandArgs(command, again).text(key) == text_arg);
    }

    auto optional_text = args.optional_text(key);
    check_error_form(optional_text, key);
    FUZZ_CHECK(optional_text.has_value() == (!raw && (absent_or_null || value->is_string())));
    if (optional_text) FUZZ_CHECK(optional_text->has_value() == !absent_or_null);

    auto number = args.u32(key);
    check_error_form(number, key);
    FUZZ_CHECK(number.has_value() == (value && is_u32_text(*value)));
    if (number) {
      FUZZ_CHECK(json_dump(Json(*number)) == json_dump(*value));
      Payload again = Json{{std::string(key), *number}};
      FUZZ_CHECK(CommandArgs(command, again).u32(key) == number);
    }

    auto optional_number = args.optional_u32(key);
    check_error_form(optional_number, key);
    FUZZ_CHECK(optional_number.has_value() == (!raw && (absent_or_null || is_u32_text(*value))));

    auto messages = args.chat_messages(key);
    check_error_form(messages, key);
    if (!value || !value->is_array()) FUZZ_CHECK(!messages);
    if (messages) {
      FUZZ_CHECK(messages->size() == value->size());
      Payload again = Json{{std::string(key), messages_json(*messages)}};
      auto decoded = CommandArgs(command, again).chat_messages(key);
      FUZZ_CHECK(decoded.has_value() && decoded->size() == messages->size());
      for (std::size_t i = 0; i < messages->size(); ++i)
        FUZZ_CHECK((*decoded)[i].role == (*messages)[i].role && (*decoded)[i].content == (*messages)[i].content);
    }

    if (raw) FUZZ_CHECK(!text_arg && !optional_text && !number && !optional_number && !messages);
  }
  return 0;
}
