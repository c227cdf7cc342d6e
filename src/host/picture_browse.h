// Browsing a folder: the pictures beside the one shown, one after another,
// each viewed by a run of its own with the same arguments.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pavo {

// The *.CEL that follows (step 1) or precedes (step -1) the picture at
// cel_path in its directory, in the order of the directory search: every
// plain file whose name matches *.CEL with letters in any case, in byte
// order of the names. The result is the directory part of cel_path followed
// by the name; none when the picture is the last (or first) or the directory
// cannot be read.
std::optional<std::string> NeighbourPicture(const std::string& cel_path, int step);

// Whether a file (a path dropped onto the window) is named as the search
// for *.CEL would find it.
bool HasCelPictureName(const std::string& path);

// The viewer's arguments for a run on picture: the argument that the viewer
// takes as its CEL path (the first that is no option word) replaced, every
// other one kept (option words, the palette); picture added at the end when
// there is none. A picture that the viewer would read as an option word is
// prefixed with "./".
std::vector<std::string> ArgumentsForPicture(std::vector<std::string> arguments,
                                             const std::string& picture);

}  // namespace pavo
