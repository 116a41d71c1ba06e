#pragma once
// The Zeltrin protocol endpoint, one per process: received characters become command lines (each
// input source keeps its own line buffer and position), each line is checked (terminator, optional
// checksum, machine number) and handed by its letter to a handler, and the acknowledgement or error
// reply goes back over the link it came from. Every outcome is also shown in the status bar, reported
// as status kind 5 and logged ("ZltCommand", "ZltStatus").
//
// The endpoint lock is recursive and held for a command's whole run. A caller on the message hub's
// thread never waits on it blindly: it pumps the hub while another thread holds it, because that
// thread's handler may be waiting for the hub.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/MessageHub.h"
#include "platform/Paths.h"

namespace kesto {

class CZltThread;

// The codes of the replies "0000%x".
namespace zlt {
constexpr int kFileNotFound = 0x200B;
constexpr int kIllegalFileName = 0x200C;
constexpr int kFileExists = 0x2011;
constexpr int kBadChecksum = 0x400B;
constexpr int kMessageDirectoryNotFound = 0x40B2;
constexpr int kMessageFileNotFound = 0x40B3;
constexpr int kNotTabDescription = 0x412C;
constexpr int kInvalidField = 0x412E;
constexpr int kInvalidAttribute = 0x412F;
constexpr int kTooMuchData = 0x4130;
constexpr int kFieldCount = 0x4131;
constexpr int kNotTerminated = 0x4190;
constexpr int kBadFormat = 0x4191;
constexpr int kInvalidOperation = 0x4192;
constexpr int kInvalidMachine = 0x4193;
constexpr int kInvalidUser = 0x41C2;
constexpr int kFrameBufferNotFound = 0x41C4;
constexpr int kInvalidFrameBuffer = 0x41C5;
constexpr int kColorKeyRange = 0x41C8;
constexpr int kTimedOut = 0x41CD;
constexpr int kDisplayFlag = 0x41D0;
constexpr int kInvalidOption = 0x41D1;
constexpr int kBitmapFailed = 0x41D2;
constexpr int kBitmapNotFound = 0x41D3;
constexpr int kInvalidFieldNumber = 0x41D4;
constexpr int kMissingMacro = 0x41D5;
constexpr int kMacroError = 0x41D6;
constexpr int kAnimating = 0x8011;

constexpr size_t kLineCapacity = 16384;  // characters of one command line
constexpr int kStatusKind = 5;
constexpr const char* kYCmdEventName = "Zlt Y Cmd Message Read";
}  // namespace zlt

// Where replies go: the link picks the connection (Send with no thread given).
class IZltSender {
public:
  virtual ~IZltSender() = default;
  virtual int Send(const char* text, int length, CZltThread* thread) = 0;
  // The last text sent to the connection whose command runs on this thread, with its CR LF.
  virtual std::string LastTransmissionHere() const { return {}; }
  // Where the command on this thread came from, for log lines.
  virtual std::string PeerHere() const { return {}; }
};

// What the endpoint asks of the program. Each call may come from any thread.
class IZltHost {
public:
  virtual ~IZltHost() = default;
  virtual void FireKestoStatus(int /*kind*/, const std::string& /*text*/) {}
  virtual bool IsLogging() const { return false; }
  virtual void WriteLog(const std::string& /*text*/, const char* /*category*/, int /*level*/) {}
  // A warning the operator must see whether or not logging is on (a refused telnet peer).
  virtual void WriteWarning(const std::string& text, const char* category) { WriteLog(text, category, 1); }
  // The main window's status bar; the text is the host's own copy.
  virtual void ShowStatusText(const std::string& /*text*/) {}
  // The main frame's messages folder.
  virtual std::string GetMessagesDirectory() { return {}; }
  // Ends the main frame's wait for an external update (the endpoint returns to idle afterwards).
  virtual void FinishZltWait() {}
  // The link's connection set or its failure text changed (status-bar pane 59143).
  virtual void LinkStatusChanged() {}

