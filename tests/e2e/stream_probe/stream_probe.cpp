// Loaded into zarilon-headless by the dynamic linker (LD_PRELOAD) in a test: stands in for
// the standard library's stream set-up, notes how many threads the process has when the
// set-up runs, and hands on to the real one. Each call adds a line to the file named by
// ZARILON_STREAM_PROBE_FILE: the number of threads when this library was loaded (before the
// program's own code ran), a space, and the number at the set-up.
//
// No standard stream header is included here: this file defines the function they declare.

#include <dirent.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int thread_count() {
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = ::readdir(tasks))
    if (entry->d_name[0] != '.') ++count;
  ::closedir(tasks);
  return count;
}

using SyncWithStdio = bool (*)(bool);

// Threads that the run time itself may have started before the program's own code.
const int threads_at_load = thread_count();

}  // namespace

// std::ios_base::sync_with_stdio(bool), by its linker name.
extern "C" bool probe_sync_with_stdio(bool sync) __asm__("_ZNSt8ios_base15sync_with_stdioEb");

extern "C" bool probe_sync_with_stdio(bool sync) {
  if (const char* out = std::getenv("ZARILON_STREAM_PROBE_FILE")) {
    if (std::FILE* file = std::fopen(out, "a")) {
      std::fprintf(file, "%d %d\n", threads_at_load, thread_count());
      std::fclose(file);
    }
  }
  static const auto next = reinterpret_cast<SyncWithStdio>(::dlsym(RTLD_NEXT, "_ZNSt8ios_base15sync_with_stdioEb"));
  return next != nullptr && next(sync);
}
