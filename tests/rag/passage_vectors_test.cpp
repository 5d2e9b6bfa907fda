// Filling the passage vectors: from a valid cache file, else by embedding every passage and
// writing the file; every failure only leaves the vectors unmade or the file unwritten.

#include "rag/embed_test_support.h"
#include "rag/embeddings.h"
#include "rag/vector_cache.h"
#include "support/special_files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace zarilon {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

constexpr std::uint64_t kStamp = 123456;

class PassageVectors : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { *model_slot().lock() = test::load_test_embed_model(); }
  static EmbedModelSlot& model_slot() {
    static EmbedModelSlot slot;
    return slot;
  }

  EmbeddingCells cells() { return {model_slot(), config_, vectors_}; }
  void use_cache(const fs::path& path) { *config_.lock() = EmbedCacheConfig{path, kStamp}; }
  std::optional<std::vector<EmbeddingVector>> stored() { return *vectors_.lock(); }

  // What a rebuild makes: every passage embedded in order.
  std::vector<EmbeddingVector> embedded(const KnowledgeBase& base) {
    std::vector<EmbeddingVector> vectors;
    for (const Passage& passage : base.passages) vectors.push_back(*embed_text(model_slot(), passage.text, false));
    return vectors;
  }

  // Unit vectors no model would give, to tell a cache read from a rebuild.
  static std::vector<EmbeddingVector> planted(std::size_t count) {
    std::vector<EmbeddingVector> vectors(count, EmbeddingVector(64, 0.0F));
    for (std::size_t i = 0; i < count; ++i) vectors[i][i] = 1.0F;
    return vectors;
  }

  const KnowledgeBase base_ = build_knowledge_base_from({
      "## Вычет\nНалоговый вычет за лечение.\n## Пенсия\nСтраховая пенсия по старости.\n",
      "## Возврат\nВозврат товара в течение 14 дней.\n",
  });
  test::TempDir dir_;
  const fs::path cache_ = dir_ / "data/models/embed-vectors.cache";
  EmbedCacheConfigCell config_;
  PassageVectorsCell vectors_;
};

TEST_F(PassageVectors, WithoutACachePathTheyAreEmbeddedAndNoFileIsWritten) {
  ensure_passage_vectors(cells(), base_);
  ASSERT_TRUE(stored().has_value());
  EXPECT_EQ(*stored(), embedded(base_));
  EXPECT_TRUE(fs::is_empty(dir_.path()));
}

TEST_F(PassageVectors, ARebuildWritesTheFileThatTheNextProcessReads) {
  use_cache(cache_);
  ensure_passage_vectors(cells(), base_);
  const auto made = embedded(base_);
  ASSERT_EQ(stored(), made);
  EXPECT_EQ(test::read_text(cache_), encode_vector_cache(made, corpus_hash(base_.passages), kStamp));
  EXPECT_FALSE(fs::exists(vector_cache_temp_path(cache_)));

  // A later process takes the file's vectors as they are stored.
  const auto planted_vectors = planted(base_.passages.size());
  test::write_text(cache_, encode_vector_cache(planted_vectors, corpus_hash(base_.passages), kStamp));
  PassageVectorsCell next_process;
  ensure_passage_vectors({model_slot(), config_, next_process}, base_);
  EXPECT_EQ(*next_process.lock(), planted_vectors);
}

TEST_F(PassageVectors, AFileThatDoesNotFitIsRebuiltAndReplaced) {
  use_cache(cache_);
  const std::size_t count = base_.passages.size();
  const std::uint64_t hash = corpus_hash(base_.passages);
  struct Case {
    const char* name;
    std::function<std::string()> file;
  };
  const Case cases[] = {
      {"31 bytes", [&] { return encode_vector_cache(planted(count), hash, kStamp).substr(0, 31); }},
      {"another model file size", [&] { return encode_vector_cache(planted(count), hash, kStamp + 1); }},
      {"another width", [&] { return encode_vector_cache(std::vector<EmbeddingVector>(count, {1.0F}), hash, kStamp); }},
      {"one vector too few", [&] { return encode_vector_cache(planted(count - 1), hash, kStamp); }},
      {"a changed passage", [&] { return encode_vector_cache(planted(count), hash ^ 1, kStamp); }},
      {"one byte too many", [&] { return encode_vector_cache(planted(count), hash, kStamp) + "x"; }},
  };
  const auto made = embedded(base_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::write_text(cache_, c.file());
    PassageVectorsCell fresh;
    ensure_passage_vectors({model_slot(), config_, fresh}, base_);
    EXPECT_EQ(*fresh.lock(), made);
    EXPECT_EQ(test::read_text(cache_), encode_vector_cache(made, hash, kStamp));
  }
}

