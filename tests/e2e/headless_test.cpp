#include "base/json.h"
#include "build_config.h"
#include "support/child_process.h"
#include "support/headless_session.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

namespace zarilon {
namespace {

using test::ChildProcess;

// The start-up load job finds no model and no server; these tests look at answers only.
std::vector<std::string> headless_args(const test::TempDir& dir) {
  return test::headless_args(dir.path(), "http://127.0.0.1:" + std::to_string(test::unused_local_port()) + "/");
}

std::vector<Json> run_headless(const test::TempDir& dir, const std::string& input) {
  ChildProcess child(test::headless_program(), headless_args(dir));
  child.write(input);
  child.close_input();
  std::vector<Json> answers;
  std::string line;
  while (child.read_line(line)) {
    auto parsed = Json::parse(line);
    if (!parsed.contains("event")) answers.push_back(std::move(parsed));
  }
  EXPECT_EQ(child.wait(), 0);
  return answers;
}

TEST(Headless, SetsUpItsStreamsBeforeAnyOtherThreadRuns) {
  // The setup hook starts the model load, whose back ends may write to standard error at
  // once; the stream set-up must not run beside them.
  test::TempDir dir;
  const auto probe_file = dir / "stream-setups.txt";
  // An address-sanitized build would refuse a library loaded ahead of its run time.
  const char* asan = std::getenv("ASAN_OPTIONS");
  ChildProcess child(test::headless_program(), headless_args(dir),
                     {.extra_env = {std::string("LD_PRELOAD=") + ZARILON_STREAM_PROBE,
                                    "ZARILON_STREAM_PROBE_FILE=" + probe_file.string(),
                                    std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                                        "verify_asan_link_order=0"}});
  child.write("{\"id\":1,\"cmd\":\"get_model_status\"}\n");
  child.close_input();
  child.read_rest();
  EXPECT_EQ(child.wait(), 0);
  // Set up once, with no thread beyond those there before the program's code began.
  const std::string setups = test::read_text(probe_file);
  int at_load = 0, at_setup = 0;
  ASSERT_EQ(std::sscanf(setups.c_str(), "%d %d\n", &at_load, &at_setup), 2) << setups;
  EXPECT_EQ(std::count(setups.begin(), setups.end(), '\n'), 1) << setups;
  EXPECT_EQ(at_setup, at_load) << setups;
}

TEST(Headless, AnswersEveryLineInOrderAndSurvivesBadInput) {
  test::TempDir dir;
  const std::string huge(2 << 20, 'x');
  const std::string input =
      "{\"id\":1,\"cmd\":\"get_model_status\"}\n"
      "not json\n"
      "\n"
      "[1,2]\n"
      "{\"id\":2}\n"
      "{\"id\":3,\"cmd\":7}\n"
      "{\"id\":\"\xFF\",\"cmd\":\"load_settings\"}\n"
      "{\"id\":{\"nested\":[1]},\"cmd\":\"generate \"}\n"
      "{\"id\":5,\"cmd\":\"save_profile\",\"args\":{\"data\":{\"x\":1}}}\n"
      "{\"id\":6,\"cmd\":\"save_profile\",\"args\":{\"data\":\"" + huge + "\"}}\n"
      "{\"id\":7,\"cmd\":\"load_profile\",\"args\":\"" + huge + "\"}\n"
      "{\"id\":8,\"cmd\":\"cancel_generation\"}";  // no line feed at the end
  auto lines = run_headless(dir, input);
  ASSERT_EQ(lines.size(), 12u);
  // The load job starts with the shell and may already be downloading when the call is read.
  ASSERT_TRUE(lines[0].contains("ok")) << lines[0];
  EXPECT_EQ(lines[0]["id"], 1);
  EXPECT_TRUE(lines[0]["ok"]["state"] == "loading" || lines[0]["ok"]["state"] == "downloading") << lines[0];
  for (int i : {1, 2, 3, 4, 5, 6}) {
    EXPECT_TRUE(lines[i]["id"].is_null()) << lines[i];
    EXPECT_TRUE(lines[i]["err"].is_string()) << lines[i];
  }
  EXPECT_EQ(json_dump(lines[7]), R"({"id":{"nested":[1]},"err":"Command generate  not found"})");
  EXPECT_EQ(lines[8]["err"], "invalid args `data` for command `save_profile`: invalid type: map, expected a string");
  EXPECT_EQ(json_dump(lines[9]), R"({"id":6,"ok":null})");
  EXPECT_EQ(lines[10]["ok"], huge);
  EXPECT_EQ(json_dump(lines[11]), R"({"id":8,"ok":null})");
}

TEST(Headless, AnswersTheShellsVersionQueryBeforeAnyCommand) {
  test::TempDir dir;
  auto lines = run_headless(dir, "{\"id\":1,\"cmd\":\"app_version\"}\n{\"id\":2,\"cmd\":\"app_versions\"}\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], Json({{"id", 1}, {"ok", build::version}}));
  EXPECT_EQ(lines[1]["err"], "Command app_versions not found");
}

// A line nested far past the JSON depth limit used to overflow the stack and kill the shell;
// a call followed by a NUL byte and more text is no call (the parser would stop at the NUL).
TEST(Headless, AnswersLinesNestedTooDeepOrHoldingANulAndGoesOn) {
  test::TempDir dir;
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  auto lines = run_headless(dir, "{\"id\":" + deep + ",\"cmd\":\"get_model_status\"}\n" +
                                     std::string("{\"id\":3,\"cmd\":\"cancel_generation\"}\0garbage\n", 43) +
                                     "{\"id\":2,\"cmd\":\"cancel_generation\"}\n");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(json_dump(lines[0]), R"({"id":null,"err":"the line nests too deep"})");
  EXPECT_EQ(json_dump(lines[1]), R"({"id":null,"err":"the line holds a NUL byte"})");
  EXPECT_EQ(json_dump(lines[2]), R"({"id":2,"ok":null})");
}

TEST(Headless, RejectsAnUnknownOption) {
  ChildProcess child(test::headless_program(), {"--data-dri", "/tmp"});
  child.close_input();
  child.read_rest();
  EXPECT_EQ(child.wait(), 2);
}

// A save killed at any moment leaves the old text or the new one under the target name,
// whole, never a mix, an empty file or nothing.
TEST(Headless, SavesSurviveAHardKillAtRandomMoments) {
  test::TempDir dir;
  const auto target = dir / "data" / "conversations.json";
  auto text_of = [](int generation) {
    std::string body = "{\"generation\":" + std::to_string(generation) + ",\"pad\":\"";
    body.append(256 * 1024 + generation * 7, static_cast<char>('a' + generation % 26));
    return body + "\"}";
  };
  std::mt19937 random(20261231);
  int generation = 0;
  for (int round = 0; round < 12; ++round) {
    ChildProcess child(test::headless_program(), headless_args(dir));
    // Each round starts from a complete save, so the target always exists afterwards.
    const int first = ++generation;
    child.write(Json{{"id", first}, {"cmd", "save_conversations"}, {"args", {{"data", text_of(first)}}}}.dump() + "\n");
    std::string line;
    do {
      ASSERT_TRUE(child.read_line(line));
    } while (!test::is_answer(Json::parse(line), first));
    ASSERT_EQ(Json::parse(line)["ok"], nullptr);

    std::atomic<bool> stop = false;
    std::atomic<int> last_sent = first;
    std::thread writer([&] {
      int g = first;
      while (!stop) {
        ++g;
        last_sent = g;
        Json call{{"id", g}, {"cmd", "save_conversations"}, {"args", {{"data", text_of(g)}}}};
        if (!child.write(call.dump() + "\n")) break;
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(5, 120)(random)));
    child.kill_hard();
    stop = true;
    writer.join();
    EXPECT_EQ(child.wait(), 128 + 9);
    generation = last_sent;

    ASSERT_TRUE(std::filesystem::exists(target)) << "round " << round;
    auto stored = test::read_text(target);
    auto parsed = Json::parse(stored, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << "round " << round << ": torn text of " << stored.size() << " bytes";
    int stored_generation = parsed["generation"];
    EXPECT_EQ(stored, text_of(stored_generation)) << "round " << round;
    EXPECT_GE(stored_generation, first);
    EXPECT_LE(stored_generation, generation);
  }
}

}  // namespace
}  // namespace zarilon
