/*
 * Turns received bytes into command lines, runs them and reports the outcome. Units are collected
 * in the caller's line buffer until a line ends; the line is then checked for terminator, checksum
 * and machine number and handed to the handler registered for its letter. The outcome goes back
 * over the link and to the host as status and log. One command runs at a time under the command
 * lock, which also covers the no-reply flag; the handler table and the stored texts have locks of
 * their own. The path functions turn message names into files and refuse those outside the
 * permitted folders.
 */
#include "control/ZltCmdProcess.h"

#include <sched.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/StartupGate.h"
#include "platform/MessageHub.h"
#include "platform/Prompt.h"
#include "platform/Sync.h"
#include "platform/TextCodec.h"

namespace kesto {
namespace {

constexpr char kCr = 13;
constexpr char kLf = 10;
constexpr char kBs = 8;
constexpr char kStx = 2;
// Limits for scanning the machine number field, counted in units of the line's own width.
constexpr size_t kMachineFieldNarrow = 80;
constexpr size_t kMachineFieldWide = 160;

struct ErrorText {
  int code;
  const char* text;
};
const ErrorText kErrorTexts[] = {
    {0x200B, "File was not found"},
    {0x200C, "Illegal filename"},
    {0x2011, "File Exists, cannot be overwritten"},
    {0x400B, "Bad checksum"},
    {0x40B2, "Message directory not found"},
    {0x40B3, "Message file not found"},
    {0x412C, "File is not a tab description file"},
    {0x412E, "Requested field is not valid"},
    {0x412F, "Invalid color/font attribute"},
    {0x4130, "Field contains too much data"},
    {0x4131, "Incorrect number of fields"},
    {0x4190, "Command is not terminated"},
    {0x4191, "Command format is incorrect"},
    {0x4192, "Invalid Operation"},
    {0x4193, "Invalid Machine ID"},
    {0x41C2, "Invalid User ID"},
    {0x41C4, "Frame Buffer Invalid/Not Found"},
    {0x41C5, "Invalid Frame Buffer ID"},
    {0x41C8, "Color Key is out of range"},
    {0x41CD, "Command timed out"},
    {0x41D0, "Invalid displaying/non-displaying flag"},
    {0x41D1, "Invalid Zeltrin option"},
    {0x41D2, "Bitmap creation failed"},
    {0x41D3, "Bitmap file was not found"},
    {0x41D4, "Invalid Field Number"},
    {0x41D5, "Missing Macro Code"},
    {0x41D6, "Macro Error"},
    {0x8011, "Cannot execute while FB is animating"},
};

// Both cases share one slot: 'b' and 'B' give 1. Anything but a letter gives -1.
int LetterIndex(char letter) {
  if (letter >= 'a' && letter <= 'z') return letter - 'a';
  if (letter >= 'A' && letter <= 'Z') return letter - 'A';
  return -1;
}

// Checksums add only the low byte of a unit, so U+0141 counts as 0x41.
template <class Unit>
unsigned char LowByte(Unit unit) {
  return static_cast<unsigned char>(static_cast<uint32_t>(unit) & 0xFF);
}

// The checksum field as a number; none when it is not wholly hexadecimal.
template <class Unit>
std::optional<unsigned long> HexValue(const std::basic_string<Unit>& field) {
  // Eight digits at most, so the value fits in 32 bits. "7F" gives 7 * 16 + 15 = 127.
  if (field.empty() || field.size() > 8) return std::nullopt;
  unsigned long value = 0;
  for (Unit unit : field) {
    uint32_t c = static_cast<uint32_t>(unit);
    int digit = -1;
    if (c >= '0' && c <= '9') digit = int(c - '0');
    if (c >= 'a' && c <= 'f') digit = int(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') digit = int(c - 'A' + 10);
    if (digit < 0) return std::nullopt;
    value = value * 16 + unsigned(digit);
  }
  return value;
}

// The decimal number at the start of a field (as atoi reads it).
template <class Unit>
long DecimalValue(const std::basic_string<Unit>& field) {
  size_t i = 0;
  while (i < field.size() && (field[i] == Unit(' ') || field[i] == Unit('\t'))) ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == Unit('-') || field[i] == Unit('+'))) negative = field[i++] == Unit('-');
  long value = 0;
  // Stops once the value has nine digits, which keeps it within a 32-bit long: "1234567890" is
  // read as 123456789. A field without digits gives 0.
  for (; i < field.size() && field[i] >= Unit('0') && field[i] <= Unit('9') && value < 100000000; ++i)
    value = value * 10 + long(field[i] - Unit('0'));
  return negative ? -value : value;
}

std::string Narrow(const std::u16string& text) { return Utf16ToUtf8(text); }
std::string Narrow(const std::string& text) { return text; }

std::string WithoutLineBreaks(std::string text) {
  std::string out;
  for (char c : text) {
    if (c != kCr && c != kLf) out += c;
  }
  return out;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Whether a path's ".." names climb above its first folder.
bool ClimbsAboveTop(const std::string& path) {
  // Counts how deep the names lead: "a\..\b" goes 1, 0, 1 and stays inside, while "C:\a\..\.."
  // goes 1, 0, -1 and is refused. A drive prefix, empty names and "." do not count.
  int depth = 0;
  size_t start = 0;
  if (path.size() >= 2 && path[1] == ':') start = 2;
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    std::string name = path.substr(start, end - start);
    if (name == "..") {
      if (--depth < 0) return true;
    } else if (!name.empty() && name != ".") {
      ++depth;
    }
    start = end + 1;
  }
  return false;
}

// Whether a native path lies inside a folder (by their names; ".." was refused before).
bool IsUnder(const std::string& path, const std::filesystem::path& folder) {
  if (folder.empty()) return false;
  std::filesystem::path inner = std::filesystem::path(path).lexically_normal();
  std::filesystem::path outer = folder.lexically_normal();
  // Compares whole names, so "/srv/msg2/x" is not under "/srv/msg". A folder written with a
  // trailing slash ends in an empty name, which the return below accepts as a match.
  auto [end, rest] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
  (void)rest;
  return end == outer.end() || (std::next(end) == outer.end() && end->empty());
}

// The file a path names after every link is followed lies in one of the folders (with their own links
// followed): a link in the messages folder must not lead a remote read to a file elsewhere.
bool LinksStayInside(const std::string& path, const std::vector<std::filesystem::path>& folders) {
  // weakly_canonical also works when the last part of the path does not exist yet. A path that
  // cannot be resolved is refused, and a folder that cannot be resolved is passed over.
  std::error_code error;
  const std::filesystem::path real = std::filesystem::weakly_canonical(path, error);
  if (error) return false;
  for (const std::filesystem::path& folder : folders) {
    const std::filesystem::path outer = std::filesystem::weakly_canonical(folder, error);
    if (!error && IsUnder(real.string(), outer)) return true;
  }
  return false;
}

}  // namespace

