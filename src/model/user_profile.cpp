#include "model/user_profile.h"

#include "base/strict_json.h"
#include "base/utf8.h"
#include "shell/data_files.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdint>

namespace zarilon {
namespace {

// Whole ChatML markers go before the bare brackets, so "<|im_start|>" becomes one space
// rather than its inner word between two spaces.
constexpr std::array<std::string_view, 6> prompt_markers{"<|im_start|>", "<|im_end|>", "<think>", "</think>", "<|", "|>"};

std::string replace_all(std::string_view text, std::string_view marker) {
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (auto at = text.find(marker); at != std::string_view::npos; at = text.find(marker, from)) {
    out.append(text, from, at - from);
    out += ' ';
    from = at + marker.size();
  }
  out.append(text, from);
  return out;
}

// Words split at White_Space, joined by one space, cut after `limit` characters.
std::string collapse_and_cut(std::string_view text, std::size_t limit) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::string out;
  std::size_t chars = 0;
  bool pending_space = false;
  std::int32_t i = 0;
  while (i < length && chars < limit) {
    const std::int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, length, c);
    // Bytes that are no character are kept as they are: only white space is touched.
    if (c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) {
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) {
      out += ' ';
      pending_space = false;
      if (++chars == limit) break;
    }
    out.append(text, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
    ++chars;
  }
  return out;
}

std::optional<std::string> text_value(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

std::optional<UserProfile> profile_from_object(const StrictObject& object) {
  // Any repeated key makes the file unusable, the skipped ones included.
  for (std::size_t i = 0; i < object.keys.size(); ++i)
    for (std::size_t j = i + 1; j < object.keys.size(); ++j)
      if (object.keys[i] == object.keys[j]) return std::nullopt;
  UserProfile profile;
  const std::pair<const char*, std::string*> fields[] = {
      {"fullName", &profile.full_name}, {"birthDate", &profile.birth_date}, {"address", &profile.address}};
  for (const auto& [key, field] : fields) {
    auto it = object.value.find(key);
    if (it == object.value.end()) continue;
    auto text = text_value(*it);
    if (!text) return std::nullopt;
    *field = std::move(*text);
  }
  return profile;
}

std::optional<UserProfile> profile_from_array(const Json& array) {
  if (array.size() > 3) return std::nullopt;
  UserProfile profile;
  std::string* fields[] = {&profile.full_name, &profile.birth_date, &profile.address};
  for (std::size_t i = 0; i < array.size(); ++i) {
    auto text = text_value(array[i]);
    if (!text) return std::nullopt;
    *fields[i] = std::move(*text);
  }
  return profile;
}

}  // namespace

std::string sanitize_prompt_text(std::string_view text) {
  std::string cleaned(text);
  for (auto marker : prompt_markers) cleaned = replace_all(cleaned, marker);
  return collapse_and_cut(cleaned, MAX_PROFILE_FIELD_CHARS);
}

std::optional<UserProfile> parse_user_profile(std::string_view text) {
  if (auto object = parse_strict_object(text)) return profile_from_object(*object);
  // The general reader forgives a byte-order mark; the file may not carry one.
  if (text.starts_with("\xEF\xBB\xBF") || json_nesting_exceeds_limit(text)) return std::nullopt;
  Json value = Json::parse(text.begin(), text.end(), nullptr, false);
  if (!value.is_array()) return std::nullopt;
  return profile_from_array(value);
}

std::optional<UserProfile> read_profile_sanitized(const AppHandle& app) {
  // A missing file reads as the empty text, which is no JSON value: no profile.
  auto text = read_data_file(app, profile_path);
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  auto profile = parse_user_profile(*text);
  if (!profile) return std::nullopt;
  UserProfile cleaned{sanitize_prompt_text(profile->full_name), sanitize_prompt_text(profile->birth_date),
                      sanitize_prompt_text(profile->address)};
  if (cleaned.full_name.empty() && cleaned.birth_date.empty() && cleaned.address.empty()) return std::nullopt;
  return cleaned;
}

}  // namespace zarilon
