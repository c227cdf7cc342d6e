// Placeholder: an empty glyph table until the text screen's glyphs are made.
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  FILE* out = std::fopen(argv[3], "w");
  if (out == nullptr) return 1;
  std::fputs("// generated\nnamespace pavo { int kGlyphTablePlaceholder = 0; }\n", out);
  std::fclose(out);
  return 0;
}
