// The generation job and its parts: queries, sampler chain, tokens, streaming decoder, the
// token loop on generated models whose greedy output is known, and the command's answer.

#include "model/generation.h"
#include "model/generation_loop.h"
#include "model/generation_queries.h"
#include "model/generation_sampler.h"
#include "model/generation_tokens.h"
#include "model/generation_utf8.h"
#include "model/llama_backend.h"
#include "model/model_loader.h"
#include "model/model_slot.h"
#include "model/prompt_builder.h"
#include "model/user_profile.h"
#include "rag/embeddings.h"
#include "rag/retrieval.h"
#include "shell/app_state.h"
#include "shell/dispatcher.h"
#include "support/special_files.h"
#include "support/temp_dir.h"
#include "support/test_shell.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <future>

namespace zarilon {
namespace {

namespace fs = std::filesystem;
const fs::path test_models = ZARILON_TEST_MODELS_DIR;

// --- retrieval queries and context ------------------------------------------------------

TEST(RetrievalQueries, FromTheConversation) {
  const std::string first = "Как получить налоговый вычет за лечение?";
  const std::string q59(59, 'q'), q60(60, 'q');
  std::string cyrillic40;
  for (int i = 0; i < 40; ++i) cyrillic40 += "ж";
  struct Case {
    const char* what;
    std::vector<ChatMessage> messages;
    std::optional<std::string> rewrite;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"single question", {{"user", first}}, "вычет лечение", {first, "вычет лечение"}},
      {"short follow-up joins the one before",
       {{"user", first}, {"assistant", "…"}, {"user", q59}},
       "x",
       {q59, first + "\n" + q59, "x"}},
      {"60 characters stand alone", {{"user", first}, {"assistant", "…"}, {"user", q60}}, "x", {q60, "x"}},
      {"characters, not bytes", {{"user", first}, {"user", cyrillic40}}, std::nullopt, {cyrillic40, first + "\n" + cyrillic40}},
      {"the second-to-last user message, whatever lies between",
       {{"user", "раз"}, {"user", "два"}, {"assistant", "a"}, {"system", "s"}, {"user", "три"}},
       std::nullopt,
       {"три", "два\nтри"}},
      {"only exactly \"user\" counts", {{"User", "a"}, {"user ", "b"}, {"user", "c"}}, std::nullopt, {"c"}},
      {"rewrite trimmed", {{"user", "c"}}, " \n\u00A0налог\u3000 ", {"c", "налог"}},
      {"blank rewrite adds nothing", {{"user", "c"}}, " \n\t\u2028", {"c"}},
      {"empty rewrite adds nothing", {{"user", "c"}}, "", {"c"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> asked;
    auto queries = retrieval_queries(c.messages, [&](const std::string& question) {
      asked.push_back(question);
      return c.rewrite;
    });
    EXPECT_EQ(queries, c.expected) << c.what;
    ASSERT_EQ(asked.size(), 1u) << c.what;
    EXPECT_EQ(asked[0], c.expected[0]) << c.what;
  }
}

TEST(RetrievalQueries, NoUserMessageMeansNoQueryAndNoRewrite) {
  bool asked = false;
  auto rewrite = [&](const std::string&) -> std::optional<std::string> {
    asked = true;
    return "x";
  };
  EXPECT_TRUE(retrieval_queries({}, rewrite).empty());
  EXPECT_TRUE(retrieval_queries({{"assistant", "a"}, {"system", "s"}, {"USER", "u"}}, rewrite).empty());
  EXPECT_FALSE(asked);
}

TEST(ContextText, PassagesJoinedBySeparators) {
  EXPECT_EQ(join_passages({}), std::nullopt);
  EXPECT_EQ(join_passages({"## A"}), "## A");
  EXPECT_EQ(join_passages({"## A\nа", "## B", ""}), "## A\nа\n\n---\n\n## B\n\n---\n\n");
}

// --- streaming decoder ----------------------------------------------------------------------

TEST(Utf8StreamDecoder, CharactersComeOutWholeAndMalformedBytesAsReplacements) {
  struct Case {
    const char* what;
    std::vector<std::string> chunks;
    std::vector<std::string> pieces;
    std::size_t left_pending;
  };
  const Case cases[] = {
      {"ASCII", {"ab", "c"}, {"ab", "c"}, 0},
      {"two-byte letter over two tokens", {"\xD0", "\x96"}, {"", "Ж"}, 0},
      {"four-byte character over three tokens", {"\xF0\x9F", "\x98", "\x80!"}, {"", "", "😀!"}, 0},
      {"text then a cut character", {"да\xD0"}, {"да"}, 1},
      {"a lead byte that is not continued", {"\xD0", "a"}, {"", "\xEF\xBF\xBD" "a"}, 0},
      {"two lead bytes", {"\xD0", "\xD0"}, {"", "\xEF\xBF\xBD"}, 1},
      {"bytes that never start a character", {"\xFF\xC0", "\x80"}, {"\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD"}, 0},
      {"an overlong start is malformed at once", {"\xE0\x80"}, {"\xEF\xBF\xBD\xEF\xBF\xBD"}, 0},
      {"a surrogate start is malformed at once", {"\xED\xA0"}, {"\xEF\xBF\xBD\xEF\xBF\xBD"}, 0},
      {"a cut three-byte character waits", {"\xE2\x82", "\xAC"}, {"", "€"}, 0},
      {"one maximal subpart, one replacement", {"\xE2\x82z"}, {"\xEF\xBF\xBDz"}, 0},
  };
  for (const auto& c : cases) {
    Utf8StreamDecoder decoder;
    std::vector<std::string> pieces;
    for (const auto& chunk : c.chunks) pieces.push_back(decoder.push(chunk));
    EXPECT_EQ(pieces, c.pieces) << c.what;
    EXPECT_EQ(decoder.pending(), c.left_pending) << c.what;
  }
}

// --- context size -------------------------------------------------------------------------

llama_model_ptr load(const fs::path& file);

TEST(AnswerContextSize, PromptPlusLimitPlusMarginAtLeast2048) {
  constexpr std::uint64_t trained = 4096;
  EXPECT_EQ(answer_context_size(10, 100, trained).value(), 2048);
  EXPECT_EQ(answer_context_size(1000, 984, trained).value(), 2048);
  EXPECT_EQ(answer_context_size(1000, 985, trained).value(), 2049);
  EXPECT_EQ(answer_context_size(0, 0, trained).value(), 2048);
  EXPECT_EQ(answer_context_size(1000, 3032, trained).value(), 4096);
  EXPECT_EQ(answer_context_size(1000, 3033, trained).error(),
            "create_context(n_ctx 4097): larger than the model's training context of 4096 tokens");
  EXPECT_FALSE(answer_context_size(100, 4294967295u, trained).has_value());
  // The library's batch size is signed 32-bit, whatever the model says.
  EXPECT_EQ(answer_context_size(100, 2147483647u - 164, std::uint64_t{1} << 40).value(), 2147483647);
  EXPECT_FALSE(answer_context_size(100, 2147483647u - 163, std::uint64_t{1} << 40).has_value());
}

TEST(LargestContext, IsTheTrainingContextButNeverBelowTheLeastAnswerContext) {
  auto model = load(test_models / "chat.gguf");
  ASSERT_TRUE(model);
  EXPECT_EQ(largest_context(*model), 32768u);
  // A model trained on less still gets the least context of an answer.
  test::TempDir dir;
  const auto short_file = dir / "short.gguf";
  const auto command = fmt::format("'{}/zarilon-test-model-maker' chat '{}' --ctx 512 > /dev/null", ZARILON_BIN_DIR,
                                   short_file.string());
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  auto short_model = load(short_file);
  ASSERT_TRUE(short_model);
  EXPECT_EQ(largest_context(*short_model), 2048u);
}

// --- on a loaded model --------------------------------------------------------------------

llama_model_ptr load(const fs::path& file) {
  init_llama_backend();
  auto model = load_model_file(file, CPU_ATTEMPT_LAYERS);
  EXPECT_TRUE(model.has_value()) << file;
  return model ? std::move(*model) : nullptr;
}

// A model whose greedy output is always the token with this id, made for the test.
fs::path make_always_model(const test::TempDir& dir, int token) {
  auto out = dir / fmt::format("always-{}.gguf", token);
  auto command = fmt::format("'{}/zarilon-test-model-maker' chat '{}' --always '#{}' > /dev/null", ZARILON_BIN_DIR,
                             out.string(), token);
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return out;
}

std::vector<std::string> sampler_names(llama_sampler* chain) {
  std::vector<std::string> names;
  for (int i = 0; i < llama_sampler_chain_n(chain); ++i) names.emplace_back(llama_sampler_name(llama_sampler_chain_get(chain, i)));
  return names;
}

TEST(SamplerChain, SixSamplersWithASeedThreeWithout) {
  auto model = load(test_models / "chat.gguf");
  ASSERT_TRUE(model);
  // "dry" rather than the library's disabled placeholder "?dry": the look-back is on.
  EXPECT_EQ(sampler_names(make_sampler_chain(*model, 7).get()),
            (std::vector<std::string>{"penalties", "dry", "top-k", "top-p", "temp", "dist"}));
  EXPECT_EQ(sampler_names(make_sampler_chain(*model, std::nullopt).get()),
            (std::vector<std::string>{"penalties", "dry", "greedy"}));
  EXPECT_EQ(std::string(llama_sampler_name(make_dry_sampler(*model).get())), "dry");
}

TEST(PromptTokens, MarkersBecomeControlTokensAndNoBeginningIsAdded) {
  auto model = load(test_models / "chat.gguf");
  ASSERT_TRUE(model);
  const llama_vocab* vocab = llama_model_get_vocab(model.get());
  auto tokens = tokenize_prompt(vocab, "<|im_start|>ab<|im_end|>\n<think>");
  ASSERT_TRUE(tokens.has_value());
  EXPECT_EQ(*tokens, (std::vector<llama_token>{256, 'a', 'b', 257, '\n', 258}));
  // Far more tokens than the first guess of half the byte length.
  auto many = tokenize_prompt(vocab, std::string(1000, 'x'));
  ASSERT_TRUE(many.has_value());
  EXPECT_EQ(many->size(), 1000u);
  EXPECT_EQ(tokenize_prompt(vocab, std::string("ab\0c", 4)).error(), "nul byte found in provided data at position: 2");

  EXPECT_EQ(token_bytes(vocab, 'z').value(), "z");
  EXPECT_EQ(token_bytes(vocab, 257).value(), "<|im_end|>");
}

TEST(TokenLoop, ACancelStopsBeforeTheNextToken) {
  auto model = load(test_models / "chat-noeog.gguf");
  ASSERT_TRUE(model);
  std::vector<llama_token> prompt{256, 'h', 'i', 257};
  std::atomic<bool> cancel{false};
  std::vector<std::string> pieces;
  auto answer = generate_answer(*model, prompt, 1000, std::nullopt, cancel, [&](const std::string& piece) {
    pieces.push_back(piece);
    if (pieces.size() == 3) cancel.store(true);
  });
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(pieces.size(), 3u);
  EXPECT_EQ(*answer, pieces[0] + pieces[1] + pieces[2]);

  // Set before the loop: no token at all, still a success.
  pieces.clear();
  EXPECT_EQ(generate_answer(*model, prompt, 10, 5, cancel, [&](const std::string& p) { pieces.push_back(p); }), "");
  EXPECT_TRUE(pieces.empty());
}

TEST(TokenLoop, UnfinishedCharactersSendNoEventAndAreDroppedAtTheEnd) {
  test::TempDir dir;
  auto model = load(make_always_model(dir, 0xD0));
  ASSERT_TRUE(model);
  std::atomic<bool> cancel{false};
  std::vector<std::string> pieces;
  auto answer = generate_answer(*model, {256, 'a'}, 3, std::nullopt, cancel,
                                [&](const std::string& piece) { pieces.push_back(piece); });
  // D0 D0 D0: each lead byte shows the one before it broken; the last one waits for ever.
  EXPECT_EQ(pieces, (std::vector<std::string>{"\xEF\xBF\xBD", "\xEF\xBF\xBD"}));
  EXPECT_EQ(answer, "\xEF\xBF\xBD\xEF\xBF\xBD");
}

// Jobs run against the model put into the process-wide slot, as a finished load leaves it.
class GenerationJob : public ::testing::Test {
 protected:
  GenerationJob() { test::use_unreachable_model_server(app.app); }

  void use_model(const fs::path& file) {
    auto model = load(file);
    ASSERT_TRUE(model);
    *model_slot().lock() = std::move(model);
  }
  void TearDown() override { model_slot().lock()->reset(); }

  std::vector<std::string> token_events() const {
    std::vector<std::string> pieces;
    for (const auto& event : app.services->events()) {
      EXPECT_EQ(event.name, "generation-token");
      pieces.push_back(event.payload.get<std::string>());
    }
    return pieces;
  }

  std::expected<std::string, std::string> run(std::vector<ChatMessage> messages, std::uint32_t max_tokens,
                                              std::optional<std::uint32_t> seed = std::nullopt,
                                              std::optional<std::string> assistant = std::nullopt) {
    return run_generation(app.app, GenerateRequest{std::move(messages), max_tokens, seed, std::move(assistant)});
  }

  test::TempDir dir;
  test::TestApp app{dir.path()};
};

TEST_F(GenerationJob, StreamsEveryPieceAndAnswersWithTheWholeText) {
  use_model(test_models / "chat-noeog.gguf");
  auto answer = run({{"user", "Как вернуть товар в магазин?"}}, 12, std::nullopt, "finance");
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(answer->size(), 12u);
  auto pieces = token_events();
  EXPECT_EQ(pieces.size(), 12u);
  std::string joined;
  for (const auto& piece : pieces) joined += piece;
  EXPECT_EQ(joined, *answer);
}

TEST_F(GenerationJob, AnswersThatAreEmpty) {
  use_model(test_models / "chat-eog.gguf");
  EXPECT_EQ(run({{"user", "вопрос"}}, 50), "");
  EXPECT_EQ(run({}, 50), "");
  use_model(test_models / "chat-always.gguf");
  EXPECT_EQ(run({{"user", "вопрос"}}, 0), "");
  EXPECT_TRUE(app.services->events().empty());
}

TEST_F(GenerationJob, ClearsACancelSentBeforeItStarted) {
  use_model(test_models / "chat-always.gguf");
  auto state = app.app.try_state<AppState>();
  state->cancel_requested.store(true);
  EXPECT_EQ(run({{"user", "вопрос"}}, 5), "aaaaa");
  EXPECT_FALSE(state->cancel_requested.load());
}

TEST_F(GenerationJob, SameSeedSameAnswer) {
  use_model(test_models / "chat.gguf");
  const std::vector<ChatMessage> messages{{"user", "Расскажи про вычет"}};
  auto first = run(messages, 24, 42);
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(run(messages, 24, 42), first);
  auto greedy = run(messages, 24);
  ASSERT_TRUE(greedy.has_value()) << greedy.error();
  EXPECT_EQ(run(messages, 24), greedy);
}

TEST_F(GenerationJob, PromptWithANulFailsAtItsByteOffset) {
  // The offset counts every byte before the NUL: persona, instructions, the retrieved
  // passages of the queries, the profile and the history, so it pins the whole assembly.
  use_model(test_models / "chat-eog.gguf");
  test::write_text(dir / "profile.json", R"({"fullName":"  Иван   Петров ","address":"Тверь"})");
  const std::string earlier = "Как получить налоговый вычет за лечение зубов?";
  const std::string last = std::string("А за обучение ребёнка?") + '\0';
  const std::vector<ChatMessage> messages{{"user", earlier}, {"assistant", "Подайте декларацию 3-НДФЛ."}, {"user", last}};

  // The rewrite cannot tokenise a NUL either, so the queries are the last message and the pair.
  auto context = join_passages(retrieve_passages({last, earlier + "\n" + last}));
  ASSERT_TRUE(context.has_value()) << "the knowledge base should answer a question on deductions";
  auto expected_prompt = build_chat_prompt(messages, "tax", context, read_profile_sanitized(app.app));
  ASSERT_NE(expected_prompt.find("ФИО: Иван Петров\n"), std::string::npos);

  auto answer = run(messages, 10, std::nullopt, "tax");
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), fmt::format("nul byte found in provided data at position: {}", expected_prompt.find('\0')));
  EXPECT_TRUE(app.services->events().empty());
}

TEST_F(GenerationJob, AContextPastTheTrainingContextIsRefusedBeforeItIsMade) {
  use_model(test_models / "chat-eog.gguf");
  const std::vector<ChatMessage> messages{{"user", "вопрос"}};
  // The model ends its rewrite at once, so the question is the only query.
  auto prompt = build_chat_prompt(messages, std::nullopt, join_passages(retrieve_passages({"вопрос"})),
                                  read_profile_sanitized(app.app));
  const std::size_t n_prompt = tokenize_prompt(llama_model_get_vocab(model_slot().lock()->get()), prompt)->size();
  constexpr std::size_t trained = 32768;
  for (std::uint32_t max_tokens :
       {4'000'000u, 1'073'741'824u, 4'294'967'295u, static_cast<std::uint32_t>(trained - 63 - n_prompt)}) {
    SCOPED_TRACE(max_tokens);
    auto answer = run(messages, max_tokens);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), fmt::format("create_context(n_ctx {}): larger than the model's training context of {} tokens",
                                          n_prompt + max_tokens + 64, trained));
  }
  EXPECT_TRUE(app.services->events().empty());
  // The largest context that fits is made, and the slot stays usable.
  EXPECT_EQ(run(messages, static_cast<std::uint32_t>(trained - 64 - n_prompt)), "");
}

