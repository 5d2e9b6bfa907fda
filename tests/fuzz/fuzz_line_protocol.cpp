// The headless shell's line protocol as a function: any standard input, in a fresh data
// folder for each input, with a model server that refuses every connection and no link
// handler on PATH. Every line of input gets exactly one answer line carrying its id (null
// for a line that is no call), every output line is one JSON object of the two shapes, and
// every job that the input started ends.

#include "fuzz_support.h"
#include "json_grammar.h"
#include "model/download_server.h"
#include "shell/app_state.h"
#include "shell/headless/headless_services.h"
#include "shell/headless/line_protocol.h"

#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <thread>

using namespace zarilon;
namespace fs = std::filesystem;

namespace {

// The headless shell's services together with the output they write to.
class FuzzShell final : public ShellServices {
 public:
  using Folder = std::expected<fs::path, std::string>;
  explicit FuzzShell(fs::path data_dir) : inner_(std::move(data_dir), std::unexpected(std::string("no resources")), output_) {}
  Folder app_local_data_dir() const override { return inner_.app_local_data_dir(); }
  Folder resource_dir() const override { return inner_.resource_dir(); }
  void emit(std::string_view event, const Json& payload) const noexcept override { inner_.emit(event, payload); }
  headless::LineOutput& output() { return output_; }

 private:
  headless::LineOutput output_;
  headless::HeadlessServices inner_;
};

struct Environment {
  fs::path base;
  std::string refusing_server;
};

// A loopback port that is bound but never listens: connections are refused at once, and
// nothing else can take the port while the process lives.
std::string refusing_server_url() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    std::abort();
  return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
}

const Environment& environment() {
  static const Environment env = [] {
    Environment e;
    std::string base = (fs::temp_directory_path() / "zarilon-fuzz-lines-XXXXXX").string();
    if (!::mkdtemp(base.data())) std::abort();
    e.base = base;
    // No link handler: PATH names an empty folder, so a link command fails to start one.
    fs::create_directory(e.base / "empty-path");
    ::setenv("PATH", (e.base / "empty-path").c_str(), 1);
    e.refusing_server = refusing_server_url();
    // Standard output goes to memory, where each input's lines are read back.
    int memory = ::memfd_create("zarilon-fuzz-lines", 0);
    if (memory < 0 || ::dup2(memory, STDOUT_FILENO) < 0) std::abort();
    ::close(memory);
    return e;
  }();
  return env;
}

std::string take_standard_output() {
  std::fflush(stdout);
  std::string out;
  char buffer[65536];
  off_t offset = 0;
  for (ssize_t got; (got = ::pread(STDOUT_FILENO, buffer, sizeof buffer, offset)) > 0; offset += got) out.append(buffer, static_cast<std::size_t>(got));
  if (::ftruncate(STDOUT_FILENO, 0) != 0 || ::lseek(STDOUT_FILENO, 0, SEEK_SET) != 0) std::abort();
  return out;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(std::move(line));
  return lines;
}

// The id an input line must be answered with: its "id" (null when missing) when it is an
// object with a text under "cmd" nested no deeper than the program reads, else null.
std::string expected_id(const std::string& line) {
  if (line.find('\0') != std::string::npos) return "null";
  if (fuzz::recognise_json_text(line).nesting > MAX_JSON_DEPTH) return "null";
  Json call = Json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (!call.is_object()) return "null";
  auto command = call.find("cmd");
  if (command == call.end() || !command->is_string()) return "null";
  auto id = call.find("id");
  return id == call.end() ? "null" : json_dump(*id);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Environment& env = environment();
  const std::string input(fuzz::as_text(data, size));
  fs::path data_dir = env.base / "data";
  fs::remove_all(data_dir);
  fs::create_directory(data_dir);

  std::weak_ptr<FuzzShell> alive;
  {
    auto shell = std::make_shared<FuzzShell>(data_dir);
    alive = shell;
    AppHandle app(shell);
    app.manage(std::make_shared<AppState>());
    app.manage(std::make_shared<DownloadServerOverrides>(DownloadServerOverrides{env.refusing_server, std::nullopt}));
    std::istringstream in(input);
    headless::serve_lines(in, shell->output(), app);
  }
  // Jobs started by the calls hold the application handle until they end.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!alive.expired()) {
    FUZZ_CHECK(std::chrono::steady_clock::now() < deadline);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  const auto output = lines_of(take_standard_output());
  std::vector<std::string> answered_ids;
  for (const std::string& line : output) {
    const auto recognised = fuzz::recognise_json_text(line);
    FUZZ_CHECK(recognised.verdict == fuzz::JsonVerdict::valid && recognised.is_object);
    const Json value = Json::parse(line);
    if (value.contains("event")) {
      FUZZ_CHECK(value.size() == 2 && value.at("event").is_string() && value.contains("payload"));
      continue;
    }
    FUZZ_CHECK(value.size() == 2 && value.contains("id") && (value.contains("ok") || value.contains("err")));
    answered_ids.push_back(json_dump(value.at("id")));
  }

  const auto calls = lines_of(input);
  FUZZ_CHECK(answered_ids.size() == calls.size());
  std::vector<std::string> expected;
  for (const auto& call : calls) expected.push_back(expected_id(call));
  std::sort(expected.begin(), expected.end());
  std::sort(answered_ids.begin(), answered_ids.end());
  FUZZ_CHECK(answered_ids == expected);
  fs::remove_all(data_dir);
  return 0;
}
