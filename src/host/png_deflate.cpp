#include "host/png_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <queue>

namespace pavo {

namespace {

// The alphabets of a deflate block: bytes, the end of the block and 29 codes
// of run lengths; 30 distance codes, of which a run (distance 1) uses code 0;
// and the 19 codes that code the code lengths.
constexpr int kEndOfBlock = 256;
constexpr int kLiteralCodes = 286;
constexpr int kDistanceCodes = 30;
constexpr int kLengthCodes = 19;
constexpr int kMinRun = 3;
constexpr int kMaxRun = 258;

constexpr std::array<uint16_t, 29> kRunBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                               15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                               67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> kRunExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                   2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// The order in which the block header gives the code-length codes' lengths.
constexpr std::array<uint8_t, kLengthCodes> kLengthCodeOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                11, 4,  12, 3, 13, 2, 14, 1, 15};

// The length code (0 to 28, of symbols 257 to 285) of each run length.
struct RunCodes {
  uint8_t code[kMaxRun + 1];
};

constexpr RunCodes MakeRunCodes() {
  RunCodes codes{};
  int code = 0;
  for (int length = kMinRun; length <= kMaxRun; ++length) {
    while (code + 1 < 29 && kRunBase[code + 1] <= length) ++code;
    codes.code[length] = static_cast<uint8_t>(code);
  }
  return codes;
}

constexpr RunCodes kRunCodes = MakeRunCodes();

// A coded symbol: a byte (0 to 255) or 256 + the length of a run of the
// byte before it (259 to 514).
using Token = uint16_t;
constexpr int kTokenValues = 256 + kMaxRun + 1;

// How many bytes from p on, up to end, equal byte: eight at a time.
size_t EqualBytes(const uint8_t* p, const uint8_t* end, uint8_t byte) {
  const uint8_t* from = p;
  if constexpr (std::endian::native == std::endian::little) {
    const uint64_t pattern = byte * 0x0101010101010101ull;
    for (; end - p >= 8; p += 8) {
      uint64_t word;
      std::memcpy(&word, p, sizeof word);
      if (word != pattern)
        return static_cast<size_t>(p - from) + std::countr_zero(word ^ pattern) / 8;
    }
  }
  while (p < end && *p == byte) ++p;
  return static_cast<size_t>(p - from);
}

// Calls emit(token) for the data the frame's rows make, each led by filter
// type 0, as bytes and runs (a run of more than 258 is several), without
// laying the data out anywhere.
template <typename Emit>
void ForEachToken(const Frame& frame, Emit emit) {
  int previous = -1;
  size_t run = 0;  // bytes equal to the previous one, not yet emitted
  const auto extend_run = [&](size_t bytes) {
    for (run += bytes; run >= kMaxRun; run -= kMaxRun) emit(static_cast<Token>(256 + kMaxRun));
  };
  const auto end_run = [&] {
    if (run >= kMinRun) {
      emit(static_cast<Token>(256 + run));
    } else {
      for (size_t i = 0; i < run; ++i) emit(static_cast<Token>(previous));
    }
    run = 0;
  };
  const auto feed = [&](const uint8_t* p, const uint8_t* end) {
    while (p < end) {
      if (*p == previous) {
        const size_t equal = EqualBytes(p, end, *p);
        extend_run(equal);
        p += equal;
        continue;
      }
      end_run();
      emit(*p);
      previous = *p++;
    }
  };
  static constexpr uint8_t kFilterNone = 0;
  for (int y = 0; y < kFrameHeight; ++y) {
    feed(&kFilterNone, &kFilterNone + 1);
    feed(frame.pixels[y], frame.pixels[y] + kFrameWidth);
  }
  end_run();
}

// Lengths of a Huffman code for the frequencies, none above max_bits: when
// the code grows longer the frequencies are flattened and it is made anew.
// A lone symbol gets length 1.
void HuffmanLengths(const uint32_t* frequencies, int count, int max_bits, uint8_t* lengths) {
  std::vector<uint64_t> weights(frequencies, frequencies + count);
  std::fill(lengths, lengths + count, 0);
  for (;;) {
    // Nodes 0 to count - 1 are the symbols, the rest the merged pairs.
    std::vector<int> parent(count, -1);
    using Entry = std::pair<uint64_t, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
    for (int symbol = 0; symbol < count; ++symbol) {
      if (weights[symbol] > 0) queue.push({weights[symbol], symbol});
    }
    if (queue.empty()) return;
    if (queue.size() == 1) {
      lengths[queue.top().second] = 1;
      return;
    }
    while (queue.size() > 1) {
      const Entry a = queue.top();
      queue.pop();
      const Entry b = queue.top();
      queue.pop();
      const int node = static_cast<int>(parent.size());
      parent.push_back(-1);
      parent[a.second] = node;
      parent[b.second] = node;
      queue.push({a.first + b.first, node});
    }
    // Parents come after their children: depths from the root down.
    std::vector<int> depth(parent.size(), 0);
    for (int node = static_cast<int>(parent.size()) - 2; node >= 0; --node) {
      if (parent[node] >= 0) depth[node] = depth[parent[node]] + 1;
    }
    int longest = 0;
    for (int symbol = 0; symbol < count; ++symbol) {
      lengths[symbol] = weights[symbol] > 0 ? static_cast<uint8_t>(depth[symbol]) : 0;
      longest = std::max<int>(longest, lengths[symbol]);
    }
    if (longest <= max_bits) return;
    for (uint64_t& weight : weights) weight = weight > 0 ? (weight + 1) / 2 : 0;
  }
}

// The canonical codes of the lengths, bit-reversed since deflate sends a
// code's first bit first while the stream fills bytes from their low bit.
void CanonicalCodes(const uint8_t* lengths, int count, uint16_t* codes) {
  int per_length[16] = {};
  for (int symbol = 0; symbol < count; ++symbol) ++per_length[lengths[symbol]];
  per_length[0] = 0;
  int next[16] = {};
  int code = 0;
  for (int bits = 1; bits < 16; ++bits) {
    code = (code + per_length[bits - 1]) << 1;
    next[bits] = code;
  }
  for (int symbol = 0; symbol < count; ++symbol) {
    const int bits = lengths[symbol];
    if (bits == 0) continue;
    int value = next[bits]++;
    int reversed = 0;
    for (int b = 0; b < bits; ++b, value >>= 1) reversed = reversed << 1 | (value & 1);
    codes[symbol] = static_cast<uint16_t>(reversed);
  }
}

// Bits into a buffer sized beforehand, low bit first, 32 at a time.
class BitWriter {
 public:
  explicit BitWriter(uint8_t* out) : out_(out) {}
  void Put(uint32_t value, int bits) {
    pending_ |= static_cast<uint64_t>(value) << count_;
    count_ += bits;
    if (count_ >= 32) {
      const uint32_t word = static_cast<uint32_t>(pending_);
      for (int i = 0; i < 4; ++i) out_[i] = static_cast<uint8_t>(word >> (8 * i));
      out_ += 4;
      pending_ >>= 32;
      count_ -= 32;
    }
  }
  // The last bits, the final byte padded with zeros; the end of the output.
  uint8_t* Finish() {
    for (; count_ > 0; count_ -= 8, pending_ >>= 8) *out_++ = static_cast<uint8_t>(pending_);
    count_ = 0;
    return out_;
  }

