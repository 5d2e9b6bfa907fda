#include "shell/data_files.h"
#include "support/special_files.h"
#include "support/temp_dir.h"
#include "support/test_shell.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace zarilon {
namespace {

using test::call_command;
namespace fs = std::filesystem;

class DataFiles : public ::testing::Test {
 protected:
  test::TempDir root;
  fs::path data = root / "app-data";
  test::TestApp app{data};
};

TEST_F(DataFiles, MissingFolderOrFileLoadsAsEmptyText) {
  for (const char* command : {"load_settings", "load_profile", "load_conversations"}) {
    auto result = call_command(app.app, command);
    EXPECT_TRUE(result.ok) << command;
    EXPECT_EQ(result.value, "") << command;
  }
  EXPECT_FALSE(fs::exists(data));
}

TEST_F(DataFiles, SaveCreatesTheFolderAndStoresTextVerbatim) {
  const std::string texts[] = {"", "not json at all", "{\"ф\": \"\\u0000\"}\r\n", std::string(3 << 20, 'z')};
  for (const auto& text : texts) {
    ASSERT_TRUE(call_command(app.app, "save_conversations", Json{{"data", text}}).ok);
    EXPECT_EQ(test::read_text(data / "conversations.json"), text);
    EXPECT_EQ(call_command(app.app, "load_conversations").value, text);
    EXPECT_FALSE(fs::exists(data / "conversations.json.tmp"));
  }
}

TEST_F(DataFiles, UnreadableContentsFailWithThePath) {
  test::write_text(data / "settings.json", "{\"a\":\"\xC3\x28\"}");
  auto bad_utf8 = call_command(app.app, "load_settings");
  EXPECT_FALSE(bad_utf8.ok);
  EXPECT_EQ(bad_utf8.value, "read(" + (data / "settings.json").string() + "): stream did not contain valid UTF-8");

  fs::create_directories(data / "profile.json");
  auto folder = call_command(app.app, "load_profile");
  EXPECT_FALSE(folder.ok);
  EXPECT_EQ(folder.value, "read(" + (data / "profile.json").string() + "): Is a directory");
}

TEST_F(DataFiles, OnlyRegularFilesWithinTheLimitAreRead) {
  const std::pair<const char*, const char*> files[] = {
      {"load_settings", "settings.json"}, {"load_profile", "profile.json"}, {"load_conversations", "conversations.json"}};
  for (const auto& kind : test::special_files()) {
    for (const auto& [command, name] : files) {
      SCOPED_TRACE(std::string(kind.name) + ", " + command);
      const fs::path path = data / name;
      fs::remove(path);
      kind.make(path);
      test::CallResult result;
      ASSERT_TRUE(test::finishes_within([&] { result = call_command(app.app, command); }, {path}));
      EXPECT_FALSE(result.ok);
      const bool large = std::string_view(kind.name).find("sparse") != std::string_view::npos;
      EXPECT_EQ(result.value, "read(" + path.string() + "): " + (large ? "file too large" : "not a regular file"));
    }
  }
  // One byte past the limit is refused before anything is read.
  fs::remove(data / "conversations.json");
  test::make_sparse_file(data / "conversations.json", DATA_FILE_MAX_BYTES + 1);
  EXPECT_EQ(call_command(app.app, "load_conversations").value,
            "read(" + (data / "conversations.json").string() + "): file too large");
}

TEST_F(DataFiles, FailedRenameKeepsTheOldTargetAndLeavesTheTemporary) {
  test::write_text(data / "profile.json", "old");
  // A non-empty folder under the target's name cannot be replaced by a file.
  fs::remove(data / "profile.json");
  fs::create_directories(data / "profile.json/inner");
  auto result = call_command(app.app, "save_profile", Json{{"data", "new"}});
  EXPECT_FALSE(result.ok);
  const auto temporary = (data / "profile.json.tmp").string(), target = (data / "profile.json").string();
  EXPECT_EQ(result.value.get<std::string>().rfind("rename(" + temporary + " -> " + target + "): ", 0), 0u)
      << result.value;
  EXPECT_EQ(test::read_text(data / "profile.json.tmp"), "new");
  EXPECT_TRUE(fs::is_directory(data / "profile.json/inner"));
}

TEST_F(DataFiles, WriteAndFolderErrorsNameTheirPaths) {
  // The temporary's name taken by a folder: the write fails, the target is untouched.
  test::write_text(data / "settings.json", "old");
  fs::create_directories(data / "settings.json.tmp");
  auto write = call_command(app.app, "save_settings", Json{{"data", "new"}});
  EXPECT_EQ(write.value, "write(" + (data / "settings.json.tmp").string() + "): Is a directory");
  EXPECT_EQ(test::read_text(data / "settings.json"), "old");

  // The data folder's place taken by a file.
  test::write_text(root / "blocked", "x");
  test::TestApp blocked(root / "blocked" / "app-data");
  auto create = call_command(blocked.app, "save_settings", Json{{"data", "new"}});
  EXPECT_EQ(create.value, "create_dir_all(" + (root / "blocked" / "app-data").string() + "): Not a directory");

  test::TestApp unresolvable(std::unexpected("no home folder"));
  EXPECT_EQ(call_command(unresolvable.app, "save_settings", Json{{"data", "x"}}).value,
            "cannot resolve AppLocalData path: no home folder");
  EXPECT_EQ(call_command(unresolvable.app, "load_settings").value, "cannot resolve AppLocalData path: no home folder");
}

TEST_F(DataFiles, PermissionDeniedIsAReadErrorNotAMissingFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  test::write_text(data / "profile.json", "secret");
  fs::permissions(data / "profile.json", fs::perms::none);
  auto result = call_command(app.app, "load_profile");
  EXPECT_EQ(result.value, "read(" + (data / "profile.json").string() + "): Permission denied");
}

}  // namespace
}  // namespace zarilon
