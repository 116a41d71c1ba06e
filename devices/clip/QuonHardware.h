#pragma once
// The Quon device: serial device control (Sony BVW-75 VTR protocol) of up to four Quon boards with four
// ports each, their eight GPI lines per board and the system timecode reader, through the outside
// library rsgpio ("rsgpio.dll", loaded by name). Device number = board * 4 + port + 1 (1-16); global GPI
// number = board * 8 + gpi + 1 (1-32). Its settings are the section "Quon Config" of the registry root.
//
// The clip operations run on the user-interface thread. The GPI operations are also called from the
// playlist executor, the global GPI thread, clock actions and the play threads of pauses and streamed
// animations: they read the board records under the device's lock, and rsgpio failures from those
// threads reach the operator through the host's error poster, never a box on the calling thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devices/clip/ClipControl.h"
#include "outside/rsgpio/RsgpioAbi.h"
#include "platform/DynamicLibrary.h"
#include "platform/Sync.h"

namespace kesto {

// What the Quon device reaches of the program. Without a host: errors go to the scene log, no
// configuration sheet, no main window for global GPI reads.
class IQuonDeviceHost {
public:
  virtual ~IQuonDeviceHost() = default;
  // Shows an rsgpio failure to the operator; any thread may call it, and it never blocks on a box.
  virtual void ReportError(const std::string& text);
  // The main frame's board configuration sheet (its device page); false without one.
  virtual bool OpenBoardConfiguration() { return false; }
  // The application has a main window that reads messages.
  virtual bool HasMainWindow() const { return false; }
  // Message 1125 to the main frame: a number (file empty) or a message file's path.
  virtual intptr_t ReadMessage(int number, const std::string& file) {
    (void)number, (void)file;
    return 0;
  }
  // The messages folder that global GPI files must lie in.
  virtual std::string MessagesFolder() const { return {}; }
};
void SetQuonDeviceHost(IQuonDeviceHost* host);  // not owned
IQuonDeviceHost* GetQuonDeviceHost();

// The stored records (little-endian 32-bit words), handed to rsgpio as they are.
struct QuonPortRecord {
  int32_t id = -1;          // rsgpio device id, -1 none
  int32_t connection = 0;   // 0 none
  int32_t baud = 0;
  int32_t dataBits = 0;
  int32_t parity = 0;       // 0 NONE, 1 ODD, 2 EVEN
  int32_t stopBits = 0;     // 1 "1", 2 "2", 3 "1.5"
  int32_t interfaceType = 0;  // 0 Rs232, 1 Rs422, 2 none
  int32_t protocol = 0;     // 0 none, 1 Sony BVW-75
  int32_t preRoll = 0;      // packed timecode
  int32_t reserved = 0;
  int32_t portAddress = 0;  // shared-memory address + 65872 + 256 * port
};
struct QuonGpiRecord {
  int32_t id = -1;
  int32_t connection = 0;
  int32_t direction = 0;  // 0 input, 1 output
  int32_t settings[4] = {};
};
struct QuonBoardRecord {
  int32_t present = 0;
  int32_t sharedAddress = 0;
  QuonPortRecord ports[4];
  QuonGpiRecord gpis[8];
};
static_assert(sizeof(QuonPortRecord) == 44);
static_assert(sizeof(QuonGpiRecord) == 28);
static_assert(sizeof(QuonBoardRecord) == 408);

struct GlobalGpiEntry {
  int number = 0;
  int enabled = 0;
  std::string file;
};

// Packed timecode: BCD hours in bits 31-24, minutes 23-16, seconds 15-8, frames 7-0.
int32_t PackTimecode(int hours, int minutes, int seconds, int frames);
// Frames to packed timecode at a rounded rate (-1 stays -1), clamped, dropped labels skipped.
int32_t FramesToPackedTimecode(int frames, int rate, bool dropFrame, bool pal);
// Packed timecode to frames at a rounded rate (-1 stays -1), clamped.
int PackedTimecodeToFrames(int32_t packed, int rate);
// Whether a label (packed) or a frame count is a dropped one (drop frame only).
bool IsDroppedLabel(int32_t packed, bool pal);
bool IsDroppedFrame(int frame, bool pal);

class CGlobalGPIThread;

class CQuonHardware : public CAllHardware {
public:
  static constexpr const char* kSection = "Software\\Velmar\\Kesto\\Quon Config";

