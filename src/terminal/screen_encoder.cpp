#include "terminal/screen_encoder.h"

#include <chafa.h>

#include <algorithm>
#include <bit>
#include <string_view>
#include <vector>

#include "screen/frame.h"
#include "terminal/base64.h"

namespace pavo {

namespace {

// The environment of a terminal that speaks the form: libchafa's database
// gives the sequences of that form from it.
ChafaTermInfo* ModelTermInfo(TerminalForm form) {
  std::string term = "TERM=xterm-256color",
              program = "TERM_PROGRAM=", colour = "COLORTERM=truecolor";
  if (form == TerminalForm::Kitty) term = "TERM=xterm-kitty";
  if (form == TerminalForm::Sixel) term = "TERM=foot";
  if (form == TerminalForm::Iterm) program = "TERM_PROGRAM=iTerm.app";
  gchar* environment[] = {term.data(), program.data(), colour.data(), nullptr};
  return chafa_term_db_detect(chafa_term_db_get_default(), environment);
}

ChafaPixelMode PixelMode(TerminalForm form) {
  switch (form) {
    case TerminalForm::Kitty:
      return CHAFA_PIXEL_MODE_KITTY;
    case TerminalForm::Iterm:
      return CHAFA_PIXEL_MODE_ITERM2;
    case TerminalForm::Sixel:
      return CHAFA_PIXEL_MODE_SIXELS;
    default:
      return CHAFA_PIXEL_MODE_SYMBOLS;
  }
}

ChafaCanvasMode CanvasMode(TerminalForm form) {
  // The 240 colours of the 256 that no terminal theme changes.
  if (form == TerminalForm::Symbols256) return CHAFA_CANVAS_MODE_INDEXED_240;
  if (form == TerminalForm::Symbols16) return CHAFA_CANVAS_MODE_INDEXED_16;
  return CHAFA_CANVAS_MODE_TRUECOLOR;
}

// The frame's 0xAARRGGBB words as libchafa names their bytes in memory.
constexpr ChafaPixelType kArgbWords = std::endian::native == std::endian::little
                                          ? CHAFA_PIXEL_BGRA8_UNASSOCIATED
                                          : CHAFA_PIXEL_ARGB8_UNASSOCIATED;

std::string MoveCursor(int row, int column) {
  return "\x1B[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

// Sets every fourth byte from `first` on (the alpha of 4-byte pixels) to 255.
void OpaqueFrom(std::vector<uint8_t>& bytes, size_t first, size_t end) {
  for (size_t i = first; i < end && i < bytes.size(); i += 4) bytes[i] = 255;
}

// Rewrites the base64 text [begin, end) of bytes after fixing its decoded
// bytes with fix; text that is no base64 stays.
template <typename Fix>
void RewriteBase64(std::string& bytes, size_t begin, size_t end, std::vector<uint8_t>& decoded,
                   std::string& encoded, Fix fix) {
  decoded.clear();
  if (!DecodeBase64(std::string_view(bytes).substr(begin, end - begin), decoded)) return;
  fix(decoded);
  encoded.clear();
  AppendBase64(decoded.data(), decoded.size(), encoded);
  if (encoded.size() == end - begin) {
    encoded.copy(&bytes[begin], encoded.size());
  } else {
    bytes.replace(begin, end - begin, encoded);
  }
}

uint32_t LittleEndian(const std::vector<uint8_t>& bytes, size_t at, int size) {
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | bytes[at + static_cast<size_t>(i)];
  return value;
}

// The pixels of an uncompressed little-endian TIFF file of four 8-bit
// samples a pixel, one strip (as libchafa writes them) made opaque.
void MakeTiffOpaque(std::vector<uint8_t>& tiff) {
  if (tiff.size() < 8 || tiff[0] != 'I' || tiff[1] != 'I') return;
  const size_t directory = LittleEndian(tiff, 4, 4);
  if (directory + 2 > tiff.size()) return;
  const size_t entries = LittleEndian(tiff, directory, 2);
  uint32_t width = 0, height = 0, samples = 0, strip = 0;
  for (size_t e = 0; e < entries && directory + 2 + e * 12 + 12 <= tiff.size(); ++e) {
    const size_t at = directory + 2 + e * 12;
    const uint32_t tag = LittleEndian(tiff, at, 2);
    const uint32_t type = LittleEndian(tiff, at + 2, 2);
    const uint32_t value = LittleEndian(tiff, at + 8, type == 3 ? 2 : 4);
    if (tag == 256) width = value;
    if (tag == 257) height = value;
    if (tag == 277) samples = value;
    if (tag == 273) strip = value;
  }
  if (samples != 4) return;
  OpaqueFrom(tiff, size_t{strip} + 3, size_t{strip} + size_t{width} * height * 4);
}

}  // namespace

void MakeImagesOpaque(std::string& bytes) {
  // Kitty graphics: "ESC _ G control ; payload ESC \", the pixels of one
  // image spread over the payloads from its "a=T" on.
  std::vector<uint8_t> decoded;
  std::string encoded;
  size_t image_offset = 0;
  for (size_t at = bytes.find("\x1B_G"); at != std::string::npos; at = bytes.find("\x1B_G", at)) {
    const size_t end = bytes.find("\x1B\\", at);
    if (end == std::string::npos) break;
    const size_t semicolon = bytes.find(';', at);
    const std::string_view control =
        std::string_view(bytes).substr(at + 3, std::min(semicolon, end) - at - 3);
    if (control.find("a=T") != std::string_view::npos) image_offset = 0;
    size_t next = end + 2;
    if (semicolon < end) {
      const size_t length_before = bytes.size();
      RewriteBase64(bytes, semicolon + 1, end, decoded, encoded, [&](std::vector<uint8_t>& pixels) {
        OpaqueFrom(pixels, (7 - image_offset % 4) % 4, pixels.size());
        image_offset += pixels.size();
      });
      next = next + bytes.size() - length_before;
    }
    at = next;
  }
  // iTerm2: "ESC ] 1337 ; File = arguments : payload BEL", the payload a
  // whole image file.
  for (size_t at = bytes.find("\x1B]1337;File="); at != std::string::npos;
       at = bytes.find("\x1B]1337;File=", at + 1)) {
    const size_t colon = bytes.find(':', at);
    const size_t end = bytes.find('\a', at);
    if (colon == std::string::npos || end == std::string::npos || colon > end) break;
    RewriteBase64(bytes, colon + 1, end, decoded, encoded, MakeTiffOpaque);
  }
}

ScreenEncoder::ScreenEncoder(TerminalForm form) : form_(form), term_info_(ModelTermInfo(form)) {}

ScreenEncoder::~ScreenEncoder() {
  if (canvas_ != nullptr) chafa_canvas_unref(canvas_);
  chafa_term_info_unref(term_info_);
}

// The cell size libchafa makes the image for. Kitty and iTerm2 stretch an
// image over the cells it is placed on, so theirs are at most twice the
// screen's own pixels (a large terminal gets no image of tens of megabytes);
// sixel images are drawn pixel for pixel.
PicturePlace ImagePlace(TerminalForm form, PicturePlace place) {
  if (form != TerminalForm::Kitty && form != TerminalForm::Iterm) return place;
  const double shrink = std::min({1.0, 2.0 * kFrameWidth / std::max(1, place.WidthPixels()),
                                  2.0 * kFrameHeight / std::max(1, place.HeightPixels())});
  place.CellWidth = std::max(1, static_cast<int>(place.CellWidth * shrink));
  place.CellHeight = std::max(1, static_cast<int>(place.CellHeight * shrink));
  return place;
}

void ScreenEncoder::Prepare(const PicturePlace& shown) {
  const PicturePlace place = ImagePlace(form_, shown);
  if (canvas_ != nullptr && place.Columns == canvas_place_.Columns &&
      place.Rows == canvas_place_.Rows && place.CellWidth == canvas_place_.CellWidth &&
      place.CellHeight == canvas_place_.CellHeight) {
    return;
  }
  if (canvas_ != nullptr) chafa_canvas_unref(canvas_);
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(config, place.Columns, place.Rows);
  chafa_canvas_config_set_cell_geometry(config, place.CellWidth, place.CellHeight);
  chafa_canvas_config_set_pixel_mode(config, PixelMode(form_));
  chafa_canvas_config_set_canvas_mode(config, CanvasMode(form_));
  canvas_ = chafa_canvas_new(config);
  chafa_canvas_config_unref(config);
  canvas_place_ = place;
}

std::string ScreenEncoder::Encode(const uint32_t* argb, const PicturePlace& place, bool in_place) {
  if (place.Columns <= 0 || place.Rows <= 0) return {};
  Prepare(place);
  chafa_canvas_draw_all_pixels(canvas_, kArgbWords, reinterpret_cast<const guint8*>(argb),
                               kFrameWidth, kFrameHeight, kFrameWidth * 4);
  GString* printed = chafa_canvas_print(canvas_, term_info_);
  std::string drawn(printed->str, printed->len);
  g_string_free(printed, TRUE);
  if (form_ == TerminalForm::Kitty || form_ == TerminalForm::Iterm) MakeImagesOpaque(drawn);

  std::string out;
  if (IsImageForm(form_)) {
    // A kitty image stays until it is deleted: the one drawn before goes.
    if (in_place && form_ == TerminalForm::Kitty) out += "\x1B_Ga=d,d=A\x1B\\";
    if (in_place) out += MoveCursor(place.Row, place.Column);
    out += drawn;
    if (!in_place) out += '\n';
    return out;
  }
  // Symbols: libchafa's rows end in line ends.
  int row = 0;
  for (size_t start = 0; start < drawn.size(); ++row) {
    const size_t end = std::min(drawn.find('\n', start), drawn.size());
    if (in_place) out += MoveCursor(place.Row + row, place.Column);
    out.append(drawn, start, end - start);
    if (!in_place) out += '\n';
    start = end + 1;
  }
  return out;
}

}  // namespace pavo
