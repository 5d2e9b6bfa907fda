// The strict object reader against the independent recogniser: it accepts exactly the JSON
// texts that are objects (nested no deeper than the program reads), reports their top-level keys in order with repeats, refuses a
// byte-order mark, and what it read, written and read again, is the same value.

#include "base/strict_json.h"
#include "fuzz_support.h"
#include "json_grammar.h"

#include <string>

using namespace zarilon;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  auto object = parse_strict_object(text);
  FUZZ_CHECK(!parse_strict_object("\xEF\xBB\xBF" + std::string(text)));

  const auto expected = fuzz::recognise_json_text(text);
  const bool expected_object = fuzz::readable_by_program(expected) && expected.is_object;
  FUZZ_CHECK(object.has_value() == expected_object);
  if (!object) return 0;
  FUZZ_CHECK(object->keys == expected.top_level_keys);
  FUZZ_CHECK(object->value.is_object());

  auto again = parse_strict_object(json_dump(object->value));
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(again->value == object->value);
  return 0;
}
