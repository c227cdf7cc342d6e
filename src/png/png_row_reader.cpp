/*
 * Reads a PNG through libpng in three steps: Begin takes the chunks before the image data,
 * StartRows fixes the form of the rows, and ReadRow hands them out. libpng reports failure by
 * longjmp, so each step sets its own setjmp point, passes message_ on and destroys the structs.
 * The null png_ then makes StartRows and ReadRow fail until the next Begin. Trouble with the file
 * takes the same path but also sets file_failed_.
 */
#include "png/png_row_reader.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>

#include "png/png_errors.h"

namespace pavo {

namespace {

// The chunks skipped besides the unknown ones: none of them changes a pixel.
constexpr png_byte kSkippedChunks[] = "tEXt\0zTXt\0iTXt\0tIME\0eXIf\0iCCP\0sPLT\0hIST\0";
// Counts names, not bytes: each is four letters and a NUL, so a name added above must raise this
// too.
constexpr int kSkippedCount = 8;
// The most any chunk that is kept may take when decompressed.
constexpr png_alloc_size_t kChunkBytesMax = 1 << 20;

}  // namespace

// libpng's reads of the file: an end or a failure is told apart from
// damaged image data.
void ReadPngBytes(png_struct_def* png, unsigned char* data, std::size_t length) {
  auto* reader = static_cast<PngRowReader*>(png_get_io_ptr(png));
  errno = 0;
  const std::size_t got = std::fread(data, 1, length, reader->file_);
  if (got == length) return;
  reader->file_failed_ = true;
  // Saved before the string work below, which may change errno; 0 means the failed read set no
  // cause, and EIO stands in.
  const int cause = errno;
  // Nothing with a destructor may be alive when png_error jumps back.
  reader->file_message_ =
      std::ferror(reader->file_) != 0
          ? std::string("cannot be read: ") + std::strerror(cause != 0 ? cause : EIO)
          : "the file ends early";
  // Does not return: control lands at the setjmp point of the method now inside libpng.
  png_error(png, reader->file_message_.c_str());
}

extern "C" void PngReadCallback(png_structp png, png_bytep data, size_t length) {
  ReadPngBytes(png, data, length);
}

bool HasPngSignature(const uint8_t* bytes, std::size_t count) {
  return count >= 8 && png_sig_cmp(bytes, 0, 8) == 0;
}

PngRowReader::~PngRowReader() {
  Destroy();
}

void PngRowReader::Destroy() {
  if (png_ != nullptr) png_destroy_read_struct(&png_, &info_, nullptr);
  png_ = nullptr;
  info_ = nullptr;
}

// The caller keeps ownership of file, which is read from its current position and must stay open
// until the last row.
bool PngRowReader::Begin(FILE* file, std::string& error) {
  Destroy();
  header_ = PngHeader{};
  whole_.clear();
  next_row_ = 0;
  message_.clear();
  file_ = file;
  file_failed_ = false;
  png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &message_, PngKeepError, PngDropWarning);
  if (png_ != nullptr) info_ = png_create_info_struct(png_);
  // Covers both failures, as info_ is also null when png_ could not be made.
  if (info_ == nullptr) {
    Destroy();
    error = "out of memory";
    return false;
  }
  png_uint_32 width = 0, height = 0;
  int bit_depth = 0, colour_type = 0, interlace = 0;
  png_colorp palette = nullptr;
  int palette_count = 0;
  png_bytep alpha = nullptr;
  int alpha_count = 0;
  if (setjmp(png_jmpbuf(png_))) {
    error = message_;
    Destroy();
    return false;
  }
  png_set_read_fn(png_, this, PngReadCallback);
  png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  // The count of 0 above sets the default for unknown chunks; this call names known ones.
  png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks, kSkippedCount);
  png_set_chunk_malloc_max(png_, kChunkBytesMax);
  png_read_info(png_, info_);
  png_get_IHDR(png_, info_, &width, &height, &bit_depth, &colour_type, &interlace, nullptr,
               nullptr);
  if (colour_type == PNG_COLOR_TYPE_PALETTE) {
    png_get_PLTE(png_, info_, &palette, &palette_count);
    if (png_get_valid(png_, info_, PNG_INFO_tRNS)) {
      png_get_tRNS(png_, info_, &alpha, &alpha_count, nullptr);
    }
  }
  header_.Width = width;
  header_.Height = height;
  header_.BitDepth = bit_depth;
  header_.Indexed = colour_type == PNG_COLOR_TYPE_PALETTE;
  header_.Interlaced = interlace != PNG_INTERLACE_NONE;
  // palette and alpha point into libpng's structs, which Destroy frees, hence the copies. Both
  // counts stay 0 for an image that is not indexed.
  for (int i = 0; i < palette_count; ++i) {
    header_.Palette.push_back({palette[i].red, palette[i].green, palette[i].blue});
  }
  header_.Alpha.assign(alpha, alpha + alpha_count);
  return true;
}

bool PngRowReader::StartRows(PngRows rows, std::string& error) {
  if (png_ == nullptr) {
    error = "no image begun";
    return false;
  }
  if (rows == PngRows::Indices && !header_.Indexed) {
    error = "not an indexed image";
    return false;
  }
  if (setjmp(png_jmpbuf(png_))) {
    error = message_;
    Destroy();
    return false;
  }
  if (rows == PngRows::Indices) {
    // One index a byte: at 4 bits, a stored 0x3A becomes 3, then 10.
    png_set_packing(png_);
  } else {
    png_set_expand(png_);  // palette to RGB, low-bit grey to 8 bits, tRNS to alpha
    png_set_scale_16(png_);
    png_set_gray_to_rgb(png_);
    png_set_add_alpha(png_, 0xFF, PNG_FILLER_AFTER);
  }
  // Must precede png_read_update_info, which settles the row size from the transforms chosen: 640
  // RGBA pixels give 2560 bytes.
  const int passes = png_set_interlace_handling(png_);
  png_read_update_info(png_, info_);
  row_bytes_ = png_get_rowbytes(png_, info_);
  if (passes > 1) {
    // Every pass writes into rows of the whole picture.
    whole_.assign(row_bytes_ * header_.Height, 0);
    // An interlaced image is decoded here in full, so damage in it fails StartRows and ReadRow
    // only copies.
    for (int pass = 0; pass < passes; ++pass) {
      for (uint32_t y = 0; y < header_.Height; ++y) {
        png_read_row(png_, whole_.data() + row_bytes_ * y, nullptr);
      }
    }
  }
  return true;
}

bool PngRowReader::ReadRow(uint8_t* row, std::string& error) {
  if (png_ == nullptr) {
    error = "no image begun";
    return false;
  }
  if (next_row_ >= header_.Height) {
    error = "no rows left";
    return false;
  }
  if (!whole_.empty()) {
    std::memcpy(row, whole_.data() + row_bytes_ * next_row_++, row_bytes_);
    return true;
  }
  // Set anew for each row, since a jump point dies when the function that set it returns.
  if (setjmp(png_jmpbuf(png_))) {
    error = message_;
    Destroy();
    return false;
  }
  png_read_row(png_, row, nullptr);
  ++next_row_;
  return true;
}

}  // namespace pavo
