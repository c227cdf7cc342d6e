// Pictures and palettes of our own for the page's tests, made as bytes: a CEL
// file is a width and a height (16-bit, low byte first) and rows of packed
// 4-bit pixels, the left pixel in the high nibble; a KCF file is ten groups
// of sixteen colours, each a byte of red (high nibble) and blue and a byte of
// green.

export function cel(width, height, pixel) {
  const rowBytes = (width + 1) >> 1;
  const bytes = new Uint8Array(4 + rowBytes * height);
  bytes.set([width & 0xff, width >> 8, height & 0xff, height >> 8]);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const at = 4 + y * rowBytes + (x >> 1);
      bytes[at] |= (pixel(x, y) & 15) << ((x & 1) === 0 ? 4 : 0);
    }
  }
  return bytes;
}

export function kcf(colour) {
  const bytes = new Uint8Array(320);
  for (let group = 0; group < 10; ++group) {
    for (let k = 0; k < 16; ++k) {
      const [red, green, blue] = colour(group, k);
      bytes[32 * group + 2 * k] = (red << 4) | blue;
      bytes[32 * group + 2 * k + 1] = green;
    }
  }
  return bytes;
}

// Stripes and diagonals that use every colour number, so that a picture put
// one pixel wrong, or coloured by the wrong group, shows.
const pattern = (x, y) => ((x >> 3) + (y >> 2) + ((x ^ y) & 1) * 5) & 15;

// Each group a different walk through the colours; no two groups alike.
const palette = (group, k) => [(k + group) & 15, (k * 3 + group * 5) & 15, (15 - k + group * 7) & 15];

// name -> bytes of every fixture file.
export const fixtureFiles = {
  "PIC.CEL": cel(203, 150, pattern),  // odd width: a padding nibble on every row
  "PAL.KCF": kcf(palette),
  "OTHER.CCB": kcf((group, k) => [k, 15 - k, (k + group) & 15]),
  "TALL.CEL": cel(320, 640, (x, y) => pattern(x, y) ^ ((y >> 6) & 15)),  // 640 rows, for -P
  "WIDE.CEL": cel(648, 8, pattern),   // wider than the screen
  "SHORT.CEL": new Uint8Array([0x10, 0x00, 0x10]),  // ends inside its header
  "PIC.BMP": cel(16, 16, pattern),    // not a CEL file's name
};
// A name in Japanese: UTF-8 on disk and in the module's file system alike.
fixtureFiles["絵の具.CEL"] = fixtureFiles["PIC.CEL"];
