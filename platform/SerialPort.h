#pragma once
// A serial line in raw mode: opened exclusively, set to a speed, word size, parity, stop bits and flow
// control, read by a loop that waits for bytes and is woken at once when another thread closes the
// line, written with a time-out that grows with the length.
//
// Close may be called from any thread; the descriptor itself goes when the object does, so a reader
// still inside Wait never touches a closed descriptor.
#include <atomic>
#include <cstddef>
#include <string>

namespace kesto {

struct SerialLineSettings {
  int baud = 9600;
  int dataBits = 8;       // 5 to 8
  char parity = 'n';      // n, o, e, m (mark), s (space)
  int stopBits = 1;       // 1 or 2
  char flow = ' ';        // ' ' none, 'p' hardware (RTS/CTS), 'x' XON/XOFF
  bool operator==(const SerialLineSettings&) const = default;
};

class SerialPort {
public:
  SerialPort();
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens the device for reading and writing, without sharing; `error` gets the system's reason.
  bool Open(const std::string& device, std::string* error);
  bool IsOpen() const { return m_fd >= 0 && !m_closed.load(); }
  // Raw mode with the settings; false (with the reason) for a speed or word size the line cannot take.
  bool Configure(const SerialLineSettings& settings, std::string* error);
  // The line's settings as the system holds them now.
  bool ReadSettings(SerialLineSettings* settings) const;
  // Raises or drops the modem lines; false where the line has none (a pseudo-terminal).
  bool SetDtr(bool on);
  bool SetRts(bool on);
  // Throws away what is waiting in both directions.
  void Purge();

  // Waits until bytes are waiting; false once the line is closed.
  bool WaitReadable();
  // What has arrived, at most `maximum` bytes, without waiting; -1 on a read error.
  long Read(void* buffer, size_t maximum);
  // Writes all bytes unless the time-out (milliseconds) runs out first; answers the bytes written, -1
  // when the write failed at once.
  long Write(const void* data, size_t length, int timeoutMs);

  // Ends the line: a waiting reader returns at once. Safe from any thread, more than once.
  void Close();

private:
  int m_fd = -1;
  int m_wake = -1;  // eventfd that Close signals
  std::atomic<bool> m_closed{false};
};

}  // namespace kesto
