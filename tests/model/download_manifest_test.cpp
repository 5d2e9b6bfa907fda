// The manifest's reading rules, the file-name rule, and fetch_manifest over loopback.

#include "model/manifest.h"
#include "model/download_fixture.h"

#include <gtest/gtest.h>

namespace zarilon::test {
namespace {

TEST(ModelManifestReading, TakesTextsAndNullsAndSkipsOtherKeys) {
  auto manifest = parse_model_manifest(
      " \t\r\n{\"small\":\"s.gguf\",\"medium\":null,\"small-h\":\"AB\",\"other\":{\"small\":1,\"x\":[true]},"
      "\"embed\":\"e.gguf\",\"embed-h\":\"\",\"medium-h\":\"cd\",\"n\":12.5}\n");
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->small, "s.gguf");
  EXPECT_EQ(manifest->medium, std::nullopt);
  EXPECT_EQ(manifest->small_h, "AB");
  EXPECT_EQ(manifest->medium_h, "cd");
  EXPECT_EQ(manifest->embed, "e.gguf");
  EXPECT_EQ(manifest->embed_h, "");

  auto empty = parse_model_manifest("{}");
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->small || empty->medium || empty->small_h || empty->medium_h || empty->embed || empty->embed_h);
}

TEST(ModelManifestReading, AnyFlawMeansNoManifestAtAll) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty text", ""},
      {"only white space", " \n"},
      {"malformed", R"({"small":"s.gguf",})"},
      {"unterminated", R"({"small":"s.gguf")"},
      {"byte-order mark", "\xEF\xBB\xBF{\"small\":\"s.gguf\"}"},
      {"text after the object", R"({"small":"s.gguf"}x)"},
      {"text after a NUL", std::string("{\"small\":\"s.gguf\"}\0{\"small\":1}", 30)},
      {"a second value", R"({"small":"s.gguf"} {})"},
      {"form feed is not white space", "{\"small\":\"s.gguf\"}\f"},
      {"a known key twice", R"({"small":"a.gguf","small":"a.gguf"})"},
      {"a known key twice, once null", R"({"small-h":null,"small-h":"ab"})"},
      {"another key twice", R"({"small":"a.gguf","extra":1,"extra":2})"},
      {"a number", R"({"small":1})"},
      {"a boolean", R"({"medium-h":true})"},
      {"an array", R"({"embed":["e.gguf"]})"},
      {"an object", R"({"embed-h":{}})"},
      {"not an object", R"(["small"])"},
      {"a bare text", R"("small")"},
  };
  for (const auto& [label, text] : cases) EXPECT_EQ(parse_model_manifest(text).has_value(), false) << label;
}

TEST(ModelFileNames, AcceptOnlyPlainNamesEndingInGguf) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"model-s.gguf", true},
      {"Model_S.v2.gguf", true},
      {"a.gguf", true},
      {"..gguf", true},  // dots are allowed; no separator can follow from them
      {".gguf", false},
      {"gguf", false},
      {"", false},
      {"model.GGUF", false},
      {"model.gguf.part", false},
      {"dir/model.gguf", false},
      {"dir\\model.gguf", false},
      {"c:model.gguf", false},
      {"my model.gguf", false},
      {"model\t.gguf", false},
      {"модель.gguf", false},
      {"model%2e.gguf", false},
      {"model?.gguf", false},
      {std::string("mo\0del.gguf", 11), false},
  };
  for (const auto& [name, valid] : cases) EXPECT_EQ(is_valid_model_file_name(name), valid) << name;
}

class ManifestFetch : public DownloadTest {};

TEST_F(ManifestFetch, ReadsTheServedManifest) {
  server().route("/model-manifest.json", TestReply::of(R"({"small":"s.gguf","small-h":"ab"})"));
  auto manifest = fetch_manifest(app(), one_second_limits());
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->small, "s.gguf");
  EXPECT_EQ(manifest->small_h, "ab");
  EXPECT_EQ(server().requests(), std::vector<std::string>{"/model-manifest.json"});
}

TEST_F(ManifestFetch, ReplacesInvalidUtf8BeforeReading) {
  // Invalid bytes inside a skipped value do not spoil the manifest; inside a name they become
  // U+FFFD, which no valid file name contains.
  server().route("/model-manifest.json",
                 TestReply::without_length("{\"note\":\"\xFF\xC0\",\"small\":\"s\xE2\x82.gguf\",\"small-h\":\"ab\"}"));
  auto manifest = fetch_manifest(app(), one_second_limits());
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->small, "s\xEF\xBF\xBD.gguf");
  EXPECT_FALSE(is_valid_model_file_name(*manifest->small));
  EXPECT_EQ(manifest->small_h, "ab");
}

TEST_F(ManifestFetch, EveryFailureIsAnAbsentManifest) {
  TestReply slow_head = TestReply::of("{}");
  slow_head.head_delay = std::chrono::seconds(3);
  TestReply slow_body = TestReply::of(std::string(2000, ' ') + "{}");
  slow_body.piece = 100;
  slow_body.piece_interval = std::chrono::milliseconds(100);  // every read is quick, the whole is not
  TestReply cut = TestReply::announcing("{}", 100);
  const std::vector<std::pair<const char*, TestReply>> cases = {
      {"status 404", TestReply::with_status(404)},
      {"status 503", TestReply::with_status(503)},
      {"late head", slow_head},
      {"body slower than the whole-body limit", slow_body},
      {"body cut short", cut},
      {"invalid JSON", TestReply::of("{")},
  };
  for (const auto& [label, reply] : cases) {
    server().route("/model-manifest.json", reply);
    EXPECT_FALSE(fetch_manifest(app(), one_second_limits())) << label;
  }

  TestApp unreachable(dir_ / "other");
  unreachable.app.manage(std::make_shared<DownloadServerOverrides>(
      DownloadServerOverrides{"http://127.0.0.1:" + std::to_string(unused_local_port()) + "/", std::nullopt}));
  EXPECT_FALSE(fetch_manifest(unreachable.app, one_second_limits()));
}

}  // namespace
}  // namespace zarilon::test
