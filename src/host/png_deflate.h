// The compressed image data of a screenshot: the frame's rows as PNG stores
// them, each led by filter type 0 (none), as one zlib stream. Frames are
// areas of few colours or noise of up to 18 of them, so the stream is one
// block of Huffman codes for the bytes and for runs of a repeated byte, made
// in two quick passes; matches further back would cost far more time than
// they save.
#pragma once

#include <cstdint>
#include <vector>

#include "host/frame.h"

namespace pavo {

// Appends the stream to out.
void AppendDeflatedRows(const Frame& frame, std::vector<uint8_t>& out);

}  // namespace pavo
