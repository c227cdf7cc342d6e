/*
 * Holds the steps that conversions share around their own work: choosing the output rules, opening
 * an input, reading a palette, creating outputs and finally putting them in place. An output made
 * by CreateOutput gets its asked-for name only in CommitOutputs, which comes last and sets the
 * report's Written. Failures come back as text, in an error string or through the report.
 */
#include "convert/conversion.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "palette/palette.h"

namespace pavo {

OutputRules ConversionRules(std::vector<FileIdentity> inputs) {
  OutputRules rules;
  rules.Inputs = std::move(inputs);
  rules.MayReplace = [](int) { return true; };
  rules.Replaceable = "a regular file";
  return rules;
}

// MayReplace and Replaceable keep their OutputRules defaults here, unlike in ConversionRules.
OutputRules KeepingRules(std::vector<FileIdentity> inputs) {
  OutputRules rules;
  rules.Inputs = std::move(inputs);
  return rules;
}

bool CreateOutput(OutputFile& file, const std::string& path,
                  const std::optional<timespec>& modified, std::string& error) {
  // A stream returns early, so the modification time is applied to named files only.
  if (path == kStandardOutput) return file.CreateForStream(STDOUT_FILENO, error);
  if (!file.Create(path, error)) return false;
  if (modified) file.KeepModificationTime(*modified);
  return true;
}

bool ReadPalette(const std::string& path, PaletteTable& table, std::string& error) {
  int host_error = 0;
  const auto result = static_cast<uint8_t>(ReadKcf(table, path, &host_error));
  if (result == 0) return true;
  // A host error is put in the system's words; with none set, the DOS code is explained by looking
  // at the path again.
  error = host_error != 0 ? std::string("cannot be read: ") + std::strerror(host_error)
                          : WhyUnreadable(path, result);
  return false;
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
    // stat gives ENOENT for a missing file and a missing directory alike, so the DOS code tells
    // them apart.
    if (errno == ENOENT && dos_error == kDosPathNotFound) return "no such directory";
    if (errno == ENOENT) return "no such file";
    return std::strerror(errno);
  }
  if (S_ISDIR(status.st_mode)) return "a directory, not a file";
  if (!S_ISREG(status.st_mode)) return "not a regular file";
  // Reached by elimination: the path exists and is a regular file, yet opening it failed.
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
  // The identity comes from the open descriptor, not the path, so it is that of the file whose
  // bytes will be read. A failing fstat counts as a mismatch.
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
  const auto hold = HoldOutputNames();
  const auto refuse = [&](const std::string& message) {
    for (const auto& output : outputs) output.first->Discard();
    report.Fail(message);
    return false;
  };
  // All names are checked before the first output is placed, so a problem found here stops the
  // whole set.
  for (const auto& [file, path] : outputs) {
    if (path == kStandardOutput) continue;
    const std::string problem = NameProblem(path, rules);
    if (!problem.empty()) return refuse("the output " + path + " " + problem + "; nothing written");
  }
  // The last first (a KCF before its CEL, so that a picture never stands
  // without its palette), and standard output after every file.
  std::vector<std::pair<OutputFile*, std::string>> order(outputs.rbegin(), outputs.rend());
  // The partition is stable, so files keep their reversed order: CEL, KCF, standard output is
  // reversed and then becomes KCF, CEL, standard output.
  std::stable_partition(order.begin(), order.end(),
                        [](const auto& output) { return output.second != kStandardOutput; });
  for (const auto& [file, path] : order) {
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
  // Reached only when every output was placed under the name asked for.
  report.Written = true;
  return true;
}

}  // namespace pavo
