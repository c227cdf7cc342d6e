#include "convert/output_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pavo {

namespace {

// The directory part of path, "/" included; empty for a bare name.
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string RandomSuffix() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[10] = {};
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    const unsigned long seed =
        static_cast<unsigned long>(::getpid()) ^ reinterpret_cast<uintptr_t>(&bytes);
    for (std::size_t i = 0; i < sizeof bytes; ++i)
      bytes[i] = static_cast<unsigned char>(seed >> (i % 8 * 8));
  }
  std::string suffix;
  for (unsigned char b : bytes) suffix += kLetters[b % (sizeof kLetters - 1)];
  return suffix;
}

}  // namespace

OutputFile::~OutputFile() {
  Drop();
}

bool OutputFile::Open(const std::string& path, std::string& error) {
  Drop();
  path_ = path;
  for (int attempt = 0; attempt < 10; ++attempt) {
    // A short name of its own beside the output, hidden from listings.
    temporary_ = DirectoryOf(path) + ".pavo-convert-" + RandomSuffix() + ".tmp";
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
      Drop();
      return false;
    }
    return true;
  }
  error = "no free temporary name";
  temporary_.clear();
  return false;
}

bool OutputFile::Commit(std::string& error) {
  if (stream_ == nullptr) {
    error = "not open";
    return false;
  }
  FILE* stream = stream_;
  stream_ = nullptr;
  bool written = std::fflush(stream) == 0;
  if (!written) error = std::strerror(errno);
  if (std::fclose(stream) != 0 && written) {
    written = false;
    error = std::strerror(errno);
  }
  if (written && ::rename(temporary_.c_str(), path_.c_str()) != 0) {
    written = false;
    error = std::strerror(errno);
  }
  if (!written) {
    Drop();
    return false;
  }
  temporary_.clear();
  return true;
}

void OutputFile::Drop() {
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

}  // namespace pavo
