/*
 * Opens and closes the serial threads and the telnet server that the registry settings ask for,
 * and routes outgoing text to one of them. Start and Reopen read the settings into a record and
 * the endpoint, then call Open, which takes the recall keys from the endpoint and writes the
 * connection state back to it. Send chooses a connection and keeps the text under it, where
 * LastTransmissionHere finds it by the same choice. m_lock guards threads, server and texts;
 * connections are moved out of the members under it and stopped after it is released.
 */
#include "control/ZltLink.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "control/TelnetServer.h"
#include "control/ZltThread.h"
#include "platform/Prompt.h"

namespace kesto {
namespace {

// A stored value counts as true only when it is 1; the fallback is for a value that cannot be
// read.
bool ReadFlag(HKEY key, const char* name, bool fallback) {
  DWORD value = 0;
  if (RegGetDword(key, name, &value) != LONG(ERROR_SUCCESS)) return fallback;
  return value == 1;
}

int32_t ReadInt(HKEY key, const char* name, int32_t fallback) {
  DWORD value = 0;
  if (RegGetDword(key, name, &value) != LONG(ERROR_SUCCESS)) return fallback;
  // The stored 32 bits are taken as signed, so 0xFFFFFFFF reads as -1, a machine number that Start
  // accepts.
  return int32_t(value);
}

// Letters of either case are taken; -1 marks an unknown one, which GetPortSettings rejects.
int ParityCode(char letter) {
  switch (letter) {
    case 'n': case 'N': return 0;
    case 'o': case 'O': return 1;
    case 'e': case 'E': return 2;
    case 'm': case 'M': return 3;
    case 's': case 'S': return 4;
  }
  return -1;
}

}  // namespace

// Starts from the defaults and replaces each one only by a usable value: a non-empty address, a
// port up to 65535, a login time of 1 to 3600 seconds. An out-of-range value is ignored, not
// clamped.
TelnetEndpointSettings ReadTelnetEndpointSettings() {
  TelnetEndpointSettings settings;
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, kZltSection, &key) != LONG(ERROR_SUCCESS)) return settings;
  std::string address;
  if (RegGetString(key, "Telnet Address", &address) == LONG(ERROR_SUCCESS) && !address.empty()) settings.address = address;
  DWORD port = 0;
  if (RegGetDword(key, "Telnet Port", &port) == LONG(ERROR_SUCCESS) && port <= 65535) settings.port = int(port);
  DWORD timeout = 0;
  if (RegGetDword(key, "Telnet Login Timeout", &timeout) == LONG(ERROR_SUCCESS) && timeout >= 1 && timeout <= 3600)
    settings.loginTimeoutSeconds = int(timeout);
  RegCloseKey(key);
  return settings;
}

ZltLink& GetZltLink() {
  static ZltLink link(GetZltCmdProcess());
  return link;
}

// Registers as the endpoint's link only when it has none yet, so a further link object does not
// take over its replies.
ZltLink::ZltLink(CZltCmdProcess& endpoint) : m_endpoint(endpoint) {
  if (m_endpoint.GetLink() == nullptr) m_endpoint.SetLink(this);
}

ZltLink::~ZltLink() {
  Close();
  // Only its own registration is taken back; another link stays in place.
  if (m_endpoint.GetLink() == this) m_endpoint.SetLink(nullptr);
}

// Machine number, recall keys and telnet keep the record's values when nothing is stored, but the
// serial port falls back to 0, which is no valid port. Recall keys and machine number go only into
// the record; Start and Reopen pass them on to the endpoint.
HKEY ZltLink::ReadZltSettings(ZltSettings* record, CZltCmdProcess& endpoint) {
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, kZltSection, &key) != LONG(ERROR_SUCCESS)) return nullptr;
  record->serialPort = ReadInt(key, "SerialPort", 0);
  record->machineNumber = ReadInt(key, "MachineCode", record->machineNumber);
  record->recallKeys = ReadInt(key, "RecallKeys", record->recallKeys);
  record->recallKeysPort = ReadInt(key, "RecallKeysComPort", record->recallKeysPort);
  record->telnet = ReadFlag(key, "EnableTelnet", record->telnet);
  DWORD value = 0;
  if (RegGetDword(key, "Unicode I/O", &value) == LONG(ERROR_SUCCESS)) endpoint.SetUnicodeIO(value == 1);
  if (RegGetDword(key, "Transmit X On Read", &value) == LONG(ERROR_SUCCESS)) {
    record->transmitXOnRead = value == 1;
    endpoint.SetTransmitXOnRead(record->transmitXOnRead);
  }
  if (RegGetDword(key, "Support Embedded Commands", &value) == LONG(ERROR_SUCCESS)) {
    record->embeddedCommands = value == 1;
    endpoint.SetSupportEmbeddedCommands(record->embeddedCommands);
  }
  return key;
}

