// What the conversions share: the report of one conversion, the opening of
// an input, and the putting in place of its outputs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/records.h"
#include "files/output_file.h"
#include "platform/dos.h"

namespace pavo {

// What one input's conversion says: whether every output was written, and
// its messages (warnings, and the reason when nothing was written), each
// without the input's name.
struct ConversionReport {
  bool Written = false;
  std::vector<std::string> Messages;

  ConversionReport& Fail(std::string message) {
    Written = false;
    Messages.push_back(std::move(message));
    return *this;
  }
};

// The rules of every output of a run: never in place of a file the run
// reads (Inputs, filled before the conversions start and only read by
// them); an existing regular file of the output's name is replaced (with
// --force), or kept (KeepingRules: a file that appeared under the name while
// the run went on).
OutputRules ConversionRules(std::vector<FileIdentity> inputs);
OutputRules KeepingRules(std::vector<FileIdentity> inputs);
// The rules of a thumbnail, whose output a file manager names and often
// makes itself, then reads back through the descriptor it holds: a regular
// file of that name that is not an input is written into; otherwise as
// ConversionRules.
OutputRules ThumbnailRules(std::vector<FileIdentity> inputs);

// The name of standard output as an output.
inline constexpr char kStandardOutput[] = "-";

// Creates the output for path (standard output for "-"), with the
// modification time it is to have. False with the cause in error.
bool CreateOutput(OutputFile& file, const std::string& path,
                  const std::optional<timespec>& modified, std::string& error);

// Reads a KCF palette file. False with why in error: why it cannot be
// opened, or the system's words for a read that failed.
bool ReadPalette(const std::string& path, PaletteTable& table, std::string& error);

// Why the file at path cannot be opened for reading, in words, from the DOS
// error number the open gave and what the file is.
std::string WhyUnreadable(const std::string& path, uint8_t dos_error);

// Opens an input for reading. False with the reason in the report; also
// when the file is no longer the one the run was planned with.
bool OpenInput(const std::string& path, const std::optional<FileIdentity>& planned, DosFile& file,
               ConversionReport& report);

// Puts the outputs in place by the rules, together (a signal finds all of
// them placed or none), the last first and standard output after the files;
// none of them when one of their names holds what may not be replaced.
// False with the reason.
bool CommitOutputs(const std::vector<std::pair<OutputFile*, std::string>>& outputs,
                   const OutputRules& rules, ConversionReport& report);

}  // namespace pavo
