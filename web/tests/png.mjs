// Reads a PNG file into RGB bytes (8-bit samples, or palette indices of 1, 2,
// 4 or 8 bits; palette, grey, RGB or RGBA; not interlaced): enough for pavo's
// screenshots and the browser's.
import zlib from "node:zlib";

function paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

export function decodePng(file) {
  let at = 8;
  let width = 0, height = 0, depth = 8, colourType = 0, palette = null;
  const data = [];
  while (at < file.length) {
    const length = file.readUInt32BE(at);
    const type = file.toString("latin1", at + 4, at + 8);
    const body = file.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      depth = body[8];
      colourType = body[9];
      if ((depth !== 8 && !(colourType === 3 && [1, 2, 4].includes(depth))) || body[12] !== 0) {
        throw new Error("only 8-bit samples or palette indices, non-interlaced PNG");
      }
    } else if (type === "PLTE") {
      palette = body;
    } else if (type === "IDAT") {
      data.push(body);
    }
    at += 12 + length;
  }
  const channels = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 }[colourType];
  const raw = zlib.inflateSync(Buffer.concat(data));
  // Filters work on bytes: a pixel of fewer than 8 bits counts as one byte.
  const stride = Math.ceil((width * channels * depth) / 8);
  const step = Math.max(1, (channels * depth) / 8);
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= step ? rows[y * stride + i - step] : 0;
      const b = y > 0 ? rows[(y - 1) * stride + i] : 0;
      const c = i >= step && y > 0 ? rows[(y - 1) * stride + i - step] : 0;
      const predictor = [0, a, b, (a + b) >> 1, paeth(a, b, c)][filter];
      rows[y * stride + i] = (line[i] + predictor) & 0xff;
    }
  }
  // A palette index of depth bits, the leftmost pixel in a byte's high bits.
  const index = (x, y) => {
    const bit = x * depth;
    const byte = rows[y * stride + (bit >> 3)];
    return (byte >> (8 - depth - (bit & 7))) & ((1 << depth) - 1);
  };
  const rgb = Buffer.alloc(width * height * 3);
  for (let p = 0; p < width * height; ++p) {
    if (colourType === 3) {
      const i = index(p % width, Math.floor(p / width));
      rgb.set(palette.subarray(i * 3, i * 3 + 3), p * 3);
      continue;
    }
    const s = rows.subarray(p * channels, (p + 1) * channels);
    rgb.set(channels <= 2 ? [s[0], s[0], s[0]] : s.subarray(0, 3), p * 3);
  }
  return { width, height, rgb };
}

// RGBA bytes (a canvas's image data) as RGB.
export function rgbaToRgb(rgba) {
  const rgb = Buffer.alloc((rgba.length / 4) * 3);
  for (let p = 0; p < rgba.length / 4; ++p) rgb.set(rgba.subarray(p * 4, p * 4 + 3), p * 3);
  return rgb;
}
