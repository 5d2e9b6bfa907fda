// Passage splitting of a document (UTF-8, as the descrambler gives it): every passage is
// non-empty and trimmed, only a first line opens with "## ", every passage but a leading
// one starts with its heading, and no text other than white space is lost, doubled or moved.
// The base built over the document keeps its weights between ln 2 and ln(N + 1).

#include "base/utf8.h"
#include "fuzz_support.h"
#include "rag/knowledge_base.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cmath>

using namespace zarilon;

namespace {

bool white_space(UChar32 c) { return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE); }

std::string without_white_space(std::string_view text) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::string out;
  for (std::int32_t i = 0; i < length;) {
    const std::int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (!white_space(c)) out.append(text, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
  }
  return out;
}

UChar32 first_char(std::string_view text) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  std::int32_t i = 0;
  UChar32 c;
  U8_NEXT(s, i, static_cast<std::int32_t>(text.size()), c);
  return c;
}

UChar32 last_char(std::string_view text) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  auto i = static_cast<std::int32_t>(text.size());
  UChar32 c;
  U8_PREV(s, 0, i, c);
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string document = utf8_with_replacements(std::string(fuzz::as_text(data, size)));
  const auto passages = split_passages(document);

  std::string joined;
  for (std::size_t i = 0; i < passages.size(); ++i) {
    const std::string& passage = passages[i];
    FUZZ_CHECK(!passage.empty());
    FUZZ_CHECK(!white_space(first_char(passage)) && !white_space(last_char(passage)));
    // A heading line of "## " alone, with nothing but white space after it, trims to "##".
    if (i > 0) FUZZ_CHECK(passage.starts_with("## ") || passage == "##");
    FUZZ_CHECK(passage.find("\n## ") == std::string::npos);
    joined += passage;
  }
  FUZZ_CHECK(without_white_space(joined) == without_white_space(document));

  // The keyword index over this one document.
  const KnowledgeBase base = build_knowledge_base_from({document});
  FUZZ_CHECK(base.passages.size() == passages.size());
  const float n = static_cast<float>(std::max<std::size_t>(passages.size(), 1));
  for (const auto& [word, weight] : base.idf_weights) {
    FUZZ_CHECK(utf8_length(word) >= 4);
    FUZZ_CHECK(weight >= std::log(2.0f) * 0.9999f && weight <= std::log(n + 1.0f) * 1.0001f);
  }
  for (const auto& passage : base.passages)
    for (const auto& [word, count] : passage.term_counts) FUZZ_CHECK(count > 0 && base.idf_weights.contains(word));
  return 0;
}
