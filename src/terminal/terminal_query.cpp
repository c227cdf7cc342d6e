#include "terminal/terminal_query.h"

#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace pavo {

namespace {

// kitty's graphics query of a 1 x 1 RGB image, then XTVERSION, XTSMGRAPHICS'
// largest sixel image, the cell size, and the primary device attributes.
constexpr std::string_view kQueries =
    "\x1B_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1B\\"
    "\x1B[>q"
    "\x1B[?2;1;0S"
    "\x1B[16t"
    "\x1B[c";

// An answer longer than this is no answer: it is dropped whole.
constexpr size_t kLongestAnswer = 512;

long NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The numbers of "1;2;3", missing ones 0.
std::vector<int> Numbers(std::string_view text) {
  std::vector<int> values(1, 0);
  for (const char c : text) {
    if (c == ';') {
      values.push_back(0);
    } else if (c >= '0' && c <= '9' && values.back() < 1000000) {
      values.back() = values.back() * 10 + (c - '0');
    }
  }
  return values;
}

// A control sequence's answer: "CSI ? ... c", "CSI ? 2 ; 0 ; w ; h S",
// "CSI 6 ; h ; w t". False when it answers none of the questions.
bool TakeControlAnswer(std::string_view parameters, char final_byte, TerminalAnswers& answers) {
  const bool private_marker = !parameters.empty() && parameters[0] == '?';
  const std::vector<int> values = Numbers(private_marker ? parameters.substr(1) : parameters);
  if (private_marker && final_byte == 'c') {
    answers.Answered = true;
    for (size_t i = 1; i < values.size(); ++i) answers.Sixel = answers.Sixel || values[i] == 4;
    return true;
  }
  if (private_marker && final_byte == 'S') {
    if (values.size() >= 4 && values[0] == 2 && values[1] == 0) {
      answers.SixelMaxWidth = values[2];
      answers.SixelMaxHeight = values[3];
    }
    return true;
  }
  if (!private_marker && final_byte == 't' && values.size() == 3 && values[0] == 6) {
    answers.CellHeight = values[1];
    answers.CellWidth = values[2];
    return true;
  }
  return false;
}

// A string's answer, after "ESC _" or "ESC P" up to the ending "ESC \".
void TakeStringAnswer(char kind, std::string_view text, TerminalAnswers& answers) {
  if (kind == '_' && text.substr(0, 1) == "G" &&
      text.find("i=" + std::to_string(kKittyQueryId)) != std::string_view::npos &&
      text.find(";OK") != std::string_view::npos) {
    answers.KittyGraphics = true;
  }
  if (kind == 'P' && text.substr(0, 2) == ">|") answers.Name = std::string(text.substr(2));
}

// The length of the answer at text[at] (an ESC) once it came whole; 0 when it
// is cut off at the end; npos when it is no answer (a key).
size_t AnswerLength(std::string_view text, size_t at, TerminalAnswers& answers) {
  if (at + 1 >= text.size()) return 0;
  const char kind = text[at + 1];
  if (kind == '_' || kind == 'P') {
    const size_t end = text.find("\x1B\\", at + 2);
    if (end == std::string_view::npos) {
      return text.size() - at > kLongestAnswer ? text.size() - at : 0;
    }
    TakeStringAnswer(kind, text.substr(at + 2, end - at - 2), answers);
    return end + 2 - at;
  }
  if (kind != '[') return std::string_view::npos;
  for (size_t i = at + 2; i < text.size() && i - at <= kLongestAnswer; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x40 && c <= 0x7E) {
      const std::string_view parameters = text.substr(at + 2, i - at - 2);
      return TakeControlAnswer(parameters, static_cast<char>(c), answers) ? i + 1 - at
                                                                          : std::string_view::npos;
    }
    if (c < 0x20 || c > 0x3F) return std::string_view::npos;
  }
  return text.size() - at > kLongestAnswer ? std::string_view::npos : 0;
}

}  // namespace

std::string_view TerminalQueries() {
  return kQueries;
}

bool TakeAnswers(std::string& pending, std::string_view bytes, TerminalAnswers& answers,
                 std::string& typed) {
  pending.append(bytes);
  const std::string_view text = pending;
  size_t i = 0;
  while (i < text.size() && !answers.Answered) {
    if (text[i] != '\x1B') {
      typed += text[i++];
      continue;
    }
    const size_t length = AnswerLength(text, i, answers);
    if (length == 0) break;  // wait for the rest
    if (length == std::string_view::npos) {
      typed += text[i++];  // a key's ESC: the rest follows as typed
      continue;
    }
    i += length;
  }
  // What follows the last answer was typed.
  if (answers.Answered) {
    typed.append(text.substr(i));
    i = text.size();
  }
  pending.erase(0, i);
  return answers.Answered;
}

TerminalAnswers AskTerminal(int in_fd, int out_fd, int timeout_ms, std::string& typed) {
  TerminalAnswers answers;
  termios own{};
  if (!::isatty(in_fd) || ::tcgetattr(in_fd, &own) != 0) return answers;
  termios quiet = own;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  quiet.c_cc[VMIN] = 1;
  quiet.c_cc[VTIME] = 0;
  if (::tcsetattr(in_fd, TCSANOW, &quiet) != 0) return answers;
  std::string_view queries = kQueries;
  while (!queries.empty()) {
    const ssize_t written = ::write(out_fd, queries.data(), queries.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    queries.remove_prefix(static_cast<size_t>(written));
  }
  answers.Asked = queries.empty();
  std::string pending;
  const long end = NowMs() + timeout_ms;
  while (answers.Asked) {
    const long left = end - NowMs();
    if (left <= 0) break;
    pollfd fd{in_fd, POLLIN, 0};
    const int ready = ::poll(&fd, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (fd.revents & POLLIN) == 0) break;
    char buffer[512];
    const ssize_t got = ::read(in_fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    if (TakeAnswers(pending, std::string_view(buffer, static_cast<size_t>(got)), answers, typed)) {
      break;
    }
  }
  typed += pending;  // a cut answer that never ended: as typed
  ::tcsetattr(in_fd, TCSANOW, &own);
  return answers;
}

}  // namespace pavo
