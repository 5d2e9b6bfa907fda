#pragma once
// The window program under test: a private X server, the program's environment confined to
// a test folder, and a WebDriver session (WebKitWebDriver starts the program with
// --automation) that runs script in the page and calls commands through its bridge.

#include "base/json.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace zarilon::test {

std::filesystem::path window_program();

// A private X server on a free display, for the length of one test.
class XServer {
 public:
  XServer();
  const std::string& display() const { return display_; }

 private:
  ChildProcess process_;
  std::string display_;
};

// The program's environment: the test's folders only, and every proxy variable pointing at
// a loopback port, so nothing reaches the real network. Loopback itself goes direct: the
// driver talks to the program's automation port there.
std::vector<std::string> program_env(const TempDir& dir, const std::string& display, int proxy_port);

// The program's own data folder inside the test folder.
std::filesystem::path app_data(const TempDir& dir);

template <class Predicate>
bool eventually(Predicate predicate, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// A stand-in for the desktop's default handler that only notes each link it is asked to
// open, one a line; `path_env()` is the environment entry that puts it first on the PATH.
class RecordingLinkHandler {
 public:
  explicit RecordingLinkHandler(const TempDir& dir);
  std::string path_env() const;
  std::string opened() const;  // every link so far, each followed by a line feed

 private:
  std::filesystem::path bin_;
  std::filesystem::path record_;
};

// One WebDriver session on the program.
class WebDriverSession {
 public:
  WebDriverSession(const TempDir& dir, const std::string& display, int proxy_port,
                   const std::vector<std::string>& extra_env = {});
  ~WebDriverSession();

  Json request(const std::string& method, const std::string& path, const Json& body = Json::object());
  Json get(const std::string& what);
  Json post(const std::string& what, const Json& body);
  Json execute(const std::string& script, const Json& args = Json::array());
  Json execute_async(const std::string& script, const Json& args = Json::array());
  // Calls a command through the page's bridge; {"ok": value} or {"err": value}, keys in the
  // order the page received them.
  Json invoke(const std::string& command, const Json& args = Json::object());

 private:
  int port_;
  ChildProcess driver_;
  httplib::Client client_;
  std::string session_;
};

}  // namespace zarilon::test
