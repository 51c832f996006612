/*
 * Supplies the wording and the DOS error codes for device errors. A CriticalError describes itself
 * from its own fields, while deviceFailCode picks the code its failCode is meant to carry.
 */
#include "platform/dos/critical_error.h"

#include <cstring>

namespace vpc {

const char* operationName(DosOperation op) {
  switch (op) {
    case DosOperation::kOpen: return "opening";
    case DosOperation::kCreate: return "creating";
    case DosOperation::kRead: return "reading";
    case DosOperation::kWrite: return "writing";
    case DosOperation::kTruncate: return "truncating";
    case DosOperation::kCommit: return "committing";
    case DosOperation::kDelete: return "deleting";
    case DosOperation::kAttributes: return "changing attributes of";
    case DosOperation::kRename: return "renaming";
  }
  // Reached by a value outside the enumeration; the switch has no default, so compilers can warn
  // about an operation left out.
  return "using";
}

DosError deviceFailCode(DosOperation op) {
  switch (op) {
    case DosOperation::kRead: return DosError::kReadFault;
    case DosOperation::kWrite:
    case DosOperation::kTruncate:
    case DosOperation::kCommit: return DosError::kWriteFault;
    default: return DosError::kAccessDenied;
  }
}

std::string CriticalError::describe() const {
  // Chosen by failCode, not by the operation: a failed open carrying kAccessDenied reads "device
  // error opening ...".
  const char* kind = failCode == DosError::kReadFault    ? "read fault"
                     : failCode == DosError::kWriteFault ? "write fault"
                                                         : "device error";
  return std::string(kind) + " " + operationName(operation) + " " + dosPath + " (" +
         std::strerror(hostErrno) + ")";
}

}  // namespace vpc
