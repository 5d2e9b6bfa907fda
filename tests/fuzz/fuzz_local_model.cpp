// The `.source` record reader: an object with texts `tier` and `file` and an optional text
// `hash` (no name twice), or an array of two or three texts, and nothing else; the record
// as the writer puts it reads back the same.

#include "fuzz_support.h"
#include "json_reader_oracle.h"
#include "model/local_model.h"

using namespace zarilon;

namespace {

std::optional<LocalModel> expected_record(std::string_view text) {
  auto readable = fuzz::readable_json(text);
  if (!readable) return std::nullopt;
  const Json& value = readable->value;
  LocalModel record;
  if (value.is_object()) {
    if (readable->repeated_top_level_key) return std::nullopt;
    const Json* tier = fuzz::member(value, "tier");
    const Json* file = fuzz::member(value, "file");
    const Json* hash = fuzz::member(value, "hash");
    if (!tier || !tier->is_string() || !file || !file->is_string() || (hash && !hash->is_string())) return std::nullopt;
    return LocalModel{tier->get<std::string>(), file->get<std::string>(), hash ? hash->get<std::string>() : ""};
  }
  if (value.is_array() && value.size() >= 2 && value.size() <= 3) {
    for (const Json& element : value)
      if (!element.is_string()) return std::nullopt;
    return LocalModel{value[0].get<std::string>(), value[1].get<std::string>(),
                      value.size() == 3 ? value[2].get<std::string>() : ""};
  }
  return std::nullopt;
}

bool same(const LocalModel& a, const LocalModel& b) { return a.tier == b.tier && a.file == b.file && a.hash == b.hash; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  auto record = fuzz::read_as_expected(text, deserialize_local_model, expected_record, same);
  if (!record) return 0;

  const std::string written = serialize_local_model(*record);
  auto again = deserialize_local_model(written);
  FUZZ_CHECK(again && same(*again, *record));
  FUZZ_CHECK(written.starts_with("{\"tier\":") && written.ends_with("\"}"));
  return 0;
}
