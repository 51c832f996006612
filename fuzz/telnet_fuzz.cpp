// The telnet stream from the caller: commands, options and subnegotiations mixed with data, cut
// into reads of any size (the first byte gives their size). Then the same bytes as data, sent
// and read back through a second codec.
#include <cstdlib>
#include <vector>

#include "platform/host/telnet_codec.h"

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
  return 0;
}
