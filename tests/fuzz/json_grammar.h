#pragma once
// An independent recogniser of JSON texts, the yardstick for the strict readers. It follows
// the grammar of RFC 8259 word for word, reads the text as UTF-8 (RFC 8259 §8.1), and adds
// the two limits that a reader into UTF-8 strings and doubles has to set: a `\u` escape must
// give a Unicode scalar value (a high surrogate only directly before a low one, as I-JSON,
// RFC 7493 §2.1, requires), and a number must not overflow a double (RFC 8259 §6 lets a
// reader limit the range). Nothing else is refused, and nothing outside the grammar is
// accepted: no byte-order mark, no comments, no NUL byte.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zarilon::fuzz {

enum class JsonVerdict {
  valid,
  invalid,
  too_deep,  // nested past the recogniser's own limit (far past the readers'): no verdict
};

struct JsonRecognition {
  JsonVerdict verdict = JsonVerdict::invalid;
  bool is_object = false;                  // the value is an object (when valid)
  std::vector<std::string> top_level_keys;  // its member names, decoded, in text order, repeats included
  std::size_t nesting = 0;                 // the most arrays and objects open at once, as far as it read
};

// A text that the program's readers must take: valid and nested no deeper than they read.
bool readable_by_program(const JsonRecognition& recognition);

JsonRecognition recognise_json_text(std::string_view text);

}  // namespace zarilon::fuzz
