// The window program end to end: on a private X server (Xvfb), driven through WebKit's
// WebDriver (WebKitWebDriver starts the program with --automation) or, for closing, by the
// same close request a window manager sends.

#include "base/json.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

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

// Defined at the end of the file, after the X11 headers (whose macros clash with the rest).
bool x11_display_answers(const std::string& display);
bool x11_set_root_text(const std::string& display, const std::string& name, const std::string& text);
std::string x11_root_text(const std::string& display, const std::string& name);
bool x11_window_exists(const std::string& display, const std::string& title);
bool x11_send_close_request(const std::string& display, const std::string& title);

template <class Predicate>
bool eventually(Predicate predicate, std::chrono::milliseconds limit = 20s) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

fs::path window_program() { return fs::path(ZARILON_BIN_DIR) / "zarilon"; }

// A private X server on a display of its own, for the length of one test. The test waits
// until the display takes connections. The server never resets: by default an X server
// starts afresh when its last client leaves, and drops a client that connects meanwhile,
// which a program starting just as the test's own probe disconnects would be.
class XServer {
 public:
  XServer()
      : process_("/usr/bin/Xvfb",
                 {"-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"}) {
    std::string number;
    if (!process_.read_line(number) || number.empty()) throw std::runtime_error("Xvfb did not start");
    display_ = ":" + number;
    if (!eventually([&] { return x11_display_answers(display_); }))
      throw std::runtime_error("Xvfb on " + display_ + " takes no connections");
  }
  const std::string& display() const { return display_; }

 private:
  test::ChildProcess process_;
  std::string display_;
};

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

// The program's environment: the test's folders only, and every proxy variable pointing at
// a loopback port, so nothing reaches the real network. Loopback itself goes direct: the
// driver talks to the program's automation port there.
std::vector<std::string> program_env(const test::TempDir& dir, const std::string& display, int proxy_port) {
  std::string proxy = "http://127.0.0.1:" + std::to_string(proxy_port);
  return {"DISPLAY=" + display,
          "HOME=" + (dir / "home").string(),
          "XDG_DATA_HOME=" + (dir / "data").string(),
          "XDG_CACHE_HOME=" + (dir / "cache").string(),
          "XDG_CONFIG_HOME=" + (dir / "config").string(),
          "https_proxy=" + proxy, "HTTPS_PROXY=" + proxy, "http_proxy=" + proxy, "HTTP_PROXY=" + proxy,
          "all_proxy=" + proxy, "ALL_PROXY=" + proxy, "no_proxy=127.0.0.1,localhost", "NO_PROXY=127.0.0.1,localhost"};
}

fs::path app_data(const test::TempDir& dir) { return dir / "data" / "ru.velmora.zarilon"; }

// One WebDriver session on the program.
class WebDriverSession {
 public:
  WebDriverSession(const test::TempDir& dir, const std::string& display, int proxy_port)
      : port_(test::unused_local_port()),
        driver_("/usr/bin/WebKitWebDriver", {"--port=" + std::to_string(port_)},
                {.extra_env = program_env(dir, display, proxy_port), .stderr_file = dir / "driver-stderr.txt"}),
        client_("127.0.0.1", port_) {
    client_.set_read_timeout(60, 0);
    if (!eventually([&] { return static_cast<bool>(client_.Get("/status")); }))
      throw std::runtime_error("WebKitWebDriver did not start");
    Json capabilities = {{"capabilities",
                          {{"alwaysMatch",
                            {{"webkitgtk:browserOptions",
                              {{"binary", window_program().string()}, {"args", Json::array({"--automation"})}}}}}}}};
    Json created = request("POST", "/session", capabilities);
    session_ = created.at("sessionId").get<std::string>();
  }
  ~WebDriverSession() {
    if (!session_.empty()) client_.Delete("/session/" + session_);
  }

  Json request(const std::string& method, const std::string& path, const Json& body = Json::object()) {
    auto result = method == "GET" ? client_.Get(path) : client_.Post(path, json_dump(body), "application/json");
    if (!result) throw std::runtime_error(method + " " + path + ": no answer");
    Json answer = Json::parse(result->body);
    if (result->status != 200) throw std::runtime_error(method + " " + path + ": " + result->body);
    return answer.at("value");
  }
  Json get(const std::string& what) { return request("GET", "/session/" + session_ + "/" + what); }
  Json execute(const std::string& script, const Json& args = Json::array()) {
    return request("POST", "/session/" + session_ + "/execute/sync", {{"script", script}, {"args", args}});
  }
  Json execute_async(const std::string& script, const Json& args = Json::array()) {
    return request("POST", "/session/" + session_ + "/execute/async", {{"script", script}, {"args", args}});
  }

