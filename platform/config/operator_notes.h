#pragma once
// What a launcher has to tell the operator: a line that could not be opened, a drop file it
// presented as CR LF text, what the caller's telnet client said about itself, a file it could not
// write. The caller never sees these: each note goes to the operator's screen (beside the
// program's own cells), to the diagnostics file in the program's directory, and to standard
// error only when that is not the caller's line.
#include <string>
#include <vector>

#include "platform/config/vpc_config.h"

namespace vpc {

class Screen;

class OperatorNotes {
 public:
  explicit OperatorNotes(std::string program) : program_(std::move(program)) {}

  // Standard error takes the notes (true until said otherwise).
  void useStandardError(bool yes) { stderr_ = yes; }
  // The file the notes are appended to, one dated line each; empty for none.
  void useFile(const std::string& hostPath) { file_ = hostPath; }
  const std::string& file() const { return file_; }
  // The screen the notes are shown on from now; those so far are shown at once.
  void showOn(Screen* screen);

  void add(const std::string& text);
  // One note per line of `text` (a stream's collected output).
  void addLines(const std::string& text);
  const std::vector<std::string>& all() const { return notes_; }

 private:
  void toFile(const std::string& text);

  std::string program_;
  bool stderr_ = true;
  std::string file_;
  bool fileFailed_ = false;
  Screen* screen_ = nullptr;
  std::vector<std::string> notes_;
};

// Whether `fd` is (or shares the device of) one of the caller's lines that `config` names: the
// standard descriptors of a stdio line, an inherited descriptor, a serial device.
bool isCallerLine(int fd, const VpcConfig& config);

// The diagnostics file of a program run with `config`: `name` in the directory of drive C:.
std::string diagnosticsPath(const VpcConfig& config, const std::string& name);

}  // namespace vpc
