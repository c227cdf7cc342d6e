// The plan of a pavo-convert run, made and checked before anything is
// written: each input's kind by its contents, the names of its outputs, the
// palettes of the pictures, and the checks that refuse the whole run (a
// usage error, an output that exists) or one input (an output in place of
// an input). RunConvert (convert_run.cpp) takes the steps in turn.
#pragma once

#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/records.h"
#include "convert/conversion.h"
#include "convert/convert_options.h"
#include "convert/input_kind.h"
#include "convert/messages.h"
#include "files/output_file.h"

namespace pavo {

// One input and everything the plan says about it.
struct InputPlan {
  std::string Input;     // as named on the command line
  std::string OpenPath;  // what is opened: standard input's copy for "-"
  InputKind Kind = InputKind::Unknown;
  std::optional<FileIdentity> Identity;
  std::optional<timespec> Modified;  // --keep-time: the input's modification time
  std::string Output;                // the PNG, or the CEL
  std::string KcfOutput;             // the KCF beside the CEL
  const PaletteTable* Palette = nullptr;
  ConversionReport Report;  // of a plan that failed already, or of the conversion
  bool Failed = false;
};

// A palette file the pictures take (their own, or the one the viewer's
// search finds beside them), read once.
struct FoundPalette {
  PaletteTable Table;
  std::string Error;  // the file cannot be read
  bool Read = false;
};

// Everything a run holds from its command line to its exit code.
struct ConvertRun {
  ConvertOptions Options;
  std::vector<InputPlan> Plans;
  std::vector<FileIdentity> Inputs;  // every file the run reads
  PaletteTable Named{}, Grey{}, Target{};
  std::map<std::string, FoundPalette> Found;  // by the file's path
  int StandardInput = -1;                     // the copy of standard input, once read
};

bool IsImage(InputKind kind);
// The input as messages name it: "standard input" for "-".
std::string Shown(const InputPlan& plan);

// The steps that can find a usage error: false with it in error.
// Every input's kind by its contents (standard input copied first).
bool PlanInputs(ConvertRun& run, std::string& error);
// Options that only one direction uses, and no input goes that way.
bool CheckOptionsHaveInputs(ConvertRun& run, std::string& error);
// -o whose extension names the other direction; standard output for a CEL
// whose palette has no name.
bool CheckOutputName(ConvertRun& run, std::string& error);
// -d names a directory there is, or one that can be made (one level).
bool CheckDirectory(ConvertRun& run, std::string& error);
// Every output's name; two inputs writing one file refused.
bool NameOutputs(ConvertRun& run, std::string& error);

// The palette files named on the command line read; false with the
// message said.
bool ReadPalettes(ConvertRun& run);
// The palette of each CEL picture: the one named, the grey ramp, its own, or
// the one found beside it (each file read once, with a notice naming it).
void ChoosePalettes(ConvertRun& run, Messages& messages);
// When a CEL picture was written with its own palette beside it where the
// viewer's search takes another file: the first such, said once for the run,
// with pavo --own-palette.
void SayOwnPaletteOption(const ConvertRun& run, Messages& messages);
// An output that may not go where it is asked fails its input; one that
// exists stops the run (false, the names said) unless --force is given.
bool CheckOutputs(ConvertRun& run, const OutputRules& rules);
// The directory -d names, made when it is missing; false with the message
// said.
bool MakeDirectory(const ConvertRun& run);

}  // namespace pavo
