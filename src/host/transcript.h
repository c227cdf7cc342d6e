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

  // The bytes for the terminal. A CR, or a multi-byte character cut at the
  // end of the piece, is held back until the next piece shows how it goes on.
  std::string Encode(std::string_view bytes);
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
// program), unbuffered so that it keeps its order with standard error. A
// write that fails (a full disk, a reader that went away) ends the writing,
// not the program; the failure is kept for the end of the run.
class TranscriptOutput {
 public:
  TranscriptOutput(int fd, bool sjis) : fd_(fd), sjis_(sjis), encoder_(sjis) {}
  // Console bytes (UTF-8 text with CR LF line ends, or host bytes).
  void Write(std::string_view bytes);
  // Ends the current line when it holds text: what the console writes next
  // stands elsewhere on its screen.
  void BreakLine();
  // At the end of the run: writes what the encoder held back, and a line end
  // when the output does not end with one.
  void Finish();
  // The system's error number of the first write that failed; 0: none did.
  int WriteError() const { return error_; }

 private:
  void WriteRaw(std::string_view bytes);

  int fd_;
  bool sjis_;
  TranscriptEncoder encoder_;
  bool line_open_ = false;  // the console's last byte was not a line end
  bool written_ = false;    // the output holds a byte
  char last_byte_ = 0;      // ...and this one is its last
  int error_ = 0;
};

}  // namespace pavo
