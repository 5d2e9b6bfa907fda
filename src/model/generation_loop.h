#pragma once
// One answer on a loaded chat model: a context sized to the request, the prompt evaluated
// in one decode, then token by token through the sampler chain until the token limit, an
// end-of-generation token or a cancel request.

#include <llama.h>

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zarilon {

// Room beyond the prompt and the answer, and the least context of an answer.
inline constexpr std::uint64_t ANSWER_CONTEXT_MARGIN = 64;
inline constexpr std::uint64_t MIN_ANSWER_CONTEXT = 2048;

// The largest inference context the program creates on `model`: its training context, but
// never less than the least context of an answer. Asked before anything is allocated, so a
// request cannot size the context (and the memory it takes) as it likes.
std::uint64_t largest_context(const llama_model& model);

// max(n_prompt + max_tokens + 64, 2048); an error naming both sizes when that is more than
// `largest` (see largest_context).
std::expected<std::int32_t, std::string> answer_context_size(std::size_t n_prompt, std::uint32_t max_tokens,
                                                             std::uint64_t largest);

// Receives every non-empty decoded piece the moment it is decoded.
using PieceSink = std::function<void(const std::string& piece)>;

// The answer text; a cancel ends it early as a success with the text so far. On an error
// the partial answer is dropped. Everything made here is freed before returning.
std::expected<std::string, std::string> generate_answer(llama_model& model, const std::vector<llama_token>& prompt,
                                                        std::uint32_t max_tokens, std::optional<std::uint32_t> seed,
                                                        const std::atomic<bool>& cancel, const PieceSink& on_piece);

}  // namespace zarilon
