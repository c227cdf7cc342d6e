// Makes the program's icons from a screenshot of the sample: a square of the
// screen cut round into a disc, scaled to each icon size, written as RGBA PNG
// files DIRECTORY/SIZExSIZE/apps/pavo.png (the hicolor theme's layout).
//
//   make_icons SCREENSHOT.png LEFT TOP SIDE DIRECTORY SIZE...
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

struct Image {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Rgb;  // three bytes a pixel, rows top to bottom
};

bool ReadRgb(const std::string& path, Image& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
    std::fprintf(stderr, "make_icons: %s: %s\n", path.c_str(), png.message);
    return false;
  }
  png.format = PNG_FORMAT_RGB;
  image.Width = static_cast<int>(png.width);
  image.Height = static_cast<int>(png.height);
  image.Rgb.resize(PNG_IMAGE_SIZE(png));
  if (png_image_finish_read(&png, nullptr, image.Rgb.data(), 0, nullptr) == 0) {
    std::fprintf(stderr, "make_icons: %s: %s\n", path.c_str(), png.message);
    return false;
  }
  return true;
}

// One colour component at (x, y) in source pixels, between the centres of the
// four nearest pixels.
double Bilinear(const Image& image, double x, double y, int component) {
  const double fx = std::clamp(x - 0.5, 0.0, image.Width - 1.0);
  const double fy = std::clamp(y - 0.5, 0.0, image.Height - 1.0);
  const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
  const int x1 = std::min(x0 + 1, image.Width - 1), y1 = std::min(y0 + 1, image.Height - 1);
  const double tx = fx - x0, ty = fy - y0;
  auto at = [&](int px, int py) { return image.Rgb[(py * image.Width + px) * 3 + component]; };
  return (at(x0, y0) * (1 - tx) + at(x1, y0) * tx) * (1 - ty) +
         (at(x0, y1) * (1 - tx) + at(x1, y1) * tx) * ty;
}

// The square of side `side` at (left, top) as a disc of size x size pixels:
// every output pixel averages 8 x 8 samples, so that both the scaling and the
// disc's edge are smooth.
std::vector<uint8_t> MakeIcon(const Image& image, int left, int top, int side, int size) {
  constexpr int kSamples = 8;
  std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4);
  const double scale = static_cast<double>(side) / size;
  const double radius = size / 2.0;
  for (int oy = 0; oy < size; ++oy) {
    for (int ox = 0; ox < size; ++ox) {
      double sum[3] = {0, 0, 0};
      int inside = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const double u = ox + (sx + 0.5) / kSamples, v = oy + (sy + 0.5) / kSamples;
          if (std::hypot(u - radius, v - radius) > radius) continue;
          ++inside;
          for (int c = 0; c < 3; ++c)
            sum[c] += Bilinear(image, left + u * scale, top + v * scale, c);
        }
      }
      uint8_t* out = &rgba[(static_cast<size_t>(oy) * size + ox) * 4];
      for (int c = 0; c < 3; ++c) {
        out[c] = inside == 0 ? 0 : static_cast<uint8_t>(std::lround(sum[c] / inside));
      }
      out[3] = static_cast<uint8_t>(std::lround(255.0 * inside / (kSamples * kSamples)));
    }
  }
  return rgba;
}

// Writes under a temporary name beside the file, then renames.
bool WriteRgba(const std::string& path, int size, const std::vector<uint8_t>& rgba) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(size);
  png.height = static_cast<png_uint_32>(size);
  png.format = PNG_FORMAT_RGBA;
  const std::string temporary = path + ".tmp";
  if (png_image_write_to_file(&png, temporary.c_str(), 0, rgba.data(), 0, nullptr) == 0) {
    std::fprintf(stderr, "make_icons: %s: %s\n", temporary.c_str(), png.message);
    std::remove(temporary.c_str());
    return false;
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::perror(path.c_str());
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7) {
    std::fprintf(stderr, "usage: make_icons SCREENSHOT.png LEFT TOP SIDE DIRECTORY SIZE...\n");
    return 2;
  }
  Image image;
  if (!ReadRgb(argv[1], image)) return 1;
  const int left = std::atoi(argv[2]), top = std::atoi(argv[3]), side = std::atoi(argv[4]);
  if (side <= 0 || left < 0 || top < 0 || left + side > image.Width || top + side > image.Height) {
    std::fprintf(stderr, "make_icons: the square is not inside the %d x %d screenshot\n",
                 image.Width, image.Height);
    return 2;
  }
  const std::string directory = argv[5];
  for (int i = 6; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size <= 0) {
      std::fprintf(stderr, "make_icons: bad size \"%s\"\n", argv[i]);
      return 2;
    }
    const std::string dimensions = std::to_string(size) + "x" + std::to_string(size);
    const std::filesystem::path apps = std::filesystem::path(directory) / dimensions / "apps";
    std::error_code error;
    std::filesystem::create_directories(apps, error);
    if (error) {
      std::fprintf(stderr, "make_icons: %s: %s\n", apps.c_str(), error.message().c_str());
      return 1;
    }
    if (!WriteRgba((apps / "pavo.png").string(), size, MakeIcon(image, left, top, side, size))) {
      return 1;
    }
  }
  return 0;
}
