#include "model/query_rewrite.h"

#include "model/generation_loop.h"
#include "model/generation_tokens.h"
#include "model/generation_utf8.h"
#include "model/llama_owners.h"
#include "model/prompt_builder.h"

#include <cstdint>

namespace zarilon {

std::string build_query_prompt(std::string_view question) {
  std::string prompt = "<|im_start|>system\n";
  prompt += prompt_text(PromptText::query_instruction);
  prompt += "\n<|im_end|>\n<|im_start|>user\n";
  prompt += question;
  prompt += "<|im_end|>\n<|im_start|>assistant\n<think>\n\n</think>\n\n";
  return prompt;
}

std::optional<std::string> generate_retrieval_query(llama_model& model, std::string_view question) {
  const llama_vocab* vocab = llama_model_get_vocab(&model);
  auto tokens = tokenize_prompt(vocab, build_query_prompt(question));
  if (!tokens) return std::nullopt;
  const std::size_t room = tokens->size() + QUERY_CONTEXT_EXTRA_TOKENS;
  // A long question must not size a context past what the model was trained on.
  if (room > largest_context(model)) return std::nullopt;
  const auto n = static_cast<llama_pos>(tokens->size());

  auto params = llama_context_default_params();
  params.n_ctx = static_cast<std::uint32_t>(room);
  params.n_batch = static_cast<std::uint32_t>(room);
  llama_context_ptr context(llama_init_from_model(&model, params));
  if (!context) return std::nullopt;

  LlamaBatch batch(static_cast<std::int32_t>(room));
  for (llama_pos i = 0; i < n; ++i)
    if (!batch.add((*tokens)[static_cast<std::size_t>(i)], i, 0, i == n - 1)) return std::nullopt;
  if (llama_decode(context.get(), batch.get()) != 0) return std::nullopt;

  llama_sampler_ptr greedy(llama_sampler_init_greedy());
  Utf8StreamDecoder decoder;
  std::string text;
  for (std::size_t k = 0; k < MAX_QUERY_TOKENS; ++k) {
    const llama_token token = llama_sampler_sample(greedy.get(), context.get(), k == 0 ? n - 1 : 0);
    llama_sampler_accept(greedy.get(), token);
    if (llama_vocab_is_eog(vocab, token)) break;
    // A token without text adds nothing here; the rewrite goes on with it.
    if (auto bytes = token_bytes(vocab, token)) text += decoder.push(*bytes);

    batch.clear();
    if (!batch.add(token, n + static_cast<llama_pos>(k), 0, true)) return std::nullopt;
    if (llama_decode(context.get(), batch.get()) != 0) return std::nullopt;
  }
  return text;
}

}  // namespace zarilon
