// The console transcript on its way to standard output. The console hands
// over UTF-8 text with CR LF line ends (and host bytes for paths); the
// terminal gets UTF-8 with "\n" line ends, or with --sjis Shift-JIS (CP932)
// with CR LF line ends, as a DOS console received it. Where the console's
// cursor jumps (a clear, another row) the transcript starts a new line, and
// it ends with a line end, so that what stood apart on the screen stands
// apart in the transcript.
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

  // The bytes for the terminal. A CR, or a multi-byte character cut at the
  // end of the piece, is held back until the next piece shows how it goes on.
  std::string Encode(std::string_view bytes);
  // The console's cursor jumped: a line end when the current line holds text.
  std::string BreakLine();
  // At the end: whatever was held back, and a line end when the transcript
  // does not end with one.
  std::string Finish();

 private:
  void EncodeSjis(std::string_view bytes, std::string& out);
  void EncodeUtf8(std::string_view bytes, std::string& out);
  std::string Encoded(std::string out);

  bool sjis_;
  iconv_t to_cp932_ = reinterpret_cast<iconv_t>(-1);
  std::string held_;
  bool line_open_ = false;  // the console's last byte was not a line end
  char last_byte_ = 0;      // the last byte made so far (0: none)
};

// The transcript written to a file descriptor (standard output in the
// program). What the program writes between two waits for a key goes out in
// one write: the front ends flush before every wait and when graphics mode
// changes, and the run at its end, so the transcript is all there whenever
// the program waits and keeps its order with the host's messages. A write
// that fails (a full disk, a reader that went away) ends the writing, not the
// program; the failure is kept for the end of the run.
class TranscriptOutput {
 public:
  TranscriptOutput(int fd, bool sjis) : fd_(fd), encoder_(sjis) {}
  // Console bytes (UTF-8 text with CR LF line ends, or host bytes), kept
  // until the next flush (or until a good many are kept).
  void Write(std::string_view bytes);
  // Writes what is kept, unless it is held.
  void Flush();
  // While held, nothing is written and everything is kept: the terminal
  // front end holds the transcript while it shows the screen on the
  // terminal the transcript goes to. A flush after the hold writes it.
  void Hold(bool held) { held_ = held; }
  // The console's cursor jumped (TranscriptEncoder::BreakLine).
  void BreakLine();
  // At the end of the run (TranscriptEncoder::Finish), and a flush.
  void Finish();
  // Whether every write went out; false with the system's words for the
  // first that failed.
  bool AllWritten(std::string& error) const;

 private:
  void WriteRaw(std::string_view bytes);

  int fd_;
  TranscriptEncoder encoder_;
  std::string kept_;
  bool held_ = false;
  int error_ = 0;
};

}  // namespace pavo
