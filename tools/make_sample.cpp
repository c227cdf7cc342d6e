// Makes the bundled sample: SAMPLE.CEL, a 320 x 240 picture of our own design
// that uses every colour number (rings around the centre over a band of the
// sixteen colours in order), and SAMPLE.KCF, ten palette groups that are
// visibly different (a rainbow, warm, cool, greys, sepia, its negative, neon,
// forest, sea and pastel).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

int PixelAt(int x, int y) {
  if (y >= kHeight - 32) {
    // The band of colour numbers 0 to 15, 20 pixels each.
    return x / (kWidth / 16);
  }
  const double dx = x - kWidth / 2.0;
  const double dy = (y - (kHeight - 32) / 2.0) * 1.2;
  const double r = std::sqrt(dx * dx + dy * dy);
  const double angle = std::atan2(dy, dx);
  const int ring = static_cast<int>(r / 9.0 + 2.0 * std::sin(angle * 5.0));
  return ((ring % 15) + 15) % 15 + 1;
}

struct Rgb {
  int R, G, B;
};

// A colour 0..15 per component from a hue (0..1), saturation and value.
Rgb Hsv(double h, double s, double v) {
  h = h - std::floor(h);
  const double i = std::floor(h * 6.0);
  const double f = h * 6.0 - i;
  const double p = v * (1 - s), q = v * (1 - f * s), t = v * (1 - (1 - f) * s);
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(i) % 6) {
    case 0:
      r = v, g = t, b = p;
      break;
    case 1:
      r = q, g = v, b = p;
      break;
    case 2:
      r = p, g = v, b = t;
      break;
    case 3:
      r = p, g = q, b = v;
      break;
    case 4:
      r = t, g = p, b = v;
      break;
    default:
      r = v, g = p, b = q;
      break;
  }
  auto level = [](double c) { return static_cast<int>(std::lround(c * 15.0)); };
  return {level(r), level(g), level(b)};
}

Rgb GroupColour(int group, int k) {
  if (k == 0) return group == 5 ? Rgb{15, 15, 15} : Rgb{0, 0, 0};
  const double t = (k - 1) / 14.0;
  switch (group) {
    case 0:
      return Hsv(t * 0.9, 1.0, 1.0);  // rainbow
    case 1:
      return Hsv(0.0 + t * 0.15, 0.9, 0.4 + 0.6 * t);  // warm
    case 2:
      return Hsv(0.45 + t * 0.25, 0.8, 0.4 + 0.6 * t);  // cool
    case 3:
      return Hsv(0.0, 0.0, 0.2 + 0.8 * t);  // greys
    case 4:
      return Hsv(0.08, 0.5, 0.25 + 0.75 * t);  // sepia
    case 5: {                                  // the rainbow's negative
      const Rgb c = Hsv(t * 0.9, 1.0, 1.0);
      return {15 - c.R, 15 - c.G, 15 - c.B};
    }
    case 6:
      return Hsv(t * 3.0, 1.0, 1.0);  // neon, three turns
    case 7:
      return Hsv(0.22 + t * 0.15, 0.9, 0.3 + 0.7 * t);  // forest
    case 8:
      return Hsv(0.55 + t * 0.12, 1.0, 0.3 + 0.7 * t);  // sea
    default:
      return Hsv(t, 0.35, 1.0);  // pastel
  }
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample DIRECTORY\n");
    return 2;
  }
  const std::string dir = argv[1];

  std::vector<uint8_t> cel = {kWidth & 0xFF, kWidth >> 8, kHeight & 0xFF, kHeight >> 8};
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; x += 2) {
      cel.push_back(static_cast<uint8_t>(PixelAt(x, y) << 4 | PixelAt(x + 1, y)));
    }
  }

  std::vector<uint8_t> kcf;
  for (int g = 0; g < 10; ++g) {
    for (int k = 0; k < 16; ++k) {
      const Rgb c = GroupColour(g, k);
      kcf.push_back(static_cast<uint8_t>(c.R << 4 | c.B));
      kcf.push_back(static_cast<uint8_t>(c.G));
    }
  }

  if (!WriteFile(dir + "/SAMPLE.CEL", cel) || !WriteFile(dir + "/SAMPLE.KCF", kcf)) {
    std::fprintf(stderr, "make_sample: cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
