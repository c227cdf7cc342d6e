#include "common/transcript.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/text_codec.h"
#include "common/visible_text.h"

namespace pavo {

namespace {

// Kept bytes that are written at once: far more than a screen of text.
constexpr size_t kKeptBytes = 16384;

}  // namespace

TranscriptEncoder::TranscriptEncoder(bool sjis) : sjis_(sjis) {
  if (sjis_) to_cp932_ = iconv_open("CP932", "UTF-8");
}

TranscriptEncoder::~TranscriptEncoder() {
  if (to_cp932_ != reinterpret_cast<iconv_t>(-1)) iconv_close(to_cp932_);
}

std::string TranscriptEncoder::Encode(std::string_view bytes) {
  if (!bytes.empty()) line_open_ = bytes.back() != '\n';
  std::string out;
  out.reserve(bytes.size() + 8);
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
  return Encoded(std::move(out));
}

std::string TranscriptEncoder::BreakLine() {
  return line_open_ ? Encode("\r\n") : std::string();
}

std::string TranscriptEncoder::Finish() {
  std::string rest;
  rest.swap(held_);
  if (!rest.empty()) last_byte_ = rest.back();
  if (last_byte_ != 0 && last_byte_ != '\n') rest += sjis_ && last_byte_ != '\r' ? "\r\n" : "\n";
  return Encoded(std::move(rest));
}

std::string TranscriptEncoder::Encoded(std::string out) {
  if (!out.empty()) last_byte_ = out.back();
  return out;
}

// CR LF becomes "\n"; a CR on its own is kept (it returns to the line's
// start, on the terminal as on the console), and so is LF. Every other
// control character, which the console passed on without acting on it (it
// came from a file name, say), is shown (VisibleText), C1 codes in their
// UTF-8 form too; every other byte passes.
void TranscriptEncoder::EncodeUtf8(std::string_view bytes, std::string& out) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    const bool last = i + 1 == bytes.size();
    if (byte == '\r') {
      if (last) {
        held_.assign(1, '\r');
      } else if (bytes[i + 1] == '\n') {
        out.push_back('\n');
        ++i;
      } else {
        out.push_back('\r');
      }
    } else if (byte != '\n' && IsC0Control(byte)) {
      AppendVisibleControl(out, byte);
    } else if (byte == 0xC2 && last) {
      held_.assign(1, bytes[i]);  // a C1 code may follow
    } else if (byte == 0xC2 && IsC1Control(static_cast<unsigned char>(bytes[i + 1]))) {
      AppendVisibleControl(out, static_cast<unsigned char>(bytes[i + 1]));
      ++i;
    } else {
      out.push_back(bytes[i]);
    }
  }
}

// Each valid UTF-8 character goes through iconv; one that CP932 lacks, and
// every byte that is not valid UTF-8 (a Shift-JIS path, say), passes
// unchanged. Line ends stay CR LF; other C0 codes and DEL are shown
// (VisibleText). A Shift-JIS terminal takes no C1 codes from UTF-8.
void TranscriptEncoder::EncodeSjis(std::string_view bytes, std::string& out) {
  size_t i = 0;
  while (i < bytes.size()) {
    const Utf8Char utf8 = DecodeUtf8(bytes.substr(i));
    if (utf8.Status == Utf8Status::Incomplete) {
      held_.assign(bytes.substr(i));  // cut at the end of the piece
      return;
    }
    if (utf8.Status == Utf8Status::Valid && utf8.Ch != '\r' && utf8.Ch != '\n' &&
        IsC0Control(utf8.Ch)) {
      AppendVisibleControl(out, utf8.Ch);
      ++i;
      continue;
    }
    if (utf8.Status == Utf8Status::Invalid || utf8.Length == 1) {
      out.push_back(bytes[i]);  // not UTF-8: the byte passes, the rest is looked at anew
      ++i;
      continue;
    }
    const size_t length = utf8.Length;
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
  kept_ += encoder_.Encode(bytes);
  if (kept_.size() >= kKeptBytes) Flush();
}

void TranscriptOutput::Flush() {
  if (held_) return;
  WriteRaw(kept_);
  kept_.clear();
}

void TranscriptOutput::BreakLine() {
  kept_ += encoder_.BreakLine();
}

void TranscriptOutput::Finish() {
  kept_ += encoder_.Finish();
  Flush();
}

void TranscriptOutput::WriteRaw(std::string_view bytes) {
  while (!bytes.empty() && error_ == 0) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      error_ = written < 0 ? errno : EIO;  // the run goes on without its transcript
      return;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}

bool TranscriptOutput::AllWritten(std::string& error) const {
  if (error_ == 0) return true;
  error = std::strerror(error_);
  return false;
}

}  // namespace pavo
