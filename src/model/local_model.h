#pragma once
// `LocalModel`: the record kept beside a downloaded chat-model file (`models/model-s.source`,
// `models/model-m.source`) naming the tier, the file fetched from the server and its digest.

#include "base/json.h"
#include "model/tiers.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zarilon {

class AppHandle;

struct LocalModel {
  std::string tier;  // "small" or "medium"
  std::string file;  // the name fetched from the server
  std::string hash;  // SHA-256 of the downloaded bytes, 64 lowercase hexadecimal digits
};

// {"tier":…,"file":…,"hash":…}: compact, keys in this order, no final line break.
std::string serialize_local_model(const LocalModel& record);

// The record's reader, strict: one object (members `tier`, `file` and an optional `hash`, all
// texts; other members skipped; no member twice) or an array of two or three texts in that
// order, surrounded by JSON white space only — no byte-order mark, nothing after it. A missing
// `hash` reads as empty. The contents themselves are not checked. The error is the reason.
std::expected<LocalModel, std::string> deserialize_local_model(std::string_view text);

// The most a record file may hold: three short texts.
inline constexpr std::uint64_t LOCAL_MODEL_RECORD_MAX_BYTES = 64 * 1024;

// The record in the file at `path`; nothing when it is missing, not a regular file, longer
// than LOCAL_MODEL_RECORD_MAX_BYTES, not UTF-8 or not a record.
std::optional<LocalModel> read_local_model_record(const std::filesystem::path& path);

// Writes the tier's record in place in one write; every failure is ignored (without a record,
// the update check hashes the model file itself).
void write_local_model_record(const AppHandle& app, ModelTier tier, std::string_view file, std::string_view hash);

}  // namespace zarilon