  // The main frame and its channels, as the read and play commands see them. Without a main frame
  // every channel is missing.
  struct Channel {
    bool boardDriven = false;  // no output-side scene manager of its own
    bool busy = false;
    bool animating = false;
    bool kindBit2 = false;
    double frameRate = 0;  // 0 when unknown
    int32_t preloadFrame = -1;
  };
  virtual ReceiverId GetMainWindow() { return 0; }
  virtual bool HasCanvasView() { return false; }
  virtual bool HasChannelManager() { return false; }
  virtual std::optional<Channel> GetChannel(int32_t /*number*/) { return std::nullopt; }
  virtual int32_t GetCurrentChannel() { return -1; }
  virtual int32_t GetHighestChannel() { return -1; }
  virtual bool IsZirnPanelChannel(int32_t /*number*/) { return false; }
  virtual bool AnyBoardChannel() { return false; }
  // Waits until the channel no longer plays (pumping the hub on its thread); false when it cannot.
  virtual bool WaitUntilPlayed(int32_t /*channel*/) { return false; }
  virtual void FireChannelEndTriggers(int32_t /*channel*/) {}
  virtual void SetSuppressWarnings(bool /*on*/) {}
  // The node of that name in a channel's scene ("" or "*" the canvas scene, "@" the current scene,
  // "@name" the scene read from that message or of that name), sought on the current channel first;
  // null when none.
  virtual void* FindSceneNode(const std::string& /*scene*/, const std::string& /*node*/) { return nullptr; }
  // The main frame's keyboard translation: whether it is on, the active layout's name ("00000409" US
  // English), and the character or characters (low 16 bits first) that the key of `character` gives
  // under that layout; false when the layout gives nothing for it.
  virtual bool IsKeyboardTranslationOn() { return false; }
  virtual std::string GetKeyboardLayoutName() { return "00000409"; }
  virtual bool CharToKeyStrokes(char16_t /*character*/, uint32_t* /*strokes*/) { return false; }
};

// One input source's partly received line.
struct ZltLineBuffer {
  char bytes[zlt::kLineCapacity];
  char16_t units[zlt::kLineCapacity];
  size_t position = 0;
  // Set while a line longer than the buffer is being thrown away up to its CR or STX.
  bool discarding = false;
  // The first byte of a UTF-16 unit whose second byte comes with the next chunk; -1 when none.
  int pendingByte = -1;
};

class CZltCmdProcess;
// A command handler gets the text behind the letter, its separator and any machine number. It returns
// 0 for success, -1 when it has sent its own replies, or an error code.
using ZltHandler = std::function<int(CZltCmdProcess& endpoint, const std::string& text, IZltSender* replyPort)>;
using ZltWideHandler =
    std::function<int(CZltCmdProcess& endpoint, const std::u16string& text, IZltSender* replyPort)>;

class CZltCmdProcess {
public:
  enum State : int32_t { kIdle = 0, kBusy = 1, kAwaitingUpdate = 2 };

  CZltCmdProcess();
  virtual ~CZltCmdProcess();
  CZltCmdProcess(const CZltCmdProcess&) = delete;
  CZltCmdProcess& operator=(const CZltCmdProcess&) = delete;

  // Wiring (not owned). The link is where replies go; without one they are dropped.
  void SetLink(IZltSender* link) { m_link.store(link); }
  IZltSender* GetLink() const { return m_link.load(); }
  void SetHost(IZltHost* host) { m_host.store(host); }
  IZltHost* GetHost() const { return m_host.load(); }
  // The handler of an upper-case letter serves its lower-case form too; the byte-1 key-code form goes
  // to the Y handler. An empty handler removes it.
  void SetHandler(char letter, ZltHandler handler, ZltWideHandler wide = {});
  // Where named message folders resolve; ".." above it is an illegal file name.
  void SetPathRoot(std::optional<Paths> paths);
  std::optional<Paths> GetPathRoot() const;

  int OnReceiveBytes(const char* data, size_t count, ZltLineBuffer& line);
  int OnReceiveWide(const char* data, size_t byteCount, ZltLineBuffer& line);
  int ExecuteCommand(const std::string& text, IZltSender* replyPort, bool noReply);
  int ExecuteCommandWide(const std::u16string& text, IZltSender* replyPort, bool noReply);
  // The automation root's "ZltCommand": one line with no reply, Unicode I/O off and the link counted as
  // connected for the call; answers the code.
  int ZltCommand(const std::string& text);
  int ReportError(int code, bool releaseLock);
  int ReportCompletion();
  // The V result line: *V\5\\ on success, V\5\0000<code>\\ on failure (one backslash each), then its
  // checksum and CR LF, on the given serial line (null: the link decides).
  void ReportPlayResult(int subCommand, int code, CZltThread* thread);
  // The serial line whose command runs on this thread (set by the line's reader); null elsewhere.
  static CZltThread* CurrentReplyThread();
  class ReplyThreadScope {
  public:
    explicit ReplyThreadScope(CZltThread* thread);
    ~ReplyThreadScope();
    ReplyThreadScope(const ReplyThreadScope&) = delete;
    ReplyThreadScope& operator=(const ReplyThreadScope&) = delete;

  private:
    CZltThread* m_previous;
  };
  static const char* GetErrorText(int code);

  // Copies the text up to the next backslash; -1 when it is too long or no backslash follows.
  int ExtractField(char* target, size_t capacity, const char* text, int traceNumber);
  int ExtractFieldWide(char* target, size_t capacity, const char16_t* text, int traceNumber);
  // A message name becomes its file path in place; false when the path would leave the root.
  bool MakeMessagePath(std::string& name) const;
  bool GetMessagePath(const std::string& name, std::string* path) const;
  void ResetMessagePath(bool forgetUser);

  void Lock();
  void Unlock();

