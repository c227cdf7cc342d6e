#include "png/png_errors.h"

#include <cerrno>
#include <string>

namespace pavo {

extern "C" void PngKeepError(png_structp png, png_const_charp message) {
  auto* saved = static_cast<std::string*>(png_get_error_ptr(png));
  // libpng and zlib give up right after an allocation that failed; their
  // words for it vary ("Out of Memory", "insufficient memory").
  if (saved != nullptr) *saved = errno == ENOMEM ? "out of memory" : message;
  png_longjmp(png, 1);
}

extern "C" void PngDropWarning(png_structp, png_const_charp) {}

}  // namespace pavo