 private:
  uint8_t* out_;
  uint64_t pending_ = 0;
  int count_ = 0;
};

// A code-length symbol (0 to 18) with the value of its extra bits.
struct LengthSymbol {
  uint8_t symbol;
  uint8_t extra;
};

// The code lengths as code-length symbols: 16 repeats the last length 3 to 6
// times, 17 and 18 give 3 to 10 and 11 to 138 zeros.
std::vector<LengthSymbol> RunsOfLengths(const std::vector<uint8_t>& lengths) {
  std::vector<LengthSymbol> symbols;
  for (size_t i = 0; i < lengths.size();) {
    const uint8_t length = lengths[i];
    size_t run = 1;
    while (i + run < lengths.size() && lengths[i + run] == length) ++run;
    i += run;
    if (length == 0) {
      for (; run >= 11; run -= std::min<size_t>(run, 138)) {
        symbols.push_back({18, static_cast<uint8_t>(std::min<size_t>(run, 138) - 11)});
      }
      if (run >= 3) {
        symbols.push_back({17, static_cast<uint8_t>(run - 3)});
        run = 0;
      }
    } else {
      symbols.push_back({length, 0});
      --run;
      for (; run >= 3; run -= std::min<size_t>(run, 6)) {
        symbols.push_back({16, static_cast<uint8_t>(std::min<size_t>(run, 6) - 3)});
      }
    }
    for (; run > 0; --run) symbols.push_back({length, 0});
  }
  return symbols;
}

constexpr int ExtraBitsOf(int length_symbol) {
  return length_symbol == 16 ? 2 : length_symbol == 17 ? 3 : length_symbol == 18 ? 7 : 0;
}

}  // namespace

