#include "base/json_decode.h"
#include "base/strict_json.h"

#include <gtest/gtest.h>

namespace zarilon {
namespace {

struct StrictCase {
  const char* name;
  std::string text;
  bool accepted;
};

TEST(StrictJson, AcceptsOnlyOneObjectWithJsonWhiteSpace) {
  const StrictCase cases[] = {
      {"plain", R"({"a":1})", true},
      {"surrounding white space", " \t\r\n{\"a\":1}\r\n\t ", true},
      {"empty object", "{}", true},
      {"byte-order mark", "\xEF\xBB\xBF{\"a\":1}", false},
      {"text after the object", R"({"a":1} x)", false},
      {"text after a NUL", std::string("{\"a\":1}\0 x", 10), false},
      {"a NUL alone after the object", std::string("{\"a\":1}\0", 8), false},
      {"a NUL before the object", std::string("\0{\"a\":1}", 8), false},
      {"second object", R"({"a":1}{})", false},
      {"array", "[1]", false},
      {"string", R"("a")", false},
      {"empty text", "", false},
      {"form feed is no JSON white space", "\f{}", false},
      {"truncated", R"({"a":)", false},
      {"invalid UTF-8 in a string", "{\"a\":\"\xC3\"}", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_strict_object(c.text).has_value(), c.accepted) << c.name;
}

// The JSON library copies and writes values by recursion: text nested far deeper than any
// file of ours is refused before it is parsed, not left to overflow the stack.
TEST(StrictJson, RefusesNestingPastTheLimit) {
  auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(parse_strict_object("{\"a\":" + nested(MAX_JSON_DEPTH - 1) + ",\"b\":1}"));
  EXPECT_FALSE(parse_strict_object("{\"a\":" + nested(MAX_JSON_DEPTH) + ",\"b\":1}"));
  EXPECT_FALSE(parse_strict_object("{\"a\":" + nested(200000) + ",\"b\":1}"));
  // Brackets inside a string are text, not nesting.
  EXPECT_TRUE(parse_strict_object("{\"a\":\"\\\"" + std::string(200000, '[') + "\",\"b\":1}"));
}

TEST(StrictJson, KeepsRepeatedKeysVisibleAtTopLevelOnly) {
  auto object = parse_strict_object(R"({"a":1,"inner":{"a":2,"a":3},"a":4})");
  ASSERT_TRUE(object.has_value());
  EXPECT_EQ(object->keys, (std::vector<std::string>{"a", "inner", "a"}));
  EXPECT_FALSE(object->find_unique("a").has_value());
  auto inner = object->find_unique("inner");
  ASSERT_TRUE(inner.has_value());
  ASSERT_NE(*inner, nullptr);
  EXPECT_TRUE((*inner)->is_object());
  auto missing = object->find_unique("b");
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(*missing, nullptr);
}

struct U32Case {
  const char* json;
  std::optional<std::uint32_t> value;
};

TEST(JsonDecode, U32AcceptsOnlyIntegerFormInRange) {
  const U32Case cases[] = {
      {"0", 0u},           {"-0", 0u},          {"4294967295", 4294967295u}, {"4294967296", std::nullopt},
      {"-1", std::nullopt}, {"1.5", std::nullopt}, {"1.0", std::nullopt},     {"1e2", std::nullopt},
      {"\"7\"", std::nullopt}, {"null", std::nullopt}, {"true", std::nullopt},  {"18446744073709551616", std::nullopt},
  };
  // Built in code, a non-negative integer may be stored signed.
  EXPECT_EQ(decode_u32(Json(std::int64_t{4})), 4u);
  EXPECT_FALSE(decode_u32(Json(std::int64_t{4294967296})).has_value());
  for (const auto& c : cases) {
    auto decoded = decode_u32(Json::parse(c.json));
    ASSERT_EQ(decoded.has_value(), c.value.has_value()) << c.json;
    if (c.value) {
      EXPECT_EQ(*decoded, *c.value) << c.json;
    } else {
      EXPECT_FALSE(decoded.error().empty());
    }
  }
}

TEST(JsonDecode, MismatchReasonsNameWhatWasFoundAndKeepHugeStringsShort) {
  EXPECT_EQ(decode_u32(Json("7")).error(), "invalid type: string \"7\", expected a 32-bit unsigned integer");
  EXPECT_EQ(decode_text(Json(5)).error(), "invalid type: integer `5`, expected a string");
  EXPECT_EQ(decode_text(Json::object()).error(), "invalid type: map, expected a string");
  EXPECT_EQ(decode_u32(Json(-1)).error(), "invalid value: integer `-1`, expected a 32-bit unsigned integer");
  std::string huge(1 << 20, 'x');
  EXPECT_LT(invalid_type_reason(Json(huge), "a number").size(), 200u);
}

}  // namespace
}  // namespace zarilon
