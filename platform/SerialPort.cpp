/*
 * Drives a terminal device through termios and non-blocking descriptors. Open comes first, then
 * Configure; after that a reader alternates WaitReadable and Read while Write sends against a
 * deadline. Both waits poll the line together with an eventfd, and Close only sets m_closed and
 * signals that eventfd. The descriptors stay valid until the destructor, so a closed object cannot
 * be opened again.
 */
#include "platform/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace kesto {
namespace {

struct Speed {
  int baud;
  speed_t code;
};
const Speed kSpeeds[] = {{50, B50},         {75, B75},         {110, B110},       {134, B134},
                         {150, B150},       {200, B200},       {300, B300},       {600, B600},
                         {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
                         {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
                         {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600}};

bool SpeedCode(int baud, speed_t* code) {
  for (const Speed& speed : kSpeeds) {
    if (speed.baud != baud) continue;
    *code = speed.code;
    return true;
  }
  return false;
}

// Answers 0 for a speed outside the table, which ReadSettings passes on as the baud rate.
int BaudOf(speed_t code) {
  for (const Speed& speed : kSpeeds) {
    if (speed.code == code) return speed.baud;
  }
  return 0;
}

void SetError(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
}

// TIOCMBIS and TIOCMBIC touch only the bits given, so changing DTR leaves RTS as it is and the
// other way round.
bool SetModemLine(int fd, int line, bool on) {
  if (fd < 0) return false;
  return ::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line) == 0;
}

}  // namespace

SerialPort::SerialPort() = default;

// Close wakes threads waiting in WaitReadable or Write but does not wait for them; they must have
// returned before the object is destroyed.
SerialPort::~SerialPort() {
  Close();
  if (m_fd >= 0) ::close(m_fd);
  if (m_wake >= 0) ::close(m_wake);
}

bool SerialPort::Open(const std::string& device, std::string* error) {
  if (m_fd >= 0) {
    SetError(error, "The port is already open.");
    return false;
  }
  // O_NONBLOCK keeps the open from waiting for a carrier and lets Read and Write return at once;
  // O_NOCTTY keeps the line from becoming the controlling terminal.
  int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    SetError(error, std::strerror(errno));
    return false;
  }
  if (!::isatty(fd)) {
    ::close(fd);
    SetError(error, "The device is not a serial port.");
    return false;
  }
  // Nobody else may open the line while it is ours.
  if (::ioctl(fd, TIOCEXCL) != 0) {
    // The error text is taken before close, which may change errno.
    SetError(error, std::strerror(errno));
    ::close(fd);
    return false;
  }
  int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    SetError(error, std::strerror(errno));
    ::close(fd);
    return false;
  }
  // The members are set only when every step has succeeded, so a failed Open leaves the object as
  // it was.
  m_fd = fd;
  m_wake = wake;
  m_closed.store(false);
  return true;
}

bool SerialPort::Configure(const SerialLineSettings& settings, std::string* error) {
  if (m_fd < 0) {
    SetError(error, "The port is not open.");
    return false;
  }
  speed_t speed = 0;
  if (!SpeedCode(settings.baud, &speed)) {
    SetError(error, "Unsupported baud rate " + std::to_string(settings.baud));
    return false;
  }
  termios line{};
  if (::tcgetattr(m_fd, &line) != 0) {
    SetError(error, std::strerror(errno));
    return false;
  }
  ::cfmakeraw(&line);
  // CLOCAL ignores the carrier line, so a device that does not raise it still works; CREAD
  // switches the receiver on.
  line.c_cflag |= CLOCAL | CREAD;
  line.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  switch (settings.dataBits) {
    case 5: line.c_cflag |= CS5; break;
    case 6: line.c_cflag |= CS6; break;
    case 7: line.c_cflag |= CS7; break;
    case 8: line.c_cflag |= CS8; break;
    default: SetError(error, "Unsupported data bits " + std::to_string(settings.dataBits)); return false;
  }
  switch (settings.parity) {
    case 'n': break;
    case 'o': line.c_cflag |= PARENB | PARODD; break;
    case 'e': line.c_cflag |= PARENB; break;
    // CMSPAR makes the parity bit constant: 1 (mark) with PARODD, 0 (space) without it.
    case 'm': line.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case 's': line.c_cflag |= PARENB | CMSPAR; break;
    default: SetError(error, std::string("Unsupported parity ") + settings.parity); return false;
  }
  // Parity is checked on the bytes received.
  if (settings.parity != 'n') line.c_iflag |= INPCK;
  if (settings.stopBits == 2) line.c_cflag |= CSTOPB;
  if (settings.flow == 'p') line.c_cflag |= CRTSCTS;
  // cfmakeraw clears only IXON, so IXOFF or IXANY could otherwise survive from the line's earlier
  // settings.
  line.c_iflag &= ~(IXON | IXOFF | IXANY);
  if (settings.flow == 'x') line.c_iflag |= IXON | IXOFF;
  // The usual XON and XOFF characters, Ctrl-Q and Ctrl-S.
  line.c_cc[VSTART] = 17;
  line.c_cc[VSTOP] = 19;
  // With both at 0 a read returns at once with whatever is there; the waiting is left to poll.
  line.c_cc[VMIN] = 0;
  line.c_cc[VTIME] = 0;
  ::cfsetispeed(&line, speed);
  ::cfsetospeed(&line, speed);
  if (::tcsetattr(m_fd, TCSANOW, &line) == 0) return true;
  // Kept because the calls below may change errno, and the caller should get the reason of the
  // first attempt.
  const int failure = errno;
  // A pseudo-terminal always runs 8 data bits without parity and may refuse to be told otherwise;
  // everything else of the settings still applies.
  const char* name = ::ttyname(m_fd);
  if (failure == EINVAL && name != nullptr && std::strncmp(name, "/dev/pts/", 9) == 0) {
    // Speed, stop bits and flow control stay in the second attempt; only word size and parity give
    // way.
    line.c_cflag = (line.c_cflag & ~(CSIZE | PARENB | PARODD | CMSPAR)) | CS8;
    line.c_iflag &= ~INPCK;
    if (::tcsetattr(m_fd, TCSANOW, &line) == 0) return true;
  }
  SetError(error, std::strerror(failure));
  return false;
}

