#pragma once
// Strict reading of JSON from a file's text. The general JSON reader forgives things our
// files must not contain: a byte-order mark is skipped, of two equal keys the last silently
// wins, and a NUL byte ends its input, so whatever follows it goes unseen. Here a mark and a
// NUL are errors and repeated keys stay visible, so each reader decides which of its fields
// may not repeat. Every strict reader of the program goes through parse_strict_json.

#include "base/json.h"

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace zarilon {

struct StrictValue {
  Json value;                     // the value (of repeated keys, the last one)
  std::vector<std::string> keys;  // top-level keys of an object in text order, repeats included

  // The one value of `key`: null pointer when missing, an error when the key repeats.
  std::expected<const Json*, std::string> find_unique(std::string_view key) const;
};

// The text must be one JSON value, optionally surrounded by JSON white space (space, tab,
// line feed, carriage return), and nothing else; it may hold no NUL byte anywhere.
std::expected<StrictValue, std::string> parse_strict_json(std::string_view text);

// The same, and the value must be an object.
std::expected<StrictValue, std::string> parse_strict_object(std::string_view text);

}  // namespace zarilon
