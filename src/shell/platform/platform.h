#pragma once
// The operating-system layer: everything the program needs of the OS, behind one header,
// so no other file includes an OS header. linux.cpp implements it for Linux.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace zarilon::platform {

// The base folder under which per-user application data lives
// ($XDG_DATA_HOME, else ~/.local/share). The error is a readable reason.
std::expected<std::filesystem::path, std::string> user_data_base_dir();

// The running executable, links resolved.
std::expected<std::filesystem::path, std::string> executable_path();

// Total installed physical memory in bytes; absent when the query fails.
std::optional<std::uint64_t> total_physical_memory();

// A regular file open for reading; dropping it closes the descriptor. Anything else at the
// path is refused before it is opened for reading, so a FIFO cannot make a reader wait and a
// device cannot feed it without end: a folder fails with the system's "is a directory",
// every other kind with not_regular_file_error().
class ReadFile {
 public:
  static std::expected<ReadFile, std::error_code> open_regular(const std::filesystem::path& path);
  ReadFile(ReadFile&& other) noexcept;
  ReadFile& operator=(ReadFile&& other) noexcept;
  ReadFile(const ReadFile&) = delete;
  ReadFile& operator=(const ReadFile&) = delete;
  ~ReadFile();

  // The length in bytes when the file was opened.
  std::uint64_t size() const { return size_; }
  // Up to `capacity` bytes into `buffer`, retrying interrupted reads; 0 at the end.
  std::expected<std::size_t, std::error_code> read(char* buffer, std::size_t capacity);
  // The rest of the file; fails with file_too_large_error() once it holds more than `max_bytes`.
  std::expected<std::string, std::error_code> read_rest(std::uint64_t max_bytes);

 private:
  ReadFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// The whole of a regular file of at most `max_bytes` bytes. A longer file fails with
// file_too_large_error() before a byte is read. Keeps the OS error so callers can tell
// "not found" apart.
std::expected<std::string, std::error_code> read_regular_file(const std::filesystem::path& path,
                                                              std::uint64_t max_bytes);

// Nothing when `path` (links followed) is a regular file; otherwise the system's error (a
// missing file), the system's "is a directory", or not_regular_file_error(). Opens nothing.
std::error_code regular_file_status(const std::filesystem::path& path);

// "not a regular file": a FIFO, a device, a socket at a path the program reads.
std::error_code not_regular_file_error();
// "file too large": a file longer than its reader allows.
std::error_code file_too_large_error();

// Creates or truncates `path`, writes every byte, flushes it to stable storage and closes.
std::error_code write_file_durably(const std::filesystem::path& path, std::string_view bytes);

// Writes the bytes in one write call, without flushing (for small records whose loss is harmless).
std::error_code write_file_once(const std::filesystem::path& path, std::string_view bytes);

// A file open for writing; dropping it closes the descriptor.
class WriteFile {
 public:
  // Creates the file, or truncates one that exists.
  static std::expected<WriteFile, std::error_code> create(const std::filesystem::path& path);
  WriteFile(WriteFile&& other) noexcept;
  WriteFile& operator=(WriteFile&& other) noexcept;
  WriteFile(const WriteFile&) = delete;
  WriteFile& operator=(const WriteFile&) = delete;
  ~WriteFile();

  // Every byte, retrying interrupted writes; a write that accepts nothing fails with write_zero_error().
  std::error_code write_all(std::string_view bytes);
  // Flushes the written data to stable storage.
  std::error_code sync();
  std::error_code close();

 private:
  explicit WriteFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// The error of a write that accepted no bytes: "failed to write whole buffer".
std::error_code write_zero_error();

// The system's "no such file or folder" family of errors.
bool is_not_found(const std::error_code& error);

// Ends the process at once with `status`: no exit handlers, no destructors.
[[noreturn]] void immediate_exit(int status);

// Adds a handler to the C run time's table of exit handlers; false when the table is full.
bool register_exit_handler(void (*handler)());

// Hands a link to the desktop's default handler (xdg-open), the link as its one argument,
// never through a shell. Returns once the handler has started; a background thread reaps
// it so no zombie stays. The error is the system's reason the start failed.
std::error_code open_in_default_handler(const std::string& link);

// Runs `job` on a new thread with a stack of `stack_bytes` and waits for it to end. The
// error says why the thread could not be started; the job has then not run.
std::error_code run_on_thread_with_stack(std::size_t stack_bytes, const std::string& name, void (*job)(void*),
                                         void* context);

}  // namespace zarilon::platform
