#include "support/special_files.h"

#include "support/temp_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <stdexcept>
#include <thread>

namespace zarilon::test {

namespace fs = std::filesystem;

void make_fifo(const fs::path& path) {
  fs::create_directories(path.parent_path());
  if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path.string());
}

void link_to_dev_zero(const fs::path& path) {
  fs::create_directories(path.parent_path());
  fs::create_symlink("/dev/zero", path);
}

void make_sparse_file(const fs::path& path, std::uint64_t size, const std::string& head) {
  write_text(path, head);
  fs::resize_file(path, size);
}

const std::vector<SpecialFile>& special_files() {
  static const std::vector<SpecialFile> kinds{
      {"a FIFO", make_fifo},
      {"a link to /dev/zero", link_to_dev_zero},
      {"a sparse file of 64 GiB", [](const fs::path& path) { make_sparse_file(path, std::uint64_t{64} << 30); }},
  };
  return kinds;
}

bool finishes_within(const std::function<void()>& work, const std::vector<fs::path>& fifos, std::chrono::seconds limit) {
  auto done = std::async(std::launch::async, work);
  if (done.wait_for(limit) == std::future_status::ready) {
    done.get();
    return true;
  }
  // A reader blocked in opening sees a writer come and go, and then the end of the data;
  // the work may open them again, so this goes on until it has ended.
  do {
    for (const auto& fifo : fifos) {
      int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
    }
  } while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready);
  return false;
}

}  // namespace zarilon::test
