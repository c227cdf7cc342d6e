/*
 * Collects an output's bytes in a temporary file in the same directory, then renames it over the
 * final path. The calls run Create, Write as often as needed, then Commit; Discard undoes whatever
 * is pending. A non-empty temporary_ means there is a file to remove, and a non-null stream_ means
 * there is one to close.
 */
#include "convert/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace pavo {

namespace {

// The directory part of path, "/" included; empty for a bare name.
std::string DirectoryOf(const std::string& path) {
  // The slash is kept so that a name can be appended directly: "out/A.CEL" gives "out/".
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Ten letters or digits that no other run is likely to take; Open takes
// another when the name exists.
std::string RandomSuffix() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 rng{std::random_device{}()};
  std::string suffix;
  // The array's size includes the terminating zero, so one is taken off to leave the 36
  // characters.
  for (int i = 0; i < 10; ++i) suffix += kLetters[rng() % (sizeof kLetters - 1)];
  return suffix;
}

}  // namespace

OutputFile::~OutputFile() {
  Discard();
}

bool OutputFile::Create(const std::string& path, std::string& error) {
  Discard();
  path_ = path;
  for (int attempt = 0; attempt < 10; ++attempt) {
    // A short name of its own beside the output, hidden from listings.
    temporary_ = DirectoryOf(path) + ".pavo-convert-" + RandomSuffix() + ".tmp";
    // O_EXCL refuses a name that exists instead of opening that file; EEXIST then leads to another
    // suffix, ten tries in all.
    const int fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      error = std::strerror(errno);
      temporary_.clear();
      return false;
    }
    stream_ = ::fdopen(fd, "wb");
    if (stream_ == nullptr) {
      error = std::strerror(errno);
      ::close(fd);
      Discard();
      return false;
    }
    return true;
  }
  error = "no free temporary name";
  temporary_.clear();
  return false;
}

bool OutputFile::Write(const void* data, std::size_t size) {
  if (write_errno_ != 0 || stream_ == nullptr) return false;
  if (std::fwrite(data, 1, size, stream_) == size) return true;
  write_errno_ = errno != 0 ? errno : EIO;
  return false;
}

bool OutputFile::Commit(std::string& error) {
  if (stream_ == nullptr) {
    error = "not open";
    return false;
  }
  FILE* stream = stream_;
  // Cleared before the close so that Discard, on a failure below, does not close the stream a
  // second time.
  stream_ = nullptr;
  bool written = write_errno_ == 0 && std::fflush(stream) == 0;
  if (!written) error = std::strerror(write_errno_ != 0 ? write_errno_ : errno);
  // Closing can fail too; its error is kept only when no earlier one has been recorded.
  if (std::fclose(stream) != 0 && written) {
    written = false;
    error = std::strerror(errno);
  }
  if (written && ::rename(temporary_.c_str(), path_.c_str()) != 0) {
    written = false;
    error = std::strerror(errno);
  }
  if (!written) {
    Discard();
    return false;
  }
  // With no temporary name left, the destructor's Discard has nothing to unlink.
  temporary_.clear();
  return true;
}

void OutputFile::Discard() {
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

}  // namespace pavo
