/*
 * Decodes a JPEG stream to RGBA through libjpeg, with an error manager and a data source of its
 * own. ReadJpeg reads the header, finds the EXIF orientation, lets the caller choose the scale,
 * checks the scaled size, and only then has Decode allocate and fill the pixels, which are turned
 * last. An error inside libjpeg or in the source's callbacks ends in JpegFail, which jumps back to
 * the setjmp in ReadJpeg. Frames that such a jump crosses must therefore hold no objects with
 * destructors.
 */
#include "convert/jpeg_reader.h"

// jpeglib.h needs size_t and FILE declared before it: the header above does.
#include <jerror.h>
#include <jpeglib.h>

#include <cerrno>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

namespace pavo {

namespace {

constexpr std::size_t kReadBytes = 64 * 1024;
// The most pixels a decoded image may have: 4 bytes each.
constexpr uint64_t kMostPixels = uint64_t{1} << 28;

// Manager must stay the first member: libjpeg hands back only a pointer to it, which JpegFail
// casts to the whole Failure.
struct Failure {
  jpeg_error_mgr Manager{};
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX] = {};
  bool FileFailed = false;
};

// Must not return, since libjpeg does not expect to go on after error_exit. A message already set
// by JpegFill is kept, because FileFailed is true by then.
extern "C" void JpegFail(j_common_ptr info) {
  auto* failure = reinterpret_cast<Failure*>(info->err);
  if (info->err->msg_code == JERR_OUT_OF_MEMORY) {
    failure->FileFailed = true;  // the message is whole, as for the file's failures
    std::snprintf(failure->Message, sizeof failure->Message, "out of memory");
  } else if (!failure->FileFailed) {
    (*info->err->format_message)(info, failure->Message);
  }
  std::longjmp(failure->Jump, 1);
}

// Warnings about data that is slightly damaged are the decoder's to mend.
extern "C" void JpegNotice(j_common_ptr, int) {}

// The file read through a buffer of our own, so that its end and a failed
// read are told apart from damaged data.
struct Source {
  // First member for the same reason as in Failure: the callbacks cast info->src to Source.
  jpeg_source_mgr Manager{};
  FILE* File = nullptr;
  Failure* Failed = nullptr;
  std::vector<JOCTET> Buffer;
};

// Nothing to prepare: Manager starts with no bytes in the buffer, so the first need for data calls
// JpegFill.
extern "C" void JpegStart(j_decompress_ptr) {}

extern "C" boolean JpegFill(j_decompress_ptr info) {
  auto* source = reinterpret_cast<Source*>(info->src);
  // Cleared so that an errno left by an earlier call is not reported as the cause; EIO stands in
  // when fread sets none.
  errno = 0;
  const std::size_t got = std::fread(source->Buffer.data(), 1, source->Buffer.size(), source->File);
  if (got == 0) {
    Failure* failure = source->Failed;
    failure->FileFailed = true;
    const int cause = errno != 0 ? errno : EIO;
    // The temporary string is gone by the end of this statement, before JpegFail jumps away.
    std::snprintf(failure->Message, sizeof failure->Message, "%s",
                  std::ferror(source->File) != 0
                      ? (std::string("cannot be read: ") + std::strerror(cause)).c_str()
                      : "the file ends early");
    JpegFail(reinterpret_cast<j_common_ptr>(info));
  }
  source->Manager.next_input_byte = source->Buffer.data();
  source->Manager.bytes_in_buffer = got;
  return TRUE;
}

// A skip may reach past the buffer: with 1000 bytes left, skipping 100000 uses those, then a full
// buffer of 65536, then 33464 of the next. A skip past the end of the file fails in JpegFill.
extern "C" void JpegSkip(j_decompress_ptr info, long count) {
  auto* source = reinterpret_cast<Source*>(info->src);
  while (count > 0) {
    if (source->Manager.bytes_in_buffer == 0) JpegFill(info);
    const auto take =
        std::min<std::size_t>(static_cast<std::size_t>(count), source->Manager.bytes_in_buffer);
    source->Manager.next_input_byte += take;
    source->Manager.bytes_in_buffer -= take;
    count -= static_cast<long>(take);
  }
}

extern "C" void JpegTerm(j_decompress_ptr) {}

// Reads an unsigned number of up to 4 bytes in either byte order: 01 12 with big, or 12 01
// without, gives 0x0112. The caller checks the bounds.
uint32_t Get(const uint8_t* p, int bytes, bool big) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = big ? v << 8 | p[i] : v | uint32_t{p[i]} << (8 * i);
  return v;
}

// Decodes into image; run inside the jump buffer. The CMYK of Adobe's files
// is stored inverted.
void Decode(jpeg_decompress_struct& info, RgbaImage& image, std::vector<JSAMPLE>& cmyk_row) {
  const bool cmyk = info.out_color_space == JCS_CMYK;
  const bool inverted = cmyk && info.saw_Adobe_marker;
  jpeg_start_decompress(&info);
  image.Width = info.output_width;
  image.Height = info.output_height;
  image.Pixels.assign(std::size_t{image.Width} * image.Height * 4, 0);
  cmyk_row.assign(cmyk ? std::size_t{image.Width} * 4 : 0, 0);
  while (info.output_scanline < info.output_height) {
    uint8_t* row = image.Row(info.output_scanline);
    // RGBA rows are decoded straight into the image, alpha included; CMYK rows go through
    // cmyk_row.
    JSAMPROW into = cmyk ? cmyk_row.data() : row;
    jpeg_read_scanlines(&info, &into, 1);
    if (!cmyk) continue;
    for (uint32_t x = 0; x < image.Width; ++x) {
      const JSAMPLE* p = cmyk_row.data() + std::size_t{x} * 4;
      const int k = inverted ? p[3] : 255 - p[3];
      for (int c = 0; c < 3; ++c) {
        const int v = inverted ? p[c] : 255 - p[c];
        // Adding 127 rounds to the nearest: v = 200 and k = 128 give 25727 / 255 = 100.
        row[4 * x + c] = static_cast<uint8_t>((v * k + 127) / 255);
      }
      row[4 * x + 3] = 0xFF;
    }
  }
  jpeg_finish_decompress(&info);
}

}  // namespace