void AppendDeflatedRows(const Frame& frame, std::vector<uint8_t>& out) {
  // Four tables of counts, so that a repeated token does not wait on its own
  // count.
  uint32_t token_counts[4][kTokenValues] = {};
  unsigned turn = 0;
  ForEachToken(frame, [&](Token token) { ++token_counts[turn++ & 3][token]; });
  uint32_t literal_counts[kLiteralCodes] = {};
  for (int token = 0; token < kTokenValues; ++token) {
    const uint32_t count = token_counts[0][token] + token_counts[1][token] +
                           token_counts[2][token] + token_counts[3][token];
    if (count == 0) continue;
    literal_counts[token < 256 ? token : 257 + kRunCodes.code[token - 256]] += count;
  }
  literal_counts[kEndOfBlock] = 1;
  uint8_t literal_lengths[kLiteralCodes];
  HuffmanLengths(literal_counts, kLiteralCodes, 15, literal_lengths);
  uint16_t literal_codes[kLiteralCodes] = {};
  CanonicalCodes(literal_lengths, kLiteralCodes, literal_codes);
  // Distance code 0 (a run's distance of 1) gets one bit whether or not a
  // run is coded: a lone code of length 1 is one that every decoder takes.
  uint8_t distance_lengths[kDistanceCodes] = {1};
  uint16_t distance_codes[kDistanceCodes] = {};
  CanonicalCodes(distance_lengths, kDistanceCodes, distance_codes);

  int literal_count = kLiteralCodes;
  while (literal_lengths[literal_count - 1] == 0) --literal_count;
  std::vector<uint8_t> lengths(literal_lengths, literal_lengths + literal_count);
  lengths.push_back(distance_lengths[0]);
  const std::vector<LengthSymbol> length_symbols = RunsOfLengths(lengths);
  uint32_t length_counts[kLengthCodes] = {};
  for (const LengthSymbol& s : length_symbols) ++length_counts[s.symbol];
  uint8_t length_lengths[kLengthCodes];
  HuffmanLengths(length_counts, kLengthCodes, 7, length_lengths);
  uint16_t length_codes[kLengthCodes] = {};
  CanonicalCodes(length_lengths, kLengthCodes, length_codes);
  int length_code_count = kLengthCodes;
  while (length_code_count > 4 && length_lengths[kLengthCodeOrder[length_code_count - 1]] == 0) {
    --length_code_count;
  }

  // Each token's whole code: a byte's, or a run's length code, its extra
  // bits and the distance code (at most 15 + 5 + 1 bits).
  uint32_t token_codes[kTokenValues] = {};
  uint8_t token_bits[kTokenValues] = {};
  for (int byte = 0; byte < 256; ++byte) {
    token_codes[byte] = literal_codes[byte];
    token_bits[byte] = literal_lengths[byte];
  }
  for (int length = kMinRun; length <= kMaxRun; ++length) {
    const int code = kRunCodes.code[length];
    const int code_bits = literal_lengths[257 + code], extra_bits = kRunExtraBits[code];
    token_codes[256 + length] =
        literal_codes[257 + code] | static_cast<uint32_t>(length - kRunBase[code]) << code_bits |
        static_cast<uint32_t>(distance_codes[0]) << (code_bits + extra_bits);
    token_bits[256 + length] = static_cast<uint8_t>(code_bits + extra_bits + distance_lengths[0]);
  }

  // The block's size is known to the bit now: its header, the tokens, the
  // end of the block.
  uint64_t block_bits = 3 + 5 + 5 + 4 + 3 * length_code_count + literal_lengths[kEndOfBlock];
  for (const LengthSymbol& s : length_symbols)
    block_bits += length_lengths[s.symbol] + ExtraBitsOf(s.symbol);
  for (int token = 0; token < kTokenValues; ++token) {
    block_bits += static_cast<uint64_t>(token_bits[token]) *
                  (token_counts[0][token] + token_counts[1][token] + token_counts[2][token] +
                   token_counts[3][token]);
  }

  // The zlib header (deflate, 32K window), the block, the Adler-32 of the
  // data.
  const size_t start = out.size();
  out.resize(start + 2 + (block_bits + 7) / 8 + 4);
  out[start] = 0x78;
  out[start + 1] = 0x01;
  BitWriter bits(&out[start + 2]);
  bits.Put(1, 1);  // the final block
  bits.Put(2, 2);  // of dynamic Huffman codes
  bits.Put(static_cast<uint32_t>(literal_count - 257), 5);
  bits.Put(0, 5);  // one distance code
  bits.Put(static_cast<uint32_t>(length_code_count - 4), 4);
  for (int i = 0; i < length_code_count; ++i) bits.Put(length_lengths[kLengthCodeOrder[i]], 3);
  for (const LengthSymbol& s : length_symbols) {
    bits.Put(length_codes[s.symbol], length_lengths[s.symbol]);
    if (ExtraBitsOf(s.symbol) > 0) bits.Put(s.extra, ExtraBitsOf(s.symbol));
  }
  ForEachToken(frame, [&](Token token) { bits.Put(token_codes[token], token_bits[token]); });
  bits.Put(literal_codes[kEndOfBlock], literal_lengths[kEndOfBlock]);
  uint8_t* end = bits.Finish();
  uLong adler = adler32(0, nullptr, 0);
  static constexpr uint8_t kFilterNone = 0;
  for (int y = 0; y < kFrameHeight; ++y) {
    adler = adler32(adler, &kFilterNone, 1);
    adler = adler32(adler, frame.pixels[y], kFrameWidth);
  }
  for (int i = 3; i >= 0; --i) *end++ = static_cast<uint8_t>(adler >> (8 * i));
}

}  // namespace pavo
