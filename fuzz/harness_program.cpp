#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/harness.h"
#include "host/host_options.h"
#include "host/key_script.h"
#include "platform/machine.h"
#include "tests/support/cel_files.h"
#include "viewer/viewer.h"

namespace pavo::fuzz {

namespace {

std::vector<uint8_t> Cel(int width, int height, int rows) {
  return testing::CelBytes(static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0, rows);
}

struct ScratchFile {
  std::string Name;
  std::vector<uint8_t> Bytes;
  mode_t Mode;
};

// The files the program finds in its directory; the names are those a
// command line of a few bytes can reach.
const std::vector<ScratchFile>& ScratchFiles() {
  static const std::vector<ScratchFile> files = {
      {"A.CEL", Cel(40, 30, 30), 0644},
      {"Z.CEL", Cel(0, 30, 30), 0644},
      {"T.CEL", Cel(24, 810, 810), 0644},
      {"W.CEL", Cel(641, 2, 2), 0644},
      {"S.CEL", Cel(320, 200, 3), 0444},
      {"E.CEL", {}, 0644},
      {"H.cel", {0x10, 0x00, 0x08}, 0644},
      {"A.KCF", std::vector<uint8_t>(320, 0x5A), 0444},
      {"B.CCB", std::vector<uint8_t>(100, 0xA5), 0644},
  };
  return files;
}

// What V.CEL holds in turn, one after the other at each key wait, so that
// the file changes between the program's reads of it (RETURN and DEL read it
// again): a picture, one of Width 0, one too wide, one over both pages, a
// header cut short, nothing at all, and no file.
const std::vector<std::vector<uint8_t>>& ChangingCel() {
  static const std::vector<std::vector<uint8_t>> variants = {
      Cel(16, 4, 4),      Cel(0, 8, 8), Cel(641, 1, 1), Cel(40, 800, 800),
      {0x10, 0x00, 0x08}, {},           {0xFF}};
  return variants;
}
constexpr char kChangingCel[] = "V.CEL";

// Puts variant n (counted round) under the changing name; the last variant
// is no file at all.
void ChangeCel(std::size_t n) {
  const auto& variants = ChangingCel();
  const std::size_t which = n % variants.size();
  ::unlink(kChangingCel);
  if (which + 1 == variants.size()) return;
  std::ofstream out(kChangingCel, std::ios::binary);
  out.write(reinterpret_cast<const char*>(variants[which].data()),
            static_cast<std::streamsize>(variants[which].size()));
}

// Makes the scratch directory the first time (or anew when it is gone), and
// enters it.
void EnterScratchDirectory() {
  static std::string dir;
  if (!dir.empty() && ::chdir(dir.c_str()) == 0) return;
  dir = MakeScratchDirectory("program");
  Check(::chdir(dir.c_str()) == 0, "enter the scratch directory");
  for (const ScratchFile& file : ScratchFiles()) {
    std::ofstream out(file.Name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.Bytes.data()),
              static_cast<std::streamsize>(file.Bytes.size()));
    out.close();
    ::chmod(file.Name.c_str(), file.Mode);
  }
  std::filesystem::create_directory("D.KCF");
}

void CheckFilesUnchanged() {
  for (const ScratchFile& file : ScratchFiles()) {
    struct stat status;
    Check(::stat(file.Name.c_str(), &status) == 0, "input file still there");
    Check((status.st_mode & 07777) == file.Mode, "input file keeps its permissions");
    std::ifstream in(file.Name, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    Check(bytes == file.Bytes, "input file keeps its bytes");
  }
}

// Types the script's groups, one at each wait, and changes V.CEL before
// each; the transcript is dropped.
struct ScriptHost : HostPort {
  std::deque<KeyGroup> Groups;
  std::size_t Changes = 0;
  void WaitForKey(Machine& machine) override {
    ChangeCel(++Changes);
    TypeNextGroup(machine, Groups);
  }
};

}  // namespace

void RunKeyScriptInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::deque<KeyGroup> groups;
  std::string error;
  if (!ParseKeyScript(text, groups, error)) return;
  for (const KeyGroup& group : groups) {
    Check(!group.Bytes.empty() || group.Stop, "a group types something");
    for (std::size_t i = 0; i < group.Bytes.size(); ++i) {
      if (group.Bytes[i] == 0) {
        Check(i + 1 < group.Bytes.size(), "a special key has its code");
        ++i;
      } else {
        Check(group.Bytes[i] >= 0x20 || group.Bytes[i] == 8 || group.Bytes[i] == 9 ||
                  group.Bytes[i] == 13 || group.Bytes[i] == 27,
              "an ordinary key is a printable character or a control key");
      }
    }
  }
}

void RunProgramInput(const uint8_t* data, std::size_t size) {
  EnterScratchDirectory();
  std::vector<std::string> arguments;
  std::size_t start = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      arguments.emplace_back(reinterpret_cast<const char*>(data + start), i - start);
      start = i + 1;
    }
  }
  if (arguments.size() > 8) return;
  const std::string_view script_text(reinterpret_cast<const char*>(data + start), size - start);
  std::deque<KeyGroup> script;
  std::string script_error;
  if (!ParseKeyScript(script_text, script, script_error) || script.size() > 64) return;

  // The viewer sees what the host edge leaves of the command line.
  std::vector<const char*> argv = {"pavo"};
  for (const std::string& a : arguments) argv.push_back(a.c_str());
  ParsedCommandLine command_line;
  std::string refused;
  if (!ParseCommandLine(static_cast<int>(argv.size()), argv.data(), command_line, refused)) return;

  static auto machine = std::make_unique<Machine>();
  static auto viewer = std::make_unique<Viewer>();
  ResetMachine(*machine);
  *viewer = Viewer{};
  ScriptHost host;
  host.Groups = std::move(script);
  // Where V.CEL's turns start differs from input to input.
  host.Changes = size;
  ChangeCel(host.Changes);
  machine->Host = &host;
  machine->Dos.Arguments = std::move(command_line.ViewerArguments);
  int code = -1;
  try {
    StartUp(*machine, *viewer);
  } catch (const ProcessExit& exit) {
    code = exit.Code;
  }
  machine->Host = nullptr;
  Check(code == 0 || code == 1 || code == 255 || code == 203, "the program ends with its codes");
  CheckFilesUnchanged();
}

}  // namespace pavo::fuzz
