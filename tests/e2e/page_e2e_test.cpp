// The page as a person uses it, in the real engine: answers rendered from Markdown with
// nothing in them able to run, Stop at any moment, answers saved while they stream, sending
// only when an answer can come, a narrow window, deleting with undo, the program's version.

#include "build_config.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "support/window_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace zarilon {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::eventually;
using test::WebDriverSession;

const fs::path test_models = ZARILON_TEST_MODELS_DIR;
// An answer's first piece comes after retrieval, the rewrite pass and the prompt, which on a
// busy machine take their time even with the tiny test model.
constexpr auto kAnswerTime = 120s;

class Page : public ::testing::Test {
 protected:
  void place_chat_model(const char* name) {
    test::write_text(test::app_data(dir) / "settings.json", R"({"modelTier":"small"})");
    fs::create_directories(test::app_data(dir) / "models");
    fs::copy_file(test_models / name, test::app_data(dir) / "models/model-s.gguf");
  }

  WebDriverSession open_page() {
    return WebDriverSession(dir, x_server.display(), test::unused_local_port(),
                            {link_handler.path_env()});
  }

  std::string opened() const { return link_handler.opened(); }

  static std::string text_of(WebDriverSession& page, const std::string& selector) {
    Json text = page.execute("return document.querySelector(arguments[0])?.textContent ?? null", Json::array({selector}));
    return text.is_string() ? text.get<std::string>() : "<none>";
  }

  static bool model_ready(WebDriverSession& page) {
    return page.execute("return document.querySelector('[data-testid=model-status]').dataset.state") == "ready";
  }

  // Types a question and presses Enter, as a person does.
  static void ask(WebDriverSession& page, const std::string& question) {
    page.execute(
        "const input = document.querySelector('[data-testid=prompt]'); input.value = arguments[0];"
        "input.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', bubbles: true}));",
        Json::array({question}));
  }

  // The text of the n-th answer (0-based) and its note, as shown.
  static Json answer(WebDriverSession& page, int n) {
    return page.execute(
        "const node = document.querySelectorAll('.message.assistant, .message.preparing')[arguments[0]];"
        "return node ? [node.querySelector('.text')?.textContent ?? '', node.querySelector('.note')?.textContent ?? '',"
        "  node.classList.contains('preparing')] : null;",
        Json::array({n}));
  }

  test::TempDir dir;
  test::XServer x_server;
  test::RecordingLinkHandler link_handler{dir};  // the desktop's default handler notes what it opens
};

TEST_F(Page, AnswersRenderTheirMarkdownAndNothingInThemRunsOrLoads) {
  // A saved conversation, open when the page was last closed, with an answer that mixes
  // Markdown, raw HTML and hostile links.
  std::string long_word;
  for (int i = 0; i < 300; ++i) long_word += "ж";
  const std::string answer_text =
      "## Что делать\n\n1. Составьте **претензию**.\n2. Отправьте её *заказным* письмом.\n\n"
      "| Срок | Что |\n|---|---|\n| 10 дней | ответ продавца |\n\n`ст. 22`\n\n"
      "<script>window.__ran = 'script'</script>\n\n<img src=x onerror=\"window.__ran = 'onerror'\">\n\n"
      "[опасная ссылка](javascript:window.__ran='link') и [сайт](https://example.com/info)\n\n" + long_word;
  Json conversations = {{"version", 1},
                        {"current", "c1"},
                        {"conversations",
                         {{{"id", "c1"},
                           {"title", "Возврат"},
                           {"assistantId", "default"},
                           {"updated", 1},
                           {"messages",
                            {{{"role", "user"}, {"content", "Как вернуть товар?"}},
                             {{"role", "assistant"}, {"content", answer_text}}}}}}}};
  test::write_text(test::app_data(dir) / "conversations.json", json_dump(conversations));
  auto page = open_page();

  ASSERT_TRUE(eventually([&] { return text_of(page, ".message.assistant h2") == "Что делать"; }))
      << text_of(page, ".messages");
  EXPECT_EQ(text_of(page, ".message.assistant ol li strong"), "претензию");
  EXPECT_EQ(text_of(page, ".message.assistant em"), "заказным");
  EXPECT_EQ(text_of(page, ".message.assistant table td"), "10 дней");
  EXPECT_EQ(text_of(page, ".message.assistant code"), "ст. 22");
  EXPECT_EQ(page.execute("return document.querySelectorAll('.messages script, .messages img, .messages [onerror]').length"), 0);

  // Neither link may run or load anything in the window; the web link opens outside.
  page.execute("[...document.querySelectorAll('.message.assistant a')].forEach((a) => a.click());");
  EXPECT_TRUE(eventually([&] { return opened() == "https://example.com/info\n"; }, 10s)) << opened();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(page.execute("return window.__ran ?? null"), nullptr);
  EXPECT_EQ(page.get("url"), "zarilon://app/index.html");

  // A word longer than the bubble wraps inside it.
  EXPECT_EQ(page.execute("const b = document.querySelector('.message.assistant'); return b.scrollWidth <= b.clientWidth"),
            true);
}

