#pragma once
// The passage-vector cache file: a 32-byte little-endian header (magic "FDEC", version,
// width, count, fingerprint of the passage texts, model-file stamp) and then the vectors as
// single-precision floats. A file is used only when every header field fits the running
// model and knowledge base and its length is exact.

#include "rag/embeddings.h"
#include "rag/knowledge_base.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarilon {

inline constexpr std::uint32_t VECTOR_CACHE_MAGIC = 0x43454446;  // the bytes "FDEC"
inline constexpr std::uint32_t VECTOR_CACHE_VERSION = 1;
inline constexpr std::size_t VECTOR_CACHE_HEADER_BYTES = 32;
inline constexpr std::uint64_t CORPUS_HASH_BASIS = 0xcbf29ce484222325ULL;  // FNV-1a 64 offset basis

// FNV-1a 64 over every passage text in order, each followed by the byte 0xFF.
std::uint64_t corpus_hash(const std::vector<Passage>& passages);

// What a cache file must match to be used.
struct VectorCacheKey {
  std::uint32_t vector_dim = 0;     // the model's embedding width
  std::uint64_t vector_count = 0;   // the number of passages
  std::uint64_t corpus_hash = 0;
  std::uint64_t stamp = 0;
};

// The length of a valid file for `key`: the header and count × width floats.
std::uint64_t vector_cache_size(const VectorCacheKey& key);

// The whole file for `vectors` (width taken from the first; all must share it).
std::string encode_vector_cache(const std::vector<EmbeddingVector>& vectors, std::uint64_t corpus_hash,
                                std::uint64_t stamp);

// The vectors of a file's bytes, as stored; absent unless the file is valid for `key`.
std::optional<std::vector<EmbeddingVector>> decode_vector_cache(std::string_view bytes, const VectorCacheKey& key);

// "embed-vectors.cache.tmp" beside the cache file.
std::filesystem::path vector_cache_temp_path(const std::filesystem::path& cache_path);

// Reads and decodes the file; absent when it cannot be read or is not valid.
std::optional<std::vector<EmbeddingVector>> read_vector_cache(const std::filesystem::path& cache_path,
                                                              const VectorCacheKey& key);

// Writes the file through its temporary and renames it over; false on any failure, which
// the caller ignores (the vectors are made again by the next process).
bool write_vector_cache(const std::filesystem::path& cache_path, std::string_view bytes);

}  // namespace zarilon