  // Loads the settings and the library and brings the boards up (nothing opens when `open` is false).
  explicit CQuonHardware(bool open = true);
  ~CQuonHardware() override;

  // ---- the clip operations ----
  bool Load(int dev, const std::string& clip, int flags, int inFrame, int outFrame, int thirdFrame, int keyDelay,
            int audioDelay) override;
  bool Play(int dev, int firstFrame, int lastFrame, int thirdFrame, bool loop) override;
  bool PreRoll(int dev, int firstFrame, int lastFrame, int thirdFrame) override;
  bool Record(int dev, int firstFrame, int lastFrame, int thirdFrame) override;
  bool Stop(int dev) override;
  bool Jog(int dev, int speed) override;
  bool FastFwd(int dev) override;
  bool Rewind(int dev) override;
  bool StepForward(int dev) override;
  bool StepBack(int dev) override;
  bool SetTimeCode(int dev, int frame) override;
  int GetTimeCode(int dev) override;
  bool IsConnected(int dev) override;
  bool Configure(int* dev) override;
  bool CanPlayToEnd() override { return false; }
  bool IsQuonDevice() override { return true; }
  int GetDeviceNumber(const std::string& portText) override;
  int GetDeviceState(int dev) override;
  bool QueryDeviceStatus(int board, int port) override;
  int ParsePortText(const std::string& portText, int& board, int& port) override;
  bool Shutdown(uint32_t timeoutMs) override;
  // Brings the boards up while closed.
  virtual void InitBoards();

  // ---- open and close ----
  bool IsClosed() const { return m_closed.load(); }
  // Shut-down, optionally the settings read again, then the boards brought up.
  void Reopen(bool reloadRegistry);

  // ---- checks ----
  bool IsDeviceConnected(int board, int port);
  bool GPIConnected(int board, int gpi);

  // ---- GPIs (any thread) ----
  bool SendGPIOutput(int board, int gpi, int command, int a, int b);
  // An auto-reset event set on each input of the GPI; the caller closes it. Null when the GPI is not
  // connected or the input cannot be registered.
  HANDLE GetGPIInputEvent(int board, int gpi);
  int GetGPIDirection(int board, int gpi);  // -1 when the GPI is not connected
  int GetGlobalGPI(int number);
  bool GetGlobalGPIEntry(int number, int& enabled, std::string& file);
  void SetGlobalGPIEntry(int number, int enabled, const std::string& file);
  HANDLE GetGlobalGPIInputEvent(int number);
  static bool SplitGlobalGPI(int number, int& board, int& gpi);
  // The read of a global GPI input: message 1125 with the number or the file; its result, else 0.
  intptr_t FireGlobalGPI(int number);
  void StartGlobalGPIThread(bool on);
  bool GlobalGPIsEnabled() const { return m_globalEnabled.load() != 0; }
  CGlobalGPIThread* GetGlobalGPIThread() const { return m_thread.get(); }

  // ---- settings ----
  // False when the section did not exist (it is made) or a value is missing.
  bool LoadRegistry();
  void SaveRegistry();
  int GetSystemTimecodeMode() const { return m_systemTC; }
  void SetSystemTimecodeMode(int mode) { m_systemTC = mode; }
  bool IsDropFrame() const { return m_dropFrame.load(); }

  // ---- the configuration pages' access ----
  // Copies of the records and tables, taken under the lock.
  QuonBoardRecord BoardRecord(int board) const;
  void SetPortRecord(int board, int port, const QuonPortRecord& record);
  int PortState(int board, int port) const;
  int GpiState(int board, int gpi) const;
  std::string PortDescription(int board, int port) const;
  void SetPortDescription(int board, int port, const std::string& text);
  std::string GpiDescription(int board, int gpi) const;
  void SetPortWanted(int board, int port, bool wanted);
  bool PortWanted(int board, int port) const;
  void SetGpiWanted(int board, int gpi, bool wanted);
  void SetGpiDirection(int board, int gpi, int direction);
  // The sheet's snapshot for Cancel, and its restore of the port records.
  void TakeSnapshot();
  void RestorePortsFromSnapshot();
  // Connects, disconnects and reconfigures the ports and then the GPIs as wanted; true when nothing
  // failed.
  bool ConnectDevices();
  bool ConnectGPIs();
  int FirstBoard() const { return m_firstBoard; }
  int CurrentBoard() const { return m_currentBoard; }
  int CurrentPort() const { return m_currentPort; }
  void SetCurrentPort(int board, int port);
  // The packed timecode of a port in the board's shared memory; -1 when it cannot be read.
  int32_t ReadPortTimecodeWord(int board, int port);
  // The port's name text that the board keeps.
  std::string PortName(int board, int port);

