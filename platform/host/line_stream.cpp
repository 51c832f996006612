#include "platform/host/line_stream.h"

#include <sys/ioctl.h>
#include <linux/sockios.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vpc {

namespace {
// A peer that floods us is read in a few gulps per pump, so the program still gets to run.
constexpr int kReadsPerPump = 4;

bool wouldBlock(int e) { return e == EAGAIN || e == EWOULDBLOCK; }
}  // namespace

bool isSocket(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

namespace {
bool isPipe(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
}
}  // namespace

LineStream::LineStream(int inFd, int outFd, bool telnet)
    : in_(inFd), out_(outFd), inSocket_(isSocket(inFd)), outSocket_(isSocket(outFd)), outPipe_(isPipe(outFd)) {
  if (telnet) telnet_ = std::make_unique<TelnetCodec>();
}

size_t LineStream::outputQueued() const {
  if (hungUp_) return 0;
  // A socket's or a terminal's output queue (SIOCOUTQ is TIOCOUTQ); what a pipe holds unread.
  int held = 0;
  if (ioctl(out_, outPipe_ ? FIONREAD : TIOCOUTQ, &held) != 0 || held < 0) held = 0;
  return tx_.size() + size_t(held);
}

size_t LineStream::outputUnsent() const {
  int held = 0;
  if (hungUp_ || !outSocket_ || ioctl(out_, SIOCOUTQNSD, &held) != 0 || held < 0) return outputQueued();
  return tx_.size() + size_t(held);  // a TCP socket; others do not know the difference
}

void LineStream::startTelnetNegotiation() {
  if (!telnet_ || hungUp_) return;
  reply_.clear();
  telnet_->startNegotiation(reply_);
  if (reply_.size() <= tx_.space()) tx_.push(reply_.data(), reply_.size());
  reply_.clear();
}

// Telnet sends a data byte of 255 as two bytes, which is why transmitReady() asks for two free
// places: with 4094 bytes queued it still says yes, with 4095 it says no.
void LineStream::transmitEncoded(uint8_t b) {
  reply_.clear();
  telnet_->encode(&b, 1, reply_);
  tx_.push(reply_.data(), std::min(reply_.size(), tx_.space()));
  reply_.clear();
}

size_t LineStream::transmitBytes(const uint8_t* bytes, size_t n) {
  size_t taken = 0;
  while (taken < n && transmitReady()) {
    if (hungUp_) return n;  // bytes sent go nowhere
    if (telnet_) {
      transmitByte(bytes[taken++]);
      continue;
    }
    // transmitReady() holds while the buffer has two bytes' room below the limit.
    size_t k = std::min(n - taken, kTransmitLimit - 1 - tx_.size());
    tx_.push(bytes + taken, k);
    taken += k;
    if (!transmitReady()) flushOutput();  // as transmitByte does: once per filling
  }
  return hungUp_ ? n : taken;
}

void LineStream::hangUp() {
  hungUp_ = true;
  tx_.clear();
}

bool LineStream::pump() {
  if (hungUp_) return false;
  bool moved = flushOutput();
  if (!hungUp_) moved |= fillInput();
  if (!hungUp_ && !tx_.empty()) moved |= flushOutput();  // telnet answers
  return moved;
}

// Telnet answers go into the transmit buffer, so input is read only as far as they would fit.
size_t LineStream::inputRoom() const {
  size_t room = rx_.space();
  constexpr size_t kSlack = 16;
  // With 16 or fewer bytes free in tx_ the room is 0, so a telnet peer that does not read our
  // answers is not read either.
  if (telnet_)
    room = tx_.space() > kSlack ? std::min(room, (tx_.space() - kSlack) / TelnetCodec::kReplyPerInputByte) : 0;
  return room;
}

bool LineStream::fillInput() {
  uint8_t buf[kReceiveCapacity];
  uint8_t data[kReceiveCapacity];
  bool moved = false;
  for (int reads = 0; reads < kReadsPerPump; ++reads) {
    size_t room = inputRoom();
    // This must come before the read: a read of length 0 returns 0, which below means end of input
    // and would hang up a live line.
    if (room == 0) break;
    ssize_t r = inSocket_ ? recv(in_, buf, room, MSG_DONTWAIT) : read(in_, buf, room);
    if (r > 0) {
      moved = true;
      if (telnet_) {
        size_t n = telnet_->decode(buf, size_t(r), data, reply_);
        rx_.push(data, n);
        tx_.push(reply_.data(), std::min(reply_.size(), tx_.space()));
        reply_.clear();
      } else {
        rx_.push(buf, size_t(r));
      }
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && wouldBlock(errno)) break;
    // End of input, or EIO (a pseudo-terminal whose other side closed), ECONNRESET, ...
    hangUp();
    return true;
  }
  return moved;
}

bool LineStream::flushOutput() {
  bool moved = false;
  while (!tx_.empty()) {
    size_t n = 0;
    const uint8_t* p = tx_.frontChunk(n);
    ssize_t w = outSocket_ ? send(out_, p, n, MSG_DONTWAIT | MSG_NOSIGNAL) : write(out_, p, n);
    if (w > 0) {
      tx_.drop(size_t(w));
      moved = true;
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    // errno means something only after -1, so a result of 0 is tested first.
    if (w == 0 || wouldBlock(errno)) break;
    hangUp();  // EPIPE, ECONNRESET, EIO
    return true;
  }
  return moved;
}

void LineStream::collectPollFds(std::vector<pollfd>& fds) const {
  if (hungUp_) return;
  // POLLIN is left out while there is no room; otherwise poll would return at once, again and
  // again, for input that cannot be taken yet.
  short inEvents = inputRoom() > 0 ? POLLIN : 0;
  short outEvents = tx_.empty() ? 0 : POLLOUT;
  if (in_ == out_) {
    if (inEvents | outEvents) fds.push_back(pollfd{in_, short(inEvents | outEvents), 0});
    return;
  }
  if (inEvents) fds.push_back(pollfd{in_, inEvents, 0});
  if (outEvents) fds.push_back(pollfd{out_, outEvents, 0});
}

}  // namespace vpc