int ExifOrientation(const uint8_t* data, std::size_t size) {
  // 14 bytes are the 6 of the EXIF mark and the 8 of the TIFF header, so the reads up to the
  // directory's offset stay inside.
  if (size < 14 || std::memcmp(data, "Exif\0\0", 6) != 0) return 1;
  const uint8_t* tiff = data + 6;
  const std::size_t length = size - 6;
  bool big = false;
  if (std::memcmp(tiff, "MM\0*", 4) == 0) {
    big = true;
  } else if (std::memcmp(tiff, "II*\0", 4) != 0) {
    return 1;
  }
  const uint32_t ifd = Get(tiff + 4, 4, big);
  // Offsets count from the TIFF header. The first comparison keeps the subtraction from wrapping
  // below zero.
  if (ifd > length || length - ifd < 2) return 1;
  const uint32_t entries = Get(tiff + ifd, 2, big);
  for (uint32_t i = 0; i < entries; ++i) {
    // 64 bits, so that a huge offset cannot wrap past the check below. With ifd = 8 the entries
    // start at 10, 22, 34.
    const uint64_t at = uint64_t{ifd} + 2 + uint64_t{i} * 12;
    if (at + 12 > length) break;
    const uint8_t* entry = tiff + at;
    if (Get(entry, 2, big) == 0x0112 && Get(entry + 2, 2, big) == 3) {
      // A SHORT fills the first two bytes of the 4-byte value field in both byte orders, so two
      // bytes are read, not four.
      const uint32_t value = Get(entry + 8, 2, big);
      return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
  }
  return 1;
}

// The file stays open and remains the caller's. The image is emptied when libjpeg fails and left
// untouched when the size is refused.
bool ReadJpeg(FILE* file, const JpegScaleChoice& choose, RgbaImage& image, std::string& error,
              JpegFailure& failure_kind) {
  jpeg_decompress_struct info{};
  Failure failure;
  Source source;
  source.File = file;
  source.Failed = &failure;
  source.Buffer.resize(kReadBytes);
  // Set before jpeg_create_decompress, which already reports its errors through it; src is set
  // after, because that call clears the struct.
  info.err = jpeg_std_error(&failure.Manager);
  failure.Manager.error_exit = JpegFail;
  failure.Manager.emit_message = JpegNotice;
  // What must outlive a jump back is made before it is set.
  volatile int orientation = 1;  // changed after the jump buffer is set
  std::string refusal;
  std::vector<JSAMPLE> cmyk_row;
  if (setjmp(failure.Jump) != 0) {
    jpeg_destroy_decompress(&info);
    image = {};
    error = failure.Message;
    failure_kind = failure.FileFailed ? JpegFailure::File : JpegFailure::Damaged;
    return false;
  }
  jpeg_create_decompress(&info);
  source.Manager.init_source = JpegStart;
  source.Manager.fill_input_buffer = JpegFill;
  source.Manager.skip_input_data = JpegSkip;
  source.Manager.resync_to_restart = jpeg_resync_to_restart;
  source.Manager.term_source = JpegTerm;
  info.src = &source.Manager;
  // Asked for before the header is read, as libjpeg otherwise drops these segments.
  jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&info, TRUE);
  for (jpeg_saved_marker_ptr marker = info.marker_list; marker != nullptr; marker = marker->next) {
    if (marker->marker == JPEG_APP0 + 1) {
      orientation = ExifOrientation(marker->data, marker->data_length);
      // Other data, such as XMP, also travels in APP1 and yields 1, so the search goes on.
      if (orientation != 1) break;
    }
  }
  const bool turns = OrientationTurns(orientation);
  // The choice is made on the size as seen: a 4000 x 3000 image that turns is offered as 3000 x
  // 4000.
  const uint32_t seen_width = turns ? info.image_height : info.image_width;
  const uint32_t seen_height = turns ? info.image_width : info.image_height;
  const int denominator = choose(seen_width, seen_height, refusal);
  if (denominator == 0) {
    jpeg_destroy_decompress(&info);
    error = refusal;
    failure_kind = JpegFailure::Refused;
    return false;
  }
  info.scale_num = 1;
  info.scale_denom = static_cast<unsigned>(denominator);
  // libjpeg converts YCCK only to CMYK, not to RGB, so Decode does the rest for both.
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  // Gives the scaled size before anything is allocated, so the limit applies to the output: 40000
  // x 40000 is refused at full size but passes at 1/4.
  jpeg_calc_output_dimensions(&info);
  if (uint64_t{info.output_width} * info.output_height > kMostPixels) {
    error = std::to_string(info.output_width) + " x " + std::to_string(info.output_height) +
            " pixels: too large to convert";
    jpeg_destroy_decompress(&info);
    failure_kind = JpegFailure::Refused;
    return false;
  }
  // The pixel buffers may throw when memory runs out; libjpeg's own memory is released before the
  // exception goes on.
  try {
    Decode(info, image, cmyk_row);
  } catch (...) {
    jpeg_destroy_decompress(&info);
    throw;
  }
  jpeg_destroy_decompress(&info);
  image = Orient(std::move(image), orientation);
  return true;
}

}  // namespace pavo