// Reads a port's line settings and device name. *settings is written only after every check has
// passed, so on failure the caller's record is unchanged.
bool ZltLink::GetPortSettings(int port, ZltPortSettings* settings, std::string* diagnostic) {
  char text[160];
  auto say = [&](const std::string& line) {
    if (diagnostic) *diagnostic = line;
  };
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kPortsKey, &key) != LONG(ERROR_SUCCESS)) {
    std::snprintf(text, sizeof text, "%d: Failed to open registry key: <%s>\n", __LINE__, kPortsKey);
    say(text);
    return false;
  }
  if (port < 1 || port > 4) {
    std::snprintf(text, sizeof text, "Bad Comm Port value %d\n", port);
    say(text);
    RegCloseKey(key);
    return false;
  }
  char name[32];
  std::snprintf(name, sizeof name, "COM%d:", port);
  std::string line;
  // Kept and tested only after the key is closed, as the device name is still read from the same
  // key. Without a stored device, port 1 falls back to /dev/ttyS0.
  LONG status = RegGetString(key, name, &line);
  std::snprintf(name, sizeof name, "COM%d Device", port);
  std::string device;
  if (RegGetString(key, name, &device) != LONG(ERROR_SUCCESS) || device.empty())
    device = "/dev/ttyS" + std::to_string(port - 1);
  RegCloseKey(key);
  if (status != LONG(ERROR_SUCCESS)) {
    // A port that simply has no entry fails without a diagnostic text.
    if (status != LONG(ERROR_FILE_NOT_FOUND)) {
      std::snprintf(text, sizeof text, "Failed to get value of key: %s\n", kPortsKey);
      say(text);
    }
    return false;
  }
  if (line.size() > 80) line.resize(80);
  int baud = 0;
  char parity = 0;
  int dataBits = 0;
  float stopBits = 0;
  char flow = ' ';
  // "9600,n,8,1,x" fills all five fields and gives baud 9600, parity code 0, 8 data bits, stop
  // code 0 and flow code 4. The flow letter may be left out; four fields are enough and then mean
  // flow code 0.
  int fields = std::sscanf(line.c_str(), "%d,%c,%d,%f,%c", &baud, &parity, &dataBits, &stopBits, &flow);
  if (fields < 4) {
    say("Bad port settings <" + line + ">\n");
    return false;
  }
  if (fields < 5) flow = ' ';
  ZltPortSettings out;
  out.baudRate = baud;
  out.dataBits = dataBits;
  out.parityCode = ParityCode(parity);
  // Exact comparison works, because 1, 1.5 and 2 have exact float values.
  out.stopBitsCode = stopBits == 1.0f ? 0 : stopBits == 1.5f ? 1 : stopBits == 2.0f ? 2 : -1;
  out.flowLetter = flow;
  out.flowCode = flow == 'x' ? 4 : flow == 'p' ? 2 : flow == ' ' ? 0 : -1;
  out.device = device;
  if (out.parityCode < 0) {
    say(std::string("Invalid parity <") + parity + ">\n");
    return false;
  }
  if (out.stopBitsCode < 0) {
    say("Invalid stop bits <" + line + ">\n");
    return false;
  }
  if (out.flowCode < 0) {
    say(std::string("Invalid flow control <") + flow + ">\n");
    return false;
  }
  *settings = out;
  return true;
}

bool ZltLink::Start() {
  ZltSettings record;
  HKEY key = ReadZltSettings(&record, m_endpoint);
  if (key == nullptr) return false;
  // Recall keys and their port must be on the endpoint before Open, which reads them from there to
  // choose the line.
  m_endpoint.SetRecallKeys(record.recallKeys);
  m_endpoint.SetRecallKeysPort(record.recallKeysPort);
  // A number outside -1 to 99 is ignored and the endpoint keeps the one it has.
  if (record.machineNumber >= -1 && record.machineNumber <= 99) m_endpoint.SetMachineNumber(record.machineNumber);
  RegCloseKey(key);
  return Open(record.serialPort, record.telnet);
}

