// Keyword splitting of any bytes, valid UTF-8 or not. The words come in text order, each a
// maximal run of letters and digits of at least four characters, lower-cased, without "ё";
// the iterator over raw bytes never yields a word that is not there.

#include "base/utf8.h"
#include "fuzz_support.h"
#include "rag/keywords.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

using namespace zarilon;

namespace {

bool alphanumeric(UChar32 c) {
  if (c < 0) return false;
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  auto category = u_charType(c);
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

// Each word of `words` lies in `text` after the one before and is a maximal run there.
void check_words(std::string_view text, const std::vector<std::string>& words) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::size_t from = 0;
  for (const std::string& word : words) {
    FUZZ_CHECK(is_valid_utf8(word));
    FUZZ_CHECK(utf8_length(word) >= MIN_KEYWORD_CHARS);
    const auto* w = reinterpret_cast<const std::uint8_t*>(word.data());
    for (std::int32_t i = 0, n = static_cast<std::int32_t>(word.size()); i < n;) {
      UChar32 c;
      U8_NEXT(w, i, n, c);
      FUZZ_CHECK(alphanumeric(c));
    }
    const auto at = text.find(word, from);
    FUZZ_CHECK(at != std::string_view::npos);
    auto begin = static_cast<std::int32_t>(at), end = static_cast<std::int32_t>(at + word.size());
    if (begin > 0) {
      UChar32 before;
      U8_PREV(s, 0, begin, before);
      FUZZ_CHECK(!alphanumeric(before));
    }
    if (end < length) {
      UChar32 after;
      U8_NEXT(s, end, length, after);
      FUZZ_CHECK(!alphanumeric(after));
    }
    from = at + word.size();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);

  const std::string lowered = lower_for_keywords(text);
  FUZZ_CHECK(is_valid_utf8(lowered));
  const auto words = extract_keywords(text);
  check_words(lowered, words);
  for (const std::string& word : words) {
    FUZZ_CHECK(lower_for_keywords(word) == word);
    FUZZ_CHECK(word.find("ё") == std::string::npos);
  }

  std::vector<std::string> raw_words;
  split_words raw(text);
  while (auto word = raw.next()) raw_words.push_back(std::move(*word));
  check_words(text, raw_words);
  FUZZ_CHECK(!raw.next());
  return 0;
}
