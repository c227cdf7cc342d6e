// The viewer's command line: option words, the CEL path and the KCF path, and
// the search for a KCF file beside the CEL file when none is named.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"
#include "viewer/viewer.h"

namespace pavo {

// "-" begins an option word. "/" does only in a word of exactly two
// characters (a UTF-8 sequence is one character, as is any other byte): on
// the host it also begins every absolute path.
bool IsOptionWord(std::string_view argument);

// How reading the command line ended: with a picture to show, at a word
// that asks for the help screen (or with no arguments), or at a missing or
// wrong CEL path.
enum class CommandLineEnd { Taken, Help, NoCelFile };

// Reads the arguments into the viewer's options and its two paths, up to
// the word that ends the reading.
CommandLineEnd ReadCommandLine(const std::vector<std::string>& arguments, Viewer& viewer);

// Takes machine.Dos.Arguments into the options and the two paths. Ends
// through ErrorExit for the help screen and for a missing or wrong CEL path.
void TakeCommandLine(Machine& machine, Viewer& viewer);

// With no KCF path named: the first *.KCF, else the first *.CCB, in the CEL
// file's directory; else the monotone notice and "mono".
void FindKcfBeside(Machine& machine, Viewer& viewer);

}  // namespace pavo
