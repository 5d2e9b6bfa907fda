#include "model/generation.h"

#include "base/poisonable_mutex.h"
#include "model/generation_event.h"
#include "model/generation_loop.h"
#include "model/generation_queries.h"
#include "model/generation_tokens.h"
#include "model/llama_backend.h"
#include "model/model_loader.h"
#include "model/model_slot.h"
#include "model/prompt_builder.h"
#include "model/query_rewrite.h"
#include "model/user_profile.h"
#include "rag/retrieval.h"
#include "shell/app_state.h"

namespace zarilon {

std::expected<std::string, std::string> run_generation(const AppHandle& app, GenerateRequest request) {
  auto state = registered_or_private_state(app);
  // Cleared before any wait, so a request queued behind a running answer clears that
  // answer's cancel too.
  state->cancel_requested.store(false);

  if (auto loaded = ensure_main_model(app); !loaded) return std::unexpected(loaded.error());
  if (!llama_backend_initialized()) return std::unexpected(std::string("llama backend not initialized"));

  auto slot = model_slot().lock();
  if (slot.poisoned()) return std::unexpected(std::string(poisoned_lock_error));
  if (!*slot) return std::unexpected(std::string("модель была выгружена во время генерации"));
  llama_model& model = **slot;

  return run_holding_slot([&]() -> std::expected<std::string, std::string> {
    auto queries = retrieval_queries(
        request.messages, [&](const std::string& question) { return generate_retrieval_query(model, question); });
    auto context = join_passages(retrieve_passages(queries));
    auto profile = read_profile_sanitized(app);
    const std::string prompt = build_chat_prompt(request.messages, request.assistant_id, context, profile);

    auto tokens = tokenize_prompt(llama_model_get_vocab(&model), prompt);
    if (!tokens) return std::unexpected(tokens.error());
    return generate_answer(model, *tokens, request.max_tokens, request.seed, state->cancel_requested,
                           [&](const std::string& piece) { emit_generation_token(app, piece); });
  });
}

}  // namespace zarilon
