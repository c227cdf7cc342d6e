#include "host/transcript.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace pavo {

namespace {

// Kept bytes that are written at once: far more than a screen of text.
constexpr size_t kKeptBytes = 16384;

// Length of the UTF-8 sequence that starts with lead, or 0 for a byte that
// cannot start one.
size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// True when byte i of a sequence starting with lead may follow; this rules
// out overlong forms, surrogates and code points above 10FFFFh.
bool ContinuationFits(unsigned char lead, size_t i, unsigned char byte) {
  if ((byte & 0xC0) != 0x80) return false;
  if (i != 1) return true;
  switch (lead) {
    case 0xE0:
      return byte >= 0xA0;
    case 0xED:
      return byte <= 0x9F;
    case 0xF0:
      return byte >= 0x90;
    case 0xF4:
      return byte <= 0x8F;
    default:
      return true;
  }
}

}  // namespace

TranscriptEncoder::TranscriptEncoder(bool sjis) : sjis_(sjis) {
  if (sjis_) to_cp932_ = iconv_open("CP932", "UTF-8");
}

TranscriptEncoder::~TranscriptEncoder() {
  if (to_cp932_ != reinterpret_cast<iconv_t>(-1)) iconv_close(to_cp932_);
}

void TranscriptEncoder::Encode(std::string_view bytes, std::string& out) {
  std::string joined;
  if (!held_.empty()) {
    joined = held_;
    joined.append(bytes);
    held_.clear();
    bytes = joined;
  }
  if (sjis_) {
    EncodeSjis(bytes, out);
  } else {
    EncodeUtf8(bytes, out);
  }
}

std::string TranscriptEncoder::Finish() {
  std::string rest;
  rest.swap(held_);
  return rest;
}

// CR LF becomes "\n"; a CR on its own is kept (it returns to the line's
// start, on the terminal as on the console); every other byte passes.
void TranscriptEncoder::EncodeUtf8(std::string_view bytes, std::string& out) {
  for (size_t i = 0; i < bytes.size();) {
    const size_t cr = std::min(bytes.find('\r', i), bytes.size());
    out.append(bytes, i, cr - i);
    if (cr + 1 >= bytes.size()) {
      if (cr < bytes.size()) held_.assign(1, '\r');
      return;
    }
    if (bytes[cr + 1] == '\n') {
      out.push_back('\n');
      i = cr + 2;
    } else {
      out.push_back('\r');
      i = cr + 1;
    }
  }
}

// Each valid UTF-8 character goes through iconv; one that CP932 lacks, and
// every byte that is not valid UTF-8 (a Shift-JIS path, say), passes
// unchanged. Line ends stay CR LF.
void TranscriptEncoder::EncodeSjis(std::string_view bytes, std::string& out) {
  size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char lead = static_cast<unsigned char>(bytes[i]);
    const size_t length = SequenceLength(lead);
    if (length == 1 || length == 0) {
      out.push_back(bytes[i]);
      ++i;
      continue;
    }
    size_t have = 1;
    while (have < length && i + have < bytes.size() &&
           ContinuationFits(lead, have, static_cast<unsigned char>(bytes[i + have]))) {
      ++have;
    }
    if (have < length && i + have == bytes.size()) {
      held_.assign(bytes.substr(i));  // cut at the end of the piece
      return;
    }
    if (have < length) {
      out.push_back(bytes[i]);  // not UTF-8: the lead byte passes, the rest is looked at anew
      ++i;
      continue;
    }
    char in_buffer[4];
    char out_buffer[8];
    for (size_t k = 0; k < length; ++k) in_buffer[k] = bytes[i + k];
    char* in = in_buffer;
    size_t in_left = length;
    char* to = out_buffer;
    size_t out_left = sizeof out_buffer;
    bool converted = false;
    if (to_cp932_ != reinterpret_cast<iconv_t>(-1)) {
      iconv(to_cp932_, nullptr, nullptr, nullptr, nullptr);
      converted = iconv(to_cp932_, &in, &in_left, &to, &out_left) != static_cast<size_t>(-1) &&
                  in_left == 0;
    }
    if (converted) {
      out.append(out_buffer, static_cast<size_t>(to - out_buffer));
    } else {
      out.append(bytes.substr(i, length));
    }
    i += length;
  }
}

void TranscriptOutput::Write(std::string_view bytes) {
  encoder_.Encode(bytes, kept_);
  if (kept_.size() >= kKeptBytes) Flush();
}

void TranscriptOutput::Flush() {
  WriteRaw(kept_);
  kept_.clear();
}

void TranscriptOutput::Finish() {
  kept_ += encoder_.Finish();
  Flush();
}

void TranscriptOutput::WriteRaw(std::string_view bytes) {
  while (!bytes.empty() && !broken_) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      broken_ = true;  // the reader is gone; the run goes on without it
      return;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}

}  // namespace pavo
