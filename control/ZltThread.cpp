/*
 * Runs one serial port with its own reading thread. The constructor opens and configures the
 * device and marks the object open only when both succeed; a failed step leaves its reason in the
 * trace text, and Start then returns false. Start launches a worker that passes received chunks to
 * the command endpoint or, on a recall port, runs the installed keypad loop. Output goes through
 * Write or WriteRaw, which share one lock so that their bytes never interleave. Stop, also called
 * by the destructor, closes the port and joins the worker.
 */
#include "control/ZltThread.h"

#include <chrono>
#include <cerrno>
#include <cstdio>

#include "control/ZltLink.h"
#include "platform/MessageHub.h"
#include "platform/TextCodec.h"

namespace kesto {
namespace {

constexpr size_t kChunk = 16384;
// Scales the time limit handed to a serial write with its size: 100 bytes give 5000.
constexpr int kWriteMsPerByte = 50;
thread_local CZltThread* t_current = nullptr;

std::mutex g_keypadLock;
CZltThread::KeypadLoop g_keypadLoop;

char ParityLetter(int code) {
  static const char kLetters[] = {'n', 'o', 'e', 'm', 's'};
  return code >= 0 && code <= 4 ? kLetters[code] : 'n';
}

}  // namespace

// On the hub thread a plain join could hang for good if the worker is waiting for that thread to
// handle a message, so messages are pumped until `running` drops. The worker must therefore clear
// `running` as its last step.
void JoinPumping(std::thread& thread, const std::atomic<bool>& running) {
  if (!thread.joinable()) return;
  MessageHub* hub = GetMessageHub();
  if (hub != nullptr && hub->IsHubThread()) {
    while (running.load()) {
      hub->PumpMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  thread.join();
}

void CZltThread::SetKeypadLoop(KeypadLoop loop) {
  std::lock_guard guard(g_keypadLock);
  g_keypadLoop = std::move(loop);
}

CZltThread* CZltThread::Current() { return t_current; }

CZltThread::CZltThread(int port, int recall, CZltCmdProcess& endpoint)
    : m_endpoint(endpoint), m_recall(recall), m_port(port), m_line(std::make_unique<ZltLineBuffer>()) {
  if (port == kTelnetOnlyPort) return;
  char name[16];
  std::snprintf(name, sizeof name, "COM%d", port);
  std::string diagnostic;
  if (!ZltLink::GetPortSettings(port, &m_settings, &diagnostic)) {
    Trace(diagnostic);
    return;
  }
  std::string error;
  if (!m_serial.Open(m_settings.device, &error)) {
    // The system's reason, told about a port.
    for (size_t at = error.find("file"); at != std::string::npos; at = error.find("file", at + 4))
      error.replace(at, 4, "port");
    m_endpoint.SetLinkStatusText(error);
    char text[160];
    std::snprintf(text, sizeof text, "%d: CreateFile failed <Not able to open %s>, error=<", __LINE__, name);
    Trace(text + error + ">\n");
    return;
  }
  m_serial.Purge();
  m_endpoint.SetConnected(false);
  if (!ConfigurePort()) {
    m_serial.Close();
    return;
  }
  m_open.store(true);
  m_serial.SetDtr(!IsRecall());
}

CZltThread::~CZltThread() { Stop(); }

std::string CZltThread::GetTraceText() const {
  std::lock_guard guard(m_traceLock);
  return m_trace;
}

// Replaces the previous text, so only the latest message can be read back.
void CZltThread::Trace(const std::string& text) {
  std::lock_guard guard(m_traceLock);
  m_trace = text;
}

bool CZltThread::ConfigurePort() {
  SerialLineSettings line;
  // A recall port ignores the stored settings and always runs at 19200 baud, 8 data bits, no
  // parity, 1 stop bit.
  if (IsRecall()) {
    line = SerialLineSettings{19200, 8, 'n', 1, ' '};
  } else {
    line.baud = m_settings.baudRate;
    line.dataBits = m_settings.dataBits;
    line.parity = ParityLetter(m_settings.parityCode);
    // Code 0 gives 1 stop bit; every other code, including 1 for one and a half, gives 2.
    line.stopBits = m_settings.stopBitsCode == 0 ? 1 : 2;
    line.flow = m_settings.flowCode == 2 ? 'p' : m_settings.flowCode == 4 ? 'x' : ' ';
  }
  IZltHost* host = m_endpoint.GetHost();
  // True only with a host present, so the later `if (logging)` branches use `host` without a null
  // check.
  const bool logging = host != nullptr && host->IsLogging();
  if (!IsRecall() && m_settings.stopBitsCode == 1 && logging) {
    // A UART sends 1.5 stop bits only with 5 data bits; the line here takes 2.
    host->WriteLog("COM" + std::to_string(m_port) + ": 1.5 stop bits are sent as 2", "ZltStatus", 1);
  }
  std::string error;
  if (!m_serial.Configure(line, &error)) {
    char text[64];
    std::snprintf(text, sizeof text, "COMM %d initialization failed.\n", m_port);
    Trace(text);
    if (logging) host->WriteLog(text + error, "ZltStatus", 7);
    return false;
  }
  // Modem lines: a pseudo-terminal has none, which is no reason to refuse the line.
  m_serial.SetRts(!IsRecall());
  char text[160];
  std::snprintf(text, sizeof text, "Comm port %d initialized: baud=%d, parity=%d, size=%d, stopbits=%d, FlowCtrl=<%d>\n",
                m_port, line.baud, IsRecall() ? 0 : m_settings.parityCode, line.dataBits,
                IsRecall() ? 0 : m_settings.stopBitsCode, int(IsRecall() ? ' ' : m_settings.flowLetter));
  Trace(text);
  if (logging) host->WriteLog(text, "ZltStatus", 1);
  return true;
}

bool CZltThread::Start() {
  // A worker that has ended stays joinable until Stop joins it, so a second Start before that is
  // refused.
  if (!IsOpen() || m_thread.joinable()) return false;
  // Set before the thread exists; otherwise JoinPumping could see false too early and block the
  // hub thread in join.
  m_running.store(true);
  m_thread = std::thread([this] {
    t_current = this;
    InitInstance();
    t_current = nullptr;
    m_running.store(false);
  });
  return true;
}

// Clears the open flag first, so the worker's loops end at their next check. A repeated call finds
// nothing to join. The worker must not call this, as it would join itself.
void CZltThread::Stop() {
  m_open.store(false);
  m_serial.Close();
  JoinPumping(m_thread, m_running);
}

int CZltThread::InitInstance() {
  if (!IsOpen()) return 0;
  if (!IsRecall()) return Run();
  KeypadLoop loop;
  {
    // Copied under the lock and run outside it, so SetKeypadLoop is not blocked while a loop runs;
    // a new loop affects only workers started later.
    std::lock_guard guard(g_keypadLock);
    loop = g_keypadLoop;
  }
  if (loop) return loop(*this);
  char sink[256];
  while (IsOpen() && m_serial.WaitReadable()) ReadBytes(sink, sizeof sink);
  return 1;
}

int CZltThread::Run() {
  if (!m_serial.IsOpen()) return 0;
  std::unique_ptr<char[]> chunk(new char[kChunk]);
  while (IsOpen()) {
    if (!m_serial.WaitReadable()) break;
    // Drains the port before waiting again. ReadBytes turns a read error into 0, so an error ends
    // this inner loop just as an empty port does.
    for (;;) {
      long got = ReadBytes(chunk.get(), kChunk);
      if (got <= 0) break;
      m_endpoint.NoteReceivedChunk(chunk.get(), size_t(got), *m_line);
      CZltCmdProcess::ReplyThreadScope scope(this);
      m_endpoint.OnReceiveBytes(chunk.get(), size_t(got), *m_line);
    }
  }
  return 1;
}

long CZltThread::ReadBytes(char* buffer, size_t maximum) {
  long got = m_serial.Read(buffer, maximum);
  return got < 0 ? 0 : got;
}

long CZltThread::WriteRaw(const std::string& bytes) {
  std::lock_guard guard(m_writeLock);
  return m_serial.Write(bytes.data(), bytes.size(), int(bytes.size()) * kWriteMsPerByte);
}

// Returns 0 only on a write error; an empty text and a short write both return 1, the latter being
// counted as a timeout.
int CZltThread::Write(const char* text, int length) {
  if (length <= 0) return 1;
  std::string bytes(text, size_t(length));
  if (m_endpoint.IsUnicodeIO()) {
    std::u16string units = Utf8ToUtf16(bytes);
    bytes.clear();
    for (char16_t unit : units) {
      // Low byte first: "A" goes out as 0x41 0x00, and the time limit then counts both bytes.
      bytes += char(unit & 0xFF);
      bytes += char(unit >> 8);
    }
  }
  // Keeps the text as passed in, before the UTF-16 conversion; texts of 3 bytes or fewer leave the
  // earlier one in place.
  if (length > 3 && !m_endpoint.IsTransmitXOnRead()) m_endpoint.SetLastSent(std::string(text, size_t(length)));
  std::lock_guard guard(m_writeLock);
  long written = m_serial.Write(bytes.data(), bytes.size(), int(bytes.size()) * kWriteMsPerByte);
  if (written < 0) {
    char trace[64];
    std::snprintf(trace, sizeof trace, "%d: COMM Write error: %d\n", __LINE__, errno);
    Trace(trace);
    return 0;
  }
  if (size_t(written) < bytes.size()) {
    m_endpoint.CountWriteTimeout();
    char trace[128];
    std::snprintf(trace, sizeof trace, "Probable Write Timeout: Total of %ld bytes sent.  Total timeouts:%d\n", written,
                  m_endpoint.GetDiagnostics().writeTimeouts);
    Trace(trace);
  }
  return 1;
}

}  // namespace kesto
