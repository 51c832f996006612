#pragma once
// The telnet side of a caller's connection, on libtelnet: option negotiation (binary, echo,
// suppress go-ahead; the caller's window size and terminal type) and IAC handling both ways.
// Input loses its commands and subnegotiations, IAC IAC becomes one FFh data byte and CR NUL a
// plain CR; output doubles every FFh. Negotiation follows RFC 1143, so two ends can never answer
// each other forever.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct telnet_t;
union telnet_event_t;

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
  kTelnetTerminalType = 24,
  kTelnetWindowSize = 31,
};

class TelnetCodec {
 public:
  // Answers to a request, per byte of input at most (a WILL TERMINAL-TYPE is answered with DO
  // and the request for the type), plus a few bytes.
  static constexpr size_t kReplyPerInputByte = 4;

  TelnetCodec();
  ~TelnetCodec();
  TelnetCodec(const TelnetCodec&) = delete;
  TelnetCodec& operator=(const TelnetCodec&) = delete;

  // Our offers at the start of a connection we accepted: we echo, suppress go-ahead and send
  // binary; the caller is asked to send binary, suppress go-ahead and tell its window size and
  // terminal type.
  void startNegotiation(std::vector<uint8_t>& wire);

  // Turns `n` wire bytes into at most `n` data bytes at `data`; answers to the peer are appended
  // to `reply`. Returns the number of data bytes. Commands split across calls are carried over.
  size_t decode(const uint8_t* in, size_t n, uint8_t* data, std::vector<uint8_t>& reply);

  // Data bytes as they go on the wire, appended to `wire`.
  void encode(const uint8_t* data, size_t n, std::vector<uint8_t>& wire);

  // The agreed state of an option: on our side (we WILL) and on the peer's side (it WILL).
  bool localEnabled(uint8_t option) const { return local_[option]; }
  bool remoteEnabled(uint8_t option) const { return remote_[option]; }

  // What the caller's client said about itself: 0 and empty until it did. The count goes up with
  // every change, so an owner can show the news.
  int windowColumns() const { return columns_; }
  int windowRows() const { return rows_; }
  const std::string& terminalType() const { return terminalType_; }
  uint32_t clientChanges() const { return clientChanges_; }
  // We asked for the terminal type and the client has neither named one nor refused.
  bool terminalTypeAwaited() const { return terminalTypeAsked_ && terminalType_.empty() && !terminalTypeRefused_; }
  // "terminal xterm, window 80x25" (the parts told so far).
  std::string clientText() const;

 private:
  static void onEvent(telnet_t* t, telnet_event_t* ev, void* self);
  void event(telnet_event_t& ev);
  void noteTerminalTypeRefusal(const uint8_t* in, size_t n);

  telnet_t* telnet_ = nullptr;
  std::vector<uint8_t>* wire_ = nullptr;  // where SEND events go during a call
  uint8_t* data_ = nullptr;               // where DATA events go during decode
  size_t dataCount_ = 0;
  bool afterCr_ = false;                  // the last data byte was a CR: a NUL after it goes
  bool local_[256] = {};
  bool remote_[256] = {};
  int columns_ = 0, rows_ = 0;
  std::string terminalType_;
  bool terminalTypeAsked_ = false, terminalTypeRefused_ = false;
  int refusalScan_ = 0;  // 1 after IAC, 2 after IAC WONT
  uint32_t clientChanges_ = 0;
};

}  // namespace vpc