// Files that outside hands can put in place of the profile and the vector cache, both read
// while the job holds the chat model.
TEST_F(GenerationJob, FilesThatCannotBeReadLeaveTheModelUsable) {
  use_model(test_models / "chat-always.gguf");
  const std::vector<ChatMessage> question{{"user", "Как вернуть товар?"}};
  const fs::path profile = dir / "profile.json";
  for (const auto& kind : test::special_files()) {
    SCOPED_TRACE(kind.name);
    fs::remove(profile);
    kind.make(profile);
    std::expected<std::string, std::string> answer;
    ASSERT_TRUE(test::finishes_within([&] { answer = run(question, 3); }, {profile}));
    EXPECT_EQ(answer, "aaa");
  }
  fs::remove(profile);

  // A cache file far larger than the memory, read with the embedding model in place: it is
  // replaced by a rebuild, and the chat model stays usable.
  *embed_model_slot().lock() = load(test_models / "embed.gguf");
  const fs::path cache = dir / "models/embed-vectors.cache";
  *embed_cache_config().lock() = EmbedCacheConfig{cache, 1};
  test::make_sparse_file(cache, std::uint64_t{64} << 30);
  EXPECT_EQ(run(question, 3), "aaa");
  EXPECT_EQ(run(question, 3), "aaa");
  EXPECT_FALSE(model_slot().is_poisoned());
  EXPECT_LT(fs::file_size(cache), std::uint64_t{1} << 30);
  embed_model_slot().lock()->reset();
  *embed_cache_config().lock() = std::nullopt;
  *passage_vectors().lock() = std::nullopt;
}

