// What a person waits before an answer starts: the time from sending `generate` through the
// headless shell to its first `generation-token`, on the realistic-size benchmark model,
// against the llama.cpp work that this wait cannot do without, measured in the same run: a
// bare greedy rewrite pass over the same rewrite prompt, then a bare evaluation of the same
// answer prompt up to its first token. The difference is ours: retrieval, prompt assembly,
// sampler set-up, the process boundary.

#include "bench_support.h"
#include "model/generation_queries.h"
#include "model/generation_tokens.h"
#include "model/llama_backend.h"
#include "model/llama_owners.h"
#include "model/model_loader.h"
#include "model/prompt_builder.h"
#include "model/query_rewrite.h"
#include "rag/retrieval.h"
#include "support/child_process.h"

#include <llama.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using zarilon::bench::Clock;
using zarilon::bench::median;
using zarilon::bench::seconds_since;

constexpr int kRounds = 2;  // after the first; each takes tens of seconds on the CPU
constexpr std::uint32_t kMaxTokens = 1024;  // as the page asks; the answer context is sized by it
const std::string kQuestion = "Продавец отказывается вернуть деньги за бракованный телефон. Что делать?";

bool is_event(const json& line, const char* name) { return line.is_object() && line.value("event", "") == name; }

// Seconds from sending each question to its first piece; the first question of a process,
// which also builds the knowledge base, comes first.
std::optional<std::vector<double>> ours(const fs::path& model, const fs::path& folder) {
  const fs::path data = folder / "first-token-data";
  fs::remove_all(data);
  fs::create_directories(data / "models");
  fs::create_symlink(model, data / "models/model-s.gguf");
  std::ofstream(data / "settings.json") << R"({"modelTier":"small"})";
  zarilon::test::ChildProcess shell(zarilon::test::headless_program(),
                                    {"--data-dir", data.string(), "--model-server", "http://127.0.0.1:9/"},
                                    {.extra_env = {}, .stderr_file = folder / "first-token-stderr.txt"});
  auto next = [&shell]() -> std::optional<json> {
    std::string line;
    if (!shell.read_line(line)) return std::nullopt;
    return json::parse(line, nullptr, false);
  };
  auto send = [&shell](const json& line) { return shell.write(line.dump() + "\n"); };
  for (;;) {
    auto line = next();
    if (!line) return std::nullopt;
    if (is_event(*line, "model-status") && (*line)["payload"].value("state", "") == "ready") break;
    if (is_event(*line, "model-status") && (*line)["payload"].value("state", "") == "failed") return std::nullopt;
  }
  std::vector<double> waits;
  for (int round = 0; round <= kRounds; ++round) {
    json call = {{"id", round},
                 {"cmd", "generate"},
                 {"args", {{"messages", {{{"role", "user"}, {"content", kQuestion}}}}, {"maxTokens", kMaxTokens}}}};
    const auto sent = Clock::now();
    if (!send(call)) return std::nullopt;
    bool first = true;
    for (;;) {
      auto line = next();
      if (!line) return std::nullopt;
      if (first && is_event(*line, "generation-token")) {
        waits.push_back(seconds_since(sent));
        std::fprintf(stderr, "  ours, question %d: %.2f s\n", round + 1, waits.back());
        first = false;
        send({{"id", "stop"}, {"cmd", "cancel_generation"}});
      }
      if (line->is_object() && line->contains("id") && (*line)["id"] == round) break;
    }
    if (first) return std::nullopt;
  }
  return waits;
}

