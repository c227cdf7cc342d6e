// Holds a program's bash completion and its man page (scdoc source) to its
// option table: every option is offered and described, every word of a
// value list is completed and named, every range is the table's.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/option_table.h"

namespace pavo::testing {

inline std::vector<std::string> DocumentLines(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << "cannot read " << path;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The words of the text, split at blanks, quotes and the shell's brackets.
inline std::vector<std::string> ShellWords(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : std::string(text) + " ") {
    if (std::string_view(" \t\n'\"()|=").find(c) != std::string_view::npos) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return words;
}

inline bool HasWord(const std::vector<std::string>& words, std::string_view word) {
  for (const std::string& each : words) {
    if (each == word) return true;
  }
  return false;
}

// The body of the completion's "case $prev in" branch for the option word:
// the lines after its label ("--kcf | --kcf-out)") up to its ";;".
inline std::string CompletionBranch(const std::vector<std::string>& lines, std::string_view word) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view label = Trimmed(lines[i]);
    if (label.empty() || label.back() != ')' || label.find('(') != std::string_view::npos) {
      continue;
    }
    if (!HasWord(ShellWords(label), word)) continue;
    std::string body;
    for (size_t j = i + 1; j < lines.size() && Trimmed(lines[j]) != ";;"; ++j) {
      body += lines[j] + "\n";
    }
    return body;
  }
  return {};
}

// The man page's entry for the option: its line ("*-o*, *--output* _file_")
// and the indented lines under it.
inline std::string ManEntry(const std::vector<std::string>& lines, std::string_view long_word) {
  const std::string marked = "*" + std::string(long_word) + "*";
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.empty() || line[0] != '*') continue;
    const size_t at = line.find(marked);
    if (at == std::string::npos || (at != 0 && line.compare(at - 2, 2, ", ") != 0)) continue;
    // The entry's own option is followed by its value or by nothing; a
    // sentence may begin with one named in passing.
    const std::string_view rest = std::string_view(line).substr(at + marked.size());
    if (!rest.empty() && rest[0] != '=' && rest.substr(0, 2) != " _") continue;
    std::string entry = line + "\n";
    for (size_t j = i + 1; j < lines.size() && (lines[j].empty() || lines[j][0] == '\t'); ++j) {
      entry += lines[j] + "\n";
    }
    return entry;
  }
  return {};
}

template <class Options>
void ExpectDocumented(std::span<const OptionRow<Options>> rows, const std::string& completion_path,
                      const std::string& man_path) {
  const std::vector<std::string> completion = DocumentLines(completion_path);
  const std::vector<std::string> man = DocumentLines(man_path);
  std::string all_completion;
  for (const std::string& line : completion) all_completion += line + "\n";
  const std::vector<std::string> completion_words = ShellWords(all_completion);
  std::vector<std::string> with_value;
  for (const OptionRow<Options>& row : rows) {
    const std::string option(row.Long);
    SCOPED_TRACE(option);
    EXPECT_TRUE(HasWord(completion_words, option)) << "not offered by " << completion_path;
    const std::string entry = ManEntry(man, row.Long);
    EXPECT_NE(entry, "") << "no entry in " << man_path;
    if (row.Short != 0) {
      const std::string short_word = std::string("-") + row.Short;
      EXPECT_TRUE(HasWord(completion_words, short_word)) << short_word;
      EXPECT_NE(entry.find("*" + short_word + "*"), std::string::npos) << short_word;
    }
    if (row.Takes == OptionTakes::Nothing) continue;
    with_value.push_back(option.substr(2));
    const std::string branch = CompletionBranch(completion, row.Long);
    EXPECT_NE(branch, "") << "its value is not completed";
    const std::string entry_line = entry.substr(0, entry.find('\n'));
    for (const std::string_view word : row.Words) {
      EXPECT_TRUE(HasWord(ShellWords(branch), word)) << word << " is not completed";
      EXPECT_NE(entry_line.find("*" + std::string(word) + "*"), std::string::npos)
          << word << " is not in the man page's entry";
    }
    if (row.Takes == OptionTakes::Number) {
      const std::string range = std::to_string(row.Low) + " to " + std::to_string(row.High);
      EXPECT_NE(entry.find(range), std::string::npos) << "the man page does not say " << range;
      // A range of numbers that the completion offers is the table's.
      std::smatch offered;
      if (std::regex_search(branch, offered, std::regex(R"(\{[0-9]+\.\.[0-9]+\})"))) {
        EXPECT_EQ(offered.str(),
                  "{" + std::to_string(row.Low) + ".." + std::to_string(row.High) + "}");
      }
    }
  }
  // Where the completion skips the value of an option given as the next
  // word (--@(display|keys|...)), it names every option that takes one.
  const size_t skip = all_completion.find("--@(");
  if (skip != std::string::npos) {
    const size_t end = all_completion.find(')', skip);
    std::vector<std::string> named;
    std::stringstream list(all_completion.substr(skip + 4, end - skip - 4));
    for (std::string name; std::getline(list, name, '|');) named.push_back(name);
    std::sort(named.begin(), named.end());
    std::sort(with_value.begin(), with_value.end());
    EXPECT_EQ(named, with_value) << "the options whose value is the next word";
  }
}

}  // namespace pavo::testing
