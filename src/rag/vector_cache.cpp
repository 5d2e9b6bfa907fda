#include "rag/vector_cache.h"

#include "shell/platform/platform.h"

#include <bit>
#include <limits>
#include <system_error>

namespace zarilon {
namespace {

constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

void put_le(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::uint64_t get_le(std::string_view bytes, std::size_t offset, int width) {
  std::uint64_t value = 0;
  for (int i = 0; i < width; ++i)
    value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[offset + static_cast<std::size_t>(i)])) << (8 * i);
  return value;
}

}  // namespace

std::uint64_t corpus_hash(const std::vector<Passage>& passages) {
  std::uint64_t hash = CORPUS_HASH_BASIS;
  auto feed = [&](unsigned char byte) { hash = (hash ^ byte) * kFnvPrime; };
  for (const Passage& passage : passages) {
    for (char c : passage.text) feed(static_cast<unsigned char>(c));
    feed(0xFF);
  }
  return hash;
}

std::uint64_t vector_cache_size(const VectorCacheKey& key) {
  // A 32-bit width times a 64-bit count cannot wrap in 128 bits; a length past 64 bits can
  // be no file's, and so stands as the largest.
  const unsigned __int128 size =
      VECTOR_CACHE_HEADER_BYTES + static_cast<unsigned __int128>(4) * key.vector_count * key.vector_dim;
  return size > std::numeric_limits<std::uint64_t>::max() ? std::numeric_limits<std::uint64_t>::max()
                                                          : static_cast<std::uint64_t>(size);
}

std::string encode_vector_cache(const std::vector<EmbeddingVector>& vectors, std::uint64_t corpus_hash,
                                std::uint64_t stamp) {
  const std::size_t dim = vectors.empty() ? 0 : vectors.front().size();
  std::string out;
  out.reserve(VECTOR_CACHE_HEADER_BYTES + 4 * dim * vectors.size());
  put_le(out, VECTOR_CACHE_MAGIC, 4);
  put_le(out, VECTOR_CACHE_VERSION, 4);
  put_le(out, dim, 4);
  put_le(out, vectors.size(), 4);
  put_le(out, corpus_hash, 8);
  put_le(out, stamp, 8);
  for (const EmbeddingVector& vector : vectors)
    for (float value : vector) put_le(out, std::bit_cast<std::uint32_t>(value), 4);
  return out;
}

std::optional<std::vector<EmbeddingVector>> decode_vector_cache(std::string_view bytes, const VectorCacheKey& key) {
  if (bytes.size() < VECTOR_CACHE_HEADER_BYTES) return std::nullopt;
  if (get_le(bytes, 0, 4) != VECTOR_CACHE_MAGIC) return std::nullopt;
  if (get_le(bytes, 4, 4) != VECTOR_CACHE_VERSION) return std::nullopt;
  const std::uint64_t dim = get_le(bytes, 8, 4);
  const std::uint64_t count = get_le(bytes, 12, 4);
  if (dim != key.vector_dim) return std::nullopt;
  if (count != key.vector_count) return std::nullopt;
  if (get_le(bytes, 16, 8) != key.corpus_hash) return std::nullopt;
  if (get_le(bytes, 24, 8) != key.stamp) return std::nullopt;
  if (bytes.size() != vector_cache_size(key)) return std::nullopt;

  std::vector<EmbeddingVector> vectors(static_cast<std::size_t>(count), EmbeddingVector(static_cast<std::size_t>(dim)));
  std::size_t offset = VECTOR_CACHE_HEADER_BYTES;
  for (EmbeddingVector& vector : vectors) {
    for (float& value : vector) {
      value = std::bit_cast<float>(static_cast<std::uint32_t>(get_le(bytes, offset, 4)));
      offset += 4;
    }
  }
  return vectors;
}

std::filesystem::path vector_cache_temp_path(const std::filesystem::path& cache_path) {
  return std::filesystem::path(cache_path).replace_extension("cache.tmp");
}

std::optional<std::vector<EmbeddingVector>> read_vector_cache(const std::filesystem::path& cache_path,
                                                              const VectorCacheKey& key) {
  // The only valid length follows from the key, so anything else is refused before a byte
  // is read: a huge or sparse file, a device or a FIFO costs neither memory nor time.
  const std::uint64_t expected = vector_cache_size(key);
  auto file = platform::ReadFile::open_regular(cache_path);
  if (!file || file->size() != expected) return std::nullopt;
  auto bytes = file->read_rest(expected);
  if (!bytes) return std::nullopt;
  return decode_vector_cache(*bytes, key);
}

bool write_vector_cache(const std::filesystem::path& cache_path, std::string_view bytes) {
  std::error_code error;
  if (auto folder = cache_path.parent_path(); !folder.empty()) std::filesystem::create_directories(folder, error);
  const std::filesystem::path temporary = vector_cache_temp_path(cache_path);
  // Flushed before the rename, so a crash cannot leave a file of the right length whose
  // vectors never reached the disk.
  if (platform::write_file_durably(temporary, bytes)) return false;
  std::filesystem::rename(temporary, cache_path, error);
  return !error;
}

}  // namespace zarilon