// One decode of `prompt` in a fresh context of `n_ctx`, then `tokens` greedy tokens.
std::optional<std::string> bare_pass(llama_model& model, const std::string& text, std::size_t extra, std::uint32_t tokens,
                                     std::size_t least_context) {
  const llama_vocab* vocab = llama_model_get_vocab(&model);
  auto prompt = zarilon::tokenize_prompt(vocab, text);
  if (!prompt) return std::nullopt;
  const auto n_ctx = std::max(prompt->size() + extra, least_context);
  auto params = llama_context_default_params();
  params.n_ctx = static_cast<std::uint32_t>(n_ctx);
  params.n_batch = static_cast<std::uint32_t>(n_ctx);
  llama_context_ptr context(llama_init_from_model(&model, params));
  if (!context) return std::nullopt;
  zarilon::LlamaBatch batch(static_cast<std::int32_t>(n_ctx));
  const auto n = static_cast<llama_pos>(prompt->size());
  for (llama_pos i = 0; i < n; ++i) batch.add((*prompt)[static_cast<std::size_t>(i)], i, 0, i == n - 1);
  if (llama_decode(context.get(), batch.get()) != 0) return std::nullopt;
  llama_sampler_ptr greedy(llama_sampler_init_greedy());
  std::string output;
  std::int32_t last = n - 1;
  for (std::uint32_t i = 0; i < tokens; ++i) {
    const llama_token token = llama_sampler_sample(greedy.get(), context.get(), last);
    if (llama_vocab_is_eog(vocab, token)) break;
    char piece[256];
    const int length = llama_token_to_piece(vocab, token, piece, sizeof piece, 0, false);
    if (length > 0) output.append(piece, static_cast<std::size_t>(length));
    batch.clear();
    batch.add(token, n + static_cast<llama_pos>(i), 0, true);
    if (llama_decode(context.get(), batch.get()) != 0) return std::nullopt;
    last = 0;
  }
  return output;
}

// The llama.cpp work of the same request: the rewrite pass, then the answer prompt up to its
// first token. Retrieval and prompt assembly run between them, untimed.
std::optional<double> reference(llama_model& model) {
  const std::vector<zarilon::ChatMessage> messages = {{"user", kQuestion}};
  const auto rewrite_start = Clock::now();
  auto rewritten = bare_pass(model, zarilon::build_query_prompt(kQuestion), zarilon::QUERY_CONTEXT_EXTRA_TOKENS,
                             zarilon::MAX_QUERY_TOKENS, 0);
  const double rewrite = seconds_since(rewrite_start);
  if (!rewritten) return std::nullopt;
  auto queries = zarilon::retrieval_queries(messages, [&](const std::string&) { return rewritten; });
  auto context = zarilon::join_passages(zarilon::retrieve_passages(queries));
  const std::string prompt = zarilon::build_chat_prompt(messages, std::nullopt, context, std::nullopt);
  const auto answer_start = Clock::now();
  if (!bare_pass(model, prompt, kMaxTokens + 64, 1, 2048)) return std::nullopt;
  return rewrite + seconds_since(answer_start);
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path folder = zarilon::bench::bench_folder(argc, argv);
  const auto made = zarilon::bench::bench_chat_model(folder);
  if (!made) return 1;

  auto waits = ours(fs::absolute(*made), folder);
  if (!waits) {
    std::fprintf(stderr, "the headless shell did not answer\n");
    return 1;
  }

  llama_log_set([](ggml_log_level, const char*, void*) {}, nullptr);
  zarilon::init_llama_backend();
  auto model = zarilon::load_model_file(*made, zarilon::CPU_ATTEMPT_LAYERS);
  if (!model) {
    std::fprintf(stderr, "load failed: %s\n", model.error().c_str());
    return 1;
  }
  std::vector<double> bare;
  for (int round = 0; round <= kRounds; ++round) {
    auto seconds = reference(**model);
    if (!seconds) return 1;
    bare.push_back(*seconds);
    std::fprintf(stderr, "  bare, question %d: %.2f s\n", round + 1, *seconds);
  }
  const double first_ours = waits->front(), first_bare = bare.front();
  waits->erase(waits->begin());
  bare.erase(bare.begin());
  std::printf("time to the first piece of an answer (%.2f GB model on the CPU, median of %d after the first):\n",
              static_cast<double>(fs::file_size(*made)) / 1e9, kRounds);
  std::printf("  bare llama.cpp rewrite pass + answer prompt  %.3f s (first question %.3f s)\n", median(bare), first_bare);
  std::printf("  ours, generate through the headless shell   %.3f s (first question %.3f s)\n", median(*waits), first_ours);
  std::printf("  ratio %.2f (goal: within 1.10), first question %.2f\n", median(*waits) / median(bare),
              first_ours / first_bare);
}