bool SerialPort::ReadSettings(SerialLineSettings* settings) const {
  termios line{};
  if (m_fd < 0 || ::tcgetattr(m_fd, &line) != 0) return false;
  settings->baud = BaudOf(::cfgetospeed(&line));
  switch (line.c_cflag & CSIZE) {
    case CS5: settings->dataBits = 5; break;
    case CS6: settings->dataBits = 6; break;
    case CS7: settings->dataBits = 7; break;
    default: settings->dataBits = 8; break;
  }
  if (!(line.c_cflag & PARENB)) {
    settings->parity = 'n';
  } else if (line.c_cflag & CMSPAR) {
    settings->parity = (line.c_cflag & PARODD) ? 'm' : 's';
  } else {
    settings->parity = (line.c_cflag & PARODD) ? 'o' : 'e';
  }
  settings->stopBits = (line.c_cflag & CSTOPB) ? 2 : 1;
  // Hardware flow control wins when the line has both kinds switched on.
  if (line.c_cflag & CRTSCTS) {
    settings->flow = 'p';
  } else if (line.c_iflag & (IXON | IXOFF)) {
    settings->flow = 'x';
  } else {
    settings->flow = ' ';
  }
  return true;
}

bool SerialPort::SetDtr(bool on) { return SetModemLine(m_fd, TIOCM_DTR, on); }
bool SerialPort::SetRts(bool on) { return SetModemLine(m_fd, TIOCM_RTS, on); }

void SerialPort::Purge() {
  if (m_fd >= 0) ::tcflush(m_fd, TCIOFLUSH);
}

bool SerialPort::WaitReadable() {
  while (IsOpen()) {
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake, POLLIN, 0}};
    int ready = ::poll(fds, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Tested before the data, so a close wins over bytes still waiting. The eventfd is never read
    // and stays signalled, so later polls see it too.
    if (fds[1].revents != 0 || m_closed.load()) return false;
    // Tested before the hang-up, so bytes that arrived before the other end went are still
    // delivered.
    if (fds[0].revents & POLLIN) return true;
    if (fds[0].revents & POLLNVAL) return false;
    // poll reports a hang-up at once each time, so the loop would spin; waiting 200 ms on the
    // eventfd alone slows it while Close still ends the wait immediately.
    if (fds[0].revents & (POLLHUP | POLLERR)) {
      // Nobody on the other end (a pseudo-terminal whose master went): wait for a peer or the close.
      pollfd wake{m_wake, POLLIN, 0};
      ::poll(&wake, 1, 200);
    }
  }
  return false;
}

long SerialPort::Read(void* buffer, size_t maximum) {
  if (m_fd < 0 || maximum == 0) return 0;
  ssize_t got = ::read(m_fd, buffer, maximum);
  if (got >= 0) return long(got);
  // Nothing to read now, an interrupting signal and a pseudo-terminal without its other end (EIO)
  // all count as no bytes, so 0 does not mean the line has ended.
  if (errno == EAGAIN || errno == EINTR || errno == EIO) return 0;
  return -1;
}

long SerialPort::Write(const void* data, size_t length, int timeoutMs) {
  if (m_fd < 0 || m_closed.load()) return -1;
  // One deadline covers the whole write, however many pieces it takes; a steady clock is not moved
  // by changes of the system time.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  const char* bytes = static_cast<const char*>(data);
  size_t written = 0;
  while (written < length) {
    ssize_t sent = ::write(m_fd, bytes + written, length - written);
    if (sent > 0) {
      written += size_t(sent);
      continue;
    }
    // With 10 bytes to send, an error after 6 were taken answers 6; only an error before the first
    // byte answers -1. A time-out with nothing sent answers 0.
    if (sent < 0 && errno != EAGAIN && errno != EINTR) return written == 0 ? -1 : long(written);
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd fds[2] = {{m_fd, POLLOUT, 0}, {m_wake, POLLIN, 0}};
    if (::poll(fds, 2, int(left.count())) <= 0 || fds[1].revents != 0) break;
  }
  return long(written);
}

void SerialPort::Close() {
  // Only the first call gets past this. The flag is set before the signal, so a woken thread
  // already finds the line closed.
  if (m_closed.exchange(true)) return;
  if (m_wake >= 0) {
    // An eventfd takes exactly an eight-byte count.
    uint64_t one = 1;
    ssize_t done = ::write(m_wake, &one, sizeof one);
    (void)done;
  }
}

}  // namespace kesto
