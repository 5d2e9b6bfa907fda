// The file and manifest readers refuse text nested past the JSON depth limit like any other
// flaw; such text (a member of 200,000 nested arrays) used to overflow the stack.

#include "model/local_model.h"
#include "model/manifest.h"
#include "model/tiers.h"
#include "model/user_profile.h"

#include <gtest/gtest.h>

namespace zarilon {
namespace {

TEST(JsonReaders, RefuseTextNestedPastTheLimit) {
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  const std::string before = "{\"x\":" + deep + ",";
  EXPECT_FALSE(parse_model_manifest(before + "\"small\":\"a.gguf\"}"));
  EXPECT_FALSE(deserialize_local_model(before + "\"tier\":\"small\",\"file\":\"f.gguf\"}"));
  EXPECT_FALSE(parse_user_profile(before + "\"fullName\":\"Анна\"}"));
  EXPECT_FALSE(parse_user_profile("[" + deep + ",\"Анна\"]"));
  EXPECT_EQ(parse_model_tier_setting(before + "\"modelTier\":\"small\"}"), TierSetting::automatic);
  // At the limit the readers still read.
  const std::string at_limit = std::string(MAX_JSON_DEPTH - 1, '[') + std::string(MAX_JSON_DEPTH - 1, ']');
  EXPECT_EQ(parse_model_tier_setting("{\"x\":" + at_limit + ",\"modelTier\":\"small\"}"), TierSetting::small);
}

}  // namespace
}  // namespace zarilon
