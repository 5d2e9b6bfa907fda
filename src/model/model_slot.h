#pragma once
// The loaded chat model, one per process, behind a lock that marks itself poisoned when a
// holder fails inside. Held for a whole load (download included) and a whole answer.

#include "base/poisonable_mutex.h"

#include <llama-cpp.h>

#include <expected>
#include <new>
#include <stdexcept>
#include <string>

namespace zarilon {

PoisonableMutex<llama_model_ptr>& model_slot();

// Runs `work`, which returns std::expected<T, std::string>, while the caller holds the slot.
// Memory that outside input asked for and that cannot be had fails the work with an error
// text, rather than unwinding through the lock and leaving it poisoned for good.
template <class Work>
auto run_holding_slot(Work&& work) -> decltype(work()) {
  try {
    return work();
  } catch (const std::bad_alloc& failure) {
    return std::unexpected(std::string("allocation failed: ") + failure.what());
  } catch (const std::length_error& failure) {
    return std::unexpected(std::string("allocation failed: ") + failure.what());
  }
}

}  // namespace zarilon
