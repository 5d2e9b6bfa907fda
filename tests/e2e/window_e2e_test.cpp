// The window program end to end: on a private X server (Xvfb), driven through WebKit's
// WebDriver or, for closing, by the same close request a window manager sends.

#include "base/json.h"
#include "e2e/x11_desktop.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "support/window_session.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace zarilon {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::app_data;
using test::eventually;
using test::program_env;
using test::WebDriverSession;
using test::window_program;
using test::x11_pick_context_menu_entry;
using test::x11_send_close_request;
using test::x11_window_exists;

// A proxy that accepts connections and never answers, so a download hangs mid-request.
class StallingProxy {
 public:
  StallingProxy() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      throw std::runtime_error("cannot listen");
    port_ = ntohs(address.sin_port);
    accepter_ = std::thread([this] {
      for (;;) {
        int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;
        held_.push_back(client);
        ++accepted_;
      }
    });
  }
  ~StallingProxy() {
    ::shutdown(fd_, SHUT_RDWR);
    accepter_.join();
    ::close(fd_);
    for (int client : held_) ::close(client);
  }
  int port() const { return port_; }
  int accepted() const { return accepted_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread accepter_;
  std::vector<int> held_;
  std::atomic<int> accepted_{0};
};


TEST(PrivateXServer, KeepsItsStateWhenItsLastClientLeaves) {
  test::XServer server;
  ASSERT_TRUE(test::x11_set_root_text(server.display(), "ZARILON_TEST_MARK", "kept"));
  // A reset would follow the client's leaving at once, and take the root window's properties.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(test::x11_root_text(server.display(), "ZARILON_TEST_MARK"), "kept");
}

class WindowProgram : public ::testing::Test {
 protected:
  test::TempDir dir;
  test::XServer x_server;
};

TEST_F(WindowProgram, PageLoadsAndTalksToTheProgram) {
  WebDriverSession page(dir, x_server.display(), test::unused_local_port());

  EXPECT_EQ(page.get("title"), "Зарилон");
  EXPECT_EQ(page.get("url"), "zarilon://app/index.html");
  EXPECT_EQ(page.execute("return document.documentElement.lang"), "ru");
  EXPECT_EQ(page.execute("return [window.innerWidth, window.innerHeight]"), Json::array({1000, 800}));

  // A command round trip, reaching the real data folder of the program's environment.
  EXPECT_EQ(page.invoke("save_settings", {{"data", "{\"modelTier\":\"small\"}"}}), Json({{"ok", nullptr}}));
  EXPECT_EQ(test::read_text(app_data(dir) / "settings.json"), "{\"modelTier\":\"small\"}");
  EXPECT_EQ(page.invoke("load_settings"), Json({{"ok", "{\"modelTier\":\"small\"}"}}));
  auto status = page.invoke("get_model_status").at("ok");
  ASSERT_TRUE(status.is_object());
  EXPECT_EQ(status.begin().key(), "state");

  // Failures arrive as rejections carrying the program's texts.
  EXPECT_EQ(page.invoke("Generate"), Json({{"err", "Command Generate not found"}}));
  EXPECT_EQ(page.invoke("open_url"),
            Json({{"err", "invalid args `url` for command `open_url`: command open_url missing required key url"}}));
  EXPECT_EQ(page.invoke("open_url", {{"url", "ftp://example.com/"}}), Json({{"err", "URL не разрешён"}}));
}

TEST_F(WindowProgram, EventsReachThePage) {
  // The model cannot be fetched (the proxy refuses), so a retry reports loading, then failed.
  WebDriverSession page(dir, x_server.display(), test::unused_local_port());
  auto first = page.execute_async(
      "const done = arguments[0];"
      "const stop = window.__zarilon.listen('model-status', (status) => { stop(); done(JSON.stringify(status)); });"
      "window.__zarilon.invoke('retry_model_load');");
  EXPECT_EQ(Json::parse(first.get<std::string>()), Json({{"state", "loading"}}));
  // The page's own banner follows the events.
  EXPECT_TRUE(eventually([&] {
    return page.execute("return document.querySelector('[data-testid=model-status]').dataset.state") == "failed";
  }));
  EXPECT_EQ(page.execute("return document.querySelector('[data-testid=model-status] button')?.textContent"),
            "Повторить");
}

