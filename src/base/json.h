#pragma once
// JSON values as the program exchanges them: objects keep their keys in insertion order,
// because several answers and records have a fixed key order.

#include <nlohmann/json.hpp>
#include <cstddef>
#include <string>
#include <string_view>

namespace zarilon {

using Json = nlohmann::ordered_json;

// Compact JSON text (no white space). Invalid UTF-8 in strings is replaced, never thrown on.
std::string json_dump(const Json& value);

// The deepest nesting of arrays and objects that the program reads. The JSON library copies
// and writes values by recursion, so a text nested tens of thousands of levels deep (some
// hundred kilobytes of brackets) overflows the stack; none of our files or calls comes
// anywhere near this limit.
inline constexpr std::size_t MAX_JSON_DEPTH = 512;

// True when the text opens more than MAX_JSON_DEPTH arrays and objects at once (brackets
// inside strings do not count). Checked before parsing any text from outside.
bool json_nesting_exceeds_limit(std::string_view text);

// What keeps a text from outside away from the JSON library, checked before it is parsed: a
// raw NUL byte (never valid JSON, and the library would stop reading at it and take what came
// before) or nesting past MAX_JSON_DEPTH.
enum class JsonTextFlaw { none, nul_byte, too_deep };
JsonTextFlaw json_text_flaw(std::string_view text);

}  // namespace zarilon
