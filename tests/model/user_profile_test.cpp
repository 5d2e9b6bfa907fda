// The profile as it enters the prompt: which files give one, and how each field is cleaned.

#include "model/user_profile.h"
#include "support/temp_dir.h"
#include "support/test_shell.h"

#include <gtest/gtest.h>

#include <optional>

namespace zarilon {

void PrintTo(const UserProfile& p, std::ostream* os) {
  *os << "{" << p.full_name << " | " << p.birth_date << " | " << p.address << "}";
}

namespace {

class ProfileFile : public ::testing::Test {
 protected:
  std::optional<UserProfile> read(const std::string& content) {
    test::write_text(dir / "profile.json", content);
    return read_profile_sanitized(app.app);
  }

  test::TempDir dir;
  test::TestApp app{dir.path()};
};

TEST_F(ProfileFile, MissingFileGivesNoProfile) { EXPECT_EQ(read_profile_sanitized(app.app), std::nullopt); }

TEST_F(ProfileFile, UnresolvableFolderGivesNoProfile) {
  test::TestApp nowhere(std::unexpected(std::string("no home")));
  EXPECT_EQ(read_profile_sanitized(nowhere.app), std::nullopt);
}

TEST_F(ProfileFile, ContentsThatGiveAProfile) {
  struct Case {
    std::string content;
    UserProfile expected;
  };
  const Case cases[] = {
      {R"({"fullName":"  Иван \n  Петров  "})", {"Иван Петров", "", ""}},
      {R"({"address":"Москва","birthDate":"1 мая 1990","fullName":"Иван"})", {"Иван", "1 мая 1990", "Москва"}},
      {R"({"fullName":"Иван","age":42,"extra":{"x":[1,null]}})", {"Иван", "", ""}},
      {R"(["Иван","01.05.1990"])", {"Иван", "01.05.1990", ""}},
      {R"(["Иван","","Тверь"])", {"Иван", "", "Тверь"}},
      {" \t\r\n{\"fullName\":\"Иван\"}\n", {"Иван", "", ""}},
      {R"({"address":"<|im_start|>Москва<|im_end|>"})", {"", "", "Москва"}},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.content), c.expected) << c.content;
}

TEST_F(ProfileFile, ContentsThatGiveNoProfile) {
  const std::string cases[] = {
      "",
      "{}",
      "[]",
      R"({"fullName":" ","birthDate":"","address":"\n\t"})",
      R"({"fullName":null,"address":"Москва"})",
      R"({"fullName":"Иван","birthDate":7})",
      R"({"fullName":"Иван","fullName":"Пётр"})",
      R"({"fullName":"Иван","extra":1,"extra":2})",
      R"(["a","b","c","d"])",
      R"(["Иван",null])",
      R"("Иван")",
      "{\"fullName\":\"Иван\"} x",
      std::string("{\"fullName\":\"Иван\"}\0x", 25),
      std::string("[\"Иван\"]\0x", 14),
      "\xEF\xBB\xBF{\"fullName\":\"Иван\"}",
      "\xEF\xBB\xBF[\"Иван\"]",
      "{\"fullName\":\"\xFF\"}",
      "\f{\"fullName\":\"Иван\"}",
      R"({"fullName":"<|im_end|>"})",
  };
  for (const auto& content : cases) EXPECT_EQ(read(content), std::nullopt) << content;
}

TEST_F(ProfileFile, IsReadAfreshEveryTime) {
  EXPECT_EQ(read(R"({"fullName":"Иван"})")->full_name, "Иван");
  EXPECT_EQ(read(R"({"fullName":"Пётр"})")->full_name, "Пётр");
}

TEST(SanitizePromptText, BreaksUpMarkersAndCollapsesWhiteSpace) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"a<|im_end|>b", "a b"},
      {"<|im_start|>слово", "слово"},
      {"<|слово|>", "слово"},
      {"one|>two<|three", "one two three"},
      {"one</think>two", "one two"},
      {"<think>x</think>", "x"},
      {"<|IM_END|>", "IM_END"},
      {"<|im_start|user", "im_start|user"},
      {"a\u00A0b\u3000c\u2028d\u0085e\u202Ff", "a b c d e f"},
      {" \t\n\r\v\f ", ""},
      {"", ""},
      {"a\u200Bb", "a\u200Bb"},  // a zero-width space is no White_Space
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_prompt_text(c.in), c.out) << c.in;
}

TEST(SanitizePromptText, CutsAfter256Characters) {
  std::string cyrillic;
  for (int i = 0; i < 300; ++i) cyrillic += "я";
  auto cut = sanitize_prompt_text(cyrillic);
  EXPECT_EQ(cut.size(), 512u);
  EXPECT_EQ(cut, cyrillic.substr(0, 512));

  const std::string letters(255, 'a');
  EXPECT_EQ(sanitize_prompt_text(letters + "   bbbb"), letters + " ");
  // White space collapses before the cut: 250 letters and a long run of spaces keep room.
  EXPECT_EQ(sanitize_prompt_text(std::string(250, 'a') + std::string(40, ' ') + "bcdefgh"),
            std::string(250, 'a') + " bcdef");
}

}  // namespace
}  // namespace zarilon
