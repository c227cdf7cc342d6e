#include "convert/conversion.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace pavo {

OutputRules ConversionRules(std::vector<FileIdentity> inputs) {
  OutputRules rules;
  rules.Inputs = std::move(inputs);
  rules.MayReplace = [](int) { return true; };
  rules.Replaceable = "a regular file";
  return rules;
}

OutputRules ThumbnailRules(std::vector<FileIdentity> inputs) {
  OutputRules rules;
  rules.Inputs = std::move(inputs);
  rules.MayReplace = [](int) { return true; };
  rules.Replaceable = "a regular file";
  rules.IntoPlaceholder = true;
  return rules;
}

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
  struct stat opened {};
  if (planned &&
      (::fstat(file.Fd, &opened) != 0 || FileIdentity{opened.st_dev, opened.st_ino} != *planned)) {
    CloseFile(file);
    report.Fail("replaced by another file while the run went on; not converted");
    return false;
  }
  return true;
}

bool CommitOutputs(const std::vector<std::pair<OutputFile*, std::string>>& outputs,
                   const OutputRules& rules, ConversionReport& report) {
  const auto refuse = [&](const std::string& message) {
    for (const auto& output : outputs) output.first->Discard();
    report.Fail(message);
    return false;
  };
  for (const auto& [file, path] : outputs) {
    const std::string problem = NameProblem(path, rules);
    if (!problem.empty()) return refuse("the output " + path + " " + problem + "; nothing written");
  }
  for (const auto& [file, path] : outputs) {
    Placed placed;
    std::string error;
    switch (file->Place(rules, placed, error)) {
      case PlaceResult::AsAsked:
        break;
      case PlaceResult::OtherName:  // the rules name no other
      case PlaceResult::Refused:
        return refuse("the output " + path + " " + placed.Refused + "; nothing written");
      case PlaceResult::Failed:
        return refuse("cannot write " + path + ": " + error);
    }
  }
  report.Written = true;
  return true;
}

}  // namespace pavo
