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

}  // namespace zarilon::fuzz
