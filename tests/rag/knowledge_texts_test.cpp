// The built-in documents as a prompt meets them: at most three passages reach the model, so
// every passage must carry facts under a heading of its own, fit the prompt, and be the one
// keyword retrieval finds for the questions it answers.

#include "base/utf8.h"
#include "rag/knowledge_base.h"
#include "rag/retrieval.h"
#include "rag/embeddings.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

namespace zarilon {
namespace {

constexpr std::size_t kLongestPassageChars = 1500;

std::string heading_of(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST(KnowledgeTexts, EveryPassageIsAHeadedSectionOfFactsThatFitsThePrompt) {
  const KnowledgeBase& base = knowledge_base();
  ASSERT_FALSE(base.passages.empty());
  std::set<std::string> headings;
  for (const Passage& passage : base.passages) {
    const std::string heading = heading_of(passage.text);
    EXPECT_TRUE(heading.starts_with("## ")) << "a document opens without a heading: " << heading;
    EXPECT_NE(passage.text.find('\n'), std::string::npos) << "a heading without text: " << heading;
    EXPECT_TRUE(headings.insert(heading).second) << "heading used twice: " << heading;
    EXPECT_LE(utf8_length(passage.text), kLongestPassageChars) << heading;
  }
}

// Questions typed the way people type them, each with the heading of the passage that
// answers it; that passage must be among the few that keyword retrieval returns.
struct Question {
  const char* text;
  const char* heading;
};

const Question kQuestions[] = {
#include "knowledge_questions.inc"
};

TEST(KnowledgeTexts, KeywordRetrievalFindsThePassageThatAnswers) {
  ASSERT_FALSE(embed_model_ready());
  const KnowledgeBase& base = knowledge_base();
  std::set<std::string> headings;
  for (const Passage& passage : base.passages) headings.insert(heading_of(passage.text));

  for (const Question& q : kQuestions) {
    ASSERT_TRUE(headings.contains(q.heading)) << "no passage is headed " << q.heading;
    std::string found;
    bool answered = false;
    for (const std::string& text : retrieve_passages({q.text})) {
      found += "\n  " + heading_of(text);
      answered = answered || heading_of(text) == q.heading;
    }
    EXPECT_TRUE(answered) << q.text << "\nwants " << q.heading << "\ngot" << found;
  }
}

}  // namespace
}  // namespace zarilon
