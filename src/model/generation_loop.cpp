#include "model/generation_loop.h"

#include "model/generation_sampler.h"
#include "model/generation_tokens.h"
#include "model/generation_utf8.h"
#include "model/llama_owners.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace zarilon {

std::uint64_t largest_context(const llama_model& model) {
  const std::int32_t trained = llama_model_n_ctx_train(&model);
  return std::max<std::uint64_t>(trained > 0 ? static_cast<std::uint64_t>(trained) : 0, MIN_ANSWER_CONTEXT);
}

std::expected<std::int32_t, std::string> answer_context_size(std::size_t n_prompt, std::uint32_t max_tokens,
                                                             std::uint64_t largest) {
  const std::uint64_t wanted =
      std::max<std::uint64_t>(std::uint64_t{n_prompt} + max_tokens + ANSWER_CONTEXT_MARGIN, MIN_ANSWER_CONTEXT);
  // The batch size is a signed 32-bit value, whatever a model claims to have been trained on.
  const std::uint64_t limit = std::min<std::uint64_t>(largest, std::numeric_limits<std::int32_t>::max());
  if (wanted > limit)
    return std::unexpected(
        fmt::format("create_context(n_ctx {}): larger than the model's training context of {} tokens", wanted, largest));
  return static_cast<std::int32_t>(wanted);
}

std::expected<std::string, std::string> generate_answer(llama_model& model, const std::vector<llama_token>& prompt,
                                                        std::uint32_t max_tokens, std::optional<std::uint32_t> seed,
                                                        const std::atomic<bool>& cancel, const PieceSink& on_piece) {
  auto n_ctx = answer_context_size(prompt.size(), max_tokens, largest_context(model));
  if (!n_ctx) return std::unexpected(n_ctx.error());

  auto params = llama_context_default_params();
  params.n_ctx = static_cast<std::uint32_t>(*n_ctx);
  params.n_batch = static_cast<std::uint32_t>(*n_ctx);
  // Owners go in reverse order of declaration: sampler chain, batch, then context.
  llama_context_ptr context(llama_init_from_model(&model, params));
  if (!context) return std::unexpected(std::string("null reference from llama.cpp"));

  LlamaBatch batch(*n_ctx);
  const auto n_prompt = static_cast<llama_pos>(prompt.size());
  for (llama_pos i = 0; i < n_prompt; ++i) {
    if (!batch.add(prompt[static_cast<std::size_t>(i)], i, 0, i == n_prompt - 1))
      return std::unexpected(batch_full_error_text(batch.capacity()));
  }
  if (auto code = llama_decode(context.get(), batch.get()); code != 0) return std::unexpected(decode_error_text(code));

  llama_sampler_ptr chain = make_sampler_chain(model, seed);
  const llama_vocab* vocab = llama_model_get_vocab(&model);
  Utf8StreamDecoder decoder;
  std::string answer;
  std::int32_t output = n_prompt - 1;
  llama_pos position = n_prompt;
  for (std::uint32_t i = 0; i < max_tokens; ++i) {
    if (cancel.load(std::memory_order_relaxed)) break;
    const llama_token token = llama_sampler_sample(chain.get(), context.get(), output);
    // Sampling already recorded the token; the second record is deliberate, so the penalty
    // window of 256 entries spans the last 128 answer tokens.
    llama_sampler_accept(chain.get(), token);
    if (llama_vocab_is_eog(vocab, token)) break;

    auto bytes = token_bytes(vocab, token);
    if (!bytes) return std::unexpected(bytes.error());
    std::string piece = decoder.push(*bytes);
    if (!piece.empty()) {
      on_piece(piece);
      answer += piece;
    }

    batch.clear();
    if (!batch.add(token, position, 0, true)) return std::unexpected(batch_full_error_text(batch.capacity()));
    if (auto code = llama_decode(context.get(), batch.get()); code != 0) return std::unexpected(decode_error_text(code));
    ++position;
    output = 0;
  }
  return answer;
}

}  // namespace zarilon
