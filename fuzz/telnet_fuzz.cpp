// The telnet stream from the caller: commands, options and subnegotiations mixed with data, cut
// into reads of any size (the first byte gives their size). Then the same bytes as data, sent
// and read back through a second codec; and as what a caller's UTF-8 terminal types and what the
// door sends to it.
#include <cstdlib>
#include <vector>

#include "platform/host/loopback_modem.h"
#include "platform/host/telnet_codec.h"
#include "platform/host/terminal_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t chunk = size_t(data[0] % 16) + 1;
  ++data;
  --size;
  vpc::TelnetCodec codec;
  std::vector<uint8_t> wire;
  codec.startNegotiation(wire);
  std::vector<uint8_t> out(chunk);
  for (size_t at = 0; at < size; at += chunk) {
    size_t n = std::min(chunk, size - at);
    std::vector<uint8_t> reply;
    size_t got = codec.decode(data + at, n, out.data(), reply);
    // At most as many data bytes as wire bytes, and a bounded answer.
    if (got > n || reply.size() > n * vpc::TelnetCodec::kReplyPerInputByte + 16) std::abort();
  }
  if (codec.terminalType().size() > size) std::abort();
  codec.clientText();

  // The fuzz bytes as data: IAC doubled on the way out, whole on the way in.
  std::vector<uint8_t> encoded;
  codec.encode(data, size, encoded);
  vpc::TelnetCodec peer;
  std::vector<uint8_t> back(encoded.size()), ignored;
  size_t got = peer.decode(encoded.data(), encoded.size(), back.data(), ignored);
  if (got > encoded.size()) std::abort();

  // A UTF-8 terminal: no more bytes in than typed, at most three out for one (eight for a clear).
  vpc::LoopbackModem modem;
  vpc::TerminalLine terminal(modem, {vpc::TerminalOptions::Clear::kAnsi, vpc::TerminalOptions::Charset::kUtf8});
  modem.inject(std::string(reinterpret_cast<const char*>(data), size));
  size_t typed = 0;
  while (terminal.receiveReady()) {
    terminal.receiveByte();
    ++typed;
  }
  if (typed > size) std::abort();
  for (size_t i = 0; i < size; ++i)
    if (!terminal.offerByte(data[i])) std::abort();
  if (modem.sent().size() > 8 * size) std::abort();
  return 0;
}
