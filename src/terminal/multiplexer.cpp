#include "terminal/multiplexer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace pavo {

namespace {

// How long tmux is given to answer.
constexpr int kTmuxAnswerMs = 300;

constexpr char kTmuxQuestion[] =
    "#{allow-passthrough}|#{client_termname}|#{client_termtype}|#{client_termfeatures}";

long NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The sequence starting at bytes[at] (an ESC) that is an image, and its
// length; 0 when none starts there or it does not end.
size_t ImageLength(std::string_view bytes, size_t at) {
  const std::string_view rest = bytes.substr(at);
  if (rest.substr(0, 3) == "\x1B_G" || rest.substr(0, 2) == "\x1BP") {
    const size_t end = rest.find("\x1B\\");
    return end == std::string_view::npos ? 0 : end + 2;
  }
  if (rest.substr(0, 7) == "\x1B]1337;") {
    const size_t end = rest.find('\a');
    return end == std::string_view::npos ? 0 : end + 1;
  }
  return 0;
}

}  // namespace

TmuxFacts ReadTmuxAnswer(std::string_view answer) {
  TmuxFacts facts;
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r'))
    answer.remove_suffix(1);
  std::string_view fields[4];
  for (int i = 0; i < 4; ++i) {
    const size_t bar = answer.find('|');
    fields[i] = answer.substr(0, bar);
    answer = bar == std::string_view::npos ? std::string_view() : answer.substr(bar + 1);
  }
  facts.Asked = !fields[0].empty();
  facts.Passthrough = fields[0] == "1" || fields[0] == "on" || fields[0] == "all";
  facts.TermName = std::string(fields[1]);
  facts.TermType = std::string(fields[2]);
  facts.Features = std::string(fields[3]);
  return facts;
}

TmuxFacts AskTmux() {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  char program[] = "tmux", display[] = "display-message", print[] = "-p";
  std::string question = kTmuxQuestion;
  char* argv[] = {program, display, print, question.data(), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string answer;
  if (spawned == 0) {
    const long end = NowMs() + kTmuxAnswerMs;
    for (;;) {
      const long left = end - NowMs();
      pollfd fd{out[0], POLLIN, 0};
      if (left <= 0 || ::poll(&fd, 1, static_cast<int>(left)) <= 0) break;
      char buffer[512];
      const ssize_t got = ::read(out[0], buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      answer.append(buffer, static_cast<size_t>(got));
    }
    ::kill(pid, SIGKILL);  // nothing when it has ended
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  ::close(out[0]);
  return ReadTmuxAnswer(answer);
}

std::string WrapImagesForTmux(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 64 + 16);
  for (size_t at = 0; at < bytes.size();) {
    const size_t length = bytes[at] == '\x1B' ? ImageLength(bytes, at) : 0;
    if (length == 0) {
      out += bytes[at++];
      continue;
    }
    out += "\x1BPtmux;";
    for (const char c : bytes.substr(at, length)) {
      if (c == '\x1B') out += '\x1B';
      out += c;
    }
    out += "\x1B\\";
    at += length;
  }
  return out;
}

}  // namespace pavo
