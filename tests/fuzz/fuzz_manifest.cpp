// The download manifest: taken exactly when the text is one JSON object with no repeated
// name whose six known members are texts or null; a manifest written out reads back the same.

#include "fuzz_support.h"
#include "json_reader_oracle.h"
#include "model/manifest.h"

#include <array>
#include <utility>

using namespace zarilon;

namespace {

using Field = std::optional<std::string> ModelManifest::*;
constexpr std::array<std::pair<const char*, Field>, 6> fields{{{"small", &ModelManifest::small},
                                                              {"medium", &ModelManifest::medium},
                                                              {"small-h", &ModelManifest::small_h},
                                                              {"medium-h", &ModelManifest::medium_h},
                                                              {"embed", &ModelManifest::embed},
                                                              {"embed-h", &ModelManifest::embed_h}}};

std::optional<ModelManifest> expected_manifest(std::string_view text) {
  auto readable = fuzz::readable_json(text);
  if (!readable || !readable->value.is_object() || readable->repeated_top_level_key) return std::nullopt;
  ModelManifest manifest;
  for (const auto& [key, field] : fields) {
    const Json* value = fuzz::member(readable->value, key);
    if (!value || value->is_null()) continue;
    if (!value->is_string()) return std::nullopt;
    manifest.*field = value->get<std::string>();
  }
  return manifest;
}

bool same(const ModelManifest& a, const ModelManifest& b) {
  for (const auto& [key, field] : fields)
    if (a.*field != b.*field) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  auto manifest = fuzz::read_as_expected(text, parse_model_manifest, expected_manifest, same);
  if (!manifest) return 0;

  // Absent fields written as null and left out, by turns: both read as absent.
  Json written = Json::object();
  bool as_null = false;
  for (const auto& [key, field] : fields) {
    if ((*manifest).*field) written[key] = *((*manifest).*field);
    else if ((as_null = !as_null)) written[key] = nullptr;
  }
  auto again = parse_model_manifest(json_dump(written));
  FUZZ_CHECK(again && same(*again, *manifest));
  return 0;
}
