/*
 * Checks the two directions of the terminal edge: bytes read from a terminal become PC-9801 keys,
 * and console bytes become terminal output. Both harnesses split their input at places chosen by
 * its first byte, because a sequence cut between two calls has to survive in the state carried
 * from one to the next.
 */
#include <cstring>
#include <string>
#include <string_view>

#include "common/transcript.h"
#include "fuzz/harness.h"
#include "host/terminal_keys.h"
#include "platform/keys.h"

namespace pavo::fuzz {

namespace {

bool IsSpecialCode(uint8_t code) {
  return (code >= kKeyRollUp && code <= kKeyHelp) || (code >= kKeyF1 && code < kKeyF1 + 10);
}

// The transcript of the console bytes, handed over in pieces of the length.
std::string Encoded(bool sjis, std::string_view bytes, std::size_t piece) {
  TranscriptEncoder encoder(sjis);
  std::string out;
  // A piece of 0 would never advance; callers pass at least 1. The last piece may be shorter.
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    out += encoder.Encode(bytes.substr(at, piece));
  }
  return out + encoder.Finish();
}

}  // namespace

void RunTerminalKeysInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  // The cut may fall at either end: 3 bytes of text and a first byte of 6 give 6 % 4 = 2.
  const std::size_t cut = text.empty() ? 0 : data[0] % (text.size() + 1);
  std::string pending;
  DecodedKeys keys;
  DecodeTerminalInput(pending, text.substr(0, cut), keys);
  DecodeTerminalInput(pending, text.substr(cut), keys);
  Check(pending.size() <= text.size(), "only input is pending");
  FlushTerminalInput(pending, keys);
  Check(pending.empty(), "nothing pending once the input has ended");
  for (std::size_t i = 0; i < keys.Bytes.size(); ++i) {
    if (keys.Bytes[i] == 0) {
      Check(i + 1 < keys.Bytes.size() && IsSpecialCode(keys.Bytes[i + 1]),
            "a special key is 0 and a code the PC-9801 has");
      // Steps over the code, so that it is not judged as an ordinary key.
      ++i;
    } else {
      Check(keys.Bytes[i] != 0x03 && keys.Bytes[i] != 0x7F && keys.Bytes[i] != '\n',
            "Ctrl+C, DEL and LF are never typed as themselves");
    }
  }
  Check(keys.Stop == (text.find('\x03') != std::string_view::npos),
        "Ctrl+C anywhere in the input presses STOP");
}

void RunSjisOutputInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return;
  const std::size_t piece = std::size_t{data[0]} + 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  for (const bool sjis : {true, false}) {
    const std::string out = Encoded(sjis, bytes, piece);
    // One more than the length puts everything in one call and stays above 0 for empty input.
    Check(out == Encoded(sjis, bytes, bytes.size() + 1), "pieces encode as the whole does");
    for (std::size_t i = 0; i < out.size(); ++i) {
      const auto byte = static_cast<unsigned char>(out[i]);
      Check(byte >= 0x20 || byte == '\r' || byte == '\n', "no C0 code but line ends reaches it");
      Check(byte != 0x7F, "no DEL reaches the terminal");
      // UTF-8 writes U+0080 to U+009F as 0xC2 and a byte from 0x80 to 0x9F, so C2 9B fails and C2
      // A5 passes. In Shift-JIS 0xC2 is a character of its own.
      if (!sjis && byte == 0xC2 && i + 1 < out.size()) {
        const auto next = static_cast<unsigned char>(out[i + 1]);
        Check(next < 0x80 || next > 0x9F, "no C1 code reaches a UTF-8 terminal");
      }
    }
  }
}

}  // namespace pavo::fuzz