// --- the command ----------------------------------------------------------------------

// Dispatches one call and waits for its answer, which comes after the dispatcher returned.
struct PendingCall {
  bool handled = false;
  std::future<std::pair<bool, Json>> answer;
};

PendingCall dispatch(const AppHandle& app, Payload payload) {
  auto promise = std::make_shared<std::promise<std::pair<bool, Json>>>();
  PendingCall call;
  call.answer = promise->get_future();
  Responder responder([promise](bool ok, const Json& value) { promise->set_value({ok, value}); });
  call.handled = invoke_handler(CommandCall{"generate", std::move(payload), std::move(responder), app});
  return call;
}

// Waits for the answer; a generous limit, since a busy machine can slow a whole prompt a great deal.
std::pair<bool, Json> wait(PendingCall& call) {
  EXPECT_EQ(call.answer.wait_for(std::chrono::seconds(300)), std::future_status::ready);
  return call.answer.get();
}

TEST_F(GenerationJob, CommandAnswersTheTextAsAJsonString) {
  use_model(test_models / "chat-always.gguf");
  auto call = dispatch(app.app, Json{{"messages", {{{"role", "user"}, {"content", "вопрос"}}, {"user", "ещё"}}},
                                     {"maxTokens", 4u},
                                     {"seed", nullptr},
                                     {"assistantId", "gov"},
                                     {"unknown", true}});
  EXPECT_TRUE(call.handled);
  EXPECT_EQ(wait(call), std::make_pair(true, Json("aaaa")));
}

