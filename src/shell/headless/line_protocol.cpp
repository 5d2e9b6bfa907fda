#include "shell/headless/line_protocol.h"

#include "shell/shell_queries.h"

#include <condition_variable>
#include <fmt/format.h>
#include <memory>
#include <mutex>
#include <string>

namespace zarilon::headless {
namespace {

// Counts the calls handed on and not yet answered.
class PendingCalls {
 public:
  void add() {
    std::lock_guard lock(mutex_);
    ++count_;
  }
  void done() {
    std::lock_guard lock(mutex_);
    if (--count_ == 0) idle_.notify_all();
  }
  void wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return count_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t count_ = 0;
};

Json answer_line(const Json& id, bool ok, const Json& value) {
  Json line = Json::object();
  line["id"] = id;
  line[ok ? "ok" : "err"] = value;
  return line;
}

struct ParsedLine {
  Json id;
  std::string command;
  Payload payload;
};

std::expected<ParsedLine, std::string> parse_line(const std::string& text) {
  switch (json_text_flaw(text)) {
    case JsonTextFlaw::nul_byte:
      return std::unexpected(std::string("the line holds a NUL byte"));
    case JsonTextFlaw::too_deep:
      return std::unexpected(std::string("the line nests too deep"));
    case JsonTextFlaw::none:
      break;
  }
  Json line = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (line.is_discarded()) return std::unexpected(std::string("the line is not JSON"));
  if (!line.is_object()) return std::unexpected(std::string("the line is not a JSON object"));
  auto command = line.find("cmd");
  if (command == line.end() || !command->is_string())
    return std::unexpected(std::string("the line has no text under \"cmd\""));
  ParsedLine parsed;
  if (auto id = line.find("id"); id != line.end()) parsed.id = *id;
  parsed.command = command->get<std::string>();
  // No "args" means no payload: an empty object, as a page call without arguments sends.
  if (auto args = line.find("args"); args != line.end())
    parsed.payload = std::move(*args);
  else
    parsed.payload = Json::object();
  return parsed;
}

}  // namespace

void serve_lines(std::istream& input, LineOutput& output, const AppHandle& app) {
  PendingCalls pending;
  std::string text;
  while (std::getline(input, text)) {
    auto parsed = parse_line(text);
    if (!parsed) {
      output.write(answer_line(nullptr, false, parsed.error()));
      continue;
    }
    auto id = std::make_shared<const Json>(std::move(parsed->id));
    pending.add();
    Responder responder([&output, &pending, id](bool ok, const Json& value) {
      output.write(answer_line(*id, ok, value));
      pending.done();
    });
    std::string command = parsed->command;
    bool handled = route_page_call(CommandCall{std::move(parsed->command), std::move(parsed->payload),
                                              std::move(responder), app});
    if (!handled) {
      output.write(answer_line(*id, false, fmt::format("Command {} not found", command)));
      pending.done();
    }
  }
  pending.wait_idle();
}

}  // namespace zarilon::headless
