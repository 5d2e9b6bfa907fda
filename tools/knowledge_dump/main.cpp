// zarilon-knowledge-dump: one line per passage of the built-in knowledge base:
// index, characters, keyword count, distinct keywords, heading.
// With arguments, each argument is a question instead: prints the passages that keyword
// retrieval returns for it (no embedding model is loaded here), best first.

#include "base/utf8.h"
#include "rag/knowledge_base.h"
#include "rag/retrieval.h"

#include <cstdio>
#include <string_view>

namespace {

std::string_view heading_of(const std::string& text) {
  return std::string_view(text).substr(0, text.find('\n'));
}

void print_passages(const zarilon::KnowledgeBase& base) {
  std::printf("%-5s %6s %6s %6s  %s\n", "index", "chars", "words", "terms", "heading");
  for (std::size_t i = 0; i < base.passages.size(); ++i) {
    const auto& passage = base.passages[i];
    std::size_t words = 0;
    for (const auto& [word, count] : passage.term_counts) words += count;
    const auto heading = heading_of(passage.text);
    std::printf("%-5zu %6zu %6zu %6zu  %.*s\n", i, zarilon::utf8_length(passage.text), words,
                passage.term_counts.size(), static_cast<int>(heading.size()), heading.data());
  }
  std::printf("%zu passages, %zu distinct keywords\n", base.passages.size(), base.idf_weights.size());
}

void print_answers(const zarilon::KnowledgeBase& base, const char* question) {
  std::printf("? %s\n", question);
  for (const std::string& text : zarilon::retrieve_passages({question})) {
    std::size_t index = 0;
    while (index < base.passages.size() && base.passages[index].text != text) ++index;
    const auto heading = heading_of(text);
    std::printf("  %-5zu %.*s\n", index, static_cast<int>(heading.size()), heading.data());
  }
}

}  // namespace

int main(int argc, char** argv) {
  const auto& base = zarilon::knowledge_base();
  if (argc < 2) {
    print_passages(base);
    return 0;
  }
  for (int i = 1; i < argc; ++i) print_answers(base, argv[i]);
}
