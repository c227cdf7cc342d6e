// A JPEG file read whole with libjpeg-turbo into RGBA, turned as its EXIF
// orientation says, optionally decoded at 1/2, 1/4 or 1/8 of its size (the
// cheap scaling a JPEG decoder does in its transform).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "convert/rgba_image.h"

namespace pavo {

// Given the size the image is seen at (after its orientation), the
// denominator to decode at (1, 2, 4 or 8), or 0 with a reason in refusal to
// decode nothing.
using JpegScaleChoice = std::function<int(uint32_t width, uint32_t height, std::string& refusal)>;

// Why a JPEG image was not read.
enum class JpegFailure {
  Damaged,  // libjpeg's message about the data
  File,     // the file ended early or could not be read, or memory ran out: whole words
  Refused,  // the choice of scale refused it: its refusal
};

// The image, turned as it is to be seen. False with why in error and failure.
bool ReadJpeg(FILE* file, const JpegScaleChoice& choose, RgbaImage& image, std::string& error,
              JpegFailure& failure);

// The orientation (1 to 8) of an APP1 segment's payload that holds EXIF
// data ("Exif\0\0" and a TIFF header); 1 when it says none.
int ExifOrientation(const uint8_t* data, std::size_t size);

}  // namespace pavo
