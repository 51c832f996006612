#pragma once
// The telnet side of a caller's connection: option negotiation (binary, echo, suppress go-ahead)
// and IAC handling both ways. Input loses its commands and subnegotiations, IAC IAC becomes one
// FFh data byte and CR NUL a plain CR; output doubles every FFh. Requests are answered only when
// they change an option's state, so two ends can never answer each other forever.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vpc {

enum TelnetCommand : uint8_t {
  kTelnetSe = 240,    // end of subnegotiation
  kTelnetNop = 241,
  kTelnetGa = 249,    // go ahead
  kTelnetSb = 250,    // start of subnegotiation
  kTelnetWill = 251,
  kTelnetWont = 252,
  kTelnetDo = 253,
  kTelnetDont = 254,
  kTelnetIac = 255,   // interpret as command
};

enum TelnetOption : uint8_t {
  kTelnetBinary = 0,
  kTelnetEcho = 1,
  kTelnetSuppressGoAhead = 3,
};

class TelnetCodec {
 public:
  // Our offers at the start of a connection we accepted: we echo, suppress go-ahead and send
  // binary; the caller is asked to send binary and suppress go-ahead.
  void startNegotiation(std::vector<uint8_t>& wire);

  // Turns `n` wire bytes into at most `n` data bytes at `data`; answers to the peer are
  // appended to `reply` (at most n + 2 bytes: one answer per three-byte request). Returns the number of data bytes.
  // Commands split across calls are carried over.
  size_t decode(const uint8_t* in, size_t n, uint8_t* data, std::vector<uint8_t>& reply);

  // One data byte as it goes on the wire, into `out` (1 or 2 bytes); returns the count.
  static size_t encode(uint8_t b, uint8_t out[2]) {
    out[0] = b;
    if (b != kTelnetIac) return 1;
    out[1] = kTelnetIac;
    return 2;
  }

  // The agreed state of an option: on our side (we WILL) and on the peer's side (it WILL).
  bool localEnabled(uint8_t option) const { return local_[option].on; }
  bool remoteEnabled(uint8_t option) const { return remote_[option].on; }

 private:
  enum class State { Data, Cr, Iac, Option, Sub, SubIac };
  struct Side {
    bool on = false;
    bool pending = false;  // we asked and wait for the answer
  };

  void afterIac(uint8_t b);  // the byte after an IAC that is not a doubled IAC
  void command(uint8_t verb, uint8_t option, std::vector<uint8_t>& reply);
  static bool weSupport(uint8_t option);    // options we are willing to do
  static bool peerMayDo(uint8_t option);    // options we accept from the peer

  State state_ = State::Data;
  uint8_t verb_ = 0;
  std::array<Side, 256> local_{};
  std::array<Side, 256> remote_{};
};

}  // namespace vpc
