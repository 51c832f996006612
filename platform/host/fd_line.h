#pragma once
// A caller's line on inherited descriptors: standard input and output as a board forks a door
// on a pseudo-terminal or a socket, or one socket descriptor used both ways (a door32-style drop
// file names it; a connection made back to the board; a caller we accepted). A terminal is put
// into raw mode and every descriptor into non-blocking mode, both put back on every way out.
// Carrier, DSR and CTS are on until the line hangs up: end of input, a closed socket or
// pseudo-terminal, or SIGHUP. Then carrier stays down.
#include "platform/host/descriptor_mode.h"
#include "platform/host/stream_line.h"
#include "platform/host/unique_fd.h"

#include <memory>

namespace vpc {

struct FdLineOptions {
  bool telnet = false;     // the peer speaks telnet: IAC handling both ways
  bool negotiate = false;  // offer our telnet options first (a connection we accepted)
};

class FdLine : public StreamLine {
 public:
  // Descriptors the caller keeps open (standard input 0 and output 1, or an inherited socket
  // given twice). They are left open, in the modes they had, when the line goes.
  FdLine(int inFd, int outFd, FdLineOptions options = {});
  // One descriptor used both ways, closed when the line goes.
  explicit FdLine(UniqueFd fd, FdLineOptions options = {});
  ~FdLine() override;

  ModemLines modemLines() override;

  const LineStream& stream() const { return stream_; }

 private:
  void setUp(const FdLineOptions& options);

  UniqueFd owned_;  // declared first: closed after the modes are put back
  int in_, out_;
  std::unique_ptr<DescriptorModeGuard> inModes_, outModes_;
};

}  // namespace vpc
