// The built-in texts: each stored form restores its plain file exactly, no plain text is
// left in the program, and the real documents keep the passage form retrieval relies on.

#include "base/utf8.h"
#include "rag/descramble.h"
#include "rag/knowledge_base.h"
#include "rag/stored_texts.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace zarilon {
namespace {

namespace fs = std::filesystem;
const fs::path source_dir = ZARILON_SOURCE_DIR;

std::vector<fs::path> knowledge_files() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(source_dir / "src/rag/knowledge"))
    if (entry.path().extension() == ".md") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<fs::path> prompt_files() {
  std::vector<fs::path> files;
  for (const char* name : {"persona-finance", "persona-tax", "persona-gov", "persona-default", "common-instructions",
                           "context-header", "profile-header", "query-instruction"})
    files.push_back(source_dir / "src/model/prompts" / (std::string(name) + ".md"));
  return files;
}

std::vector<std::pair<fs::path, StoredText>> all_stored_texts() {
  std::vector<std::pair<fs::path, StoredText>> texts;
  auto documents = knowledge_documents();
  auto files = knowledge_files();
  EXPECT_EQ(documents.size(), files.size());
  for (std::size_t i = 0; i < std::min(documents.size(), files.size()); ++i) texts.emplace_back(files[i], documents[i]);
  auto prompts = prompt_files();
  for (int i = 0; i < prompt_text_count; ++i) texts.emplace_back(prompts[i], stored_prompt_text(static_cast<PromptText>(i)));
  return texts;
}

TEST(StoredTexts, TenDocumentsAndEightPromptsRoundTrip) {
  EXPECT_EQ(knowledge_files().size(), 10u);
  for (const auto& [file, stored] : all_stored_texts()) {
    auto plain = test::read_text(file);
    EXPECT_TRUE(is_valid_utf8(plain)) << file;
    EXPECT_FALSE(plain.starts_with("\xEF\xBB\xBF")) << file;
    EXPECT_EQ(descramble_blob(stored), plain) << file;
  }
}

TEST(StoredTexts, NoPlainPhraseInTheProgram) {
  const auto program = test::read_text(ZARILON_CORE_LIBRARY);
  for (const auto& [file, stored] : all_stored_texts()) {
    auto plain = test::read_text(file);
    // A phrase from the middle of the text, starting at a character's first byte.
    auto start = plain.size() / 2;
    while (start < plain.size() && (static_cast<unsigned char>(plain[start]) & 0xC0) == 0x80) ++start;
    auto phrase = plain.substr(start, 24);
    ASSERT_EQ(phrase.size(), 24u) << file;
    EXPECT_EQ(program.find(phrase), std::string::npos) << file << ": " << phrase;
    EXPECT_EQ(program.find(plain.substr(0, 24)), std::string::npos) << file;
  }
}

TEST(StoredTexts, RealDocumentsKeepThePassageForm) {
  std::size_t total_bytes = 0;
  for (auto stored : knowledge_documents()) {
    total_bytes += stored.size();
    auto passages = split_passages(descramble_blob(stored));
    EXPECT_GE(passages.size(), 8u);
    std::set<std::string> headings;
    for (const auto& passage : passages) {
      ASSERT_FALSE(passage.empty());
      EXPECT_LE(utf8_length(passage), 1500u) << passage.substr(0, 120);
      if (!passage.starts_with("## ")) continue;
      auto heading = passage.substr(0, passage.find('\n'));
      EXPECT_TRUE(headings.insert(heading).second) << "repeated heading " << heading;
    }
  }
  // All ten real documents, not a stub: a few hundred kilobytes of reference text, which the
  // first answer of a process descrambles, splits and counts.
  EXPECT_GE(total_bytes, 180u * 1024);
  EXPECT_LE(total_bytes, 512u * 1024);

  const auto& base = knowledge_base();
  EXPECT_EQ(&base, &knowledge_base());
  EXPECT_GT(base.passages.size(), 100u);
}

}  // namespace
}  // namespace zarilon
