// Getting going without the download server, as the README tells a person to: model files
// placed by hand under their built-in names in the data folder's "models" folder, no server
// listening anywhere. The chat model reaches ready and answers; the embedding model serves
// retrieval, which leaves its vector cache behind.

#include "support/headless_session.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace zarilon {
namespace {

namespace fs = std::filesystem;

const fs::path test_models = ZARILON_TEST_MODELS_DIR;

TEST(HandPlacedModels, ReachReadyAndAnswerWithNoServerAtAll) {
  test::TempDir dir;
  const fs::path models = dir / "data/models";
  fs::create_directories(models);
  // No settings file: the tier is automatic and depends on this machine's memory, so the
  // chat model goes under both tiers' names.
  fs::copy_file(test_models / "chat-noeog.gguf", models / "model-s.gguf");
  fs::copy_file(test_models / "chat-noeog.gguf", models / "model-m.gguf");
  fs::copy_file(test_models / "embed.gguf", models / "embed.gguf");

  // Nothing listens at the server address, and every proxy points there too.
  const std::string nowhere = "http://127.0.0.1:" + std::to_string(test::unused_local_port()) + "/";
  std::vector<std::string> env;
  for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
    env.push_back(std::string(name) + "=" + nowhere);
  test::HeadlessSession session(test::headless_args(dir.path(), nowhere), {env, dir / "stderr.txt"});

  const auto startup = session.read_until([](const Json& line) {
    return test::is_status(line, "ready") || test::is_status(line, "failed");
  });
  ASSERT_TRUE(test::is_status(startup.back(), "ready")) << startup.back();

  // The embedding model loads in the background after the chat model; a question asked in
  // the moment before its task takes the model's slot is answered by keywords alone, so ask
  // again until retrieval has used it (its passage vectors are then cached on disk).
  const fs::path cache = models / "embed-vectors.cache";
  for (int id = 1; id <= 20 && !fs::exists(cache); ++id) {
    session.send({{"id", id},
                  {"cmd", "generate"},
                  {"args", {{"messages", {{{"role", "user"}, {"content", "Как вернуть товар без чека?"}}}}, {"maxTokens", 4}}}});
    const auto lines = session.read_until([id](const Json& line) { return test::is_answer(line, id); });
    ASSERT_TRUE(lines.back().contains("ok")) << lines.back();
    EXPECT_FALSE(lines.back()["ok"].get<std::string>().empty());
    if (!fs::exists(cache)) std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  EXPECT_TRUE(fs::is_regular_file(cache));

  session.finish();
  EXPECT_EQ(session.exit_status(), 0);
  EXPECT_FALSE(fs::exists(models / "model-s.gguf.part"));
  EXPECT_FALSE(fs::exists(models / "model-m.gguf.part"));
}

}  // namespace
}  // namespace zarilon
