#include "png/png_row_writer.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <utility>

#include "png/png_errors.h"

namespace pavo {

namespace {

extern "C" void PngWriteBytes(png_structp png, png_bytep data, png_size_t size) {
  const auto* bytes = static_cast<const PngBytes*>(png_get_io_ptr(png));
  if (!(*bytes)(data, size)) png_error(png, "write failed");
}

extern "C" void PngFlushBytes(png_structp) {}

}  // namespace

PngRowWriter::~PngRowWriter() {
  Destroy();
}

void PngRowWriter::Destroy() {
  if (png_ != nullptr) png_destroy_write_struct(&png_, &info_);
  png_ = nullptr;
  info_ = nullptr;
}

bool PngRowWriter::Begin(FILE* file, const PngImage& image, std::string& error) {
  return Begin([file](const uint8_t* bytes,
                      std::size_t count) { return std::fwrite(bytes, 1, count, file) == count; },
               image, error);
}

bool PngRowWriter::Begin(PngBytes bytes, const PngImage& image, std::string& error) {
  Destroy();
  bytes_ = std::move(bytes);
  message_.clear();
  png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, &message_, PngKeepError, PngDropWarning);
  if (png_ != nullptr) info_ = png_create_info_struct(png_);
  if (info_ == nullptr) {
    Destroy();
    error = "out of memory";
    return false;
  }
  // Nothing with a destructor is made between here and the end of the
  // function: a longjmp from libpng passes over it.
  png_color palette[256];
  png_byte alpha[256];
  if (setjmp(png_jmpbuf(png_))) {
    error = message_;
    Destroy();
    return false;
  }
  png_set_write_fn(png_, &bytes_, PngWriteBytes, PngFlushBytes);
  // Pictures of few colours in areas, or noise: unfiltered rows coded as runs
  // of one byte and Huffman codes of the bytes are fastest and stay small (a
  // noise picture near its bits a pixel); matches further back cost much
  // more time for little.
  png_set_filter(png_, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png_, 1);
  png_set_compression_strategy(png_, Z_RLE);
  const bool indexed = image.Pixels == PngPixels::Indexed;
  png_set_IHDR(png_, info_, image.Width, image.Height, indexed ? image.BitDepth : 8,
               indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (indexed) {
    const int count = static_cast<int>(image.Palette.size() < 256 ? image.Palette.size() : 256);
    for (int i = 0; i < count; ++i) {
      palette[i] = {image.Palette[i].Red, image.Palette[i].Green, image.Palette[i].Blue};
    }
    png_set_PLTE(png_, info_, palette, count);
    if (!image.Alpha.empty()) {
      const int alphas = static_cast<int>(image.Alpha.size() < 256 ? image.Alpha.size() : 256);
      for (int i = 0; i < alphas; ++i) alpha[i] = image.Alpha[i];
      png_set_tRNS(png_, info_, alpha, alphas, nullptr);
    }
  }
  png_write_info(png_, info_);
  if (indexed && image.BitDepth < 8 && !image.PackedRows) png_set_packing(png_);
  return true;
}

bool PngRowWriter::WriteRow(const uint8_t* row, std::string& error) {
  if (png_ == nullptr) {
    error = "no image begun";
    return false;
  }
  if (setjmp(png_jmpbuf(png_))) {
    error = message_;
    Destroy();
    return false;
  }
  png_write_row(png_, row);
  return true;
}

bool PngRowWriter::End(std::string& error) {
  if (png_ == nullptr) {
    error = "no image begun";
    return false;
  }
  if (setjmp(png_jmpbuf(png_))) {
    error = message_;
    Destroy();
    return false;
  }
  png_write_end(png_, info_);
  Destroy();
  return true;
}

}  // namespace pavo
