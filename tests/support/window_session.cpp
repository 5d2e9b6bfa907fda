#include "support/window_session.h"

#include "support/test_server.h"

#include <stdexcept>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace zarilon::test {

namespace fs = std::filesystem;

fs::path window_program() { return fs::path(ZARILON_BIN_DIR) / "zarilon"; }

namespace {

// The display's local socket accepts a connection.
bool display_answers(const std::string& number) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = "/tmp/.X11-unix/X" + number;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

}  // namespace

// The server never resets: by default an X server starts afresh when its last client leaves,
// and drops a client that connects meanwhile, which a program starting just as the test's
// own probe disconnects would be. The test also waits until the display takes connections.
XServer::XServer()
    : process_("/usr/bin/Xvfb", {"-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"}) {
  std::string number;
  if (!process_.read_line(number) || number.empty()) throw std::runtime_error("Xvfb did not start");
  display_ = ":" + number;
  if (!eventually([&] { return display_answers(number); }))
    throw std::runtime_error("Xvfb on " + display_ + " takes no connections");
}

std::vector<std::string> program_env(const TempDir& dir, const std::string& display, int proxy_port) {
  std::string proxy = "http://127.0.0.1:" + std::to_string(proxy_port);
  return {"DISPLAY=" + display,
          "HOME=" + (dir / "home").string(),
          "XDG_DATA_HOME=" + (dir / "data").string(),
          "XDG_CACHE_HOME=" + (dir / "cache").string(),
          "XDG_CONFIG_HOME=" + (dir / "config").string(),
          "https_proxy=" + proxy, "HTTPS_PROXY=" + proxy, "http_proxy=" + proxy, "HTTP_PROXY=" + proxy,
          "all_proxy=" + proxy, "ALL_PROXY=" + proxy, "no_proxy=127.0.0.1,localhost", "NO_PROXY=127.0.0.1,localhost"};
}

fs::path app_data(const TempDir& dir) { return dir / "data" / "ru.velmora.zarilon"; }

RecordingLinkHandler::RecordingLinkHandler(const TempDir& dir) : bin_(dir / "bin"), record_(dir / "opened.txt") {
  write_text(bin_ / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + record_.string() + "\"\n");
  fs::permissions(bin_ / "xdg-open", fs::perms::owner_all);
}

std::string RecordingLinkHandler::path_env() const { return "PATH=" + bin_.string() + ":/usr/bin:/bin"; }

std::string RecordingLinkHandler::opened() const { return fs::exists(record_) ? read_text(record_) : std::string(); }

namespace {

std::vector<std::string> with(std::vector<std::string> env, const std::vector<std::string>& more) {
  env.insert(env.end(), more.begin(), more.end());
  return env;
}

}  // namespace

WebDriverSession::WebDriverSession(const TempDir& dir, const std::string& display, int proxy_port,
                                   const std::vector<std::string>& extra_env)
    : port_(unused_local_port()),
      driver_("/usr/bin/WebKitWebDriver", {"--port=" + std::to_string(port_)},
              {.extra_env = with(program_env(dir, display, proxy_port), extra_env),
               .stderr_file = dir / "driver-stderr.txt"}),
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

WebDriverSession::~WebDriverSession() {
  if (!session_.empty()) client_.Delete("/session/" + session_);
}

Json WebDriverSession::request(const std::string& method, const std::string& path, const Json& body) {
  auto result = method == "GET" ? client_.Get(path) : client_.Post(path, json_dump(body), "application/json");
  if (!result) throw std::runtime_error(method + " " + path + ": no answer");
  Json answer = Json::parse(result->body);
  if (result->status != 200) throw std::runtime_error(method + " " + path + ": " + result->body);
  return answer.at("value");
}

Json WebDriverSession::get(const std::string& what) { return request("GET", "/session/" + session_ + "/" + what); }

Json WebDriverSession::post(const std::string& what, const Json& body) {
  return request("POST", "/session/" + session_ + "/" + what, body);
}

Json WebDriverSession::execute(const std::string& script, const Json& args) {
  return request("POST", "/session/" + session_ + "/execute/sync", {{"script", script}, {"args", args}});
}

Json WebDriverSession::execute_async(const std::string& script, const Json& args) {
  return request("POST", "/session/" + session_ + "/execute/async", {{"script", script}, {"args", args}});
}

Json WebDriverSession::invoke(const std::string& command, const Json& args) {
  auto text = execute_async(
      "const [command, args, done] = arguments;"
      "window.__zarilon.invoke(command, args).then("
      "  (value) => done(JSON.stringify({ ok: value })), (error) => done(JSON.stringify({ err: error })));",
      Json::array({command, args}));
  return Json::parse(text.get<std::string>());
}

}  // namespace zarilon::test
