#include "shell/platform/platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace zarilon::platform {
namespace {

class WriteErrorCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "write"; }
  std::string message(int) const override { return "failed to write whole buffer"; }
};

enum class FileKindError { not_regular = 1, too_large = 2 };

class FileKindCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "file"; }
  std::string message(int code) const override {
    return code == static_cast<int>(FileKindError::too_large) ? "file too large" : "not a regular file";
  }
};

std::error_code file_kind_error(FileKindError code) {
  static const FileKindCategory category;
  return {static_cast<int>(code), category};
}

// What a status says against reading the file: nothing for a regular file.
std::error_code refusal_of(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return {};
  if (S_ISDIR(st.st_mode)) return std::make_error_code(std::errc::is_a_directory);
  return file_kind_error(FileKindError::not_regular);
}

std::error_code last_error() { return {errno, std::system_category()}; }

// Closes a descriptor on every path out of a function.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  bool valid() const { return fd_ >= 0; }
  // Closes now and reports the error that close itself may surface (deferred write errors).
  std::error_code close_checked() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? std::error_code{} : last_error();
  }

 private:
  int fd_;
};

std::error_code write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (n == 0) return write_zero_error();  // would otherwise retry forever
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

std::expected<FileDescriptor, std::error_code> open_for_writing(const std::filesystem::path& path) {
  FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd.valid()) return std::unexpected(last_error());
  return fd;
}

}  // namespace

std::expected<std::filesystem::path, std::string> user_data_base_dir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg == '/') return std::filesystem::path(xdg);
  const char* home = std::getenv("HOME");
  if (home && *home == '/') return std::filesystem::path(home) / ".local" / "share";
  return std::unexpected(std::string("neither XDG_DATA_HOME nor HOME names an absolute folder"));
}

std::expected<std::filesystem::path, std::string> executable_path() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected("/proc/self/exe: " + error.message());
  return path;
}

std::optional<std::uint64_t> total_physical_memory() {
  struct sysinfo info {};
  if (::sysinfo(&info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.totalram) * info.mem_unit;
}

std::error_code regular_file_status(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return last_error();
  return refusal_of(st);
}

std::expected<ReadFile, std::error_code> ReadFile::open_regular(const std::filesystem::path& path) {
  // Checked before opening, so no device is ever opened. A FIFO put in the file's place
  // meanwhile cannot hold the open (it does not block) and fails the descriptor's check.
  if (auto refused = regular_file_status(path)) return std::unexpected(refused);
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(last_error());
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(last_error());
  if (auto refused = refusal_of(st)) return std::unexpected(refused);
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return std::unexpected(last_error());
  return ReadFile(fd.release(), static_cast<std::uint64_t>(st.st_size));
}

ReadFile::ReadFile(ReadFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(std::exchange(other.size_, 0)) {}

ReadFile& ReadFile::operator=(ReadFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

ReadFile::~ReadFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<std::size_t, std::error_code> ReadFile::read(char* buffer, std::size_t capacity) {
  if (fd_ < 0) return std::unexpected(std::make_error_code(std::errc::bad_file_descriptor));
  for (;;) {
    ssize_t n = ::read(fd_, buffer, capacity);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return std::unexpected(last_error());
  }
}

std::expected<std::string, std::error_code> ReadFile::read_rest(std::uint64_t max_bytes) {
  std::string text;
  // Room for what the file held at opening, never more than the reader allows.
  text.reserve(static_cast<std::size_t>(std::min(size_, max_bytes)));
  char buffer[64 * 1024];
  for (;;) {
    auto n = read(buffer, sizeof buffer);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return text;
    // The file may have grown since it was opened.
    if (*n > max_bytes - text.size()) return std::unexpected(file_too_large_error());
    text.append(buffer, *n);
  }
}

std::expected<std::string, std::error_code> read_regular_file(const std::filesystem::path& path,
                                                              std::uint64_t max_bytes) {
  auto file = ReadFile::open_regular(path);
  if (!file) return std::unexpected(file.error());
  if (file->size() > max_bytes) return std::unexpected(file_too_large_error());
  return file->read_rest(max_bytes);
}

std::error_code not_regular_file_error() { return file_kind_error(FileKindError::not_regular); }

std::error_code file_too_large_error() { return file_kind_error(FileKindError::too_large); }

std::error_code write_file_durably(const std::filesystem::path& path, std::string_view bytes) {
  auto fd = open_for_writing(path);
  if (!fd) return fd.error();
  if (auto error = write_all(fd->get(), bytes)) return error;
  if (::fsync(fd->get()) != 0) return last_error();
  return fd->close_checked();
}

std::error_code write_file_once(const std::filesystem::path& path, std::string_view bytes) {
  auto fd = open_for_writing(path);
  if (!fd) return fd.error();
  if (auto error = write_all(fd->get(), bytes)) return error;
  return fd->close_checked();
}

std::error_code write_zero_error() {
  static const WriteErrorCategory category;
  return {1, category};
}

std::expected<WriteFile, std::error_code> WriteFile::create(const std::filesystem::path& path) {
  auto fd = open_for_writing(path);
  if (!fd) return std::unexpected(fd.error());
  return WriteFile(fd->release());
}

WriteFile::WriteFile(WriteFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

WriteFile& WriteFile::operator=(WriteFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

WriteFile::~WriteFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::error_code WriteFile::write_all(std::string_view bytes) {
  return fd_ >= 0 ? platform::write_all(fd_, bytes) : std::make_error_code(std::errc::bad_file_descriptor);
}

std::error_code WriteFile::sync() {
  if (fd_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
  return ::fsync(fd_) == 0 ? std::error_code{} : last_error();
}

std::error_code WriteFile::close() {
  if (fd_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
  return ::close(std::exchange(fd_, -1)) == 0 ? std::error_code{} : last_error();
}

bool is_not_found(const std::error_code& error) {
  return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

void immediate_exit(int status) { ::_exit(status); }

bool register_exit_handler(void (*handler)()) { return std::atexit(handler) == 0; }

std::error_code open_in_default_handler(const std::string& link) {
  std::string program = "xdg-open";
  std::string argument = link;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = -1;
  // Standard handles and the environment are inherited; glibc reports a failed exec here.
  int error = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  if (error != 0) return {error, std::system_category()};
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

namespace {

struct ThreadStart {
  void (*job)(void*);
  void* context;
};

void* thread_entry(void* raw) {
  auto* start = static_cast<ThreadStart*>(raw);
  start->job(start->context);
  return nullptr;
}

}  // namespace

std::error_code run_on_thread_with_stack(std::size_t stack_bytes, const std::string& name, void (*job)(void*),
                                         void* context) {
  pthread_attr_t attributes;
  if (int error = ::pthread_attr_init(&attributes)) return {error, std::system_category()};
  int error = ::pthread_attr_setstacksize(&attributes, stack_bytes);
  ThreadStart start{job, context};
  pthread_t thread{};
  if (error == 0) error = ::pthread_create(&thread, &attributes, thread_entry, &start);
  ::pthread_attr_destroy(&attributes);
  if (error != 0) return {error, std::system_category()};
  // Linux keeps thread names to 15 bytes.
  ::pthread_setname_np(thread, name.substr(0, 15).c_str());
  ::pthread_join(thread, nullptr);
  return {};
}

}  // namespace zarilon::platform
