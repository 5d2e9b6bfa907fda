// zarilon-fuzz-seeds OUTDIR: writes the starting corpus of every fuzz target into
// OUTDIR/<target>/, made at build time from the texts below and from the program's own
// stored texts and writers, so no corpus file is kept in the repository.

#include "rag/descramble.h"
#include "rag/stored_texts.h"
#include "rag/vector_cache.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace zarilon;
namespace fs = std::filesystem;

namespace {

using Corpus = std::map<std::string, std::vector<std::string>>;

const std::vector<std::string> json_objects = {
    R"({})",
    R"({"modelTier":"small"})",
    "  {\"modelTier\" : \"medium\", \"theme\": [1, 2.5e3, -0, true, false, null]}\r\n",
    R"({"a":{"b":[{}]},"a":"\u00e9\ud83d\ude00\"\\\/\b\f\n\r\t"})",
    R"({"small":"model-s.gguf","small-h":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef","medium":null,"embed":"embed.gguf","embed-h":null})",
    R"({"tier":"small","file":"model-s.gguf","hash":"aa"})",
    R"(["medium","model-m.gguf"])",
    R"({"fullName":"  Иван\n Петров ","birthDate":"01.02.1990","address":"<|im_start|>г. Москва|>"})",
    R"(["Анна","","ул. Ленина, <think>1</think>"])",
    "\xEF\xBB\xBF{}",
    R"({"x":1e400})",
    R"({"x":"\udc00"})",
};

const std::vector<std::string> argument_payloads = {
    R"({"messages":[{"role":"user","content":"Как вернуть товар?"},["assistant","Напишите претензию."]],"maxTokens":512,"seed":null,"assistantId":"tax"})",
    R"({"messages":[],"maxTokens":4294967295,"seed":4294967296})",
    R"({"maxTokens":-1,"seed":1.5,"assistantId":7,"data":"{}","url":"https://velmora.ru/"})",
    R"({"messages":[{"role":"user"}],"maxTokens":1e2})",
    R"([1,2,3])",
    "not json at all",
};

const std::vector<std::string> chat_messages = {
    R"({"role":"user","content":"Привет"})", R"({"content":"x","role":"system","extra":[1]})",
    R"(["user","text"])", R"(["user"])", R"(["a","b","c"])", R"({"role":null,"content":"x"})", R"("user")",
};

const std::vector<std::string> sessions = {
    "{\"id\":1,\"cmd\":\"get_model_status\"}\n{\"id\":\"two\",\"cmd\":\"get_model_tier_state\"}\n",
    "{\"id\":1,\"cmd\":\"save_settings\",\"args\":{\"data\":\"{\\\"modelTier\\\":\\\"medium\\\"}\"}}\n"
    "{\"id\":2,\"cmd\":\"get_model_tier_state\"}\n{\"id\":3,\"cmd\":\"load_settings\"}\n",
    "{\"id\":[1],\"cmd\":\"save_profile\",\"args\":{\"data\":\"{\\\"fullName\\\":\\\"Иван\\\"}\"}}\n"
    "{\"id\":{},\"cmd\":\"load_profile\",\"args\":[]}\n{\"cmd\":\"save_conversations\",\"args\":{\"data\":5}}\n",
    "{\"id\":1,\"cmd\":\"generate\",\"args\":{\"messages\":[{\"role\":\"user\",\"content\":\"Налоговый вычет\"}],"
    "\"maxTokens\":8}}\n{\"id\":2,\"cmd\":\"cancel_generation\"}\n",
    "{\"id\":1,\"cmd\":\"open_url\",\"args\":{\"url\":\"https://velmora.ru/help\"}}\n"
    "{\"id\":2,\"cmd\":\"open_external_url\",\"args\":{\"url\":\"file:///etc/passwd\"}}\n",
    "{\"id\":1,\"cmd\":\"retry_model_load\"}\n{\"id\":2,\"cmd\":\"get_model_update\"}\n{\"id\":3,\"cmd\":\"Generate\"}\n",
    "{\"id\":1,\"cmd\":\"reload_model\"}\n{\"id\":2,\"cmd\":\"update_model\"}\nnot json\n[1]\n{\"id\":3}\n",
};

const std::vector<std::string> keyword_texts = {
    "Налоговый вычет за 2024 г.",
    "ЁЛКА, Ёлка и елка; НДФЛ; e-mail; ΣΊΣΥΦΟΣ ΟΔΟΣ",
    "١٢٣٤ Ⅻ ½½½½ straße ǅungla",
    "abc\xff" "defg\xe0\x80" "hijk\xf0\x9f\x98" "lmno",
};

// Each document's text, as the descrambler gives it.
std::vector<std::string> knowledge_texts() {
  std::vector<std::string> texts;
  for (auto stored : knowledge_documents()) texts.push_back(descramble_blob(stored));
  return texts;
}

std::vector<std::string> vector_cache_files() {
  std::vector<std::string> files;
  files.push_back(encode_vector_cache({}, CORPUS_HASH_BASIS, 0));
  files.push_back(encode_vector_cache({{1.0f, 0.0f, -0.5f}, {0.25f, 0.5f, 0.75f}}, 0x1234, 471234));
  std::vector<EmbeddingVector> wide(4, EmbeddingVector(64, 0.125f));
  files.push_back(encode_vector_cache(wide, 42, 9));
  std::string short_by_one = files.back();
  short_by_one.pop_back();
  files.push_back(short_by_one);
  return files;
}

Corpus corpus() {
  Corpus seeds;
  for (auto target : {"strict_json", "manifest", "local_model", "profile", "tier_setting"}) seeds[target] = json_objects;
  seeds["command_args"] = argument_payloads;
  seeds["chat_message"] = chat_messages;
  seeds["line_protocol"] = sessions;
  seeds["vector_cache"] = vector_cache_files();

  const auto documents = knowledge_texts();
  seeds["passages"] = {"Введение\r\n## Первый\r\nтекст\n## \n##Нет\n ## Нет\n### Нет\n", "## A\n## B"};
  for (std::size_t i = 0; i < documents.size() && i < 3; ++i) seeds["passages"].push_back(documents[i]);
  seeds["keywords"] = keyword_texts;
  if (!documents.empty()) seeds["keywords"].push_back(documents.front().substr(0, 4000));
  for (auto stored : knowledge_documents()) {
    seeds["descramble"].emplace_back(reinterpret_cast<const char*>(stored.data()), stored.size() < 2000 ? stored.size() : 2000);
  }
  auto prompt = stored_prompt_text(PromptText::context_header);
  seeds["descramble"].emplace_back(reinterpret_cast<const char*>(prompt.data()), prompt.size());
  seeds["descramble"].push_back("");
  return seeds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zarilon-fuzz-seeds OUTDIR\n");
    return 2;
  }
  const fs::path out = argv[1];
  for (const auto& [target, seeds] : corpus()) {
    fs::create_directories(out / target);
    for (std::size_t i = 0; i < seeds.size(); ++i) {
      std::ofstream file(out / target / ("seed-" + std::to_string(i)), std::ios::binary | std::ios::trunc);
      file.write(seeds[i].data(), static_cast<std::streamsize>(seeds[i].size()));
      if (!file) {
        std::fprintf(stderr, "zarilon-fuzz-seeds: cannot write %s\n", (out / target).c_str());
        return 1;
      }
    }
  }
  return 0;
}
