// The options of a command line as one table: each option once, as a row
// with its words, the value it takes (a list of words, a number in a range,
// or any text), its help, and the handler that puts it in the program's
// record. The parsing, the help text and the messages about values are made
// from the rows, and tests hold the completions and the man pages to them;
// adding an option is a row in its program's table and its handler. pavo's
// host options (src/host/host_options.cpp) and pavo-convert's options
// (src/convert/convert_options.cpp) are such tables; the viewer's own DOS
// option words (-P, /1...) are not options of the host.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pavo {

// What an option takes after it.
enum class OptionTakes {
  Nothing,
  Text,    // any text
  Word,    // one of the row's Words
  Number,  // a whole number from the row's Low to its High
};

// An option's value as its handler gets it: the text given and, for a word,
// its place in the row's Words, for a number, the number.
struct OptionValue {
  std::string_view Text;
  int Number = 0;
};

// A part of the help that an option is shown in, with its lines there
// ("\n" between them).
struct OptionHelp {
  int Section = 0;
  std::string_view Text;
};

template <class Options>
struct OptionRow {
  std::string_view Long;  // "--display"
  char Short = 0;         // 'o' for -o; 0: none
  OptionTakes Takes = OptionTakes::Nothing;
  std::string_view ValueName = {};  // the value in the help ("FILE", "N")
  // The value only as --option=value; the option alone takes none (its
  // handler gets empty text).
  bool ValueOptional = false;
  // What the value names, in the message about a bad one ("display").
  std::string_view Named = {};
  std::span<const std::string_view> Words = {};  // the words, in the help's order
  int Low = 0;                                   // the range of a number
  int High = 0;
  // The help: in up to two parts (an option that means one thing for either
  // direction of a conversion is shown in both), in the table's order.
  OptionHelp Help[2] = {};
  // Puts the value in the record; false with a message.
  bool (*Take)(Options& options, const OptionValue& value, std::string& error) = nullptr;
};

// Handlers for the plain rows: a flag set, the text kept, the number kept.
template <class Options, bool Options::*kField>
bool SetFlag(Options& options, const OptionValue&, std::string&) {
  options.*kField = true;
  return true;
}

template <class Options, std::string Options::*kField>
bool KeepText(Options& options, const OptionValue& value, std::string&) {
  options.*kField = value.Text;
  return true;
}

template <class Options, int Options::*kField>
bool KeepNumber(Options& options, const OptionValue& value, std::string&) {
  options.*kField = value.Number;
  return true;
}

// The row of the long option word ("--name"), of the short letter.
template <class Options>
const OptionRow<Options>* FindLongOption(std::span<const OptionRow<Options>> rows,
                                         std::string_view word) {
  for (const OptionRow<Options>& row : rows) {
    if (row.Long == word) return &row;
  }
  return nullptr;
}

template <class Options>
const OptionRow<Options>* FindShortOption(std::span<const OptionRow<Options>> rows, char letter) {
  for (const OptionRow<Options>& row : rows) {
    if (row.Short != 0 && row.Short == letter) return &row;
  }
  return nullptr;
}

// A whole number in decimal digits from low to high, or nothing.
std::optional<int> ReadOptionNumber(std::string_view text, int low, int high);

// The place of the word among the words, or nothing.
std::optional<int> FindOptionWord(std::span<const std::string_view> words, std::string_view word);

// The words joined by the separator ("auto|headless"), or listed for a
// sentence ("auto, headless, window or terminal").
std::string JoinOptionWords(std::span<const std::string_view> words, std::string_view separator);
std::string ListOptionWords(std::span<const std::string_view> words);

// The value checked as the row takes it (a word among its words, a number in
// its range) and given to its handler. False when the value is none of them
// (error left empty: the program says so in its own words) or when the
// handler refuses it (with its message).
template <class Options>
bool TakeOptionValue(const OptionRow<Options>& row, std::string_view text, Options& options,
                     std::string& error) {
  OptionValue value{text};
  std::optional<int> number = 0;
  if (row.Takes == OptionTakes::Word) number = FindOptionWord(row.Words, text);
  if (row.Takes == OptionTakes::Number) number = ReadOptionNumber(text, row.Low, row.High);
  if (!number) return false;
  value.Number = *number;
  return row.Take(options, value, error);
}

// One option's entry in the help: the synopsis two columns in and its lines
// from column 21, the first beside the synopsis (two spaces after one that
// reaches column 21, under one that ends past column 22).
std::string OptionHelpEntry(std::string_view synopsis, std::string_view text);

}  // namespace pavo
