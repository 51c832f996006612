#pragma once
// The serial service's function numbers, its error byte values and its constant tables.
#include <array>
#include <cstdint>

namespace mv {

constexpr uint8_t kSerialServiceVector = 0x14;
constexpr int kPortCount = 16;  // port indexes 0-15 (port number - 1)

// AH of the serial service.
enum SerialFunction : uint8_t {
  kFnInitialise = 0x00,
  kFnSendByte = 0x01,
  kFnReceiveByte = 0x02,
  kFnPortStatus = 0x03,
  kFnExtendedInitialise = 0x04,
  kFnNoOperation = 0x05,
  kFnRemoveDriver = 0x06,
  kFnSetUpFromBlock = 0x07,
  kFnQueryPort = 0x08,
  kFnSetUpExplicit = 0x09,
  kFnPeek = 0x0A,
  kFnFlushInput = 0x0B,
  kFnBufferStatus = 0x60,
  // Up to four bytes at once, each as function 01h sends it: AL = how many (0-4), then BL, BH,
  // CL, CH in that order. The reply is 01h's, bit 7 of AH set when a byte was given up.
  kFnSendBytes = 0x61,
  // The modem status alone: AL = modem status, AH = 0; AX = 0 when the port is not set up. Only
  // the modem status register is read (03h also reads the line status), so the carrier test that
  // every turn of the door's loops makes costs one register read.
  kFnModemStatus = 0x62,
};
constexpr int kMostBytesInRegisters = 4;

// The driver error byte, shared by all ports.
enum SerialError : uint8_t {
  kSerialNoError = 0,
  kSerialNothingReceived = 21,  // the last receive or peek found nothing
  kSerialNoRingMemory = 22,     // the port's rings could not be allocated
};

// Function 03h answers this in CX so a caller can tell the driver is present.
constexpr uint16_t kPresenceSignature = 0x7892;

// Speed code -> baud; codes above the last have no rate.
constexpr std::array<uint32_t, 11> kBaudForSpeedCode = {110,  150,  300,   600,   1200, 2400,
                                                        4800, 9600, 19200, 38400, 57600};
constexpr uint8_t kMaxSpeedCode = kBaudForSpeedCode.size() - 1;
constexpr uint32_t kUartClockDivided = 115200;  // divisor = this / baud
constexpr uint16_t divisorForSpeedCode(uint8_t code) {
  return uint16_t(kUartClockDivided / kBaudForSpeedCode[code]);
}

// Ports 1-4 as the PC has them.
struct DefaultPort {
  uint16_t base;
  uint8_t irq;
};
constexpr std::array<DefaultPort, 4> kDefaultPorts = {{{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}}};

constexpr uint16_t kDefaultReceiveRingSize = 4096;
constexpr uint16_t kDefaultTransmitRingSize = 1024;

// IRQ 0-7 come in on vectors 08h-0Fh (master controller), IRQ 8-15 on 70h-77h (slave).
constexpr int kIrqCount = 16;
constexpr uint8_t vectorForIrq(uint8_t irq) {
  return irq < 8 ? uint8_t(0x08 + irq) : uint8_t(0x70 + irq - 8);
}

// Parity codes of functions 04h and 07h.
enum SerialParity : uint8_t { kParityNone = 0, kParityOdd = 1, kParityEven = 2 };

}  // namespace mv