TEST_F(Page, StopBeforeTheFirstPieceShowsAtOnceAndTheNextQuestionWaitsItsTurn) {
  place_chat_model("chat-noeog.gguf");
  auto page = open_page();
  ASSERT_TRUE(eventually([&] { return model_ready(page); }, kAnswerTime));

  // Sent and stopped in one go: no piece can have arrived yet.
  Json shown = page.execute(
      "const input = document.querySelector('[data-testid=prompt]'); input.value = 'Первый вопрос';"
      "input.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', bubbles: true}));"
      "const preparing = document.querySelector('.message.preparing')?.textContent ?? '';"
      "document.querySelector('[data-testid=stop]').click();"
      "return [preparing, document.querySelector('.message.assistant .note')?.textContent ?? '',"
      "  document.querySelector('[data-testid=send]').disabled, document.activeElement?.dataset.testid ?? ''];");
  EXPECT_NE(shown[0].get<std::string>().find("Готовлю ответ"), std::string::npos) << shown;
  EXPECT_EQ(shown[1], "Остановлено до начала ответа.");
  EXPECT_EQ(shown[2], false);
  EXPECT_EQ(shown[3], "prompt");

  ask(page, "Второй вопрос");
  ASSERT_TRUE(eventually([&] {
    Json second = answer(page, 1);
    return second.is_array() && !second[0].get<std::string>().empty() && second[2] == false;
  }, kAnswerTime)) << answer(page, 1);
  // The stopped answer took nothing of the next one.
  EXPECT_EQ(answer(page, 0), Json::array({"", "Остановлено до начала ответа.", false}));
  page.execute("document.querySelector('[data-testid=stop]').click();");
  EXPECT_TRUE(eventually([&] { return answer(page, 1)[1] == "Ответ остановлен."; }, kAnswerTime)) << answer(page, 1);
}

