#include "platform/host/telnet_codec.h"

namespace vpc {

namespace {
void send3(std::vector<uint8_t>& out, uint8_t verb, uint8_t option) {
  out.push_back(kTelnetIac);
  out.push_back(verb);
  out.push_back(option);
}
}  // namespace

bool TelnetCodec::weSupport(uint8_t option) {
  return option == kTelnetBinary || option == kTelnetEcho || option == kTelnetSuppressGoAhead;
}

bool TelnetCodec::peerMayDo(uint8_t option) {
  return option == kTelnetBinary || option == kTelnetSuppressGoAhead;
}

void TelnetCodec::startNegotiation(std::vector<uint8_t>& wire) {
  for (uint8_t opt : {kTelnetEcho, kTelnetSuppressGoAhead, kTelnetBinary}) {
    if (local_[opt].on || local_[opt].pending) continue;
    local_[opt].pending = true;
    send3(wire, kTelnetWill, opt);
  }
  for (uint8_t opt : {kTelnetBinary, kTelnetSuppressGoAhead}) {
    if (remote_[opt].on || remote_[opt].pending) continue;
    remote_[opt].pending = true;
    send3(wire, kTelnetDo, opt);
  }
}

// A request that changes the state is granted or refused; an answer to our own request, or a
// request for the state we are already in, gets no reply.
void TelnetCodec::command(uint8_t verb, uint8_t option, std::vector<uint8_t>& reply) {
  bool ask = verb == kTelnetDo || verb == kTelnetWill;
  bool toLocal = verb == kTelnetDo || verb == kTelnetDont;  // DO/DONT are about our side
  Side& side = toLocal ? local_[option] : remote_[option];
  bool allowed = toLocal ? weSupport(option) : peerMayDo(option);
  uint8_t yes = toLocal ? kTelnetWill : kTelnetDo;
  uint8_t no = toLocal ? kTelnetWont : kTelnetDont;

  bool wasPending = side.pending;
  side.pending = false;
  if (ask) {
    if (side.on) return;
    if (allowed) {
      side.on = true;
      if (!wasPending) send3(reply, yes, option);
    } else {
      send3(reply, no, option);
    }
  } else {
    if (!side.on) return;
    side.on = false;
    if (!wasPending) send3(reply, no, option);
  }
}

void TelnetCodec::afterIac(uint8_t b) {
  if (b >= kTelnetWill) {
    verb_ = b;
    state_ = State::Option;
  } else if (b == kTelnetSb) {
    state_ = State::Sub;
  } else {
    state_ = State::Data;  // NOP, GA, AYT, a stray SE...: nothing for the program
  }
}

size_t TelnetCodec::decode(const uint8_t* in, size_t n, uint8_t* data, std::vector<uint8_t>& reply) {
  size_t out = 0;
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = in[i];
    switch (state_) {
      case State::Cr:
        state_ = State::Data;
        // Return arrives as CR NUL from most clients, even in binary mode.
        if (b == 0) break;
        [[fallthrough]];
      case State::Data:
        if (b == kTelnetIac) {
          state_ = State::Iac;
        } else {
          data[out++] = b;
          if (b == '\r') state_ = State::Cr;
        }
        break;
      case State::Iac:
        if (b == kTelnetIac) {
          data[out++] = b;
          state_ = State::Data;
        } else {
          afterIac(b);
        }
        break;
      case State::Option:
        command(verb_, b, reply);
        state_ = State::Data;
        break;
      case State::Sub:
        if (b == kTelnetIac) state_ = State::SubIac;
        break;
      case State::SubIac:
        if (b == kTelnetSe) {
          state_ = State::Data;
        } else if (b == kTelnetIac) {
          state_ = State::Sub;
        } else {
          // A command inside a subnegotiation ends it: a broken one cannot swallow the input.
          afterIac(b);
        }
        break;
    }
  }
  return out;
}

}  // namespace vpc

