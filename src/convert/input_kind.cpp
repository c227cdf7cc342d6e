#include "convert/input_kind.h"

#include <cstring>

#include "cel/cel_file.h"

namespace pavo {

namespace {

bool Starts(const uint8_t* head, std::size_t count, std::size_t at, const char* bytes,
            std::size_t length) {
  return count >= at + length && std::memcmp(head + at, bytes, length) == 0;
}

// The kinds of image other than PNG and JPEG that are known by their
// signature, with the name they are given in the refusal.
const char* OtherImage(const uint8_t* head, std::size_t count) {
  auto starts = [&](std::size_t at, const char* bytes, std::size_t length) {
    return Starts(head, count, at, bytes, length);
  };
  if (starts(0, "GIF87a", 6) || starts(0, "GIF89a", 6)) return "a GIF image";
  if (starts(0, "RIFF", 4) && starts(8, "WEBP", 4)) return "a WebP image";
  if (starts(0, "II*\0", 4) || starts(0, "MM\0*", 4)) return "a TIFF image";
  if (starts(0, "qoif", 4)) return "a QOI image";
  if (starts(0, "8BPS", 4)) return "a Photoshop image";
  if (starts(0, "gimp xcf", 8)) return "a GIMP image";
  if (starts(0, "\xFF\x0A", 2) || starts(4, "JXL \r\n\x87\n", 8)) return "a JPEG XL image";
  if (starts(4, "ftypavif", 8) || starts(4, "ftypavis", 8)) return "an AVIF image";
  if (starts(4, "ftyphei", 7) || starts(4, "ftypmif1", 8) || starts(4, "ftypheix", 8)) {
    return "a HEIF image";
  }
  if (starts(0, "BM", 2) && count >= 18) {
    // The size of the header that follows the file header is one of the
    // few that BMP files have.
    const uint32_t info = head[14] | head[15] << 8 | head[16] << 16 | uint32_t{head[17]} << 24;
    if (info == 12 || info == 40 || info == 52 || info == 56 || info == 64 || info == 108 ||
        info == 124) {
      return "a BMP image";
    }
  }
  return nullptr;
}

}  // namespace

bool SniffInput(const uint8_t* head, std::size_t count, uint64_t size, InputKind& kind,
                std::string& refusal) {
  kind = InputKind::Cel;
  if (Starts(head, count, 0, "\x89PNG\r\n\x1a\n", 8)) kind = InputKind::Png;
  if (Starts(head, count, 0, "\xFF\xD8\xFF", 3)) kind = InputKind::Jpeg;
  if (kind != InputKind::Cel) return true;
  if (const char* other = OtherImage(head, count)) {
    kind = InputKind::Unknown;
    refusal = std::string(other) +
              "; pavo-convert reads PNG and JPEG images and CEL pictures: convert it to PNG "
              "first";
    return false;
  }
  // A header cut short and a picture of no pixels are the CEL reader's to
  // report; any other header must be followed by at least one whole row.
  if (size < static_cast<uint64_t>(kCelHeaderBytes)) return true;
  const uint16_t width = static_cast<uint16_t>(head[0] | head[1] << 8);
  const uint16_t height = static_cast<uint16_t>(head[2] | head[3] << 8);
  if (width == 0 || height == 0) return true;
  const uint64_t pixels = size - kCelHeaderBytes;
  if (pixels >= CelRowBytes(width)) return true;
  kind = InputKind::Unknown;
  refusal = "not a CEL picture: its first bytes declare " + std::to_string(width) + " x " +
            std::to_string(height) + " pixels, and the " + std::to_string(pixels) +
            " bytes after them do not hold one row of " + std::to_string(CelRowBytes(width));
  return false;
}

}  // namespace pavo
