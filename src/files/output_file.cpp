#include "files/output_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <set>

#include "common/host_path.h"

namespace pavo {

namespace {

// Every OutputFile of the process, for RemoveTemporaryNames.
std::recursive_mutex& NamesLock() {
  static std::recursive_mutex lock;
  return lock;
}
std::set<OutputFile*>& LiveOutputs() {
  static std::set<OutputFile*> outputs;
  return outputs;
}

constexpr std::size_t kBufferBytes = 64 * 1024;
// How often a name that changes under the output is looked at anew before
// it counts as taken, and how many of the other names are tried.
constexpr int kRounds = 8;
constexpr int kOtherNames = 9999;
constexpr int kRandomLetters = 10;

FileIdentity IdentityFrom(const struct stat& status) {
  return {status.st_dev, status.st_ino};
}

bool IsInput(const OutputRules& rules, const FileIdentity& identity) {
  return std::find(rules.Inputs.begin(), rules.Inputs.end(), identity) != rules.Inputs.end();
}

// ".pavo-" and ten random letters and digits.
std::string RandomName() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[kRandomLetters] = {};
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    // No entropy yet: the clock and a counter still make a name that the
    // exclusive creation checks.
    static unsigned counter = 0;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    unsigned long long mix = static_cast<unsigned long long>(now.tv_nsec) ^
                             (static_cast<unsigned long long>(::getpid()) << 32) ^ ++counter;
    for (unsigned char& byte : bytes) {
      mix = mix * 6364136223846793005ull + 1442695040888963407ull;
      byte = static_cast<unsigned char>(mix >> 56);
    }
  }
  std::string name = ".pavo-";
  for (unsigned char byte : bytes) name += kLetters[byte % (sizeof kLetters - 1)];
  return name;
}

// What stands under a name: nothing, something that may not be replaced, or
// a file that may be, and which one was judged.
struct Judgement {
  bool Free = false;
  std::string Problem;
  FileIdentity Replaceable;
};

Judgement Judge(const std::string& path, const OutputRules& rules) {
  Judgement judgement;
  struct stat entry {};
  if (::lstat(path.c_str(), &entry) != 0) {
    // Nothing there to keep; what stops the output from going there is
    // reported when it is put in place.
    judgement.Free = true;
    return judgement;
  }
  struct stat target {};
  if (IsInput(rules, IdentityFrom(entry)) ||
      (::stat(path.c_str(), &target) == 0 && IsInput(rules, IdentityFrom(target)))) {
    judgement.Problem = "is a file this run reads";
    return judgement;
  }
  if (S_ISLNK(entry.st_mode)) {
    judgement.Problem = "is a symbolic link";
    return judgement;
  }
  if (S_ISDIR(entry.st_mode)) {
    judgement.Problem = "is a directory";
    return judgement;
  }
  if (!S_ISREG(entry.st_mode)) {
    judgement.Problem = "is not a regular file";
    return judgement;
  }
  if (!rules.MayReplace) {
    judgement.Problem = "exists";
    return judgement;
  }
  // Judged on the file itself, never on what a link put there since leads
  // to, and without waiting on a FIFO put there since.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    judgement.Problem = std::string("exists and cannot be read (") + std::strerror(errno) + ")";
    return judgement;
  }
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) ||
      IsInput(rules, IdentityFrom(opened))) {
    judgement.Problem = "is not a regular file that may be replaced";
  } else if (!rules.MayReplace(fd)) {
    judgement.Problem = "exists and is not " + rules.Replaceable;
  } else {
    judgement.Replaceable = IdentityFrom(opened);
  }
  ::close(fd);
  return judgement;
}

void IgnoreFileSizeSignal() {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return IdentityFrom(status);
}

std::vector<FileIdentity> IdentitiesOf(const std::vector<std::string>& paths) {
  std::vector<FileIdentity> identities;
  for (const std::string& path : paths) {
    if (const std::optional<FileIdentity> identity = IdentityOf(path)) {
      identities.push_back(*identity);
    }
  }
  return identities;
}

std::string NameProblem(const std::string& path, const OutputRules& rules) {
  return Judge(path, rules).Problem;
}

std::string NumberedName(const std::string& path, int n) {
  const std::size_t name_start = SplitHostPath(path).Prefix.size();
  std::size_t dot = path.rfind('.');
  // A leading dot (".notes") starts the name, not an extension.
  if (dot == std::string::npos || dot <= name_start) dot = path.size();
  return path.substr(0, dot) + "-" + std::to_string(n) + path.substr(dot);
}

std::unique_lock<std::recursive_mutex> HoldOutputNames() {
  return std::unique_lock<std::recursive_mutex>(NamesLock());
}

