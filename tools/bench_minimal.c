/* The yardstick of tools/bench-process.sh: the least a program can do for
 * the output of pavo's headless run to a screenshot of a 640-pixel-wide CEL
 * picture. It reads the CEL file whole and palette group 0 of the KCF file,
 * and writes the picture's first 400 lines as a 640 x 400 PNG of 4-bit
 * palette indices with libpng, coded as pavo codes a frame of the graphics
 * screen (unfiltered rows, zlib level 1, run-length strategy), under a
 * temporary name that is then renamed. A CEL row of 640 pixels is already a
 * PNG row of 4-bit indices (two pixels a byte, the left one high), so the
 * rows go to libpng as they were read.
 *   bench_minimal PIC.CEL PAL.KCF OUT.png */
#include <fcntl.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <zlib.h>

enum { kWidth = 640, kHeight = 400, kRowBytes = kWidth / 2, kHeaderBytes = 4 };

/* The whole file in a buffer of its own; NULL when it cannot be read. */
static unsigned char* ReadWhole(const char* path, size_t* size) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return NULL;
  const off_t length = lseek(fd, 0, SEEK_END);
  unsigned char* bytes = length > 0 ? malloc((size_t)length) : NULL;
  size_t have = 0;
  if (bytes != NULL && lseek(fd, 0, SEEK_SET) == 0) {
    ssize_t got = 0;
    while (have < (size_t)length && (got = read(fd, bytes + have, (size_t)length - have)) > 0) {
      have += (size_t)got;
    }
  }
  close(fd);
  if (bytes == NULL || have != (size_t)length) {
    free(bytes);
    return NULL;
  }
  *size = have;
  return bytes;
}

static int Fail(const char* what, const char* path) {
  fprintf(stderr, "bench_minimal: %s %s\n", what, path);
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: bench_minimal PIC.CEL PAL.KCF OUT.png\n");
    return 2;
  }
  size_t cel_size = 0, kcf_size = 0;
  unsigned char* cel = ReadWhole(argv[1], &cel_size);
  if (cel == NULL) return Fail("cannot read", argv[1]);
  const int width = cel[0] | cel[1] << 8, height = cel[2] | cel[3] << 8;
  if (width != kWidth || height < kHeight ||
      cel_size < kHeaderBytes + (size_t)kHeight * kRowBytes) {
    return Fail("is no CEL picture of 640 x 400 or more:", argv[1]);
  }
  unsigned char* kcf = ReadWhole(argv[2], &kcf_size);
  if (kcf == NULL || kcf_size < 32) return Fail("cannot read", argv[2]);

  /* Palette group 0: red in the high nibble and blue in the low one of the
   * first byte, green in the second; a 4-bit component v is 17 x v. */
  png_color palette[16];
  for (int i = 0; i < 16; ++i) {
    palette[i].red = (png_byte)(17 * (kcf[2 * i] >> 4));
    palette[i].green = (png_byte)(17 * (kcf[2 * i + 1] & 15));
    palette[i].blue = (png_byte)(17 * (kcf[2 * i] & 15));
  }

  char temporary[4096];
  snprintf(temporary, sizeof temporary, "%s.tmp%d", argv[3], (int)getpid());
  FILE* file = fopen(temporary, "wbx");
  if (file == NULL) return Fail("cannot write", temporary);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    fclose(file);
    unlink(temporary);
    return Fail("cannot write", argv[3]);
  }
  png_init_io(png, file);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 1);
  png_set_compression_strategy(png, Z_RLE);
  png_set_IHDR(png, info, kWidth, kHeight, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette, 16);
  png_write_info(png, info);
  for (int y = 0; y < kHeight; ++y) png_write_row(png, cel + kHeaderBytes + (size_t)y * kRowBytes);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  if (fclose(file) != 0 || rename(temporary, argv[3]) != 0) {
    unlink(temporary);
    return Fail("cannot write", argv[3]);
  }
  free(kcf);
  free(cel);
  return 0;
}
