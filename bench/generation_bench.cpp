// Answer generation: tokens per second of the program's token loop (sampler chain with
// penalties and DRY, streaming UTF-8 decoding, a piece handed on per token) against a bare
// llama.cpp loop (greedy sampling and decode only) on the same model, prompt and context
// size, in the same run, as a ratio.

#include "bench_support.h"
#include "model/generation_loop.h"
#include "model/generation_tokens.h"
#include "model/llama_backend.h"
#include "model/llama_owners.h"
#include "model/model_loader.h"

#include <llama.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using zarilon::bench::Clock;
using zarilon::bench::median;
using zarilon::bench::seconds_since;

constexpr std::uint32_t kAnswerTokens = 64;
constexpr int kRounds = 5;

// The reference: the same context parameters, one decode for the prompt, then greedy
// sampling and one decode per token, nothing else.
std::optional<double> bare_loop_seconds(llama_model& model, const std::vector<llama_token>& prompt, std::uint32_t tokens) {
  const auto n_ctx = zarilon::answer_context_size(prompt.size(), tokens, zarilon::largest_context(model));
  if (!n_ctx) return std::nullopt;
  auto params = llama_context_default_params();
  params.n_ctx = static_cast<std::uint32_t>(*n_ctx);
  params.n_batch = static_cast<std::uint32_t>(*n_ctx);
  const auto start = Clock::now();
  llama_context_ptr context(llama_init_from_model(&model, params));
  if (!context) return std::nullopt;
  zarilon::LlamaBatch batch(*n_ctx);
  const auto n = static_cast<llama_pos>(prompt.size());
  for (llama_pos i = 0; i < n; ++i) batch.add(prompt[static_cast<std::size_t>(i)], i, 0, i == n - 1);
  if (llama_decode(context.get(), batch.get()) != 0) return std::nullopt;
  llama_sampler_ptr greedy(llama_sampler_init_greedy());
  std::int32_t output = n - 1;
  for (std::uint32_t i = 0; i < tokens; ++i) {
    const llama_token token = llama_sampler_sample(greedy.get(), context.get(), output);
    batch.clear();
    batch.add(token, n + static_cast<llama_pos>(i), 0, true);
    if (llama_decode(context.get(), batch.get()) != 0) return std::nullopt;
    output = 0;
  }
  return seconds_since(start);
}

std::optional<double> our_loop_seconds(llama_model& model, const std::vector<llama_token>& prompt, std::uint32_t tokens,
                                       std::optional<std::uint32_t> seed) {
  std::atomic<bool> cancel{false};
  std::size_t pieces = 0;
  const auto start = Clock::now();
  auto answer = zarilon::generate_answer(model, prompt, tokens, seed, cancel, [&](const std::string&) { ++pieces; });
  const double elapsed = seconds_since(start);
  // The model is made never to end, so every run produces exactly `tokens` pieces.
  if (!answer || pieces != tokens) {
    std::fprintf(stderr, "generation failed or ended early: %s\n", answer ? "ended early" : answer.error().c_str());
    return std::nullopt;
  }
  return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  // Realistic size with random weights; limited to printable ASCII so no run ends early.
  const auto made = zarilon::bench::bench_chat_model(zarilon::bench::bench_folder(argc, argv));
  if (!made) return 1;
  const fs::path model_file = *made;
  llama_log_set([](ggml_log_level, const char*, void*) {}, nullptr);
  zarilon::init_llama_backend();
  auto model = zarilon::load_model_file(model_file, zarilon::CPU_ATTEMPT_LAYERS);
  if (!model) {
    std::fprintf(stderr, "load failed: %s\n", model.error().c_str());
    return 1;
  }
  const std::string prompt_text =
      "<|im_start|>system\nОтвечай кратко.\n<|im_end|>\n<|im_start|>user\nКак вернуть товар?<|im_end|>\n"
      "<|im_start|>assistant\n<think>\n\n</think>\n\n";
  auto prompt = zarilon::tokenize_prompt(llama_model_get_vocab(model->get()), prompt_text);
  if (!prompt) return 1;

  std::vector<double> bare, greedy, seeded;
  for (int round = 0; round < kRounds; ++round) {
    auto b = bare_loop_seconds(**model, *prompt, kAnswerTokens);
    auto g = our_loop_seconds(**model, *prompt, kAnswerTokens, std::nullopt);
    auto s = our_loop_seconds(**model, *prompt, kAnswerTokens, 1234u);
    if (!b || !g || !s) return 1;
    bare.push_back(kAnswerTokens / *b);
    greedy.push_back(kAnswerTokens / *g);
    seeded.push_back(kAnswerTokens / *s);
  }
  std::printf("answer generation (%.2f GB model on the CPU, %zu prompt tokens, %u answer tokens, median of %d):\n",
              static_cast<double>(fs::file_size(model_file)) / 1e9, prompt->size(), kAnswerTokens, kRounds);
  std::printf("  bare llama.cpp greedy loop %.1f tokens/s\n", median(bare));
  std::printf("  ours, greedy chain          %.1f tokens/s, ratio %.2f\n", median(greedy), median(greedy) / median(bare));
  std::printf("  ours, seeded chain          %.1f tokens/s, ratio %.2f\n", median(seeded), median(seeded) / median(bare));
  return 0;
}