void RemoveTemporaryNames() {
  NamesLock().lock();  // never given back: the process ends
  for (OutputFile* output : LiveOutputs()) {
    if (!output->temporary_.empty()) ::unlink(output->temporary_.c_str());
  }
}

OutputFile::OutputFile(TemporaryKind kind) : kind_(kind) {
  const auto hold = HoldOutputNames();
  LiveOutputs().insert(this);
}

OutputFile::~OutputFile() {
  const auto hold = HoldOutputNames();
  Discard();
  LiveOutputs().erase(this);
}

void OutputFile::Discard() {
  const auto hold = HoldOutputNames();
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buffered_ = 0;
  stream_ = -1;
}

bool OutputFile::Create(const std::string& path, std::string& error) {
  const auto hold = HoldOutputNames();
  Discard();
  IgnoreFileSizeSignal();
  write_errno_ = 0;
  path_ = path;
  directory_ = HostDirectory(path);
  if (path.empty() || path.back() == '/') {
    error = std::strerror(EISDIR);
    return false;
  }
  int cause = EOPNOTSUPP;
  if (kind_ == TemporaryKind::Unnamed) {
    fd_ = ::open(directory_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    cause = errno;
  }
  if (fd_ < 0 && (cause == EOPNOTSUPP || cause == EISDIR || cause == EINVAL)) {
    // No unnamed files here: an exclusively created random name instead.
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
      temporary_ = directory_ + "/" + RandomName();
      fd_ = ::open(temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      cause = errno;
      if (fd_ < 0) temporary_.clear();
      if (fd_ < 0 && cause != EEXIST) break;
    }
  }
  if (fd_ < 0) {
    error = std::strerror(cause);
    return false;
  }
  if (buffer_ == nullptr) buffer_ = std::make_unique<unsigned char[]>(kBufferBytes);
  return true;
}

bool OutputFile::CreateForStream(int fd, std::string& error) {
  const auto hold = HoldOutputNames();
  Discard();
  IgnoreFileSizeSignal();
  write_errno_ = 0;
  path_.assign(1, '-');  // standard output, as the command line names it
  fd_ = ::memfd_create("pavo output", MFD_CLOEXEC);
  if (fd_ < 0) {
    error = std::strerror(errno);
    return false;
  }
  stream_ = fd;
  if (buffer_ == nullptr) buffer_ = std::make_unique<unsigned char[]>(kBufferBytes);
  return true;
}

bool OutputFile::Write(const void* data, std::size_t size) {
  if (fd_ < 0 && write_errno_ == 0) write_errno_ = EBADF;
  if (write_errno_ != 0) return false;
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    if (buffered_ == kBufferBytes && !Flush()) return false;
    const std::size_t n = std::min(size, kBufferBytes - buffered_);
    std::memcpy(buffer_.get() + buffered_, bytes, n);
    buffered_ += n;
    bytes += n;
    size -= n;
  }
  return true;
}