TEST_F(WindowProgram, AFailedDownloadTellsWhereToPlaceTheModelByHand) {
  // The medium tier is chosen and no server can be reached: the banner names the folder and
  // the medium tier's file, keeps «Повторить», and keeps the program's own text for a report.
  test::write_text(app_data(dir) / "settings.json", R"({"modelTier":"medium"})");
  WebDriverSession page(dir, x_server.display(), test::unused_local_port());
  const std::string text = "return document.querySelector('[data-testid=model-status-text]')?.textContent ?? ''";
  ASSERT_TRUE(eventually([&] { return page.execute(text).get<std::string>().find("model-m.gguf") != std::string::npos; }))
      << page.execute(text);
  const std::string shown = page.execute(text);
  EXPECT_NE(shown.find("не смогла скачать модель"), std::string::npos) << shown;
  EXPECT_NE(shown.find("~/.local/share/ru.velmora.zarilon/models"), std::string::npos) << shown;
  EXPECT_EQ(page.execute("return document.querySelector('[data-testid=model-status] button')?.textContent"),
            "Повторить");
  const std::string detail = page.execute("return document.querySelector('[data-testid=model-status] details code')?.textContent ?? ''");
  EXPECT_TRUE(detail.starts_with("GET ")) << detail;
}

TEST_F(WindowProgram, TheLinkMenuOpensOnlyThroughTheLinkRulesAndNeverDownloads) {
  // The desktop's default handler is a script that notes what it was asked to open.
  const test::RecordingLinkHandler handler(dir);
  test::TestServer server;
  server.route("/report.pdf", test::TestReply::of("%PDF-1.4 not really"));
  const std::string web_link = server.base_url() + "report.pdf";

  WebDriverSession page(dir, x_server.display(), test::unused_local_port(),
                        {handler.path_env()});
  auto place_link = [&](const std::string& href) {
    return page.execute(
        "document.getElementById('probe')?.remove();"
        "const a = document.createElement('a'); a.id = 'probe'; a.href = arguments[0]; a.textContent = 'ссылка';"
        "a.style = 'position:fixed;left:300px;top:300px;font-size:40px;z-index:9999;background:white';"
        "document.body.append(a); const r = a.getBoundingClientRect();"
        "return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];",
        Json::array({href}));
  };
  auto opened = [&] { return handler.opened(); };
  const std::string title = "Зарилон";

  // The first entry opens a web link in the default handler.
  auto at = place_link(web_link);
  ASSERT_TRUE(x11_pick_context_menu_entry(x_server.display(), title, at[0], at[1], 1));
  EXPECT_TRUE(eventually([&] { return opened() == web_link + "\n"; }, 10s)) << opened();

  // Further down the menu, where the web view keeps its own downloads, nothing is fetched
  // or saved, and nothing else is opened.
  for (int downs = 2; downs <= 4; ++downs) {
    at = place_link(web_link);
    ASSERT_TRUE(x11_pick_context_menu_entry(x_server.display(), title, at[0], at[1], downs));
    std::this_thread::sleep_for(1s);
  }
  auto requests = server.requests();
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "/report.pdf"), 0);
  for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().find("report"), std::string::npos) << entry.path();

  // A file link is not for the default handler: its menu has no entry that opens it.
  const std::string before = opened();
  at = place_link("file:///etc/hostname");
  ASSERT_TRUE(x11_pick_context_menu_entry(x_server.display(), title, at[0], at[1], 1));
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(opened().find("file:"), std::string::npos) << opened();
  EXPECT_EQ(page.get("url"), "zarilon://app/index.html");
}

