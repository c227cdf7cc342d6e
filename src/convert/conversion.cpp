#include "convert/conversion.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace pavo {

std::string WhyUnreadable(const std::string& path, uint8_t dos_error) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    if (errno == ENOENT && dos_error == kDosPathNotFound) return "no such directory";
    if (errno == ENOENT) return "no such file";
    return std::strerror(errno);
  }
  if (S_ISDIR(status.st_mode)) return "a directory, not a file";
  if (!S_ISREG(status.st_mode)) return "not a regular file";
  return "cannot be read: permission denied";
}

bool OpenInput(const std::string& path, const std::optional<FileIdentity>& planned, DosFile& file,
               ConversionReport& report) {
  const uint8_t error = OpenForReading(path, file);
  if (error != 0) {
    report.Fail(WhyUnreadable(path, error));
    return false;
  }
  if (planned && IdentityOfOpen(file.Fd) != planned) {
    CloseFile(file);
    report.Fail("replaced by another file while the run went on; not converted");
    return false;
  }
  return true;
}

bool CommitOutputs(const std::vector<std::pair<OutputFile*, std::string>>& outputs,
                   const InputFiles& inputs, ConversionReport& report) {
  for (const auto& [file, path] : outputs) {
    if (inputs.Holds(path)) {
      for (const auto& output : outputs) output.first->Discard();
      report.Fail("the output " + path + " is one of the inputs; nothing written");
      return false;
    }
  }
  for (const auto& [file, path] : outputs) {
    std::string error;
    if (!file->Commit(error)) {
      for (const auto& output : outputs) output.first->Discard();
      report.Fail("cannot write " + path + ": " + error);
      return false;
    }
  }
  report.Written = true;
  return true;
}

}  // namespace pavo