// An invalid port without telnet fails before anything is closed, so existing connections go on.
// Otherwise the serial lines are replaced, and the result tells whether at least one connection is
// up.
bool ZltLink::Open(int port, bool telnet) {
  m_endpoint.SetLinkStatusText("");
  if (!IsValidZltPort(port) && !telnet) {
    char text[96];
    std::snprintf(text, sizeof text, "Comm port not specified correctly <%d>. Initialization failed.\n", port);
    std::lock_guard guard(m_lock);
    m_diagnostic = text;
    return false;
  }
  m_endpoint.SetConnected(false);
  // Has to be asked before ClosePorts empties the slots.
  const bool hadPorts = HasSerialThread(0) || HasSerialThread(1);
  ClosePorts();
  // A line that was just closed settles before it opens again.
  if (hadPorts) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const bool recallKeys = m_endpoint.GetRecallKeys() != 0;
  const int recallPort = m_endpoint.GetRecallKeysPort();
  if (port == 1 || port == 2) {
    // With recall keys the zero-based recall port decides the line, not the port argument: recall
    // port 1 opens COM2 even when port is 1.
    int opened = recallKeys ? recallPort + 1 : port;
    auto thread = std::make_unique<CZltThread>(opened, recallKeys ? 1 : 0, m_endpoint);
    if (thread->IsOpen()) {
      thread->Start();
      {
        std::lock_guard guard(m_lock);
        m_threads[0] = std::move(thread);
      }
      m_endpoint.SetLinkStatusText("Zlt-" + std::to_string(opened));
      m_endpoint.SetConnected(true);
    }
  } else if (port == 3) {
    // The second argument is 1 only for the line that carries the recall keys: COM1 for recall
    // port 0, COM2 for recall port 1.
    auto first = std::make_unique<CZltThread>(1, recallKeys && recallPort == 0 ? 1 : 0, m_endpoint);
    auto second = std::make_unique<CZltThread>(2, recallKeys && recallPort == 1 ? 1 : 0, m_endpoint);
    // Both lines or neither.
    if (first->IsOpen() && second->IsOpen()) {
      first->Start();
      second->Start();
      {
        std::lock_guard guard(m_lock);
        m_threads[0] = std::move(first);
        m_threads[1] = std::move(second);
      }
      m_endpoint.SetLinkStatusText("Zlt-D");
      m_endpoint.SetConnected(true);
    }
  }
  // When telnet is no longer wanted, a server left from an earlier Open is closed and the serial
  // lines alone decide the result.
  if (port != kTelnetOnlyPort && !telnet) {
    CloseTelnet();
    return m_endpoint.IsConnected();
  }
  // A failed telnet server does not take down serial lines that did open.
  if (!OpenTelnet()) return m_endpoint.IsConnected();
  m_endpoint.SetConnected(true);
  // Replaces the text set by the serial branches: telnet alone shows "Zlt-T", telnet beside a
  // requested serial port "Zlt-D".
  m_endpoint.SetLinkStatusText(port == kTelnetOnlyPort || port <= 0 ? "Zlt-T" : "Zlt-D");
  return true;
}

// A running server is kept as it is; changed address settings take effect only after CloseTelnet,
// as in Reopen. A new server becomes visible to Send only once it listens.
bool ZltLink::OpenTelnet() {
  if (TelnetServer() != nullptr) return true;
  TelnetEndpointSettings where = ReadTelnetEndpointSettings();
  auto server = std::make_unique<CTelnetServer>(CTelnetServer::SessionFactory<CMyTelnetSession>(), m_endpoint,
                                                where.address, where.port);
  server->SetLoginTimeout(std::chrono::seconds(where.loginTimeoutSeconds));
  int error = 0;
  if (!server->Listen(&error)) {
    char text[128];
    std::snprintf(text, sizeof text, "Telnet Connection Could Not Be Initialized!\n\nError Code: %d (0x%X)", error,
                  unsigned(error));
    if (IZltHost* host = m_endpoint.GetHost(); host != nullptr && host->IsLogging())
      host->WriteLog(std::string(text) + " (" + std::strerror(error) + ")", "ZltStatus", 7);
    AskUser(text, "Kesto", unsigned(MB_OK) | MB_ICONERROR);
    return false;
  }
  std::lock_guard guard(m_lock);
  m_telnet = std::move(server);
  return true;
}

void ZltLink::CloseTelnet() {
  std::unique_ptr<CTelnetServer> server;
  {
    std::lock_guard guard(m_lock);
    // Taken out under the lock and closed outside it, so that a session still sending can get
    // m_lock.
    server = std::move(m_telnet);
  }
  if (server) server->Close();
}

