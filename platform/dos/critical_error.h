#pragma once
// Device errors (a failing disk, a full disk, a read-only medium) are put to a critical-error
// handler, as DOS puts them to interrupt 24h: the operator may retry the call or let it fail.
// Without a handler, or when the handler says Fail, the call fails with the code below.
//
// Codes when a call fails this way: a read gives 30 (read fault); a write, truncation or commit
// gives 29 (write fault); anything else (open, create, delete, attributes) gives 5 (access
// denied). A write that already stored part of its bytes reports the short count instead, the
// way DOS reports a full disk.
#include <functional>
#include <string>

#include "platform/dos/dos_error.h"

namespace vpc {

enum class DosOperation { kOpen, kCreate, kRead, kWrite, kTruncate, kCommit, kDelete, kAttributes, kRename };

const char* operationName(DosOperation op);

struct CriticalError {
  DosOperation operation = DosOperation::kRead;
  std::string dosPath;   // the name the program used ("C:\VOL-IDX.CRD")
  std::string hostPath;  // where it lives on the host
  int hostErrno = 0;
  DosError failCode = DosError::kGeneralFailure;  // what the program gets if the call fails
  bool canRetry = true;

  // "write fault writing C:\MARVOTH.LOG (No space left on device)"
  std::string describe() const;
};

enum class CriticalAction { kRetry, kFail };

class CriticalErrorHandler {
 public:
  virtual ~CriticalErrorHandler() = default;
  virtual CriticalAction onCriticalError(const CriticalError& error) = 0;
};

// A handler made of a function (an operator's message box, say): true retries.
class CriticalErrorFunction : public CriticalErrorHandler {
 public:
  explicit CriticalErrorFunction(std::function<bool(const CriticalError&)> retry) : retry_(std::move(retry)) {}
  CriticalAction onCriticalError(const CriticalError& error) override {
    return retry_ && retry_(error) ? CriticalAction::kRetry : CriticalAction::kFail;
  }

 private:
  std::function<bool(const CriticalError&)> retry_;
};

// The code a device error gives for an operation.
DosError deviceFailCode(DosOperation op);

}  // namespace vpc