  // The switches and settings.
  int32_t GetState() const { return m_state.load(); }
  void SetState(int32_t state) { m_state.store(state); }
  int32_t GetMachineNumber() const { return m_machineNumber.load(); }
  void SetMachineNumber(int32_t number) { m_machineNumber.store(number); }
  int32_t GetRecallKeys() const { return m_recallKeys.load(); }
  void SetRecallKeys(int32_t keys) { m_recallKeys.store(keys); }
  int32_t GetRecallKeysPort() const { return m_recallKeysPort.load(); }
  void SetRecallKeysPort(int32_t port) { m_recallKeysPort.store(port); }
  int32_t GetRequestingUser() const { return m_requestingUser.load(); }
  void SetRequestingUser(int32_t user) { m_requestingUser.store(user); }
  int32_t GetReadMode() const { return m_readMode.load(); }
  void SetReadMode(int32_t mode) { m_readMode.store(mode); }
  bool IsUnicodeIO() const { return m_unicodeIO.load(); }
  void SetUnicodeIO(bool on) { m_unicodeIO.store(on); }
  bool IsSupportEmbeddedCommands() const { return m_embeddedCommands.load(); }
  void SetSupportEmbeddedCommands(bool on) { m_embeddedCommands.store(on); }
  bool IsTransmitXOnRead() const { return m_transmitXOnRead.load(); }
  void SetTransmitXOnRead(bool on) { m_transmitXOnRead.store(on); }
  bool IsConnected() const { return m_connected.load(); }
  void SetConnected(bool on) { m_connected.store(on); }
  bool IsNoReply() const { return m_noReply.load(); }
  bool GetLoadingFlag() const { return m_loadingFlag.load(); }
  void SetLoadingFlag(bool on) { m_loadingFlag.store(on); }
  int32_t GetReadValue() const { return m_readValue.load(); }
  void SetReadValue(int32_t value) { m_readValue.store(value); }

  // Texts, each a copy taken under its own lock.
  std::string GetMessageDirectory() const;
  void SetMessageDirectory(const std::string& folder);
  std::string GetStatusText() const;
  std::string GetLinkStatusText() const;
  void SetLinkStatusText(const std::string& text);
  std::string GetTraceText() const;
  void SetTraceText(const std::string& text);
  std::string GetXRequestText() const;
  void SetXRequestText(const std::string& text);
  std::string GetXFieldList() const;
  void SetXFieldList(const std::string& text);

  // The diagnostics the settings dialog shows; written under the endpoint lock.
  struct Diagnostics {
    std::string lastReceived;
    std::optional<std::chrono::system_clock::time_point> receivedAt;
    std::string lastSent;
    std::optional<std::chrono::system_clock::time_point> sentAt;
    int writeTimeouts = 0;
  };
  Diagnostics GetDiagnostics() const;
  void SetLastReceived(const std::string& text);
  void SetLastSent(const std::string& text);
  void CountWriteTimeout();
  // The serial thread's rule for the last received text: at most the chunk's first 255 characters,
  // kept when the line buffer is empty or both together stay below 255.
  void NoteReceivedChunk(const char* data, size_t count, const ZltLineBuffer& line);

private:
  template <class Unit>
  int Execute(const std::basic_string<Unit>& text, IZltSender* replyPort, bool noReply);
  int Dispatch(char letter, const std::string* narrow, const std::u16string* wide, IZltSender* replyPort);
  void SendReply(const std::string& text, CZltThread* thread = nullptr);
  void ShowStatus(const std::string& text);
  void Log(const std::string& text, const char* category, int level);
  void SignalYCmdEvent();
  // Step 3 of receiving one unit; true when a line was completed and run (its result in `result`).
  template <class Unit>
  bool TakeUnit(Unit unit, Unit* buffer, ZltLineBuffer& line, int* result);

  std::atomic<int32_t> m_state{kIdle};
  std::string m_eventName = zlt::kYCmdEventName;
  std::recursive_mutex m_lock;
  mutable std::mutex m_textLock;  // the texts and diagnostics below
  std::string m_messageDirectory;
  std::string m_traceText;
  std::string m_statusText;
  std::string m_xRequest;
  std::string m_xFields;
  std::string m_linkStatus;
  Diagnostics m_diagnostics;
  std::atomic<int32_t> m_recallKeysPort{1};
  std::atomic<int32_t> m_requestingUser{-1};
  std::atomic<bool> m_loadingFlag{false};
  std::atomic<bool> m_connected{false};
  std::atomic<int32_t> m_readValue{-1};
  std::atomic<int32_t> m_machineNumber{-1};
  std::atomic<int32_t> m_recallKeys{0};
  std::atomic<bool> m_noReply{false};
  std::atomic<bool> m_unicodeIO{false};
  std::atomic<bool> m_embeddedCommands{true};
  std::atomic<bool> m_transmitXOnRead{false};
  std::atomic<int32_t> m_readMode{0};
  std::atomic<IZltSender*> m_link{nullptr};
  std::atomic<IZltHost*> m_host{nullptr};
  mutable std::mutex m_handlerLock;
  ZltHandler m_handlers[26];
  ZltWideHandler m_wideHandlers[26];
  std::optional<Paths> m_paths;
};

// The process's endpoint.
CZltCmdProcess& GetZltCmdProcess();

}  // namespace kesto