bool ZltLink::Reopen() {
  ZltSettings record;
  HKEY key = ReadZltSettings(&record, m_endpoint);
  // When the key could not be opened, the record still holds its defaults, and these are applied
  // below.
  if (key != nullptr) RegCloseKey(key);
  m_endpoint.SetMachineNumber(record.machineNumber);
  m_endpoint.SetRecallKeys(record.recallKeys);
  m_endpoint.SetRecallKeysPort(record.recallKeysPort);
  // Closes the telnet server too, which Open by itself would keep running with its old address.
  Close();
  bool connected = Open(record.serialPort, record.telnet);
  if (!connected)
    AskUser(m_endpoint.GetLinkStatusText(), "Cannot initialize port!", unsigned(MB_OK) | MB_ICONWARNING);
  m_endpoint.ResetMessagePath(false);
  return connected;
}

void ZltLink::Close() {
  ClosePorts();
  CloseTelnet();
}

// The slots are empty before the threads stop, so other callers no longer find these lines. The
// local array owns the threads until they have ended.
void ZltLink::ClosePorts() {
  std::unique_ptr<CZltThread> threads[2];
  {
    std::lock_guard guard(m_lock);
    threads[0] = std::move(m_threads[0]);
    threads[1] = std::move(m_threads[1]);
  }
  // Outside the lock: a thread that is ending may still be sending.
  for (auto& thread : threads) {
    if (thread) thread->Stop();
  }
}

// The caller must hold m_lock, as the slots are read without taking it here.
CZltThread* ZltLink::OwnThreadHere() const {
  CZltThread* current = CZltThread::Current();
  return current != nullptr && (current == m_threads[0].get() || current == m_threads[1].get()) ? current : nullptr;
}

// The order of choice is the given thread, the calling serial thread, the telnet server, then the
// first line. Writing happens with m_lock held, so sends do not mix; what is called there must not
// call back into a locking method, since std::mutex is not recursive.
int ZltLink::Send(const char* text, int length, CZltThread* thread) {
  std::lock_guard guard(m_lock);
  m_lastTransmission = std::string(text, size_t(length > 0 ? length : 0)) + "\r\n";
  // Each connection keeps its own last text, so that Q never repeats another peer's.
  CZltThread* target = thread != nullptr ? thread : OwnThreadHere();
  // LastTransmissionHere repeats this rule and must be changed with it, or Q would look under
  // another key than the one used here.
  if (target == nullptr && !m_telnet) target = m_threads[0].get();
  m_lastByConnection[target] = m_lastTransmission;
  if (target != nullptr) return target->Write(text, length);
  if (m_telnet) return m_telnet->SendReply(text, length) ? 1 : 0;
  // No connection at all; SendExternalRequest takes 0 as failure and ends its wait.
  return 0;
}

std::string ZltLink::GetLastTransmission() const {
  std::lock_guard guard(m_lock);
  return m_lastTransmission;
}

std::string ZltLink::LastTransmissionHere() const {
  std::lock_guard guard(m_lock);
  CZltThread* here = OwnThreadHere();
  if (here == nullptr && !m_telnet) here = m_threads[0].get();
  auto found = m_lastByConnection.find(here);
  return found != m_lastByConnection.end() ? found->second : std::string();
}

// On a thread that is not one of the serial lines the telnet peer is named if there is a server.
// An empty result makes RunMacroText log the sender as "automation".
std::string ZltLink::PeerHere() const {
  std::lock_guard guard(m_lock);
  if (CZltThread* here = OwnThreadHere()) return "COM" + std::to_string(here->GetPortNumber());
  if (m_telnet) return "telnet " + m_telnet->GetPeerAddress();
  return {};
}

std::string ZltLink::GetDiagnosticText() const {
  std::lock_guard guard(m_lock);
  return m_diagnostic;
}

bool ZltLink::HasSerialThread(int slot) const { return SerialThread(slot) != nullptr; }

// The link keeps ownership: the lock covers only the lookup, and the pointer is good only until
// the line is closed.
CZltThread* ZltLink::SerialThread(int slot) const {
  std::lock_guard guard(m_lock);
  return slot >= 0 && slot < 2 ? m_threads[slot].get() : nullptr;
}

// As with SerialThread, the pointer is good only until the server is closed.
CTelnetServer* ZltLink::TelnetServer() const {
  std::lock_guard guard(m_lock);
  return m_telnet.get();
}

}  // namespace kesto
