// The model-update check against a loopback manifest server: what counts as installed
// (the record's digest, else the hashed file), what is compared, what is published and
// which record is written back. Also the record reader the check and the migration share.

#include "model/local_model.h"
#include "model/update_check.h"
#include "shell/app_state.h"
#include "download_fixture.h"
#include "support/special_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>

namespace zarilon {
namespace {

namespace fs = std::filesystem;

std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

TEST(LocalModelReader, AcceptsExactlyTheRecordForms) {
  struct Case {
    std::string text;
    std::optional<LocalModel> record;  // absent: the reader fails
  };
  const Case cases[] = {
      {R"({"tier":"small","file":"model-s.gguf","hash":"ab12"})", LocalModel{"small", "model-s.gguf", "ab12"}},
      {" \t{\"file\":\"f.gguf\",\"tier\":\"medium\",\"extra\":[1,{\"tier\":2}]}\r\n", LocalModel{"medium", "f.gguf", ""}},
      {R"({"tier":"sm\u0061ll","file":"a\"b\\c"})", LocalModel{"small", "a\"b\\c", ""}},
      {R"({"tier":"","file":"../not checked","hash":"zz"})", LocalModel{"", "../not checked", "zz"}},
      {R"(["small","f.gguf"])", LocalModel{"small", "f.gguf", ""}},
      {R"(["medium","f.gguf","cd34"])", LocalModel{"medium", "f.gguf", "cd34"}},
      {R"({"tier":"small"})", std::nullopt},
      {R"({"file":"f.gguf"})", std::nullopt},
      {R"({"tier":"small","file":"f.gguf","hash":null})", std::nullopt},
      {R"({"tier":"small","file":7})", std::nullopt},
      {R"({"tier":["small"],"file":"f.gguf"})", std::nullopt},
      {R"({"Tier":"small","file":"f.gguf"})", std::nullopt},
      {R"({"tier":"small","file":"f.gguf","tier":"small"})", std::nullopt},
      {R"({"tier":"small","file":"f.gguf","x":1,"x":1})", std::nullopt},
      {"\xEF\xBB\xBF{\"tier\":\"small\",\"file\":\"f.gguf\"}", std::nullopt},
      {R"({"tier":"small","file":"f.gguf"} x)", std::nullopt},
      {R"({"tier":"small","file":"f.gguf"}{})", std::nullopt},
      {std::string("{\"tier\":\"small\",\"file\":\"f.gguf\"}\0x", 34), std::nullopt},
      {std::string("[\"small\",\"f.gguf\"]\0x", 20), std::nullopt},
      {R"(["small"])", std::nullopt},
      {R"(["small","f.gguf","h","extra"])", std::nullopt},
      {R"(["small",1])", std::nullopt},
      {R"("small")", std::nullopt},
      {"", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const auto& c : cases) {
    auto read = deserialize_local_model(c.text);
    if (!c.record) {
      ASSERT_FALSE(read.has_value()) << c.text;
      EXPECT_FALSE(read.error().empty()) << c.text;
      continue;
    }
    ASSERT_TRUE(read.has_value()) << c.text << ": " << read.error();
    EXPECT_EQ(read->tier, c.record->tier) << c.text;
    EXPECT_EQ(read->file, c.record->file) << c.text;
    EXPECT_EQ(read->hash, c.record->hash) << c.text;
  }
}

TEST(LocalModelReader, ReadsWhatTheWriterWrites) {
  LocalModel written{"medium", "model-m.gguf", std::string(64, 'e')};
  auto read = deserialize_local_model(serialize_local_model(written));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->tier, written.tier);
  EXPECT_EQ(read->file, written.file);
  EXPECT_EQ(read->hash, written.hash);
}

const std::string installed_bytes = "installed model bytes";
const std::string installed_digest = test::sha256_of(installed_bytes);
const std::string newer_digest = test::sha256_of("newer model bytes");

std::string record_text(const std::string& tier, const std::string& file, const std::string& hash) {
  return serialize_local_model(LocalModel{tier, file, hash});
}

class UpdateCheck : public test::DownloadTest {
 protected:
  void SetUp() override { use_tier("small"); }

  void use_tier(const std::string& tier) {
    test::write_text(data("settings.json"), R"({"modelTier":")" + tier + R"("})");
  }
  void serve_manifest(const Json& manifest) {
    server().route("/model-manifest.json", test::TestReply::of(json_dump(manifest)));
  }
  void install(const fs::path& relative, const std::string& bytes) { test::write_text(data(relative), bytes); }