  static bool ValidDevice(int dev) {
    return dev >= 1 && (dev - 1) / 4 <= 3 && (dev - 1) % 4 <= 3;
  }

private:
  struct Entries;
  bool LoadLibrary();
  void Refresh();
  void ConfigureSystemTimecode(int board);
  bool ConnectPort(int board, int port);
  void DisconnectPort(int board, int port);
  bool ConnectGpi(int board, int gpi);
  void DisconnectGpi(int board, int gpi);
  // The connection and device id of a connected port; false when it is not (no message).
  bool PortLink(int dev, int32_t& connection, int32_t& id);
  bool Command(int dev, const char* what, int32_t command, int32_t a, int32_t b, bool withStatus = true);
  bool CommandAt(int dev, const char* what, int32_t command, int32_t t1, int32_t t2, int32_t t3,
                 bool withStatus = true);
  // Keeps a failure for the operator; FlushReports hands the kept ones to the host once the lock is
  // let go.
  void Report(const std::string& text, int32_t status);
  void FlushReports();
  int CurrentFrame(int dev);
  bool MayReadFile(const std::string& file) const;

  DynamicLibrary m_library;
  std::unique_ptr<Entries> m_fn;
  mutable std::mutex m_lock;  // the records, states and tables below
  std::atomic<bool> m_closed{true};
  std::atomic<bool> m_dropFrame{false};
  std::atomic<int32_t> m_globalEnabled{0};
  std::map<int, GlobalGpiEntry> m_globalGpis;
  std::unique_ptr<CGlobalGPIThread> m_thread;
  int m_firstBoard = -1;
  QuonBoardRecord m_boards[4];
  QuonBoardRecord m_snapshot[4];
  int32_t m_info[kRsgpioBoardInfoWords] = {};
  int m_currentBoard = 0, m_currentPort = 0;
  int m_currentGpiBoard = 0, m_currentGpi = 0;
  int m_systemTC = 0, m_systemTCSnapshot = 0;
  bool m_portWanted[4][4] = {}, m_portChanged[4][4] = {};
  int32_t m_portState[4][4] = {};
  char m_portDesc[4][4][32] = {};
  bool m_gpiWanted[4][8] = {}, m_gpiChanged[4][8] = {};
  int32_t m_gpiState[4][8] = {};
  char m_gpiDesc[4][8][32] = {};
  int32_t m_tcConnection[4] = {};
  std::mutex m_reportLock;
  std::vector<std::string> m_reports;
};

// The global GPI thread: waits on the Quon device's input events ("GlobalGPIStop" ends it,
// "GlobalGPIReset" rebuilds its table) and hands each input to the device's FireGlobalGPI.
class CGlobalGPIThread {
public:
  explicit CGlobalGPIThread(CQuonHardware& device);
  ~CGlobalGPIThread();
  // False when its events could not be made (the thread then does not run).
  bool Start();
  void Reset();
  // Sets the stop event and waits up to timeoutMs for the thread to end.
  bool StopAndWait(uint32_t timeoutMs);
  // Suspends its handling of inputs while the GPIs are reconnected.
  void Suspend();
  void Resume();
  // The number of input events in its wait table (after its last build).
  int WaitCount() const { return m_waitCount.load(); }
  // Counts the builds of the wait table and the inputs handled.
  int Builds() const { return m_builds.load(); }
  int Fired() const { return m_fired.load(); }
  bool Running() const { return !m_done.load(); }

private:
  void Run();
  void Build(std::vector<HANDLE>& handles, std::vector<int>& numbers);

  CQuonHardware& m_device;
  HANDLE m_stop = nullptr;
  HANDLE m_reset = nullptr;
  std::mutex m_suspendLock;
  std::thread m_thread;
  std::atomic<bool> m_done{false};
  std::atomic<int> m_waitCount{0};
  std::atomic<int> m_builds{0};
  std::atomic<int> m_fired{0};
  std::mutex m_doneLock;
  std::condition_variable m_doneSignal;
};

}  // namespace kesto