TEST_F(WindowProgram, ServesTheCompiledInAssets) {
  WebDriverSession page(dir, x_server.display(), test::unused_local_port());
  auto same = [&](const std::string& a, const std::string& b) {
    auto answer = page.execute_async(
        "const [a, b, done] = arguments;"
        "const bytes = async (path) => { const r = await fetch(path); return [r.status, new Uint8Array(await r.arrayBuffer())]; };"
        "Promise.all([bytes(a), bytes(b)]).then(([x, y]) => done([x[0], y[0], x[1].length,"
        "  x[1].length === y[1].length && x[1].every((v, i) => v === y[1][i])]), (e) => done(String(e)));",
        Json::array({a, b}));
    return answer;
  };
  auto pages = same("/404.html", "/_not-found.html");
  EXPECT_EQ(pages, Json::array({200, 200, pages[2], true}));
  EXPECT_GT(pages[2].get<int>(), 0);
  std::string hashed_icon = page.execute("return new URL(document.querySelector('img.logo').src).pathname");
  EXPECT_NE(hashed_icon, "/icon.png");
  auto icons = same("/icon.png", hashed_icon);
  EXPECT_EQ(icons, Json::array({200, 200, icons[2], true}));

  auto missing = page.execute_async(
      "const done = arguments[0]; fetch('/no-such-file.js').then((r) => done(r.status), (e) => done(String(e)));");
  EXPECT_EQ(missing, 404);
}

TEST_F(WindowProgram, PageStaysOnItsOwnOriginAndSendsNothingWithoutAModel) {
  WebDriverSession page(dir, x_server.display(), test::unused_local_port());
  // A navigation away is refused: no other document ever gets the command bridge.
  page.execute("window.location.href = 'https://example.com/'; return null;");
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(page.get("url"), "zarilon://app/index.html");
  EXPECT_EQ(page.execute("return typeof window.__zarilon.invoke"), "function");

  // Without a usable model no question can be sent, and the input says why and what to do.
  EXPECT_TRUE(eventually([&] {
    return page.execute("return document.querySelector('[data-testid=model-status]').dataset.state") == "failed";
  }));
  page.execute(
      "document.querySelector('[data-testid=prompt]').value = 'Как вернуть товар?';"
      "document.querySelector('[data-testid=prompt]').dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter'}));"
      "document.querySelector('[data-testid=send]').click(); return null;");
  EXPECT_EQ(page.execute("return document.querySelector('[data-testid=send]').disabled"), true);
  EXPECT_EQ(page.execute("return document.querySelectorAll('.message').length"), 0);
  EXPECT_EQ(page.execute("return document.querySelector('[data-testid=prompt]').value"), "Как вернуть товар?");
  const std::string hint = page.execute("return document.querySelector('[data-testid=composer-hint]').textContent");
  EXPECT_NE(hint.find("Повторить"), std::string::npos) << hint;
}

TEST_F(WindowProgram, ClosingTheWindowEndsTheProcessAtOnceWithStatusZero) {
  // The model download hangs in the proxy: closing must not wait for it.
  StallingProxy proxy;
  test::ChildProcess program(window_program(), {},
                             {.extra_env = program_env(dir, x_server.display(), proxy.port()),
                              .stderr_file = dir / "program-stderr.txt"});
  ASSERT_TRUE(eventually([&] { return x11_window_exists(x_server.display(), "Зарилон"); }))
      << test::read_text(dir / "program-stderr.txt");
  ASSERT_TRUE(eventually([&] { return proxy.accepted() > 0; })) << "the model download never started";

  ASSERT_TRUE(x11_send_close_request(x_server.display(), "Зарилон"));
  std::atomic<bool> ended{false};
  std::thread watchdog([&] {
    if (!eventually([&] { return ended.load(); }, 10s)) program.kill_hard();
  });
  int status = program.wait();
  ended = true;
  watchdog.join();
  EXPECT_EQ(status, 0) << test::read_text(dir / "program-stderr.txt");
}

TEST_F(WindowProgram, WithoutADisplayStartUpFailsWithStatus101) {
  test::ChildProcess program(window_program(), {},
                             {.extra_env = program_env(dir, ":9999", test::unused_local_port()),
                              .stderr_file = dir / "program-stderr.txt"});
  EXPECT_EQ(program.wait(), 101);
  EXPECT_NE(test::read_text(dir / "program-stderr.txt").find("error while building the application"),
            std::string::npos);
}

}  // namespace
}  // namespace zarilon