  std::optional<std::string> pending() {
    auto state = app().try_state<AppState>();
    return *state->pending_update.lock();
  }
  std::vector<Json> announcements() const {
    std::vector<Json> payloads;
    for (const auto& event : shell_.services->events())
      if (event.name == "model-update-available") payloads.push_back(event.payload);
    return payloads;
  }
  std::optional<std::string> record_on_disk(const std::string& name = "model-s.source") const {
    if (!fs::exists(data("models") / name)) return std::nullopt;
    return test::read_text(data("models") / name);
  }
};

TEST_F(UpdateCheck, ComparesTheTiersEntryWithWhatIsInstalled) {
  struct Case {
    const char* what;
    std::optional<std::string> record;  // models/model-s.source before the check
    bool model_file = false;            // models/model-s.gguf holds installed_bytes
    Json manifest;
    std::optional<std::string> published;
    std::optional<std::string> record_after;  // absent: as before the check
  };
  const std::string builtin_record = record_text("small", "model-s.gguf", installed_digest);
  const Case cases[] = {
      {"the record's upper-case digest matches the manifest's lower-case one",
       record_text("small", "model-s.gguf", upper(installed_digest)), false, {{"small-h", installed_digest}}},
      {"a manifest digest that differs from the record's is published as given", builtin_record, false,
       {{"small", "model-s-2.gguf"}, {"small-h", upper(newer_digest)}}, upper(newer_digest)},
      {"no record: the file is hashed, matches, and gets a record under the manifest's name", std::nullopt, true,
       {{"small", "model-s-2.gguf"}, {"small-h", installed_digest}}, std::nullopt,
       record_text("small", "model-s-2.gguf", installed_digest)},
      {"no record and a differing digest: published, and the record takes the built-in name", std::nullopt, true,
       {{"small-h", newer_digest}}, newer_digest, builtin_record},
      {"an unreadable record counts as none", std::string("not a record"), true, {{"small-h", newer_digest}},
       newer_digest, builtin_record},
      {"a record that is not UTF-8 counts as none", std::string("{\"tier\":\"small\",\"file\":\"\xFF.gguf\"}"), true,
       {{"small-h", installed_digest}}, std::nullopt, builtin_record},
      {"no digests: another valid name than the recorded one is published", builtin_record, false,
       {{"small", "model-s-2.gguf"}}, "model-s-2.gguf"},
      {"no digests: the recorded name itself is no update", record_text("small", "model-s-2.gguf", installed_digest),
       false, {{"small", "model-s-2.gguf"}}},
      {"no digests: names are compared case-sensitively", record_text("small", "model-s-2.gguf", installed_digest),
       false, {{"small", "Model-s-2.gguf"}}, "Model-s-2.gguf"},
      {"no digests: a name without the extension is never published", builtin_record, false, {{"small", "model-s-2"}}},
      {"no digests and no record: hashed and recorded, but nothing to compare with", std::nullopt, true,
       {{"small", "model-s-2.gguf"}}, std::nullopt, record_text("small", "model-s-2.gguf", installed_digest)},
      {"an empty recorded digest: hashed, rewritten, and the name compared with the one read before",
       record_text("small", "old.gguf", ""), true, {{"small", "model-s-2.gguf"}}, "model-s-2.gguf",
       record_text("small", "model-s-2.gguf", installed_digest)},
      {"a rejected manifest name: the rewritten record takes the built-in name", record_text("small", "old.gguf", ""),
       true, {{"small", "../model-s-2.gguf"}, {"small-h", installed_digest}}, std::nullopt, builtin_record},
      {"no record and no model file in the data folder: the check ends", std::nullopt, false,
       {{"small-h", newer_digest}}},
      {"the other tier's entry is not looked at", builtin_record, false,
       {{"medium", "model-m-2.gguf"}, {"medium-h", newer_digest}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(data("models"));
    if (c.record) install("models/model-s.source", *c.record);
    if (c.model_file) install("models/model-s.gguf", installed_bytes);
    *app().try_state<AppState>()->pending_update.lock() = std::nullopt;
    auto announced_before = announcements().size();
    serve_manifest(c.manifest);

    check_model_update(app());

    EXPECT_EQ(pending(), c.published);
    auto announced = announcements();
    if (c.published) {
      ASSERT_EQ(announced.size(), announced_before + 1);
      EXPECT_EQ(announced.back(), Json(*c.published));
    } else {
      EXPECT_EQ(announced.size(), announced_before);
    }
    EXPECT_EQ(record_on_disk(), c.record_after ? c.record_after : c.record);
  }
}

TEST_F(UpdateCheck, UsesTheTierOfTheSettingsAtTheTimeOfTheCheck) {
  use_tier("medium");
  install("models/model-s.source", record_text("small", "model-s.gguf", installed_digest));
  install("models/model-m.gguf", installed_bytes);
  serve_manifest({{"small-h", installed_digest}, {"medium-h", newer_digest}});
  check_model_update(app());
  EXPECT_EQ(pending(), newer_digest);
  EXPECT_EQ(record_on_disk("model-m.source"), record_text("medium", "model-m.gguf", installed_digest));
}

TEST_F(UpdateCheck, WithoutAManifestNothingIsHashedOrRecorded) {
  install("models/model-s.gguf", installed_bytes);
  for (int status : {404, 500}) {
    server().route("/model-manifest.json", test::TestReply::with_status(status));
    check_model_update(app());
  }
  server().route("/model-manifest.json", test::TestReply::of(R"({"small-h":"a","small-h":"b"})"));
  check_model_update(app());
  EXPECT_EQ(pending(), std::nullopt);
  EXPECT_TRUE(announcements().empty());
  EXPECT_FALSE(record_on_disk());
}

TEST_F(UpdateCheck, AnUnreachableServerEndsTheCheckSilently) {
  install("models/model-s.gguf", installed_bytes);
  test::TestApp shell(dir_ / "data");
  shell.app.manage(std::make_shared<DownloadServerOverrides>(DownloadServerOverrides{
      "http://127.0.0.1:" + std::to_string(test::unused_local_port()) + "/", std::nullopt}));
  check_model_update(shell.app);
  EXPECT_TRUE(shell.services->events().empty());
  EXPECT_FALSE(record_on_disk());
}

TEST_F(UpdateCheck, AModelFileThatCannotBeReadEndsTheCheckWithoutARecord) {
  // A folder under the model's name has metadata but no bytes to read.
  fs::create_directories(data("models/model-s.gguf"));
  serve_manifest({{"small-h", newer_digest}});
  check_model_update(app());
  EXPECT_EQ(pending(), std::nullopt);
  EXPECT_FALSE(record_on_disk());
}

TEST_F(UpdateCheck, NeitherRecordNorModelIsReadUnlessItIsARegularFile) {
  serve_manifest({{"small-h", newer_digest}});
  for (const auto& kind : test::special_files()) {
    SCOPED_TRACE(kind.name);
    const fs::path record = data("models/model-s.source"), model = data("models/model-s.gguf");
    fs::remove(record);
    fs::remove(model);
    kind.make(record);
    // A model file may be as large as it likes, so a huge one is only refused as a record.
    if (std::string_view(kind.name).find("sparse") == std::string_view::npos) kind.make(model);
    ASSERT_TRUE(test::finishes_within([&] { check_model_update(app()); }, {record, model}));
    EXPECT_EQ(pending(), std::nullopt);
  }
  // A record within its size is read; a longer one is no record.
  fs::remove(data("models/model-s.gguf"));
  fs::remove(data("models/model-s.source"));
  install("models/model-s.source", record_text("small", "model-s.gguf", installed_digest));
  check_model_update(app());
  EXPECT_EQ(pending(), newer_digest);
  EXPECT_EQ(read_local_model_record(data("models/model-s.source"))->hash, installed_digest);
  install("models/model-s.source",
          record_text("small", "model-s.gguf", installed_digest) + std::string(LOCAL_MODEL_RECORD_MAX_BYTES, ' '));
  EXPECT_EQ(read_local_model_record(data("models/model-s.source")), std::nullopt);
}

TEST_F(UpdateCheck, HashesAFileLargerThanTheReadBuffer) {
  const std::string big = test::patterned_bytes(HASH_READ_BYTES * 2 + 123);
  install("models/model-s.gguf", big);
  serve_manifest({{"small-h", test::sha256_of(big)}});
  check_model_update(app());
  EXPECT_EQ(pending(), std::nullopt);
  EXPECT_EQ(record_on_disk(), record_text("small", "model-s.gguf", test::sha256_of(big)));
}

TEST_F(UpdateCheck, APoisonedPendingLockStillAnnounces) {
  auto state = app().try_state<AppState>();
  try {
    auto held = state->pending_update.lock();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  ASSERT_TRUE(state->pending_update.is_poisoned());
  publish_model_update(app(), "model-s-2.gguf");
  EXPECT_EQ(*state->pending_update.lock(), std::nullopt);
  EXPECT_EQ(announcements(), std::vector<Json>{Json("model-s-2.gguf")});
}

TEST_F(UpdateCheck, PublishingReplacesAnEarlierText) {
  publish_model_update(app(), "first");
  publish_model_update(app(), "second \"quoted\"");
  EXPECT_EQ(pending(), "second \"quoted\"");
  EXPECT_EQ(announcements(), (std::vector<Json>{Json("first"), Json("second \"quoted\"")}));
}

}  // namespace
}  // namespace zarilon
