#include "model/tiers.h"
#include "support/special_files.h"
#include "support/temp_dir.h"
#include "support/test_shell.h"

#include <gtest/gtest.h>

namespace zarilon {
namespace {

TEST(TierSetting, OnlyExactSmallOrMediumFromAStrictObject) {
  struct Case {
    std::string text;
    TierSetting setting;
  };
  const auto small = TierSetting::small, medium = TierSetting::medium, automatic = TierSetting::automatic;
  const Case cases[] = {
      {R"({"modelTier":"small"})", small},
      {R"({"modelTier":"medium"})", medium},
      {R"({"theme":"dark","modelTier":"small","list":[1,{"modelTier":"medium"}]})", small},
      {"{\"modelTier\":\"small\"}\n", small},
      {R"({"modelTier":"Small"})", automatic},
      {R"({"modelTier":" small"})", automatic},
      {R"({"modelTier":"small "})", automatic},
      {R"({"modelTier":""})", automatic},
      {R"({"modelTier":null})", automatic},
      {R"({"modelTier":1})", automatic},
      {R"({"modelTier":"auto"})", automatic},
      {R"({})", automatic},
      {R"({"modelTier":"small","modelTier":"small"})", automatic},
      {R"({"modelTier":"small"} x)", automatic},
      {std::string("{\"modelTier\":\"small\"}\0 any text", 31), automatic},
      {"\xEF\xBB\xBF{\"modelTier\":\"small\"}", automatic},
      {R"(["small"])", automatic},
      {"", automatic},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_model_tier_setting(c.text), c.setting) << c.text;
}

TEST(TierSetting, FileFlawsReadAsAutomatic) {
  test::TempDir dir;
  test::TestApp app(dir.path());
  EXPECT_EQ(read_model_tier_setting(app.app), TierSetting::automatic);  // no file
  test::write_text(dir / "settings.json", R"({"modelTier":"medium"})");
  EXPECT_EQ(read_model_tier_setting(app.app), TierSetting::medium);
  EXPECT_EQ(resolve_model_tier(app.app), ModelTier::medium);
  test::write_text(dir / "settings.json", "{\"modelTier\":\"medium\",\"x\":\"\xFF\"}");
  EXPECT_EQ(read_model_tier_setting(app.app), TierSetting::automatic);

  test::TestApp unresolvable(std::unexpected("no data folder"));
  EXPECT_EQ(read_model_tier_setting(unresolvable.app), TierSetting::automatic);
}

TEST(TierSetting, TextAfterANulIsNoSetting) {
  test::TempDir dir;
  test::TestApp app(dir.path());
  const std::string text("{\"modelTier\":\"medium\"}\0{\"modelTier\":\"small\"}", 44);
  ASSERT_TRUE(test::call_command(app.app, "save_settings", Json{{"data", text}}).ok);
  EXPECT_EQ(get_model_tier_state(app.app)["auto"], true);
}

TEST(TierSetting, AFileThatIsNoSmallRegularFileReadsAsAutomaticAtOnce) {
  test::TempDir dir;
  test::TestApp app(dir.path());
  const auto path = dir / "settings.json";
  std::vector<test::SpecialFile> kinds = test::special_files();
  kinds.push_back({"a valid setting padded past 1 MiB", [](const std::filesystem::path& p) {
                     test::write_text(p, R"({"modelTier":"medium"})" + std::string(1 << 20, ' '));
                   }});
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    std::filesystem::remove(path);
    kind.make(path);
    TierSetting setting = TierSetting::small;
    ASSERT_TRUE(test::finishes_within([&] { setting = read_model_tier_setting(app.app); }, {path}));
    EXPECT_EQ(setting, TierSetting::automatic);
  }
}

TEST(TierMemoryRule, SixteenGibOfTotalMemoryPicksMedium) {
  EXPECT_FALSE(memory_allows_medium(17179869183u));
  EXPECT_TRUE(memory_allows_medium(17179869184u));
  EXPECT_FALSE(memory_allows_medium(std::nullopt));
  // 15.8 GiB
  const std::uint64_t almost_16 = 16965120819u;
  EXPECT_FALSE(memory_allows_medium(almost_16));
  EXPECT_EQ(memory_in_whole_gib(almost_16), 15u);
  EXPECT_EQ(memory_in_whole_gib(std::nullopt), 0u);
}

class ModelFileLookup : public ::testing::Test {
 protected:
  test::TempDir root;
  ModelSearchFolders folders{root / "data", root / "resources", root / "exe"};
};

TEST_F(ModelFileLookup, CandidatesInOrder) {
  EXPECT_EQ(find_model_file_in(folders, ModelTier::small), std::nullopt);

  // The legacy file beside the executable serves both tiers.
  test::write_text(root / "exe/main.gguf", "x");
  EXPECT_EQ(find_model_file_in(folders, ModelTier::small), root / "exe/main.gguf");
  EXPECT_EQ(find_model_file_in(folders, ModelTier::medium), root / "exe/main.gguf");

  const std::pair<const char*, ModelTier> steps[] = {
      {"exe/models/main.gguf", ModelTier::small},
      {"exe/models/model-s.gguf", ModelTier::small},
      {"resources/models/model-s.gguf", ModelTier::small},
      {"data/models/model-s.gguf", ModelTier::small},
  };
  for (const auto& [relative, tier] : steps) {
    test::write_text(root / relative, "x");
    EXPECT_EQ(find_model_file_in(folders, tier), root / relative) << relative;
  }
  EXPECT_EQ(find_model_file_in(folders, ModelTier::medium), root / "exe/models/main.gguf");
}

TEST_F(ModelFileLookup, FolderOfThatNameCountsAndMissingBasesAreSkipped) {
  std::filesystem::create_directories(root / "data/models/model-m.gguf");
  EXPECT_EQ(find_model_file_in(folders, ModelTier::medium), root / "data/models/model-m.gguf");

  test::write_text(root / "resources/models/model-s.gguf", "x");
  ModelSearchFolders no_data{std::nullopt, root / "resources", std::nullopt};
  EXPECT_EQ(find_model_file_in(no_data, ModelTier::small), root / "resources/models/model-s.gguf");
  EXPECT_EQ(find_model_file_in(no_data, ModelTier::medium), std::nullopt);

  // A link is followed: a dangling one is no file.
  std::filesystem::create_directories(root / "exe");
  std::filesystem::create_symlink(root / "nowhere", root / "exe/main.gguf");
  ModelSearchFolders exe_only{std::nullopt, std::nullopt, root / "exe"};
  EXPECT_EQ(find_model_file_in(exe_only, ModelTier::small), std::nullopt);
}

TEST(ModelTierState, SixKeysInOrderAndExplicitMediumWins) {
  test::TempDir dir;
  test::TestApp app(dir / "data", dir / "resources");
  test::write_text(dir / "data/settings.json", R"({"modelTier":"medium"})");
  test::write_text(dir / "data/models/model-s.gguf", "x");
  auto state = get_model_tier_state(app.app);
  std::vector<std::string> keys;
  for (auto it = state.begin(); it != state.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"current", "auto", "mediumAllowed", "smallDownloaded", "mediumDownloaded",
                                            "ramGb"}));
  EXPECT_EQ(state["current"], "medium");
  EXPECT_EQ(state["auto"], false);
  EXPECT_EQ(state["mediumAllowed"], true);
  EXPECT_EQ(state["smallDownloaded"], true);
  EXPECT_TRUE(state["ramGb"].is_number_unsigned());
  EXPECT_EQ(model_source_path(app.app, ModelTier::medium), dir / "data/models/model-m.source");

  test::TestApp unresolvable(std::unexpected("no data folder"));
  EXPECT_EQ(model_source_path(unresolvable.app, ModelTier::small), std::nullopt);
  EXPECT_EQ(get_model_tier_state(unresolvable.app)["auto"], true);
}

}  // namespace
}  // namespace zarilon
