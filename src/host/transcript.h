// The console transcript on its way to standard output. The console hands
// over UTF-8 text with CR LF line ends (and host bytes for paths); the
// terminal gets UTF-8 with "\n" line ends, or with --sjis Shift-JIS (CP932)
// with CR LF line ends, as a DOS console received it.
#pragma once

#include <iconv.h>

#include <string>
#include <string_view>

namespace pavo {

class TranscriptEncoder {
 public:
  explicit TranscriptEncoder(bool sjis);
  ~TranscriptEncoder();
  TranscriptEncoder(const TranscriptEncoder&) = delete;
  TranscriptEncoder& operator=(const TranscriptEncoder&) = delete;

  // The bytes for the terminal, appended to out. A CR, or a multi-byte
  // character cut at the end of the piece, is held back until the next piece
  // shows how it goes on.
  void Encode(std::string_view bytes, std::string& out);
  // Whatever was held back.
  std::string Finish();

 private:
  void EncodeSjis(std::string_view bytes, std::string& out);
  void EncodeUtf8(std::string_view bytes, std::string& out);

  bool sjis_;
  iconv_t to_cp932_ = reinterpret_cast<iconv_t>(-1);
  std::string held_;
};

// The transcript written to a file descriptor (standard output in the
// program). What the program writes between two waits for a key goes out in
// one write: the front ends flush before every wait and when graphics mode
// changes, and the run at its end, so the transcript is all there whenever
// the program waits and keeps its order with the host's messages. A reader that went away (a closed
// pipe) ends the writing, not the program.
class TranscriptOutput {
 public:
  TranscriptOutput(int fd, bool sjis) : fd_(fd), encoder_(sjis) {}
  // Console bytes (UTF-8 text with CR LF line ends, or host bytes), kept
  // until the next flush (or until a good many are kept).
  void Write(std::string_view bytes);
  // Writes what is kept.
  void Flush();
  // Flushes, with what the encoder held back; at the end of the run.
  void Finish();

 private:
  void WriteRaw(std::string_view bytes);

  int fd_;
  TranscriptEncoder encoder_;
  std::string kept_;
  bool broken_ = false;
};

}  // namespace pavo