TEST_F(Page, AReloadMidAnswerKeepsTheQuestionAndTheAnswerSoFar) {
  place_chat_model("chat-noeog.gguf");
  auto page = open_page();
  ASSERT_TRUE(eventually([&] { return model_ready(page); }, kAnswerTime));
  ask(page, "Как получить вычет за лечение?");

  // The question is saved when sent, the answer while it streams.
  const fs::path saved = test::app_data(dir) / "conversations.json";
  auto saved_answer = [&]() -> std::string {
    if (!fs::exists(saved)) return "";
    Json stored = Json::parse(test::read_text(saved), nullptr, false);
    if (stored.is_discarded()) return "";
    const Json& messages = stored["conversations"][0]["messages"];
    if (messages.size() != 2 || messages[0]["content"] != "Как получить вычет за лечение?") return "";
    return messages[1].value("partial", false) ? messages[1]["content"].get<std::string>() : "";
  };
  ASSERT_TRUE(eventually([&] { return !saved_answer().empty(); }, kAnswerTime)) << (fs::exists(saved) ? test::read_text(saved) : "");

  page.execute("location.reload();");
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(eventually([&] { return text_of(page, ".message.user") == "Как получить вычет за лечение?"; }));
  Json kept = answer(page, 0);
  EXPECT_FALSE(kept[0].get<std::string>().empty()) << kept;
  EXPECT_EQ(kept[1], "Ответ не был завершён.");

  // The answer the old page left running does not hold the next one up.
  ASSERT_TRUE(eventually([&] { return model_ready(page); }, kAnswerTime));
  ask(page, "А за обучение?");
  EXPECT_TRUE(eventually([&] {
    Json next = answer(page, 1);
    return next.is_array() && !next[0].get<std::string>().empty();
  }, kAnswerTime)) << answer(page, 1);
}

TEST_F(Page, ANarrowWindowFitsWithoutSidewaysScrolling) {
  auto page = open_page();
  page.post("window/rect", {{"width", 360}, {"height", 640}});
  ASSERT_TRUE(eventually([&] { return page.execute("return window.innerWidth") == 360; }))
      << page.execute("return window.innerWidth");
  // Everything ends inside the window: the page, the header, the banner, the input, the footer.
  const std::string rights =
      "return [document.documentElement.scrollWidth, ...[...document.querySelectorAll(arguments[0])]"
      "  .map((n) => Math.ceil(n.getBoundingClientRect().right))];";
  for (const char* parts : {"header.top, header.top > *, .banner, .composer, .composer *, .bottom, .bottom > *",
                            "dialog[open], dialog[open] *"}) {
    if (std::string_view(parts).starts_with("dialog")) {
      page.execute("[...document.querySelectorAll('header.top button')].find((b) => b.textContent === 'Настройки').click();");
      ASSERT_TRUE(eventually([&] { return page.execute("return document.querySelectorAll('dialog[open] input').length") != 0; }));
    }
    Json measured = page.execute(rights, Json::array({parts}));
    for (const Json& right : measured) EXPECT_LE(right.get<int>(), 360) << parts << ": " << measured;
  }
}

TEST_F(Page, ADeletedConversationCanBeBroughtBackAndTheFooterShowsTheProgramsVersion) {
  Json conversations = {{"version", 1},
                        {"conversations",
                         {{{"id", "c1"},
                           {"title", "Вычет за лечение"},
                           {"assistantId", "tax"},
                           {"updated", 1},
                           {"messages", {{{"role", "user"}, {"content", "Как получить вычет?"}},
                                         {{"role", "assistant"}, {"content", "Через 3-НДФЛ."}}}}}}}};
  test::write_text(test::app_data(dir) / "conversations.json", json_dump(conversations));
  auto page = open_page();
  ASSERT_TRUE(eventually([&] { return text_of(page, ".conversations .title") == "Вычет за лечение"; }));
  EXPECT_EQ(text_of(page, "[data-testid=version]"), std::string("Версия ") + build::version);

  page.execute("document.querySelector('.conversations .remove').click();");
  ASSERT_TRUE(eventually([&] { return text_of(page, ".conversations .title") == "<none>"; }));
  ASSERT_TRUE(eventually([&] { return text_of(page, "[data-testid=toast] button") == "Вернуть"; }));
  page.execute("document.querySelector('[data-testid=toast] button').click();");
  EXPECT_TRUE(eventually([&] { return text_of(page, ".conversations .title") == "Вычет за лечение"; }));
  EXPECT_TRUE(eventually([&] {
    return test::read_text(test::app_data(dir) / "conversations.json").find("Вычет за лечение") != std::string::npos;
  }));
}

}  // namespace
}  // namespace zarilon