// The one shared endpoint, built on the first call; C++ makes that construction thread-safe.
CZltCmdProcess& GetZltCmdProcess() {
  static CZltCmdProcess endpoint;
  return endpoint;
}

CZltCmdProcess::CZltCmdProcess() = default;
CZltCmdProcess::~CZltCmdProcess() = default;

// Overwrites both slots of the letter, so an empty wide handler removes an earlier one. Characters
// that are not letters are ignored.
void CZltCmdProcess::SetHandler(char letter, ZltHandler handler, ZltWideHandler wide) {
  int index = LetterIndex(letter);
  if (index < 0) return;
  std::lock_guard guard(m_handlerLock);
  m_handlers[index] = std::move(handler);
  m_wideHandlers[index] = std::move(wide);
}

void CZltCmdProcess::SetPathRoot(std::optional<Paths> paths) {
  std::lock_guard guard(m_textLock);
  m_paths = std::move(paths);
}

const char* CZltCmdProcess::GetErrorText(int code) {
  for (const ErrorText& entry : kErrorTexts) {
    if (entry.code == code) return entry.text;
  }
  return "Unknown";
}

// Serialises commands and is paired with Unlock. Other threads simply block; the hub thread tries,
// handles its messages and tries again after a millisecond.
void CZltCmdProcess::Lock() {
  MessageHub* hub = GetMessageHub();
  if (hub == nullptr || !hub->IsHubThread()) {
    m_lock.lock();
    return;
  }
  // The holder may be waiting for this thread to handle its message.
  while (!m_lock.try_lock()) {
    hub->PumpMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void CZltCmdProcess::Unlock() {
  // Reset while the lock is still held: after the release it could wipe the flag of the next
  // command.
  m_noReply.store(false);
  m_lock.unlock();
}

// ---- receiving ----

template <class Unit>
bool CZltCmdProcess::TakeUnit(Unit unit, Unit* buffer, ZltLineBuffer& line, int* result) {
  // Either CR or STX ends a line. The function returns true once a complete line has been
  // executed, with its outcome in *result; a stored, skipped or discarded unit returns false.
  const bool ends = unit == Unit(kCr) || unit == Unit(kStx);
  if (line.discarding) {
    // The rest of an overlong line never runs.
    if (ends) line.discarding = false;
    return false;
  }
  if (unit == Unit(kBs) && line.position > 0) {
    buffer[--line.position] = 0;
    return false;
  }
  if (unit == Unit(kLf) || unit == Unit(0)) return false;
  // The check comes before the end test, so a line needs to be at least one unit shorter than the
  // capacity to run.
  if (line.position >= zlt::kLineCapacity) {
    line.position = 0;
    // When the unit that did not fit is itself a line end, the long line is already over and
    // nothing is left to discard.
    line.discarding = !ends;
    // The error is sent under the command lock, so it does not mix with the replies of a command
    // on another thread.
    Lock();
    ReportError(zlt::kTooMuchData, false);
    Unlock();
    return false;
  }
  if (!ends) {
    buffer[line.position++] = unit;
    return false;
  }
  // The line is copied and the position reset before the command runs, which leaves the buffer
  // ready for the next line whatever the outcome.
  std::basic_string<Unit> text(buffer, line.position);
  line.position = 0;
  if constexpr (sizeof(Unit) == 1) {
    *result = ExecuteCommand(text, GetLink(), false);
  } else {
    *result = ExecuteCommandWide(text, GetLink(), false);
  }
  SetLastReceived(Narrow(text));
  return true;
}

int CZltCmdProcess::OnReceiveBytes(const char* data, size_t count, ZltLineBuffer& line) {
  // A line that comes while the program starts waits for start-up to end (a serial or telnet thread;
  // the user-interface thread runs the start-up and never waits here).
  if (MessageHub* hub = GetMessageHub(); hub == nullptr || !hub->IsHubThread()) WaitForStartup();
  // While an earlier command is still busy and m_transmitXOnRead is set, the whole chunk is
  // answered with a time-out and not stored.
  if (m_state.load() == kBusy && m_transmitXOnRead.load()) return ReportError(zlt::kTimedOut, false);
  int32_t idle = kIdle;
  // Only an idle endpoint becomes busy. A state of kAwaitingUpdate stays as it is, because Execute
  // has to see it. The exchanges back to idle leave it alone in the same way.
  m_state.compare_exchange_strong(idle, kBusy);
  if (m_unicodeIO.load()) return OnReceiveWide(data, count, line);
  int result = 0;
  for (size_t i = 0; i < count; ++i) {
    if (!TakeUnit(data[i], line.bytes, line, &result)) continue;
    int32_t busy = kBusy;
    if (!m_transmitXOnRead.load()) m_state.compare_exchange_strong(busy, kIdle);
    sched_yield();
  }
  int32_t busy = kBusy;
  m_state.compare_exchange_strong(busy, kIdle);
  // A chunk may complete several lines; the caller gets the outcome of the last one, or 0 when
  // none was completed.
  return result;
}

int CZltCmdProcess::OnReceiveWide(const char* data, size_t byteCount, ZltLineBuffer& line) {
  int result = 0;
  size_t i = 0;
  // Units arrive low byte first, and -1 means no byte is waiting. A read of 56 00 5C gives 'V' and
  // keeps 5C; if the next read starts with 00, the two make 0x005C, a backslash. The count is
  // tested because an empty read has no data[0].
  if (line.pendingByte >= 0 && byteCount > 0) {
    char16_t unit = char16_t(line.pendingByte | (uint16_t(uint8_t(data[0])) << 8));
    line.pendingByte = -1;
    i = 1;
    if (TakeUnit(unit, line.units, line, &result)) sched_yield();
  }
  for (; i + 1 < byteCount; i += 2) {
    char16_t unit = char16_t(uint8_t(data[i]) | (uint16_t(uint8_t(data[i + 1])) << 8));
    if (TakeUnit(unit, line.units, line, &result)) sched_yield();
  }
  // A unit split between two network reads is kept for the next one.
  if (i < byteCount) line.pendingByte = uint8_t(data[i]);
  int32_t busy = kBusy;
  m_state.compare_exchange_strong(busy, kIdle);
  return result;
}

// ---- checking and dispatching ----

int CZltCmdProcess::ExecuteCommand(const std::string& text, IZltSender* replyPort, bool noReply) {
  return Execute(text, replyPort, noReply);
}

int CZltCmdProcess::ExecuteCommandWide(const std::u16string& text, IZltSender* replyPort, bool noReply) {
  return Execute(text, replyPort, noReply);
}

// Runs a command given by the program itself as byte text, with replies to the link switched off.
// The exchanges return the previous settings, which are put back once the command is done.
int CZltCmdProcess::ZltCommand(const std::string& text) {
  const bool unicode = m_unicodeIO.exchange(false);
  const bool connected = m_connected.exchange(true);
  int result = ExecuteCommand(text + "\r\n", nullptr, true);
  m_unicodeIO.store(unicode);
  m_connected.store(connected);
  return result;
}

// Checks one line, runs it and reports the outcome. The command lock is taken here, and each way
// out has to release it: the early returns do so through ReportError with true, the normal end
// through Unlock. A handler returns 0 for success, an error code, or -1 when neither completion
// nor error is to be reported.
template <class Unit>
int CZltCmdProcess::Execute(const std::basic_string<Unit>& received, IZltSender* replyPort, bool noReply) {
  // A controller's command: no prompt it raises may wait for a person.
  RemoteRequestScope request;
  constexpr bool kWide = sizeof(Unit) > 1;
  using Text = std::basic_string<Unit>;
  // Line ends that callers append (automation, documents) are no checksum characters.
  Text line = received;
  while (!line.empty() && (line.back() == Unit(kCr) || line.back() == Unit(kLf))) line.pop_back();
  Lock();
  // Set after the lock is taken, since the flag belongs to whichever command holds it.
  m_noReply.store(noReply);
  // A line that starts with character 1 skips terminator, checksum and machine number. It goes
  // whole to the 'Y' handler, and Execute sends no completion or error for it.
  const bool keyCode = !line.empty() && line[0] == Unit(1);
  Text text = line;
  char letter = 'Y';
  Text body = line;
  if (!keyCode) {
    // The terminator is the last double backslash.
    const Unit terminator[] = {Unit('\\'), Unit('\\'), Unit(0)};
    // The last double backslash counts, so the fields before it may contain one themselves.
    size_t end = text.rfind(terminator);
    if (end == Text::npos) return ReportError(zlt::kNotTerminated, true);
    size_t start = 0;
    while (start < text.size() && text[start] == Unit('\\')) ++start;
    unsigned sum = 0;
    for (size_t i = start; i < end + 2 && i < text.size(); ++i) sum += LowByte(text[i]);
    const size_t after = end + 2;
    if (text.size() >= after + 2) {
      std::optional<unsigned long> checksum = HexValue(text.substr(after));
      text.resize(after);
      // A checksum of 0 means none was sent.
      if (!checksum || (*checksum != 0 && *checksum != (sum & 0xFF))) return ReportError(zlt::kBadChecksum, true);
    }
    const uint32_t first = start < text.size() ? uint32_t(text[start]) : 0;
    // Tested before it is narrowed: otherwise U+0156 would lose its high byte and pass for 'V'.
    letter = first <= 0x7F ? char(first) : '\0';
    size_t next = start + 2;  // the letter and its separator
    if (letter >= 'a' && letter <= 'z') {
      const size_t limit = kWide ? kMachineFieldWide : kMachineFieldNarrow;
      size_t fieldEnd = next;
      while (fieldEnd < text.size() && fieldEnd - next < limit && text[fieldEnd] != Unit('\\')) ++fieldEnd;
      long machine = next < text.size() ? DecimalValue(text.substr(next, fieldEnd - next)) : 0;
      const int32_t configured = m_machineNumber.load();
      // A configured number of -1 accepts commands for any machine. A field without digits counts
      // as machine 0.
      if (configured != -1 && machine != configured) return ReportError(zlt::kInvalidMachine, true);
      next = fieldEnd + 1;
    }
    body = next < text.size() ? text.substr(next) : Text();
  }
  if constexpr (!kWide) {
    if (IZltHost* host = GetHost()) host->FireKestoStatus(zlt::kStatusKind, line);
    Log(line, "ZltCommand", 1);
  }
  // While an update is awaited, a command other than R ends the wait instead of running. The event
  // is signalled and the host finishes its wait before the state becomes idle. The sender gets the
  // field count error, while the caller gets kBadFormat.
  if (m_state.load() == kAwaitingUpdate && letter != 'R' && letter != 'r') {
    SignalYCmdEvent();
    m_state.store(kBusy);
    if (IZltHost* host = GetHost()) host->FinishZltWait();
    m_state.store(kIdle);
    ReportError(zlt::kFieldCount, true);
    return zlt::kBadFormat;
  }
  int result = 0;
  if constexpr (kWide) {
    result = Dispatch(letter, nullptr, &body, replyPort);
  } else {
    result = Dispatch(letter, &body, nullptr, replyPort);
  }
  // Happens whether the handler succeeded or not; key code lines count too, as their letter is
  // 'Y'.
  if (letter == 'V' || letter == 'v' || letter == 'Y' || letter == 'y') m_readMode.store(0);
  if (!keyCode) {
    if (result == 0) {
      ReportCompletion();
    } else if (result != -1) {
      ReportError(result, false);
    }
  }
  if constexpr (kWide) Log(Narrow(line), "ZltCommand", 1);
  Unlock();
  // To the caller -1 is no error, only a sign that the reply was not to come from here.
  return result == -1 ? 0 : result;
}

// Exactly one of narrow and wide is set. A wide command goes to the wide handler if the letter has
// one; otherwise its text is converted to UTF-8 for the byte handler.
int CZltCmdProcess::Dispatch(char letter, const std::string* narrow, const std::u16string* wide,
                             IZltSender* replyPort) {
  int index = LetterIndex(letter);
  if (index < 0) return zlt::kInvalidOperation;
  ZltHandler handler;
  ZltWideHandler wideHandler;
  {
    // The handlers are copied and called after the lock is released, so a handler may run for long
    // or register handlers itself.
    std::lock_guard guard(m_handlerLock);
    handler = m_handlers[index];
    wideHandler = m_wideHandlers[index];
  }
  if (wide != nullptr && wideHandler) return wideHandler(*this, *wide, replyPort);
  if (!handler) return zlt::kInvalidOperation;
  if (wide != nullptr) return handler(*this, Narrow(*wide), replyPort);
  return handler(*this, *narrow, replyPort);
}

// ---- replies ----

void CZltCmdProcess::SendReply(const std::string& text, CZltThread* thread) {
  // Replies are dropped silently when the running command asked for none, or when there is no
  // link.
  if (m_noReply.load()) return;
  if (IZltSender* link = GetLink()) link->Send(text.data(), int(text.size()), thread);
}

namespace {
// One value per thread, so replies on different threads do not disturb each other's choice.
thread_local CZltThread* t_replyThread = nullptr;
}

CZltThread* CZltCmdProcess::CurrentReplyThread() { return t_replyThread; }

// Remembers the previous thread and restores it at the end, which lets scopes nest.
CZltCmdProcess::ReplyThreadScope::ReplyThreadScope(CZltThread* thread) : m_previous(t_replyThread) {
  t_replyThread = thread;
}

CZltCmdProcess::ReplyThreadScope::~ReplyThreadScope() { t_replyThread = m_previous; }

// Builds a play reply with its own checksum. Success for sub-command 2 gives *V\02\\, for 5 it
// gives *V\5\\; only 1 and 2 are meant to be padded this way. A failure has no star and carries
// the code: V\5\0000400b\\. With replies off, nothing is shown or logged either.
void CZltCmdProcess::ReportPlayResult(int subCommand, int code, CZltThread* thread) {
  if (m_noReply.load()) return;
  char line[64];
  if (code == 0) {
    std::snprintf(line, sizeof line, subCommand <= 2 ? "*V\\%02d\\\\" : "*V\\%d\\\\", subCommand);
  } else {
    std::snprintf(line, sizeof line, "V\\%d\\0000%x\\\\", subCommand, unsigned(code));
    char status[48];
    std::snprintf(status, sizeof status, "Zeltrin Error 0000%x", unsigned(code));
    ShowStatus(status);
  }
  if (IZltHost* host = GetHost()) host->FireKestoStatus(zlt::kStatusKind, line);
  Log(line, "ZltStatus", code != 0 ? 7 : 1);
  int sum = 0;
  for (const char* c = line; *c != 0; ++c) sum += static_cast<signed char>(*c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "%02x\r\n", unsigned(sum & 0xFF));
  SendReply(std::string(line) + tail, thread);
}

void CZltCmdProcess::ShowStatus(const std::string& text) {
  {
    // The lock covers just the assignment, so a host that reads the text back during the call
    // below can take it.
    std::lock_guard guard(m_textLock);
    m_statusText = text;
  }
  // The host gets its own copy: a later command may replace ours before the bar shows it.
  if (IZltHost* host = GetHost()) host->ShowStatusText(text);
}

void CZltCmdProcess::Log(const std::string& text, const char* category, int level) {
  IZltHost* host = GetHost();
  if (host != nullptr && host->IsLogging()) host->WriteLog(text, category, level);
}

// Sends the code and returns it, so that callers can report and return in one statement. 0x400B is
// sent as "0000400b" and shown as "Zeltrin Error 0000400b : Bad checksum". Pass true for
// releaseLock only while holding the command lock, and do not unlock again afterwards. Status and
// log are written even when the reply itself is suppressed.
int CZltCmdProcess::ReportError(int code, bool releaseLock) {
  char reply[32];
  std::snprintf(reply, sizeof reply, "0000%x\r\n", unsigned(code));
  SendReply(reply);
  std::string status = WithoutLineBreaks(std::string("Zeltrin Error ") + reply + " : " + GetErrorText(code));
  ShowStatus(status);
  if (IZltHost* host = GetHost()) host->FireKestoStatus(zlt::kStatusKind, status);
  Log(WithoutLineBreaks(reply), "ZltStatus", 7);
  if (releaseLock) Unlock();
  return code;
}

int CZltCmdProcess::ReportCompletion() {
  // Unlike an error, a silent command's success leaves no status and no log entry.
  if (m_noReply.load()) return 0;
  SendReply("*\r\n");
  if (IZltHost* host = GetHost()) host->FireKestoStatus(zlt::kStatusKind, "*");
  Log("*", "ZltStatus", 7);
  ShowStatus("Zeltrin Cmd Completed");
  return 0;
}

// Wakes whoever waits on the named event; if it cannot be opened, there is nothing to signal.
void CZltCmdProcess::SignalYCmdEvent() {
  HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, m_eventName.c_str());
  if (event == nullptr) return;
  SetEvent(event);
  CloseHandle(event);
}

// ---- fields and paths ----

int CZltCmdProcess::ExtractField(char* target, size_t capacity, const char* text, int traceNumber) {
  if (capacity == 0) return -1;
  size_t count = 0;
  for (; text[count] != '\\'; ++count) {
    char buffer[128];
    if (text[count] == 0) {
      target[count] = 0;
      std::snprintf(buffer, sizeof buffer, "%d: ExtractField: Reached end-of-string before separator found.  field=<",
                    traceNumber);
      SetTraceText(buffer + std::string(target) + ">\n");
      return -1;
    }
    // One place is reserved for the final zero: a capacity of 3 takes two characters.
    if (count + 1 >= capacity) {
      target[count] = 0;
      std::snprintf(buffer, sizeof buffer, "%d: ExtractField: Field too long.  field=<", traceNumber);
      SetTraceText(buffer + std::string(target) + ">\n");
      return -1;
    }
    target[count] = text[count];
  }
  target[count] = 0;
  return int(count);
}

int CZltCmdProcess::ExtractFieldWide(char* target, size_t capacity, const char16_t* text, int traceNumber) {
  std::string narrow;
  size_t length = 0;
  while (text[length] != 0 && text[length] != u'\\') narrow += char(LowByte(text[length++]));
  // The separator is passed on only if it was there, so ExtractField can still tell a finished
  // field from a text that ended early.
  if (text[length] == u'\\') narrow += '\\';
  return ExtractField(target, capacity, narrow.c_str(), traceNumber);
}

// Turns a message name into a full path and changes name only on success. Digits become a numbered
// file, anything else is split and completed, and the result then has to pass the folder checks.
bool CZltCmdProcess::MakeMessagePath(std::string& name) const {
  const std::string folder = GetMessageDirectory();
  // Up to eight digits are filled with zeros: "7" becomes 00000007.kst in the messages folder. An
  // empty name passes this test too and becomes 00000000.kst; nine digits are treated as an
  // ordinary file name.
  bool digits = name.size() <= 8;
  for (char c : name) digits = digits && std::isdigit(static_cast<unsigned char>(c));
  std::string path;
  if (digits) {
    path = folder + std::string(8 - name.size(), '0') + name + ".kst";
  } else {
    // For C:\msgs\news the parts are "C:", "\msgs\" and "news"; the missing extension is filled
    // in, giving C:\msgs\news.kst.
    size_t cut = name.find_last_of("\\/");
    std::string drive = name.size() >= 2 && name[1] == ':' ? name.substr(0, 2) : std::string();
    std::string directory = cut == std::string::npos ? std::string() : name.substr(drive.size(), cut + 1 - drive.size());
    std::string file = cut == std::string::npos ? name.substr(drive.size()) : name.substr(cut + 1);
    size_t dot = file.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : file.substr(dot);
    std::string base = dot == std::string::npos ? file : file.substr(0, dot);
    // The messages folder is used only when the name has neither folder nor drive, so C:news.txt
    // keeps its drive.
    if (directory.empty()) directory = drive.empty() ? folder : directory;
    if (extension.empty()) extension = ".kst";
    path = drive + directory + base + extension;
  }
  // Checked on the text as written, before Resolve or any normalising could fold the ".." names
  // away.
  if (ClimbsAboveTop(path)) return false;
  std::optional<Paths> paths;
  {
    // Works on a copy, so the text lock is not held during the file system calls below.
    std::lock_guard guard(m_textLock);
    paths = m_paths;
  }
  if (paths && Paths::IsNativeAbsolute(path)) {
    // A folder of this machine only under the root or the messages folder.
    if (!IsUnder(path, paths->Root()) && !(Paths::IsNativeAbsolute(folder) && IsUnder(path, folder))) return false;
  } else if (paths) {
    // Any other path is mapped by the root; one that it cannot map is refused.
    std::optional<std::filesystem::path> resolved = paths->Resolve(path);
    if (!resolved) return false;
    path = resolved->string();
  }
  // A path that names a file in the messages folder (or, with a root, anywhere) must lie there also
  // once its links are followed.
  const bool inMessages = Paths::IsNativeAbsolute(folder) && IsUnder(path, folder);
  std::vector<std::filesystem::path> folders;
  if (paths) folders.push_back(paths->Root());
  if (inMessages) folders.push_back(folder);
  if (Paths::IsNativeAbsolute(path) && (paths || inMessages) && !LinksStayInside(path, folders)) return false;
  name = path;
  return true;
}

std::optional<Paths> CZltCmdProcess::GetPathRoot() const {
  std::lock_guard guard(m_textLock);
  return m_paths;
}

// Leaves *path untouched when the name is refused.
bool CZltCmdProcess::GetMessagePath(const std::string& name, std::string* path) const {
  std::string copy = name;
  if (!MakeMessagePath(copy)) return false;
  *path = copy;
  return true;
}

void CZltCmdProcess::ResetMessagePath(bool forgetUser) {
  IZltHost* host = GetHost();
  std::string folder = host != nullptr ? host->GetMessagesDirectory() : std::string();
  // MakeMessagePath appends the file name directly, so the stored folder must end in a separator:
  // a slash for a native path, otherwise a backslash. Without a host the folder stays empty.
  if (!folder.empty() && !IsSeparator(folder.back())) folder += Paths::IsNativeAbsolute(folder) ? '/' : '\\';
  SetMessageDirectory(folder);
  if (forgetUser) m_requestingUser.store(-1);
}

// ---- texts and diagnostics ----

std::string CZltCmdProcess::GetMessageDirectory() const {
  // This and the getters below return copies made under the text lock, as another thread may
  // replace the text at any moment.
  std::lock_guard guard(m_textLock);
  return m_messageDirectory;
}

std::string CZltCmdProcess::GetStatusText() const {
  std::lock_guard guard(m_textLock);
  return m_statusText;
}

std::string CZltCmdProcess::GetLinkStatusText() const {
  std::lock_guard guard(m_textLock);
  return m_linkStatus;
}

std::string CZltCmdProcess::GetTraceText() const {
  std::lock_guard guard(m_textLock);
  return m_traceText;
}

std::string CZltCmdProcess::GetXRequestText() const {
  std::lock_guard guard(m_textLock);
  return m_xRequest;
}

std::string CZltCmdProcess::GetXFieldList() const {
  std::lock_guard guard(m_textLock);
  return m_xFields;
}


void CZltCmdProcess::SetMessageDirectory(const std::string& folder) {
  std::lock_guard guard(m_textLock);
  m_messageDirectory = folder;
}

void CZltCmdProcess::SetLinkStatusText(const std::string& text) {
  {
    std::lock_guard guard(m_textLock);
    m_linkStatus = text;
  }
  // Called with the text lock released, so the host can fetch the new text from within the call.
  if (IZltHost* host = GetHost()) host->LinkStatusChanged();
}

void CZltCmdProcess::SetTraceText(const std::string& text) {
  std::lock_guard guard(m_textLock);
  m_traceText = text;
}

void CZltCmdProcess::SetXRequestText(const std::string& text) {
  std::lock_guard guard(m_textLock);
  m_xRequest = text;
}

void CZltCmdProcess::SetXFieldList(const std::string& text) {
  std::lock_guard guard(m_textLock);
  m_xFields = text;
}

CZltCmdProcess::Diagnostics CZltCmdProcess::GetDiagnostics() const {
  // The whole record is copied under one lock, so each text matches its time.
  std::lock_guard guard(m_textLock);
  return m_diagnostics;
}

void CZltCmdProcess::SetLastReceived(const std::string& text) {
  std::lock_guard guard(m_textLock);
  m_diagnostics.lastReceived = text;
  m_diagnostics.receivedAt = std::chrono::system_clock::now();
}

void CZltCmdProcess::SetLastSent(const std::string& text) {
  std::lock_guard guard(m_textLock);
  m_diagnostics.lastSent = text;
  m_diagnostics.sentAt = std::chrono::system_clock::now();
}

void CZltCmdProcess::CountWriteTimeout() {
  std::lock_guard guard(m_textLock);
  ++m_diagnostics.writeTimeouts;
}

void CZltCmdProcess::NoteReceivedChunk(const char* data, size_t count, const ZltLineBuffer& line) {
  // Keeps at most the first 255 bytes of a chunk.
  std::string chunk(data, count < 255 ? count : 255);
  std::lock_guard guard(m_textLock);
  m_diagnostics.receivedAt = std::chrono::system_clock::now();
  // A chunk that would bring a started line to 255 or more leaves the stored text alone: at
  // position 200 a chunk of 60 only updates the time. At the start of a line the text is replaced
  // regardless.
  if (line.position == 0 || line.position + chunk.size() < 255) m_diagnostics.lastReceived = chunk;
}

}  // namespace kesto
