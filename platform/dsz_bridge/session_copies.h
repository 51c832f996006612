#pragma once
// Files the sender must be given by host path that have none (those on a disc image): each is
// copied under its DOS name into a private directory of the transfer (mode 0700, in a directory
// of the user's own under $TMPDIR), so the caller's receiver gets the DOS name and the same bytes.
// The directory goes when the transfer ends, however it ends; one a killed program left behind is
// removed when the next program starts.
#include <string>

namespace vpc {

class Dos;

class SessionCopies {
 public:
  explicit SessionCopies(const Dos& dos) : dos_(dos) {}
  ~SessionCopies();
  SessionCopies(const SessionCopies&) = delete;
  SessionCopies& operator=(const SessionCopies&) = delete;

  // Copies the existing file `dosPath` and sets `host` to the copy; returns an empty text, or what
  // went wrong (nothing is left of a copy that failed).
  std::string copy(const std::string& dosPath, std::string& host);

 private:
  const Dos& dos_;
  std::string directory_;  // made with the first copy
  int copies_ = 0;
};

// Where the transfers' directories are made: "$TMPDIR/marvoth-copies-UID" (/tmp without TMPDIR).
std::string sessionCopiesParent();
// Removes the directories of transfers whose program is no longer running.
void removeLeftOverCopies();

}  // namespace vpc
