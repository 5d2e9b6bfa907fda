#include "maker_options.h"

#include "byte_vocab.h"

#include <charconv>
#include <limits>
#include <optional>

namespace zarilon::model_maker {

const char* const kMakerUsage =
    "usage: zarilon-test-model-maker chat|embed OUT.gguf [options]\n"
    "  --preset tiny|bench  tiny (default): under 0.5 MB; bench: realistic size, random weights\n"
    "                       (chat about 1.1 GiB, embed about 230 MiB)\n"
    "  --seed N             seed of the random weights (default 1)\n"
    "  --embd N --layers N --ff N --heads N --ctx N\n"
    "                       hidden width, layers, feed-forward width, attention heads,\n"
    "                       training context length\n"
    "  --kv-heads N         chat: key/value heads (grouped-query attention)\n"
    "  --vocab-pad N        N filler tokens after the 261 real ones\n"
    "  --type f32|f16       type of the matrices\n"
    "chat only, greedy decoding after any prompt:\n"
    "  --always TOKEN       always gives TOKEN: one byte (\"a\"), a marker (\"<|im_end|>\") or #ID\n"
    "  --eog-at-once        gives <|im_end|>, an end-of-generation token, first\n"
    "  --never-eog          gives only printable ASCII or \"\\n\", never an end-of-generation token\n";

namespace {

constexpr std::int32_t kChatBenchVocab = 32000;
constexpr std::int32_t kEmbedBenchVocab = 250000;

ModelShape preset_shape(ModelKind kind, bool bench) {
  if (kind == ModelKind::chat) {
    if (bench) return {2048, 16, 2816, 32, 8, 4096, kChatBenchVocab - kBaseVocabSize, GGML_TYPE_F16};
    // A byte-level vocabulary makes the program's full prompt several thousand tokens long,
    // so the tiny model claims a training context that holds it with room to answer.
    return {64, 2, 128, 4, 4, 32768, 0, GGML_TYPE_F32};
  }
  if (bench) return {384, 12, 1536, 12, 12, 512, kEmbedBenchVocab - kBaseVocabSize, GGML_TYPE_F16};
  return {64, 2, 128, 4, 4, 512, 0, GGML_TYPE_F32};
}

template <typename T>
std::optional<T> parse_number(std::string_view text, T min, T max) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value < min || value > max) return std::nullopt;
  return value;
}

struct ShapeOverrides {
  std::optional<std::int32_t> embd, layers, ff, heads, kv_heads, ctx, vocab_pad;
  std::optional<ggml_type> type;
};

std::optional<std::int32_t>* size_option(ShapeOverrides& o, std::string_view name) {
  if (name == "--embd") return &o.embd;
  if (name == "--layers") return &o.layers;
  if (name == "--ff") return &o.ff;
  if (name == "--heads") return &o.heads;
  if (name == "--kv-heads") return &o.kv_heads;
  if (name == "--ctx") return &o.ctx;
  if (name == "--vocab-pad") return &o.vocab_pad;
  return nullptr;
}

std::expected<void, std::string> check_shape(const ModelShape& s) {
  if (s.embd < 2) return std::unexpected("--embd must be at least 2");
  if (s.embd % s.heads != 0) return std::unexpected("--embd must be a multiple of --heads");
  if ((s.embd / s.heads) % 2 != 0) return std::unexpected("the head width (--embd / --heads) must be even");
  if (s.heads % s.kv_heads != 0) return std::unexpected("--heads must be a multiple of --kv-heads");
  return {};
}

}  // namespace

std::expected<MakerOptions, std::string> parse_maker_options(std::span<const std::string_view> args) {
  if (args.size() < 2) return std::unexpected("a model kind and an output file are required");
  MakerOptions options;
  if (args[0] == "chat") {
    options.kind = ModelKind::chat;
  } else if (args[0] == "embed") {
    options.kind = ModelKind::embed;
  } else {
    return std::unexpected("unknown model kind: " + std::string(args[0]));
  }
  options.out = std::filesystem::path(args[1]);

  bool bench = false;
  int behaviours = 0;
  ShapeOverrides overrides;
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string_view name = args[i];
    auto value = [&]() -> std::optional<std::string_view> {
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    const bool chat_only = name == "--kv-heads" || name == "--always" || name == "--eog-at-once" || name == "--never-eog";
    if (chat_only && options.kind != ModelKind::chat) return std::unexpected(std::string(name) + " is for chat models");

    if (name == "--eog-at-once") {
      options.behaviour = ChatBehaviour::always_token;
      options.always_token = "<|im_end|>";
      ++behaviours;
    } else if (name == "--never-eog") {
      options.behaviour = ChatBehaviour::never_eog;
      ++behaviours;
    } else if (name == "--always") {
      auto token = value();
      if (!token || token->empty()) return std::unexpected("--always needs a token");
      options.behaviour = ChatBehaviour::always_token;
      options.always_token = std::string(*token);
      ++behaviours;
    } else if (name == "--preset") {
      auto preset = value();
      if (preset == "bench") {
        bench = true;
      } else if (preset == "tiny") {
        bench = false;
      } else {
        return std::unexpected("--preset is tiny or bench");
      }
    } else if (name == "--seed") {
      auto text = value();
      auto seed = text ? parse_number<std::uint64_t>(*text, 0, std::numeric_limits<std::uint64_t>::max()) : std::nullopt;
      if (!seed) return std::unexpected("--seed needs an unsigned number");
      options.seed = *seed;
    } else if (name == "--type") {
      auto type = value();
      if (type == "f32") {
        overrides.type = GGML_TYPE_F32;
      } else if (type == "f16") {
        overrides.type = GGML_TYPE_F16;
      } else {
        return std::unexpected("--type is f32 or f16");
      }
    } else if (auto* field = size_option(overrides, name)) {
      // Bounds keep every tensor size within 64-bit arithmetic and llama.cpp's limits.
      const std::int32_t min = name == "--vocab-pad" ? 0 : 1;
      const std::int32_t max = name == "--layers" ? 256 : name == "--vocab-pad" ? 1 << 20 : 1 << 16;
      auto text = value();
      auto number = text ? parse_number<std::int32_t>(*text, min, max) : std::nullopt;
      if (!number) {
        return std::unexpected(std::string(name) + " needs a number from " + std::to_string(min) + " to " +
                               std::to_string(max));
      }
      *field = *number;
    } else {
      return std::unexpected("unknown option: " + std::string(name));
    }
  }
  if (behaviours > 1) return std::unexpected("--always, --eog-at-once and --never-eog exclude each other");

  ModelShape shape = preset_shape(options.kind, bench);
  shape.embd = overrides.embd.value_or(shape.embd);
  shape.layers = overrides.layers.value_or(shape.layers);
  shape.ff = overrides.ff.value_or(shape.ff);
  shape.heads = overrides.heads.value_or(shape.heads);
  shape.kv_heads = overrides.kv_heads.value_or(options.kind == ModelKind::chat && !overrides.heads ? shape.kv_heads
                                                                                                  : shape.heads);
  shape.ctx = overrides.ctx.value_or(shape.ctx);
  shape.vocab_pad = overrides.vocab_pad.value_or(shape.vocab_pad);
  shape.type = overrides.type.value_or(shape.type);
  if (auto ok = check_shape(shape); !ok) return std::unexpected(ok.error());
  options.shape = shape;
  return options;
}

}  // namespace zarilon::model_maker
