/*
 * Copies libpng's message into the caller's string before jumping, because control does not come
 * back after the jump.
 */
#include "png/png_errors.h"

#include <string>

namespace pavo {

extern "C" void PngKeepError(png_structp png, png_const_charp message) {
  auto* saved = static_cast<std::string*>(png_get_error_ptr(png));
  if (saved != nullptr) *saved = message;
  png_longjmp(png, 1);
}

extern "C" void PngDropWarning(png_structp, png_const_charp) {}

}  // namespace pavo
