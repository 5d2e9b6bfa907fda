#pragma once
// Files that are not what a reader expects: a FIFO nobody writes to, a link to a device that
// never ends, a sparse file far larger than the memory. Readers must refuse them without
// waiting and without reading.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zarilon::test {

// A FIFO at `path` (its folder created); opening it for reading waits for a writer.
void make_fifo(const std::filesystem::path& path);

// A symbolic link at `path` to /dev/zero.
void link_to_dev_zero(const std::filesystem::path& path);

// A file at `path` that claims `size` bytes but takes no disk space, starting with `head`.
void make_sparse_file(const std::filesystem::path& path, std::uint64_t size, const std::string& head = {});

// The kinds above, each made at a given path, with a name for test traces.
struct SpecialFile {
  const char* name;
  std::function<void(const std::filesystem::path&)> make;
};
const std::vector<SpecialFile>& special_files();

// Runs `work` and tells whether it ended within `limit`, which only a reader that waits for
// ever exceeds, however busy the machine. When it did not, every FIFO among `fifos` is
// opened for writing and closed again until the work ends, which ends each wait of a
// reader, so the test can fail instead of hanging.
bool finishes_within(const std::function<void()>& work, const std::vector<std::filesystem::path>& fifos,
                     std::chrono::seconds limit = std::chrono::seconds(240));

}  // namespace zarilon::test
