// The descrambler on any stored bytes: always UTF-8 text, the same on every call, exactly
// the unscrambled bytes when those are valid UTF-8; a text scrambled with the built-in key
// comes back unchanged.

#include "base/utf8.h"
#include "fuzz_support.h"
#include "rag/descramble.h"
#include "rag/keystream.h"

#include <cstring>
#include <vector>

using namespace zarilon;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> stored(data, size);
  const std::string text = descramble_blob(stored);
  FUZZ_CHECK(is_valid_utf8(text));
  FUZZ_CHECK(descramble_blob(stored) == text);
  if (size == 0) FUZZ_CHECK(text.empty());

  std::vector<std::uint8_t> plain(data, data + size);
  scramble::apply_keystream(plain, scramble::builtin_seed());
  const std::string_view plain_text(reinterpret_cast<const char*>(plain.data()), plain.size());
  if (is_valid_utf8(plain_text)) FUZZ_CHECK(text == plain_text);
  else FUZZ_CHECK(text == utf8_with_replacements(std::string(plain_text)));

  // The build's direction: a plain text, scrambled, descrambles to itself.
  std::string original = utf8_with_replacements(std::string(fuzz::as_text(data, size)));
  std::vector<std::uint8_t> scrambled(original.begin(), original.end());
  scramble::apply_keystream(scrambled, scramble::builtin_seed());
  FUZZ_CHECK(descramble_blob(scrambled) == original);

  // Another key: the same rules with its own keystream.
  if (size >= 4) {
    std::uint32_t seed;
    std::memcpy(&seed, data, 4);
    FUZZ_CHECK(is_valid_utf8(descramble_blob_with_seed(stored, seed)));
    std::vector<std::uint8_t> again(original.begin(), original.end());
    scramble::apply_keystream(again, seed);
    FUZZ_CHECK(descramble_blob_with_seed(again, seed) == original);
  }
  return 0;
}
