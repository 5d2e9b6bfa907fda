#include "model/llama_backend.h"
#include "model/model_loader.h"
#include "shell/app_state.h"
#include "support/special_files.h"
#include "support/temp_dir.h"
#include "support/test_shell.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace zarilon {
namespace {

namespace fs = std::filesystem;
const fs::path test_models = ZARILON_TEST_MODELS_DIR;

TEST(ModelFileLoad, PathsThatCannotBeTextAreRefusedBeforeLoading) {
  EXPECT_EQ(load_model_file(fs::path("/tmp/bad-\xFF.gguf"), 0).error(), "failed to convert path /tmp/bad-\xFF.gguf to str");
  EXPECT_EQ(load_model_file(fs::path(std::string("/tmp/a\0b.gguf", 13)), 0).error(),
            std::string("null byte in string /tmp/a\0b.gguf", 33));
}

TEST(ModelFileLoad, WhatIsNoRegularFileIsNoModelAndIsNeverOpened) {
  test::TempDir dir;
  init_llama_backend();
  for (const auto& kind : test::special_files()) {
    SCOPED_TRACE(kind.name);
    const fs::path path = dir / "models/model-s.gguf";
    fs::remove(path);
    kind.make(path);
    std::expected<llama_model_ptr, std::string> loaded;
    ASSERT_TRUE(test::finishes_within([&] { loaded = load_model_file(path, CPU_ATTEMPT_LAYERS); },
                                      {path}));
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error(), "null result from llama cpp");
  }
}

// Each test below runs in a fresh process (ctest starts one per test), and the death test
// re-executes the program, so the process-wide model slot starts empty in each.
TEST(ChatModelLoad, WithoutTheBackEndLoadingIsReportedAndThenRefused) {
  test::TempDir dir;
  fs::create_directories(dir / "models");
  fs::copy_file(test_models / "chat.gguf", dir / "models/model-s.gguf");
  test::write_text(dir / "settings.json", R"({"modelTier":"small"})");
  test::TestApp app(dir.path());
  ASSERT_FALSE(llama_backend_initialized());
  auto loaded = ensure_main_model(app.app);
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error(), "llama backend not initialized");
  auto events = app.services->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload, Json({{"state", "loading"}}));
}

TEST(ChatModelLoadDeathTest, AfterTheFirstLoadExitEndsWithStatusZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  test::TempDir dir;
  fs::create_directories(dir / "models");
  fs::copy_file(test_models / "chat.gguf", dir / "models/model-s.gguf");
  test::write_text(dir / "settings.json", R"({"modelTier":"small"})");
  auto load_then_exit = [&] {
    test::TestApp app(dir.path());
    test::use_unreachable_model_server(app.app);
    init_llama_backend();
    if (!ensure_main_model(app.app)) std::_Exit(7);
    std::exit(3);
  };
  EXPECT_EXIT(load_then_exit(), ::testing::ExitedWithCode(0), "");
  // Without a load the requested status stands.
  EXPECT_EXIT(std::exit(3), ::testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace zarilon