  // Calls a command through the page's bridge; {"ok": value} or {"err": value}, keys in the
  // order the page received them.
  Json invoke(const std::string& command, const Json& args = Json::object()) {
    auto text = execute_async(
        "const [command, args, done] = arguments;"
        "window.__zarilon.invoke(command, args).then("
        "  (value) => done(JSON.stringify({ ok: value })), (error) => done(JSON.stringify({ err: error })));",
        Json::array({command, args}));
    return Json::parse(text.get<std::string>());
  }

 private:
  int port_;
  test::ChildProcess driver_;
  httplib::Client client_;
  std::string session_;
};

TEST(PrivateXServer, KeepsItsStateWhenItsLastClientLeaves) {
  XServer server;
  ASSERT_TRUE(x11_set_root_text(server.display(), "ZARILON_TEST_MARK", "kept"));
  // A reset would follow the client's leaving at once, and take the root window's properties.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(x11_root_text(server.display(), "ZARILON_TEST_MARK"), "kept");
}

class WindowProgram : public ::testing::Test {
 protected:
  test::TempDir dir;
  XServer x_server;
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

TEST_F(WindowProgram, PageStaysOnItsOwnOriginAndShowsMissingFeaturesCalmly) {
  WebDriverSession page(dir, x_server.display(), test::unused_local_port());
  // A navigation away is refused: no other document ever gets the command bridge.
  page.execute("window.location.href = 'https://example.com/'; return null;");
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(page.get("url"), "zarilon://app/index.html");
  EXPECT_EQ(page.execute("return typeof window.__zarilon.invoke"), "function");

  // Asking a question without a usable model ends in a readable error in the chat.
  page.execute(
      "document.querySelector('[data-testid=prompt]').value = 'Как вернуть товар?';"
      "document.querySelector('[data-testid=send]').click(); return null;");
  EXPECT_TRUE(eventually([&] {
    return page.execute("return document.querySelector('.message.error .note')?.textContent ?? ''") != "";
  }));
  EXPECT_EQ(page.execute("return document.querySelector('.message.user')?.textContent"), "Как вернуть товар?");
  EXPECT_EQ(page.execute("return document.querySelector('[data-testid=send]').disabled"), false);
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

// X11, last: the close request a window manager sends for the close button.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace zarilon {
namespace {

struct XDisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

// The top-level window whose _NET_WM_NAME is `title`; 0 when there is none.
Window find_titled_window(Display* display, const std::string& title) {
  Atom name_atom = XInternAtom(display, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* value = nullptr;
    if (XGetWindowProperty(display, children[i], name_atom, 0, 1024, False, utf8, &type, &format, &items, &after,
                           &value) == Success &&
        value) {
      if (std::string(reinterpret_cast<char*>(value), items) == title) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
          found = children[i];
      }
      XFree(value);
    }
  }
  if (children) XFree(children);
  return found;
}

bool x11_display_answers(const std::string& display_name) {
  std::unique_ptr<Display, XDisplayCloser> display(XOpenDisplay(display_name.c_str()));
  return display != nullptr;
}

bool x11_set_root_text(const std::string& display_name, const std::string& name, const std::string& text) {
  std::unique_ptr<Display, XDisplayCloser> display(XOpenDisplay(display_name.c_str()));
  if (!display) return false;
  Atom property = XInternAtom(display.get(), name.c_str(), False);
  XChangeProperty(display.get(), DefaultRootWindow(display.get()), property, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  XSync(display.get(), False);
  return true;
}

std::string x11_root_text(const std::string& display_name, const std::string& name) {
  std::unique_ptr<Display, XDisplayCloser> display(XOpenDisplay(display_name.c_str()));
  if (!display) return {};
  Atom property = XInternAtom(display.get(), name.c_str(), False);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* value = nullptr;
  std::string text;
  if (XGetWindowProperty(display.get(), DefaultRootWindow(display.get()), property, 0, 1024, False, XA_STRING, &type,
                         &format, &items, &after, &value) == Success &&
      value) {
    text.assign(reinterpret_cast<char*>(value), items);
    XFree(value);
  }
  return text;
}

bool x11_window_exists(const std::string& display_name, const std::string& title) {
  std::unique_ptr<Display, XDisplayCloser> display(XOpenDisplay(display_name.c_str()));
  return display && find_titled_window(display.get(), title) != 0;
}

bool x11_send_close_request(const std::string& display_name, const std::string& title) {
  std::unique_ptr<Display, XDisplayCloser> display(XOpenDisplay(display_name.c_str()));
  if (!display) return false;
  Window window = find_titled_window(display.get(), title);
  if (!window) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display.get(), window, False, NoEventMask, &event);
  XFlush(display.get());
  return true;
}

}  // namespace
}  // namespace zarilon
