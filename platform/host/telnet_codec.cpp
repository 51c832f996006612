#include "platform/host/telnet_codec.h"

#include <libtelnet.h>

#include <new>

namespace vpc {

namespace {
// What each side may do: we echo, suppress go-ahead and send binary; the peer may send binary,
// suppress go-ahead and tell its window size and terminal type.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_TTYPE, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};
constexpr size_t kMaxTerminalType = 40;
}  // namespace

TelnetCodec::TelnetCodec() {
  telnet_ = telnet_init(kOptions, &TelnetCodec::onEvent, 0, this);
  // Its only failure is an allocation's: the same as any other allocation of the line's.
  if (!telnet_) throw std::bad_alloc();
}

TelnetCodec::~TelnetCodec() {
  if (telnet_) telnet_free(telnet_);
}

void TelnetCodec::onEvent(telnet_t*, telnet_event_t* ev, void* self) { static_cast<TelnetCodec*>(self)->event(*ev); }

void TelnetCodec::event(telnet_event_t& ev) {
  switch (ev.type) {
    case TELNET_EV_DATA:
      for (size_t i = 0; i < ev.data.size; ++i) {
        uint8_t b = uint8_t(ev.data.buffer[i]);
        // Return arrives as CR NUL from most clients, even in binary mode.
        bool drop = afterCr_ && b == 0;
        // Kept across decode calls, so a CR ending one read still swallows a NUL opening the next.
        // The dropped NUL clears it: CR NUL NUL yields CR NUL.
        afterCr_ = b == '\r';
        if (!drop && data_) data_[dataCount_++] = b;
      }
      break;
    case TELNET_EV_SEND:
      if (wire_) wire_->insert(wire_->end(), ev.data.buffer, ev.data.buffer + ev.data.size);
      break;
    case TELNET_EV_WILL:
      remote_[ev.neg.telopt] = true;
      // The request is sent from inside decode, so it lands in that call's reply.
      if (ev.neg.telopt == TELNET_TELOPT_TTYPE) telnet_ttype_send(telnet_);
      break;
    case TELNET_EV_WONT:
      remote_[ev.neg.telopt] = false;
      break;
    case TELNET_EV_DO:
      local_[ev.neg.telopt] = true;
      break;
    case TELNET_EV_DONT:
      local_[ev.neg.telopt] = false;
      break;
    case TELNET_EV_SUBNEGOTIATION:
      if (ev.sub.telopt == TELNET_TELOPT_NAWS && ev.sub.size == 4) {
        // Through uint8_t first, since a plain char may be signed and a byte such as C8h would
        // turn negative. Bytes 00 50 00 19 give 80 columns and 25 rows.
        auto at = [&](size_t i) { return int(uint8_t(ev.sub.buffer[i])); };
        int columns = at(0) << 8 | at(1), rows = at(2) << 8 | at(3);
        if (columns != columns_ || rows != rows_) {
          columns_ = columns;
          rows_ = rows;
          ++clientChanges_;
        }
      }
      break;
    case TELNET_EV_TTYPE:
      if (ev.ttype.cmd == TELNET_TTYPE_IS && ev.ttype.name) {
        std::string name;
        for (const char* p = ev.ttype.name; *p && name.size() < kMaxTerminalType; ++p)
          name += (*p >= 0x20 && *p < 0x7F) ? *p : '?';  // shown to the operator: printable only
        // Compared after cutting and cleaning, so a client repeating its name does not count as a
        // change.
        if (name != terminalType_) {
          terminalType_ = name;
          ++clientChanges_;
        }
      }
      break;
    default:
      // Commands (NOP, GA, ...), warnings of broken sequences: nothing for the program.
      break;
  }
}

void TelnetCodec::startNegotiation(std::vector<uint8_t>& wire) {
  wire_ = &wire;
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_NAWS);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_TTYPE);
  terminalTypeAsked_ = true;
  wire_ = nullptr;
}

// libtelnet tells of a WONT only for an option that was on: the answer to our request for the
// terminal type is looked for in the bytes themselves.
void TelnetCodec::noteTerminalTypeRefusal(const uint8_t* in, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = in[i];
    if (refusalScan_ == 2 && b == kTelnetTerminalType) terminalTypeRefused_ = true;
    refusalScan_ = refusalScan_ == 0 ? (b == kTelnetIac ? 1 : 0) : refusalScan_ == 1 && b == kTelnetWont ? 2 : 0;
  }
}

size_t TelnetCodec::decode(const uint8_t* in, size_t n, uint8_t* data, std::vector<uint8_t>& reply) {
  if (terminalTypeAwaited()) noteTerminalTypeRefusal(in, n);
  wire_ = &reply;
  data_ = data;
  dataCount_ = 0;
  telnet_recv(telnet_, reinterpret_cast<const char*>(in), n);
  wire_ = nullptr;
  data_ = nullptr;
  return dataCount_;
}

void TelnetCodec::encode(const uint8_t* data, size_t n, std::vector<uint8_t>& wire) {
  wire_ = &wire;
  // One call may raise several SEND events, which is why they append: 41 FF 42 goes out as 41 FF
  // FF 42.
  telnet_send(telnet_, reinterpret_cast<const char*>(data), n);
  wire_ = nullptr;
}

std::string TelnetCodec::clientText() const {
  std::string out;
  if (!terminalType_.empty()) out = "terminal " + terminalType_;
  if (columns_ || rows_)
    out += (out.empty() ? "" : ", ") + std::string("window ") + std::to_string(columns_) + "x" + std::to_string(rows_);
  return out;
}

}  // namespace vpc
