// The vector-cache file, its bytes as a file on disk: taken exactly when magic, version,
// width, count, fingerprint and stamp fit and the length is exact; the vectors taken,
// written again, give the same bytes; a key that differs in any field refuses the file.

#include "fuzz_support.h"
#include "rag/vector_cache.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace zarilon;
namespace fs = std::filesystem;

namespace {

// Far above any embedding model's width and the knowledge base's passage count.
constexpr std::uint32_t max_model_width = 1 << 16;
constexpr std::uint64_t max_passages = 1 << 16;

std::uint64_t read_le(std::string_view bytes, std::size_t offset, int width) {
  std::uint64_t value = 0;
  for (int i = 0; i < width; ++i)
    value |= std::uint64_t{static_cast<unsigned char>(bytes[offset + static_cast<std::size_t>(i)])} << (8 * i);
  return value;
}

const fs::path& cache_file() {
  static const fs::path path = [] {
    std::string folder = (fs::temp_directory_path() / "zarilon-fuzz-cache-XXXXXX").string();
    if (!::mkdtemp(folder.data())) std::abort();
    return fs::path(folder) / "models" / "embed-vectors.cache";
  }();
  return path;
}

// Floats compared as stored: a NaN read from the file equals itself.
bool same_bits(const std::optional<std::vector<EmbeddingVector>>& a, const std::optional<std::vector<EmbeddingVector>>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  if (a->size() != b->size()) return false;
  for (std::size_t i = 0; i < a->size(); ++i)
    if ((*a)[i].size() != (*b)[i].size() ||
        (!(*a)[i].empty() && std::memcmp((*a)[i].data(), (*b)[i].data(), (*a)[i].size() * sizeof(float)) != 0))
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::as_text(data, size);
  const fs::path& path = cache_file();
  fs::create_directories(path.parent_path());
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  // The key the header asks for, so that the length and the vectors are what decides. Width
  // and count come from the loaded model and the knowledge base, never from the file: a
  // header asking for more than those could have meets a smaller key and must be refused.
  VectorCacheKey key;
  if (bytes.size() >= VECTOR_CACHE_HEADER_BYTES) {
    key.vector_dim = std::min(static_cast<std::uint32_t>(read_le(bytes, 8, 4)), max_model_width);
    key.vector_count = std::min<std::uint64_t>(read_le(bytes, 12, 4), max_passages);
    key.corpus_hash = read_le(bytes, 16, 8);
    key.stamp = read_le(bytes, 24, 8);
  }
  auto vectors = read_vector_cache(path, key);
  FUZZ_CHECK(same_bits(decode_vector_cache(bytes, key), vectors));

  const bool valid = bytes.size() >= VECTOR_CACHE_HEADER_BYTES && read_le(bytes, 0, 4) == 0x43454446 &&
                     read_le(bytes, 4, 4) == 1 && read_le(bytes, 8, 4) == key.vector_dim &&
                     read_le(bytes, 12, 4) == key.vector_count &&
                     (bytes.size() - VECTOR_CACHE_HEADER_BYTES) / 4 == key.vector_count * key.vector_dim &&
                     (bytes.size() - VECTOR_CACHE_HEADER_BYTES) % 4 == 0;
  FUZZ_CHECK(vectors.has_value() == valid);
  if (!vectors) return 0;

  FUZZ_CHECK(vectors->size() == key.vector_count);
  for (const auto& vector : *vectors) FUZZ_CHECK(vector.size() == key.vector_dim);
  std::string expected(bytes);
  if (vectors->empty()) std::memset(expected.data() + 8, 0, 4);  // no vectors: written with width 0
  FUZZ_CHECK(encode_vector_cache(*vectors, key.corpus_hash, key.stamp) == expected);

  for (int field = 0; field < 4; ++field) {
    VectorCacheKey other = key;
    if (field == 0) other.vector_dim ^= 1;
    if (field == 1) other.vector_count ^= 1;
    if (field == 2) other.corpus_hash ^= 1;
    if (field == 3) other.stamp ^= 1;
    FUZZ_CHECK(!decode_vector_cache(bytes, other));
  }
  return 0;
}
