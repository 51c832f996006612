#pragma once
// The 8250/16450 register file as the datasheet names it: offsets from the base port and the bits
// of each register. The serial driver and the UART model share these names.
#include <array>
#include <cstdint>

namespace vpc {

// Offsets from the base port. DLL and DLM replace RBR/THR and IER while LCR.DLAB is set.
enum UartRegister : uint16_t {
  kUartRbr = 0,  // receiver buffer (read)
  kUartThr = 0,  // transmitter holding (write)
  kUartDll = 0,  // divisor latch, low byte
  kUartIer = 1,  // interrupt enable
  kUartDlm = 1,  // divisor latch, high byte
  kUartIir = 2,  // interrupt identification (read)
  kUartFcr = 2,  // FIFO control on a 16550 (write); this chip has no FIFO
  kUartLcr = 3,  // line control
  kUartMcr = 4,  // modem control
  kUartLsr = 5,  // line status
  kUartMsr = 6,  // modem status
  kUartScr = 7,  // scratch
};
constexpr uint16_t kUartPortCount = 8;

enum IerBit : uint8_t {
  kIerErbfi = 0x01,  // received data available
  kIerEtbei = 0x02,  // transmitter holding register empty
  kIerElsi = 0x04,   // receiver line status
  kIerEdssi = 0x08,  // modem status
};

// IIR values: bit 0 clear means an interrupt is pending; bits 2-1 name it.
enum IirValue : uint8_t {
  kIirModemStatus = 0x00,
  kIirNoInterrupt = 0x01,
  kIirThre = 0x02,
  kIirReceivedData = 0x04,
  kIirLineStatus = 0x06,
  kIirIdMask = 0x06,
};

enum LcrBit : uint8_t {
  kLcrWls0 = 0x01,  // word length select: bits 1-0 = length - 5
  kLcrWls1 = 0x02,
  kLcrWlsMask = 0x03,
  kLcrStb = 0x04,   // 2 stop bits (1.5 with 5-bit words)
  kLcrPen = 0x08,   // parity enable
  kLcrEps = 0x10,   // even parity select
  kLcrStickParity = 0x20,
  kLcrSetBreak = 0x40,
  kLcrDlab = 0x80,  // divisor latch access
};

enum McrBit : uint8_t {
  kMcrDtr = 0x01,
  kMcrRts = 0x02,
  kMcrOut1 = 0x04,
  kMcrOut2 = 0x08,  // on the PC this output gates the UART's interrupt onto the IRQ line
  kMcrLoop = 0x10,
  kMcrMask = 0x1F,
};

enum LsrBit : uint8_t {
  kLsrDr = 0x01,    // data ready
  kLsrOe = 0x02,    // overrun error
  kLsrPe = 0x04,    // parity error
  kLsrFe = 0x08,    // framing error
  kLsrBi = 0x10,    // break interrupt
  kLsrThre = 0x20,  // transmitter holding register empty
  kLsrTemt = 0x40,  // transmitter empty (holding and shift register)
  kLsrErrorMask = kLsrOe | kLsrPe | kLsrFe | kLsrBi,
};

enum MsrBit : uint8_t {
  kMsrDcts = 0x01,  // delta clear to send
  kMsrDdsr = 0x02,  // delta data set ready
  kMsrTeri = 0x04,  // trailing edge ring indicator
  kMsrDdcd = 0x08,  // delta data carrier detect
  kMsrCts = 0x10,
  kMsrDsr = 0x20,
  kMsrRi = 0x40,
  kMsrDcd = 0x80,
  kMsrDeltaMask = 0x0F,
};

// The baud rate generator's input divided by 16: baud = 115200 / divisor.
constexpr uint32_t kUartClockBaud = 115200;

struct ComPortDefault {
  uint16_t base;
  int irq;
};
// COM1-COM4 as the PC BIOS and most boards have them.
constexpr std::array<ComPortDefault, 4> kComPorts{{
    {0x3F8, 4},
    {0x2F8, 3},
    {0x3E8, 4},
    {0x2E8, 3},
}};

}  // namespace vpc
