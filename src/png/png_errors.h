// How the PNG code takes libpng's failures: the message is kept in the string
// given as the error pointer, then libpng longjmps back into the call that
// set its jump buffer (the frames in between are libpng's own). Warnings are
// dropped. A failure that comes of memory running out is "out of memory".
#pragma once

#include <png.h>

namespace pavo {

extern "C" void PngKeepError(png_structp png, png_const_charp message);
extern "C" void PngDropWarning(png_structp png, png_const_charp message);

}  // namespace pavo
