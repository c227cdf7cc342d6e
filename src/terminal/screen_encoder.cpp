#include "terminal/screen_encoder.h"

#include <chafa.h>

#include <algorithm>
#include <bit>
#include <string_view>
#include <vector>

#include "png/png_frame.h"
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

}  // namespace

ScreenEncoder::ScreenEncoder(TerminalForm form) : form_(form), term_info_(ModelTermInfo(form)) {}

ScreenEncoder::~ScreenEncoder() {
  if (canvas_ != nullptr) chafa_canvas_unref(canvas_);
  chafa_term_info_unref(term_info_);
}

void ScreenEncoder::Prepare(const PicturePlace& place) {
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

bool CanDraw(TerminalForm form, const PicturePlace& place) {
  if (place.Columns <= 0 || place.Rows <= 0) return false;
  // libchafa's sixel encoder works in bands of six pixel rows.
  return form != TerminalForm::Sixel || place.HeightPixels() >= kSixelBand;
}

std::string ScreenEncoder::Encode(const Frame& frame, const uint32_t* argb,
                                  const PicturePlace& place, bool in_place,
                                  const ConsoleText* text) {
  if (!CanDraw(form_, place)) return {};
  std::string out;
  // Not in place the picture starts at the cursor's line, as far in as the
  // place's column.
  const std::string indent =
      place.Column > 0 ? "\x1B[" + std::to_string(place.Column) + "C" : std::string();
  if (form_ == TerminalForm::Kitty || form_ == TerminalForm::Iterm) {
    std::vector<uint8_t> png;
    std::string error;
    const auto bytes = [&png](const uint8_t* data, std::size_t count) {
      png.insert(png.end(), data, data + count);
      return true;
    };
    if (!WritePngBytes(frame, bytes, error)) return {};
    out += in_place ? MoveCursor(place.Row, place.Column) : "\r" + indent;
    if (form_ == TerminalForm::Kitty) {
      AppendKittyImage(png, place, in_place, out);
    } else {
      AppendItermImage(png, place, out);
    }
    if (!in_place) out += "\r\n";
    return out;
  }
  Prepare(place);
  chafa_canvas_draw_all_pixels(canvas_, kArgbWords, reinterpret_cast<const guint8*>(argb),
                               kFrameWidth, kFrameHeight, kFrameWidth * 4);
  GString* printed = chafa_canvas_print(canvas_, term_info_);
  std::string drawn(printed->str, printed->len);
  g_string_free(printed, TRUE);
  if (form_ == TerminalForm::Sixel) {
    out += in_place ? MoveCursor(place.Row, place.Column) : "\r" + indent;
    out += drawn;
    if (!in_place) out += "\r\n";
    return out;
  }
  // Symbols: libchafa's rows end in line ends.
  int row = 0;
  for (size_t start = 0; start < drawn.size(); ++row) {
    const size_t end = std::min(drawn.find('\n', start), drawn.size());
    out += in_place ? MoveCursor(place.Row + row, place.Column) : "\r" + indent;
    out.append(drawn, start, end - start);
    if (!in_place) out += "\r\n";
    start = end + 1;
  }
  if (text != nullptr) out += TextOverSymbols(*text, frame, place, form_, in_place);
  return out;
}

void ScreenEncoder::AppendKittyImage(const std::vector<uint8_t>& png, const PicturePlace& place,
                                     bool in_place, std::string& out) {
  std::string base64;
  AppendBase64(png.data(), png.size(), base64);
  // In place the new image goes over the one shown under the other of two
  // ids, which is deleted only once the new one is there: the terminal never
  // shows the cells empty. C=1 leaves the cursor where it is.
  std::string control =
      "a=T,f=100,q=2,c=" + std::to_string(place.Columns) + ",r=" + std::to_string(place.Rows);
  uint32_t drawn_id = 0;
  if (in_place) {
    drawn_id = kitty_shown_id_ == kKittyImageIds[0] ? kKittyImageIds[1] : kKittyImageIds[0];
    control += ",i=" + std::to_string(drawn_id) + ",p=1,C=1";
  }
  for (size_t at = 0; at < base64.size() || at == 0; at += kKittyChunk) {
    const bool last = at + kKittyChunk >= base64.size();
    out += "\x1B_G";
    if (at == 0) out += control + ",";
    out += last ? "m=0;" : "m=1;";
    out.append(base64, at, std::min(kKittyChunk, base64.size() - std::min(at, base64.size())));
    out += "\x1B\\";
  }
  if (in_place) {
    if (kitty_shown_id_ != 0)
      out += "\x1B_Ga=d,d=I,q=2,i=" + std::to_string(kitty_shown_id_) + "\x1B\\";
    kitty_shown_id_ = drawn_id;
  }
}

void ScreenEncoder::AppendItermImage(const std::vector<uint8_t>& png, const PicturePlace& place,
                                     std::string& out) {
  out += "\x1B]1337;File=size=" + std::to_string(png.size()) +
         ";inline=1;width=" + std::to_string(place.Columns) +
         ";height=" + std::to_string(place.Rows) + ";preserveAspectRatio=1:";
  AppendBase64(png.data(), png.size(), out);
  out += '\a';
}

}  // namespace pavo
