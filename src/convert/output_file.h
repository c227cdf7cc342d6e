// An output file written under a temporary name in its directory and put in
// place by a rename once it is whole, so that an interrupted run leaves no
// half file under the final name. Discarded (the temporary removed) unless
// committed.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace pavo {

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Creates the temporary file beside path. False with the cause in error.
  bool Create(const std::string& path, std::string& error);
  // Appends bytes. False once a write has failed; Commit reports its cause.
  bool Write(const void* data, std::size_t size);
  // The errno of the write that failed; 0 while none has.
  int WriteErrno() const { return write_errno_; }
  // Writes everything out and renames the file to its final name. False
  // with the cause in error; nothing of the output remains then.
  bool Commit(std::string& error);
  // Gives the output up: nothing of it remains.
  void Discard();

 private:
  std::string path_;
  std::string temporary_;
  FILE* stream_ = nullptr;
  int write_errno_ = 0;
};

}  // namespace pavo
