// The profile reader and the prompt-text cleaner. The reader takes exactly one object with
// optional text members `fullName`, `birthDate`, `address` (no name twice) or an array of
// at most three texts; a profile written out reads back the same. A cleaned text holds no
// prompt marker, no white space but single inner spaces, at most 256 characters, and
// cleaning it again changes nothing (but a space left at the cut).

#include "base/utf8.h"
#include "fuzz_support.h"
#include "json_reader_oracle.h"
#include "model/user_profile.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <functional>

using namespace zarilon;

namespace {

constexpr std::array<const char*, 3> profile_keys{"fullName", "birthDate", "address"};

std::optional<UserProfile> expected_profile(std::string_view text) {
  auto readable = fuzz::readable_json(text);
  if (!readable) return std::nullopt;
  const Json& value = readable->value;
  std::array<std::string, 3> fields;
  if (value.is_object()) {
    if (readable->repeated_top_level_key) return std::nullopt;
    for (std::size_t i = 0; i < profile_keys.size(); ++i) {
      const Json* field = fuzz::member(value, profile_keys[i]);
      if (!field) continue;
      if (!field->is_string()) return std::nullopt;
      fields[i] = field->get<std::string>();
    }
  } else if (value.is_array() && value.size() <= 3) {
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (!value[i].is_string()) return std::nullopt;
      fields[i] = value[i].get<std::string>();
    }
  } else {
    return std::nullopt;
  }
  return UserProfile{fields[0], fields[1], fields[2]};
}

void check_cleaned(std::string_view cleaned) {
  for (std::string_view marker : {"<|im_start|>", "<|im_end|>", "<think>", "</think>", "<|", "|>"})
    FUZZ_CHECK(cleaned.find(marker) == std::string_view::npos);
  FUZZ_CHECK(is_valid_utf8(cleaned));
  const std::size_t chars = utf8_length(cleaned);
  FUZZ_CHECK(chars <= MAX_PROFILE_FIELD_CHARS);
  FUZZ_CHECK(!cleaned.starts_with(' '));
  FUZZ_CHECK(cleaned.find("  ") == std::string_view::npos);
  if (cleaned.ends_with(' ')) FUZZ_CHECK(chars == MAX_PROFILE_FIELD_CHARS);
  const auto* s = reinterpret_cast<const std::uint8_t*>(cleaned.data());
  const auto length = static_cast<std::int32_t>(cleaned.size());
  for (std::int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(s, i, length, c);
    FUZZ_CHECK(c == ' ' || !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE));
  }
  std::string_view settled = cleaned;
  if (settled.ends_with(' ')) settled.remove_suffix(1);
  FUZZ_CHECK(sanitize_prompt_text(cleaned) == settled);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  // The cleaner runs on any bytes; its promises hold for the UTF-8 text the reader lets through.
  const std::string cleaned = sanitize_prompt_text(text);
  if (is_valid_utf8(text)) check_cleaned(cleaned);

  auto profile = fuzz::read_as_expected(text, parse_user_profile, expected_profile, std::equal_to<>());
  if (!profile) return 0;

  const Json written{{"fullName", profile->full_name}, {"birthDate", profile->birth_date}, {"address", profile->address}};
  FUZZ_CHECK(parse_user_profile(json_dump(written)) == profile);
  for (const std::string* field : {&profile->full_name, &profile->birth_date, &profile->address})
    check_cleaned(sanitize_prompt_text(*field));
  return 0;
}
