// The tier setting read from `settings.json`'s text: small or medium only for one object
// whose single `modelTier` member is exactly that text; automatic for everything else.

#include "fuzz_support.h"
#include "json_reader_oracle.h"
#include "model/tiers.h"

#include <algorithm>
#include <utility>

using namespace zarilon;

namespace {

TierSetting expected_setting(const fuzz::JsonRecognition& recognised, std::string_view text) {
  if (!fuzz::readable_by_program(recognised) || !recognised.is_object) return TierSetting::automatic;
  const auto& keys = recognised.top_level_keys;
  if (std::count(keys.begin(), keys.end(), "modelTier") != 1) return TierSetting::automatic;
  const Json value = Json::parse(text.begin(), text.end());
  const Json& tier = value.at("modelTier");
  if (tier == "small") return TierSetting::small;
  if (tier == "medium") return TierSetting::medium;
  return TierSetting::automatic;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  const TierSetting setting = parse_model_tier_setting(text);
  FUZZ_CHECK(parse_model_tier_setting("\xEF\xBB\xBF" + std::string(text)) == TierSetting::automatic);

  const auto recognised = fuzz::recognise_json_text(text);
  FUZZ_CHECK(setting == expected_setting(recognised, text));
  if (!fuzz::readable_by_program(recognised) || !recognised.is_object) return 0;

  // Any settings object, with the tier written out as the page writes it, reads as that tier.
  Json settings = Json::parse(text.begin(), text.end());
  for (auto [name, tier] : {std::pair{"small", TierSetting::small}, std::pair{"medium", TierSetting::medium}}) {
    settings["modelTier"] = name;
    FUZZ_CHECK(parse_model_tier_setting(json_dump(settings)) == tier);
  }
  return 0;
}