TEST_F(PassageVectors, ACacheThatIsNoRegularFileOfTheValidLengthIsNeverRead) {
  use_cache(cache_);
  const auto made = embedded(base_);
  const std::string valid_head = encode_vector_cache(planted(base_.passages.size()), corpus_hash(base_.passages), kStamp);
  std::vector<test::SpecialFile> kinds = test::special_files();
  // A valid file's header, but 2 GiB longer: refused by its length alone.
  kinds.push_back({"a valid header in a sparse file of 2 GiB more", [&](const fs::path& path) {
                     test::make_sparse_file(path, valid_head.size() + (std::uint64_t{2} << 30), valid_head);
                   }});
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    fs::remove(cache_);
    kind.make(cache_);
    PassageVectorsCell fresh;
    ASSERT_TRUE(test::finishes_within([&] { ensure_passage_vectors({model_slot(), config_, fresh}, base_); }, {cache_}));
    EXPECT_EQ(*fresh.lock(), made);
    // Rebuilt and replaced by a file of its own.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(cache_)));
    EXPECT_EQ(test::read_text(cache_), encode_vector_cache(made, corpus_hash(base_.passages), kStamp));
  }
}

TEST_F(PassageVectors, WithoutAModelNothingIsMadeOrRead) {
  use_cache(cache_);
  test::write_text(cache_, encode_vector_cache(planted(base_.passages.size()), corpus_hash(base_.passages), kStamp));
  EmbedModelSlot empty;
  ensure_passage_vectors({empty, config_, vectors_}, base_);
  EXPECT_FALSE(stored().has_value());
}

TEST_F(PassageVectors, OnePassageWithoutAVectorDropsThemAll) {
  use_cache(cache_);
  const KnowledgeBase base = build_knowledge_base_from({"## Один\nобычный текст\n", "## Два\nс нулём \0 внутри\n"s});
  ASSERT_EQ(base.passages.size(), 2u);
  ensure_passage_vectors(cells(), base);
  EXPECT_FALSE(stored().has_value());
  EXPECT_FALSE(fs::exists(cache_));
  EXPECT_FALSE(fs::exists(vector_cache_temp_path(cache_)));
}

TEST_F(PassageVectors, AFileThatCannotBeWrittenStillLeavesTheVectorsInUse) {
  const auto made = embedded(base_);
  struct Case {
    const char* name;
    std::function<fs::path()> cache_path;
  };
  const Case cases[] = {
      {"folder cannot be created",
       [&] {
         test::write_text(dir_ / "blocker", "a file where a folder should be");
         return dir_ / "blocker/models/embed-vectors.cache";
       }},
      {"rename fails",
       [&] {
         test::write_text(dir_ / "occupied/embed-vectors.cache/inside", "a folder in the file's place");
         return dir_ / "occupied/embed-vectors.cache";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    use_cache(c.cache_path());
    PassageVectorsCell fresh;
    ensure_passage_vectors({model_slot(), config_, fresh}, base_);
    EXPECT_EQ(*fresh.lock(), made);
  }
}

TEST_F(PassageVectors, WithoutPassagesTheFileIsTheBareHeader) {
  use_cache(cache_);
  const KnowledgeBase empty = build_knowledge_base_from({"", "  \n"});
  ensure_passage_vectors(cells(), empty);
  EXPECT_EQ(stored(), std::vector<EmbeddingVector>{});
  EXPECT_EQ(test::read_text(cache_), encode_vector_cache({}, CORPUS_HASH_BASIS, kStamp));
  EXPECT_EQ(fs::file_size(cache_), 32u);
}

TEST_F(PassageVectors, VectorsOnceStoredAreNeverReplaced) {
  use_cache(cache_);
  const auto planted_vectors = planted(base_.passages.size());
  *vectors_.lock() = planted_vectors;
  ensure_passage_vectors(cells(), base_);
  EXPECT_EQ(stored(), planted_vectors);
  EXPECT_FALSE(fs::exists(cache_));
}

TEST_F(PassageVectors, PoisonedCellsAreUsedAsIfSound) {
  use_cache(cache_);
  test::poison(config_);
  test::poison(vectors_);
  ensure_passage_vectors(cells(), base_);
  EXPECT_EQ(stored(), embedded(base_));
  EXPECT_TRUE(fs::exists(cache_));
}

}  // namespace
}  // namespace zarilon
