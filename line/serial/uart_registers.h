#pragma once
// The 8250/16450 registers as the driver programs them: offsets from the port's base address and
// the bits it uses, named as in the datasheet.
#include <cstdint>

namespace mv {

enum UartRegister : uint16_t {
  kUartData = 0,              // RBR on read, THR on write; DLL while DLAB is set
  kUartInterruptEnable = 1,   // IER; DLM while DLAB is set
  kUartInterruptId = 2,       // IIR (read only; the FIFO control register is never written)
  kUartLineControl = 3,       // LCR
  kUartModemControl = 4,      // MCR
  kUartLineStatus = 5,        // LSR
  kUartModemStatus = 6,       // MSR
};
constexpr uint16_t kUartDivisorLow = kUartData;
constexpr uint16_t kUartDivisorHigh = kUartInterruptEnable;

enum UartIer : uint8_t {
  kIerReceivedData = 0x01,
  kIerTransmitterEmpty = 0x02,
  kIerKeepMask = 0xF0,  // bits the driver leaves as they are
};

enum UartIir : uint8_t {
  kIirNoInterrupt = 0x01,  // bit 0 set: nothing pending
  kIirIdMask = 0x06,
  kIirModemStatus = 0x00,
  kIirTransmitterEmpty = 0x02,
  kIirReceivedData = 0x04,
  kIirLineStatus = 0x06,
};

enum UartLcr : uint8_t {
  kLcrWordLengthMask = 0x03,  // 0 = 5 bits ... 3 = 8 bits
  kLcrTwoStopBits = 0x04,
  kLcrParityEnable = 0x08,
  kLcrEvenParity = 0x10,
  kLcrSettingsMask = 0x3F,    // word length, stop bits and parity
  kLcrKeepMask = 0xC0,        // break and DLAB survive a reprogramming
  kLcrDlab = 0x80,
};

enum UartMcr : uint8_t {
  kMcrDtr = 0x01,
  kMcrRts = 0x02,
  kMcrOut1 = 0x04,
  kMcrOut2 = 0x08,  // gates the UART's interrupt onto the IRQ line
};

enum UartLsr : uint8_t {
  kLsrDataReady = 0x01,
  kLsrThre = 0x20,  // transmitter holding register empty
  kLsrTemt = 0x40,
  kLsrTopBit = 0x80,  // the BIOS reuses bit 7 of the reply as "failed"
};

enum UartMsr : uint8_t {
  kMsrDcd = 0x80,  // data carrier detect
};

}  // namespace mv