TEST_F(GenerationJob, CommandArgumentErrorsComeFromTheTask) {
  const Json user = {{"role", "user"}, {"content", "q"}};
  struct Case {
    Payload payload;
    std::string error;
  };
  const Case cases[] = {
      {Json{{"maxTokens", 5u}},
       "invalid args `messages` for command `generate`: command generate missing required key messages"},
      {Json{{"messages", {user}}},
       "invalid args `maxTokens` for command `generate`: command generate missing required key maxTokens"},
      {Json{{"messages", {user}}, {"maxTokens", -1}},
       "invalid args `maxTokens` for command `generate`: invalid value: integer `-1`, expected a 32-bit unsigned integer"},
      {Json{{"messages", {user}}, {"maxTokens", 1.5}},
       "invalid args `maxTokens` for command `generate`: invalid type: floating point `1.5`, expected a 32-bit unsigned "
       "integer"},
      {Json{{"messages", {user}}, {"maxTokens", 4294967296}},
       "invalid args `maxTokens` for command `generate`: invalid value: integer `4294967296`, expected a 32-bit "
       "unsigned integer"},
      {Json{{"messages", {{{"role", "user"}}}}, {"maxTokens", 5u}},
       "invalid args `messages` for command `generate`: missing field `content`"},
      {Json{{"messages", {{"user"}}}, {"maxTokens", 5u}},
       "invalid args `messages` for command `generate`: invalid length 1, expected struct ChatMessage with 2 elements"},
      {Json{{"messages", {user}}, {"maxTokens", 5u}, {"seed", "1"}},
       "invalid args `seed` for command `generate`: invalid type: string \"1\", expected a 32-bit unsigned integer"},
      {Json{{"messages", {user}}, {"maxTokens", 5u}, {"assistantId", 3}},
       "invalid args `assistantId` for command `generate`: invalid type: integer `3`, expected a string"},
      {RawBytes{"{}"},
       "invalid args `messages` for command `generate`: command generate expected a value for key messages but the IPC "
       "call used a bytes payload"},
  };
  auto state = app.app.try_state<AppState>();
  for (const auto& c : cases) {
    state->cancel_requested.store(true);
    auto call = dispatch(app.app, c.payload);
    EXPECT_TRUE(call.handled);
    EXPECT_EQ(wait(call), std::make_pair(false, Json(c.error)));
    // Nothing of the job ran: the flag it would clear is still set.
    EXPECT_TRUE(state->cancel_requested.load());
  }
  EXPECT_TRUE(app.services->events().empty());
}

}  // namespace
}  // namespace zarilon
