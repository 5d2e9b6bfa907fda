#pragma once
// What the record readers may take from a text, decided by the recogniser and not by the
// reader under test: a valid JSON text whose top-level names do not repeat, with its value.

#include "base/json.h"
#include "json_grammar.h"

#include <algorithm>
#include <optional>
#include <string_view>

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

}  // namespace zarilon::fuzz
