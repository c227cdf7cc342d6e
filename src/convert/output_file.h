// An output file written under a temporary name in its directory and put in
// place by a rename once it is whole, so that an interrupted run leaves no
// half file under the final name. Dropped (the temporary removed) unless
// committed.
#pragma once

#include <cstdio>
#include <string>

namespace pavo {

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Creates the temporary file beside path. False with the reason in error.
  bool Open(const std::string& path, std::string& error);
  FILE* Stream() const { return stream_; }
  // Writes everything out and renames the file to its final name.
  bool Commit(std::string& error);
  // Removes the temporary file.
  void Drop();

 private:
  std::string path_;
  std::string temporary_;
  FILE* stream_ = nullptr;
};

}  // namespace pavo
