// Makes the pictures of tools/bench-process.sh: a 640 x 800 CEL picture,
// smooth (rings of the fifteen colours 1 to 15 around the centre, bent by a
// wave) or random noise, with a KCF palette, and the same picture for other
// programs: its packed 4-bit pixels as a raw grey file (PIC.gray) and palette
// group 0, the colours of the pixel values 0 to 15, as a 16 x 1 PPM (PAL.ppm).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 800;

int SmoothPixel(int x, int y) {
  const double dx = x - kWidth / 2.0, dy = (y - kHeight / 2.0) * 1.2;
  const double r = std::sqrt(dx * dx + dy * dy);
  const int ring = static_cast<int>(r / 9.0 + 2.0 * std::sin(std::atan2(dy, dx) * 5.0));
  return ((ring % 15) + 15) % 15 + 1;
}

// Palette group 0: sixteen distinct colours, components 0 to 15.
struct Rgb {
  int r, g, b;
};
Rgb Colour(int k) {
  return {(k * 7) % 16, (k * 11 + 3) % 16, 15 - k};
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string kind = argc == 3 ? argv[1] : "";
  if (kind != "smooth" && kind != "noise") {
    std::fprintf(stderr, "usage: bench_picture smooth|noise DIRECTORY\n");
    return 2;
  }
  const std::string dir = argv[2];
  std::mt19937 rng(12345);
  std::vector<uint8_t> pixels;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; x += 2) {
      const int left = kind == "noise" ? static_cast<int>(rng() & 15) : SmoothPixel(x, y);
      const int right = kind == "noise" ? static_cast<int>(rng() & 15) : SmoothPixel(x + 1, y);
      pixels.push_back(static_cast<uint8_t>(left << 4 | right));
    }
  }
  std::vector<uint8_t> cel = {kWidth & 0xFF, kWidth >> 8, kHeight & 0xFF, kHeight >> 8};
  cel.insert(cel.end(), pixels.begin(), pixels.end());

  std::vector<uint8_t> kcf;
  for (int g = 0; g < 10; ++g) {
    for (int k = 0; k < 16; ++k) {
      const Rgb c = Colour(k);
      kcf.push_back(static_cast<uint8_t>(c.r << 4 | c.b));
      kcf.push_back(static_cast<uint8_t>(c.g));
    }
  }

  const std::string header = "P6\n16 1\n255\n";
  std::vector<uint8_t> ppm(header.begin(), header.end());
  for (int v = 0; v < 16; ++v) {
    const Rgb c = Colour(v);
    for (int component : {c.r, c.g, c.b}) ppm.push_back(static_cast<uint8_t>(17 * component));
  }

  if (!WriteFile(dir + "/PIC.CEL", cel) || !WriteFile(dir + "/PAL.KCF", kcf) ||
      !WriteFile(dir + "/PIC.gray", pixels) || !WriteFile(dir + "/PAL.ppm", ppm)) {
    std::fprintf(stderr, "bench_picture: cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
