#pragma once
// Shared by the fuzz targets: property checks that abort (so the fuzzer keeps the input),
// and the common guards.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::zarilon::fuzz::property_failed(#condition, __FILE__, __LINE__))

namespace zarilon::fuzz {

[[noreturn]] inline void property_failed(const char* what, const char* file, int line) {
  std::fprintf(stderr, "property does not hold: %s (%s:%d)\n", what, file, line);
  std::abort();
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The JSON library ends its input at a raw NUL byte, so a text with one is not yet compared
// against the recogniser (the readers still run on it). Remove this guard once the readers
// refuse such text.
inline bool reader_stops_at_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

}  // namespace zarilon::fuzz
