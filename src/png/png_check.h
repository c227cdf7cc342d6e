// Whether a file is a PNG picture, for the rule that an output replaces an
// existing file only when it is one.
#pragma once

namespace pavo {

// True when the file open for reading on fd is a whole PNG file: the
// signature, a valid IHDR chunk (length 13, a known bit depth and colour
// type, its CRC right) and the IEND chunk at its very end. An empty file, or
// one that only begins like a PNG file, is not one. Reads with pread.
bool IsWholePngFile(int fd);

}  // namespace pavo
