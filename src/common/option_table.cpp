/*
 * Reads option values and builds the text for help and messages, with no state kept between calls.
 * The two lookups answer a bad value with nullopt and no message, which TakeOptionValue passes on
 * as false with the error left empty.
 */
#include "common/option_table.h"

namespace pavo {

namespace {

constexpr std::size_t kHelpIndent = 2;
constexpr std::size_t kHelpColumn = 21;

}  // namespace

std::optional<int> ReadOptionNumber(std::string_view text, int low, int high) {
  if (text.empty()) return std::nullopt;
  int value = 0;
  for (char c : text) {
    // Past high no further digit can bring it back: it stops there, before
    // it could overflow.
    if (c < '0' || c > '9' || value > high) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  // The loop tests value before it adds a digit, so the last digit is first judged here: "17" with
  // high 16 gets through the loop.
  if (value < low || value > high) return std::nullopt;
  return value;
}

std::optional<int> FindOptionWord(std::span<const std::string_view> words, std::string_view word) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] == word) return static_cast<int>(i);
  }
  return std::nullopt;
}

std::string JoinOptionWords(std::span<const std::string_view> words, std::string_view separator) {
  std::string joined;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) joined += separator;
    joined += words[i];
  }
  return joined;
}

std::string ListOptionWords(std::span<const std::string_view> words) {
  std::string listed;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // Three words give a comma before the second and "or" before the last; two give "or" alone.
    if (i > 0) listed += i + 1 == words.size() ? " or " : ", ";
    listed += words[i];
  }
  return listed;
}

std::string OptionHelpEntry(std::string_view synopsis, std::string_view text) {
  const std::string indent(kHelpColumn, ' ');
  std::string entry(kHelpIndent, ' ');
  entry += synopsis;
  const std::size_t end = kHelpIndent + synopsis.size();
  // "--sjis" ends at 8 and gets 13 spaces; an end of 20 still gets one.
  if (end < kHelpColumn) {
    entry.append(kHelpColumn - end, ' ');
  } else if (end <= kHelpColumn + 1) {
    entry += "  ";
  } else {
    entry += '\n';
    entry += indent;
  }
  for (char c : text) {
    entry += c;
    if (c == '\n') entry += indent;
  }
  entry += '\n';
  return entry;
}

}  // namespace pavo
