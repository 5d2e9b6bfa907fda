#pragma once
// What the record readers may take from a text, decided by the recogniser and not by the
// reader under test: a valid JSON text whose top-level names do not repeat, with its value.

#include "base/json.h"
#include "fuzz_support.h"
#include "json_grammar.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace zarilon::fuzz {

struct ReadableText {
  Json value;
  bool repeated_top_level_key = false;
};

// Absent when the text is no valid JSON or nests deeper than the program reads.
inline std::optional<ReadableText> readable_json(std::string_view text) {
  auto recognised = recognise_json_text(text);
  if (!readable_by_program(recognised)) return std::nullopt;
  ReadableText readable;
  readable.value = Json::parse(text.begin(), text.end());
  auto keys = recognised.top_level_keys;
  std::sort(keys.begin(), keys.end());
  readable.repeated_top_level_key = std::adjacent_find(keys.begin(), keys.end()) != keys.end();
  return readable;
}

// The member `key` of an object: absent, or its value.
inline const Json* member(const Json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Reads the text with `read` and holds the outcome against `expect` (what the recogniser
// allows), compared by `same`; the same text behind a byte-order mark must be refused. Gives
// what was read when it was taken and compared, for the caller's write-then-read check.
template <class Read, class Expect, class Same>
auto read_as_expected(std::string_view text, Read read, Expect expect, Same same)
    -> std::optional<std::remove_cvref_t<decltype(*read(text))>> {
  auto result = read(text);
  FUZZ_CHECK(!read("\xEF\xBB\xBF" + std::string(text)));
  auto expected = expect(text);
  FUZZ_CHECK(result.has_value() == expected.has_value());
  if (!result) return std::nullopt;
  FUZZ_CHECK(same(*result, *expected));
  return std::move(*result);
}

}  // namespace zarilon::fuzz