bool OutputFile::Flush() {
  std::size_t done = 0;
  while (done < buffered_) {
    const ssize_t n = ::write(fd_, buffer_.get() + done, buffered_ - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      write_errno_ = n < 0 ? errno : EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  buffered_ = 0;
  return true;
}

int OutputFile::TakeFreeName(const std::string& name) {
  if (temporary_.empty()) {
    // An unnamed file gets its first name through /proc, which needs no
    // privilege (linking the descriptor itself does).
    char proc_path[64];
    std::snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", fd_);
    if (::linkat(AT_FDCWD, proc_path, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    int cause = errno;
    if (cause == ENOENT && ::access("/proc/self/fd", F_OK) != 0) {
      if (::linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
      cause = errno;
    }
    return cause;
  }
  if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) {
    temporary_.clear();
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // No renaming without replacing here: a second name, then the first goes.
  if (::link(temporary_.c_str(), name.c_str()) != 0) return errno;
  ::unlink(temporary_.c_str());
  temporary_.clear();
  return 0;
}

int OutputFile::CopyToStream() {
  if (::lseek(fd_, 0, SEEK_SET) < 0) return errno;
  for (;;) {
    const ssize_t got = ::read(fd_, buffer_.get(), kBufferBytes);
    if (got == 0) return 0;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    for (ssize_t done = 0; done < got;) {
      const ssize_t n =
          ::write(stream_, buffer_.get() + done, static_cast<std::size_t>(got - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return n < 0 ? errno : EIO;
      done += n;
    }
  }
}

int OutputFile::NameTemporarily() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = directory_ + "/" + RandomName();
    const int result = TakeFreeName(name);
    if (result == 0) temporary_ = name;
    if (result != EEXIST) return result;
  }
  return EEXIST;
}

int OutputFile::TakeOver(const std::string& name, const FileIdentity& checked) {
  if (temporary_.empty()) {
    const int result = NameTemporarily();
    if (result != 0) return result;
  }
  // The two names are exchanged, then what came out under the temporary name
  // is looked at: the file that was judged goes; one put there since gets
  // its name back.
  if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, name.c_str(), RENAME_EXCHANGE) == 0) {
    struct stat displaced {};
    if (::lstat(temporary_.c_str(), &displaced) != 0 || IdentityFrom(displaced) == checked) {
      ::unlink(temporary_.c_str());
      temporary_.clear();
      return 0;
    }
    if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, name.c_str(), RENAME_EXCHANGE) != 0) {
      // Their file back under its name, whatever becomes of the output.
      const int cause = errno;
      ::rename(temporary_.c_str(), name.c_str());
      temporary_.clear();
      return cause;
    }
    return EAGAIN;
  }
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // No exchange here: the name is judged again just before the rename.
  struct stat now {};
  if (::lstat(name.c_str(), &now) != 0 || IdentityFrom(now) != checked) return EAGAIN;
  if (::rename(temporary_.c_str(), name.c_str()) != 0) return errno;
  temporary_.clear();
  return 0;
}

int OutputFile::WriteInto(const std::string& name, const FileIdentity& checked) {
  const int target =
      ::open(name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (target < 0) return errno == ELOOP || errno == ENXIO || errno == ENOENT ? EAGAIN : errno;
  struct stat opened {};
  int cause = 0;
  if (::fstat(target, &opened) != 0) {
    cause = errno;
  } else if (!S_ISREG(opened.st_mode) || IdentityFrom(opened) != checked) {
    cause = EAGAIN;
  } else if (::ftruncate(target, 0) != 0) {
    cause = errno;
  }
  unsigned char* const chunk = buffer_.get();
  for (off_t offset = 0; cause == 0;) {
    const ssize_t got = ::pread(fd_, chunk, kBufferBytes, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) cause = errno;
    if (got <= 0) break;
    for (ssize_t done = 0; cause == 0 && done < got;) {
      const ssize_t n = ::write(target, chunk + done, static_cast<std::size_t>(got - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) cause = n < 0 ? errno : EIO;
      if (n > 0) done += n;
    }
    offset += got;
  }
  if (cause == 0 && ::fsync(target) != 0 && errno != EINVAL) cause = errno;
  if (::close(target) != 0 && cause == 0 && errno != EINTR) cause = errno;
  if (cause == 0 && !temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
  return cause;
}

PlaceResult OutputFile::Place(const OutputRules& rules, Placed& placed, std::string& error) {
  const auto hold = HoldOutputNames();
  placed = {};
  auto fail = [&](int cause) {
    error = std::strerror(cause);
    Discard();
    return PlaceResult::Failed;
  };
  if (fd_ < 0) return fail(EBADF);
  if (write_errno_ == 0) Flush();
  if (write_errno_ != 0) return fail(write_errno_);
  if (stream_ >= 0) {
    const int copied = CopyToStream();
    if (copied != 0) return fail(copied);
    placed.Path = path_;
    ::close(fd_);
    fd_ = -1;
    return PlaceResult::AsAsked;
  }
  if (modified_) {
    const timespec times[2] = {{0, UTIME_OMIT}, *modified_};
    ::futimens(fd_, times);
  }
  auto placed_under = [&](const std::string& name, PlaceResult result) {
    placed.Path = name;
    ::close(fd_);
    fd_ = -1;
    return result;
  };
  for (int round = 0; round < kRounds; ++round) {
    const Judgement judgement = Judge(path_, rules);
    if (!judgement.Problem.empty()) {
      placed.Refused = judgement.Problem;
      break;
    }
    const int result = judgement.Free          ? TakeFreeName(path_)
                       : rules.IntoPlaceholder ? WriteInto(path_, judgement.Replaceable)
                                               : TakeOver(path_, judgement.Replaceable);
    if (result == 0) return placed_under(path_, PlaceResult::AsAsked);
    if (result != EEXIST && result != EAGAIN) return fail(result);
    // Something else stands there now: judged anew.
  }
  if (placed.Refused.empty()) placed.Refused = "keeps changing";
  if (!rules.OtherName) {
    Discard();
    return PlaceResult::Refused;
  }
  for (int attempt = 2; attempt <= kOtherNames; ++attempt) {
    const std::string name = rules.OtherName(attempt);
    const int result = TakeFreeName(name);
    if (result == 0) return placed_under(name, PlaceResult::OtherName);
    if (result != EEXIST) return fail(result);
  }
  return fail(EEXIST);
}

}  // namespace pavo
