/*
 * Drives up to four boards, with four serial ports and eight GPIs apiece, through rsgpio.dll, and
 * offers them as clip devices numbered from 1. Stored settings come from the registry, InitBoards
 * finds the boards and Refresh turns stored states into wishes, which ConnectDevices and
 * ConnectGPIs then carry out. Clip calls copy a port's link under m_lock and call the library with
 * the lock let go, turning frame counts into packed BCD timecodes on the way. Errors queue in
 * Report and reach the host in FlushReports, which has to run without m_lock. A separate thread
 * waits on the input events of the global GPIs and has the host read a message when one fires.
 */
#include "devices/clip/QuonHardware.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/Registry.h"
#include "scene/SceneServices.h"

namespace kesto {
namespace {
// Atomic because the GPI thread reads it through Host() while another thread may set it.
std::atomic<IQuonDeviceHost*> g_host{nullptr};
IQuonDeviceHost g_defaultHost;

// Falls back to the default host, so callers get a usable reference even before SetQuonDeviceHost
// or after it was given null.
IQuonDeviceHost& Host() {
  IQuonDeviceHost* host = g_host.load();
  return host != nullptr ? *host : g_defaultHost;
}

// Two decimal digits in one byte: 59 gives 5 * 16 + 9 = 0x59. Hundreds are dropped, so 123 packs
// as 0x23.
int Bcd(int value) { return ((value / 10) % 10) * 16 + value % 10; }
// The reverse, without a check of the digits: 0x59 gives 59, but 0x1F gives 25. Clamp brings such
// values back into range.
int FromBcd(int byte) { return ((byte >> 4) & 0xF) * 10 + (byte & 0xF); }

struct Label {
  int hours, minutes, seconds, frames;
};

// The word goes through uint32_t so that the shifts bring in zeros even when the top bit is set.
Label Unpack(int32_t packed) {
  uint32_t w = uint32_t(packed);
  return {FromBcd(int(w >> 24) & 0xFF), FromBcd(int(w >> 16) & 0xFF), FromBcd(int(w >> 8) & 0xFF),
          FromBcd(int(w) & 0xFF)};
}

// Caps the upper end only; negative fields are not handled, and none arise from Unpack or from
// frame counts already raised to 0. Hours may reach 24, not 23.
void Clamp(Label& l, int rate) {
  if (l.frames > rate - 1) l.frames = rate - 1;
  if (l.seconds >= 60) l.seconds = 59;
  if (l.minutes >= 60) l.minutes = 59;
  if (l.hours > 24) l.hours = 24;
}

std::string Format(const char* format, int value) {
  char text[256];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The fixed fields may fill their whole array without a terminator, so the length is bounded by
// the size.
std::string FixedText(const char* chars, size_t size) { return std::string(chars, strnlen(chars, size)); }

// Zeroes the whole field first, so no remains of a longer old text reach the registry, and copies
// at most size - 1 characters to keep a terminator: 31 for a 32-byte description.
void PutFixed(char* chars, size_t size, const std::string& text) {
  std::memset(chars, 0, size);
  std::memcpy(chars, text.data(), std::min(text.size(), size - 1));
}

// A whole base-10 number, optionally signed.
bool WholeNumber(const std::string& text, int& number) {
  if (text.empty()) return false;
  size_t start = text[0] == '-' || text[0] == '+' ? 1 : 0;
  // At most nine digits, so the value fits an int and atoi cannot overflow. A lone sign is
  // refused, and a ten-digit text counts as not a number.
  if (start == text.size() || text.size() - start > 9) return false;
  for (size_t i = start; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  number = std::atoi(text.c_str());
  return true;
}

// Widens char by char, which is right for ASCII only; its use here is for event names built from
// ASCII letters and digits.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }
}  // namespace

// The default host just writes the error to the log.
void IQuonDeviceHost::ReportError(const std::string& text) { SceneLog("Quon", "%s", text.c_str()); }
// Stores the bare pointer without owning it. The host has to stay alive while the device may still
// call it, which includes calls from the GPI thread.
void SetQuonDeviceHost(IQuonDeviceHost* host) { g_host.store(host); }
IQuonDeviceHost* GetQuonDeviceHost() { return g_host.load(); }

// ---- timecodes ----
int32_t PackTimecode(int hours, int minutes, int seconds, int frames) {
  // One BCD byte per field, hours at the top: 12:34:56:07 becomes 0x12345607. The shifts are done
  // unsigned so that a large hours byte cannot overflow a signed int.
  return int32_t((uint32_t(Bcd(hours)) << 24) | (uint32_t(Bcd(minutes)) << 16) | (uint32_t(Bcd(seconds)) << 8) |
                 uint32_t(Bcd(frames)));
}

// Tells whether drop-frame counting skips this label. Dropped labels lie in second 0 of a minute,
// so other seconds leave early.
bool IsDroppedLabel(int32_t packed, bool pal) {
  Label l = Unpack(packed);
  int minuteUnits = l.minutes % 10, minuteTens = l.minutes / 10;
  if (l.seconds != 0) return false;
  // Frames 0 and 1 are skipped except in minutes divisible by ten: 00:01:00:00 is dropped,
  // 00:10:00:00 is kept.
  if (!pal) return (l.frames == 0 || l.frames == 1) && minuteUnits != 0;
  // Here frames 1 to 4 of the even minutes are skipped, except in minutes 0, 20 and 40:
  // 00:02:00:01 and 00:10:00:01 are dropped, 00:20:00:01 is kept.
  return l.frames / 10 == 0 && l.frames % 10 >= 1 && l.frames % 10 <= 4 && minuteUnits % 2 == 0 &&
         !(minuteUnits == 0 && minuteTens % 2 == 0);
}

// The same question asked of a plain frame count, as StepForward and StepBack need it. Negative
// counts are never dropped, which also keeps the remainders below from going negative.
bool IsDroppedFrame(int frame, bool pal) {
  if (frame < 0) return false;
  // 1800 and 1801 are dropped, 18000 and 18001 are kept: at 30 frames a second those are the
  // starts of minute 1 and minute 10.
  if (!pal) return (frame % 1800 == 0 || frame % 1800 == 1) && frame % 18000 != 0 && frame % 18000 != 1;
  int inFour = frame % 3600, inForty = frame % 36000;
  // Frames 3601 to 3604 are dropped, while 36001 to 36004 are kept.
  return inFour >= 1 && inFour <= 4 && !(inForty >= 1 && inForty <= 4);
}

// Divides the count into a label and packs it. With drop-frame on, a skipped label moves up to the
// next one that exists: 1800 at rate 30 gives 00:01:00:00, then :01, then settles on 00:01:00:02,
// packed as 0x00010002.
int32_t FramesToPackedTimecode(int frames, int rate, bool dropFrame, bool pal) {
  // -1 stands for no time and passes through unchanged, so Play and its like can leave a time out.
  // Other negative counts become 0.
  if (frames == -1) return -1;
  if (rate <= 0) rate = 30;
  if (frames < 0) frames = 0;
  Label l{frames / (rate * 3600), (frames / (rate * 60)) % 60, (frames / rate) % 60, frames % rate};
  Clamp(l, rate);
  int32_t packed = PackTimecode(l.hours, l.minutes, l.seconds, l.frames);
  if (dropFrame) {
    for (int guard = 0; guard < 10 && IsDroppedLabel(packed, pal); ++guard) {
      // Only the lowest BCD digit is raised. The dropped frames are 0 to 4 at most, so the digit
      // normally reaches a kept label well before 9.
      int units = (packed & 0xF) + 1;
      if (units > 9) break;  // no carry
      packed = (packed & ~0xF) | units;
    }
  }
  return packed;
}

// Counts labels at the full rate without taking dropped ones out, so 00:01:00:02 at rate 30 is
// 1802. IsDroppedFrame works on this same count.
int PackedTimecodeToFrames(int32_t packed, int rate) {
  if (packed == -1) return -1;
  if (rate <= 0) rate = 30;
  Label l = Unpack(packed);
  Clamp(l, rate);
  return ((l.hours * 60 + l.minutes) * 60 + l.seconds) * rate + l.frames;
}

// ---- the library ----
struct CQuonHardware::Entries {
  RsgpioBdInitFn bdInit = nullptr;
  RsgpioGetInfoFn getInfo = nullptr;
  RsgpioUnmapFn unmap = nullptr;
  RsgpioGetUartDevFn getUartDev = nullptr;
  RsgpioGetGpiDevFn getGpiDev = nullptr;
  RsgpioDevConnectFn devConnect = nullptr;
  RsgpioDevDisconnectFn devDisconnect = nullptr;
  RsgpioInitDevFn initDev = nullptr;
  RsgpioGpiInitFn gpiInit = nullptr;
  RsgpioDDRComFn ddrCom = nullptr;
  RsgpioDDRComAtFn ddrComAt = nullptr;
  RsgpioGetDDRStatFn getDDRStat = nullptr;
  RsgpioGpiComFn gpiCom = nullptr;
  RsgpioGpiInputFn gpiInput = nullptr;
  RsgpioTCGetInfoFn tcGetInfo = nullptr;
  RsgpioTCConnectFn tcConnect = nullptr;
  RsgpioTCInitFn tcInit = nullptr;
  RsgpioTCDisconnectFn tcDisconnect = nullptr;
  RsgpioReadSharedFn readShared = nullptr;
};

// All or nothing: m_fn is set only once each entry was found, so code that has checked m_fn may
// call any entry without a further null check. A second call returns at once.
bool CQuonHardware::LoadLibrary() {
  if (m_fn) return true;
  if (!m_library.Load("rsgpio.dll")) return false;
  auto fn = std::make_unique<Entries>();
  bool all = true;
  auto take = [&](auto& slot, const char* name) {
    // The slot arrives as a reference, so the reference is stripped to give Entry the plain
    // function pointer type to look up.
    slot = m_library.Entry<std::remove_reference_t<decltype(slot)>>(name);
    all = all && slot != nullptr;
  };
  take(fn->bdInit, "RsgpioBdInit");
  take(fn->getInfo, "RsgpioGetInfo");
  take(fn->unmap, "RsgpioUnmap");
  take(fn->getUartDev, "RsgpioGetUartDev");
  take(fn->getGpiDev, "RsgpioGetGpiDev");
  take(fn->devConnect, "RsgpioDevConnect");
  take(fn->devDisconnect, "RsgpioDevDisconnect");
  take(fn->initDev, "RsgpioInitDev");
  take(fn->gpiInit, "RsgpioGpiInit");
  take(fn->ddrCom, "RsgpioDDRCom");
  take(fn->ddrComAt, "RsgpioDDRComAt");
  take(fn->getDDRStat, "RsgpioGetDDRStat");
  take(fn->gpiCom, "RsgpioGpiCom");
  take(fn->gpiInput, "RsgpioGpiInput");
  take(fn->tcGetInfo, "RsgpioTCGetInfo");
  take(fn->tcConnect, "RsgpioTCConnect");
  take(fn->tcInit, "RsgpioTCInit");
  take(fn->tcDisconnect, "RsgpioTCDisconnect");
  take(fn->readShared, "RsgpioReadShared");
  if (!all) {
    // The error text is read before Unload, while it still describes the missing entry.
    SceneLog("Quon", "rsgpio lacks an entry: %s", m_library.Error().c_str());
    m_library.Unload();
    return false;
  }
  m_fn = std::move(fn);
  return true;
}

// ---- life ----
CQuonHardware::CQuonHardware(bool open) {
  if (!open) return;
  if (!LoadRegistry()) {
    std::lock_guard<std::mutex> lock(m_lock);
    // LoadRegistry leaves the tables alone when the settings are incomplete, so they are zeroed
    // here; every port and GPI then starts as not wanted.
    for (auto& board : m_boards) board = QuonBoardRecord{};
    std::memset(m_portState, 0, sizeof m_portState);
    std::memset(m_gpiState, 0, sizeof m_gpiState);
    std::memset(m_portDesc, 0, sizeof m_portDesc);
    std::memset(m_gpiDesc, 0, sizeof m_gpiDesc);
  }
  GetFrameRate();
  if (!LoadLibrary()) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_closed.store(true);
    // With m_closed set, Refresh marks the boards absent and the ids -1 but keeps the stored
    // wishes as state 1, so a later Reopen can still connect them.
    Refresh();
  } else {
    InitBoards();
  }
  if (m_closed.load()) {
    m_systemTC = 0;
  } else if (m_systemTC != -1) {
    for (int b = 0; b < 4; ++b) {
      if (m_boards[b].present != 0) ConfigureSystemTimecode(b);
    }
  }
  FlushReports();
}

CQuonHardware::~CQuonHardware() {
  if (m_thread) {
    // The thread uses this object, so it is stopped before the members go. Deleting a thread
    // object whose thread is still running would close events and destroy locks in use.
    if (m_thread->StopAndWait(10000)) {
      m_thread.reset();
    } else {
      (void)m_thread.release();  // still inside a read: left to end on its own
    }
  }
}

// Only queues the line, since many callers hold m_lock. A status of 0 picks the form without a
// status code, for errors found by this class rather than by the library.
void CQuonHardware::Report(const std::string& text, int32_t status) {
  char line[600];
  if (status != 0) {
    std::snprintf(line, sizeof line, "\n QUON Error: status (%d) : %s \n", status, text.c_str());
  } else {
    std::snprintf(line, sizeof line, "\n Kesto Error : %s \n", text.c_str());
  }
  // A lock of its own, so that Report can be called whether or not m_lock is held.
  std::lock_guard<std::mutex> lock(m_reportLock);
  m_reports.emplace_back(line);
}

void CQuonHardware::FlushReports() {
  std::vector<std::string> reports;
  {
    std::lock_guard<std::mutex> lock(m_reportLock);
    // The queue is swapped out and the host called with the lock released, so a host that leads
    // back into Report does not deadlock. Callers must not hold m_lock either.
    reports.swap(m_reports);
  }
  for (const std::string& text : reports) Host().ReportError(text);
}

// Works only on a closed device; on an open one it returns at once. Call Shutdown first to look
// for the boards again, as Reopen does.
void CQuonHardware::InitBoards() {
  if (!m_closed.load() || !LoadLibrary()) return;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_firstBoard = -1;
    for (int b = 0; b < 4; ++b) {
      int32_t status = m_fn->bdInit(b, m_info);
      // A board counts as present only if its init succeeds and the first info word is nonzero.
      m_boards[b].present = status == 0 ? m_info[0] : 0;
      if (m_boards[b].present != 0 && m_firstBoard < 0) {
        m_firstBoard = b;
        // The first board found opens the device. This has to come before Refresh, which treats
        // every board as absent while m_closed is set.
        m_closed.store(false);
      }
    }
    Refresh();
    for (int b = 0; b < 4; ++b) {
      // Everything is marked changed because the connect passes skip unchanged links; without it
      // no stored port or GPI would be connected.
      for (int p = 0; p < 4; ++p) m_portChanged[b][p] = true;
      for (int g = 0; g < 8; ++g) m_gpiChanged[b][g] = true;
    }
  }
  if (!m_closed.load()) {
    // The lock was let go above because both connect passes take m_lock themselves and it is not
    // recursive.
    ConnectDevices();
    ConnectGPIs();
  }
  std::lock_guard<std::mutex> lock(m_lock);
  bool portFound = false, gpiFound = false;
  for (int b = 0; b < 4; ++b) {
    for (int p = 0; p < 4 && !portFound; ++p) {
      // The first port with an id, in board order, becomes the current one; the GPIs are searched
      // separately below. If none has an id, the current values stay as they were.
      if (m_boards[b].ports[p].id != -1) m_currentBoard = b, m_currentPort = p, portFound = true;
    }
    for (int g = 0; g < 8 && !gpiFound; ++g) {
      if (m_boards[b].gpis[g].id != -1) m_currentGpiBoard = b, m_currentGpi = g, gpiFound = true;
    }
  }
}

// Under the lock.
void CQuonHardware::Refresh() {
  for (int b = 0; b < 4; ++b) {
    QuonBoardRecord& board = m_boards[b];
    // getInfo fills m_info for this board, and the interface types below are read from it, so the
    // two belong in the same pass of the loop.
    bool present = !m_closed.load() && m_fn && board.present != 0 && m_fn->getInfo(b, m_info) == 0;
    if (!present) board.present = 0;
    if (present) board.sharedAddress = m_info[1];
    for (int p = 0; p < 4; ++p) {
      QuonPortRecord& port = board.ports[p];
      // States 1 and 2 both mean the link was in use when stored. No connection survives from
      // then, so both become 1, wanted but not yet connected, and anything else becomes 0.
      bool stored = m_portState[b][p] == 1 || m_portState[b][p] == 2;
      m_portState[b][p] = stored ? 1 : 0;
      m_portWanted[b][p] = stored;
      int32_t id = -1;
      if (!present || m_fn->getUartDev(b, p, &id) != 0) id = -1;
      port.id = id;
      // The ports' info words lie 11 apart from word 8, so port 2 uses word 30. An absent board,
      // or a value outside 0 to 2, gives type 2.
      int32_t type = present ? m_info[8 + 11 * p] : 2;
      port.interfaceType = type < 0 || type > 2 ? 2 : type;
      port.reserved = 0;
      // Name blocks are 256 bytes apart, so port 2 lies 512 bytes after port 0. PortName uses the
      // same offsets. Unsigned arithmetic lets a high address wrap without signed overflow.
      port.portAddress = int32_t(uint32_t(board.sharedAddress) + kRsgpioPortNameOffset + 256u * uint32_t(p));
    }
    for (int g = 0; g < 8; ++g) {
      QuonGpiRecord& gpi = board.gpis[g];
      bool stored = m_gpiState[b][g] == 1 || m_gpiState[b][g] == 2;
      m_gpiState[b][g] = stored ? 1 : 0;
      m_gpiWanted[b][g] = stored;
      int32_t id = -1;
      // The library numbers these GPIs from 4, so g from 0 to 7 asks for 4 to 11. ConnectGpi uses
      // the same shift.
      if (!present || m_fn->getGpiDev(b, g + 4, &id) != 0) id = -1;
      gpi.id = id;
    }
  }
}

// Replaces the board's timecode connection: drop the old one, read the info block, change some
// fields, connect, initialise, read back. Errors are only queued here, because m_lock is held to
// the end; the caller has to flush them.
void CQuonHardware::ConfigureSystemTimecode(int b) {
  if (!m_fn) return;
  std::lock_guard<std::mutex> lock(m_lock);
  uint8_t info[kRsgpioTimecodeInfoBytes] = {};
  // A failed disconnect is reported, but the handle is forgotten all the same, so it is not used
  // again.
  if (m_tcConnection[b] != 0) {
    if (int32_t s = m_fn->tcDisconnect(m_tcConnection[b], b); s != 0) {
      Report(Format("Failed to disconnect from system timecode device on board %d.", b + 1), s);
    }
    m_tcConnection[b] = 0;
  }
  if (int32_t s = m_fn->tcGetInfo(b, info); s != 0) {
    Report(Format("Failed to get system timecode info from board %d.", b + 1), s);
  }
  int32_t connection = 0;
  if (int32_t s = m_fn->tcConnect(b, &connection); s != 0) {
    Report(Format("Failed to connect to system timecode device on board %d.", b + 1), s);
    return;
  }
  // Copies bytes because the block is a plain byte array; writing through an int32_t pointer would
  // break the aliasing rules.
  auto put = [&](size_t offset, int32_t value) { std::memcpy(info + offset, &value, 4); };
  put(76, m_pal.load());
  put(168, 19);
  for (size_t offset : {8, 12, 92, 96, 100}) put(offset, 0);
  if (m_systemTC == 1) put(8, 1);
  if (int32_t s = m_fn->tcInit(b, connection, info); s != 0) {
    Report(Format("Failed to initialize system timecode device on board %d.", b + 1), s);
    // The new connection is not stored yet, so it is released here or nothing else could release
    // it.
    m_fn->tcDisconnect(connection, b);
    return;
  }
  m_tcConnection[b] = connection;
  if (int32_t s = m_fn->tcGetInfo(b, info); s != 0) {
    Report(Format("Failed to get system timecode info from board %d.", b + 1), s);
  }
  // Unless the setting is 0, the connection stays open and the drop-frame flag is taken from the
  // block just read back. m_dropFrame is one flag for the whole device, so with several boards the
  // last one configured decides.
  if (m_systemTC != 0) {
    int32_t drop = 0;
    std::memcpy(&drop, info + 16, 4);
    m_dropFrame.store(drop != 0);
  } else {
    // With the setting at 0 the connection served only to write the settings, and timecodes are
    // then built without dropped labels.
    if (int32_t s = m_fn->tcDisconnect(m_tcConnection[b], b); s != 0) {
      Report(Format("Failed to disconnect from system timecode device on board %d.", b + 1), s);
    }
    m_tcConnection[b] = 0;
    m_dropFrame.store(false);
  }
}

bool CQuonHardware::Shutdown(uint32_t) {
  if (m_closed.load()) return true;
  // Saved before anything is disconnected: disconnecting sets the states to 0 and the global GPI
  // table is cleared below, so a later save would lose what to connect next time.
  SaveRegistry();
  if (m_thread) {
    // Stopped before m_lock is taken, because the thread needs that lock to finish its work;
    // waiting for it with the lock held would block both. On a timeout the object is deliberately
    // left undeleted, since the thread still uses it.
    if (m_thread->StopAndWait(10000)) {
      m_thread.reset();
    } else {
      (void)m_thread.release();
    }
  }
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_globalGpis.clear();
    for (int b = 0; b < 4; ++b) {
      if (m_boards[b].present == 0) continue;
      for (int p = 0; p < 4; ++p) {
        if (m_portState[b][p] == 2) DisconnectPort(b, p);
      }
      for (int g = 0; g < 8; ++g) {
        if (m_gpiState[b][g] == 2) DisconnectGpi(b, g);
      }
      if (m_tcConnection[b] != 0) {
        if (int32_t s = m_fn->tcDisconnect(m_tcConnection[b], b); s != 0) {
          Report(Format("Failed to disconnect from system timecode device on board %d.", b + 1), s);
        }
        m_tcConnection[b] = 0;
      }
      // Unmapped last, after the board's ports, GPIs and timecode have been disconnected.
      m_fn->unmap(b, &m_boards[b]);
    }
    // From here PortLink and GPIConnected refuse calls, and InitBoards may run again.
    m_closed.store(true);
  }
  FlushReports();
  return true;
}

// A full shutdown sets the connected links to state 0, so only reloadRegistry brings them back,
// from what Shutdown has just saved. False suits a device that is already closed, whose wishes are
// still held as state 1.
void CQuonHardware::Reopen(bool reloadRegistry) {
  Shutdown(0);
  if (reloadRegistry) LoadRegistry();
  InitBoards();
  FlushReports();
}

// ---- connecting (lock held) ----
bool CQuonHardware::ConnectPort(int b, int p) {
  QuonPortRecord& port = m_boards[b].ports[p];
  // Devices are numbered from 1 across the boards: board 1, port 2 is device 7.
  int dev = b * 4 + p + 1;
  std::string failure = "Configuration failed for device %d : \n (" + FixedText(m_portDesc[b][p], 32) + ")";
  int32_t id = -1;
  // The id is asked for again each time, and a port without one falls back to state 0.
  if (int32_t s = m_fn->getUartDev(b, p, &id); s != 0) {
    port.id = -1;
    m_portState[b][p] = 0;
    Report(Format(failure.c_str(), dev), s);
    return false;
  }
  port.id = id;
  // A port in state 2 keeps its connection and is only initialised again with its new settings. If
  // devConnect fails, the state stays as it was.
  if (m_portState[b][p] != 2) {
    int32_t connection = 0;
    if (int32_t s = m_fn->devConnect(id, &connection); s != 0) {
      port.connection = 0;
      Report(Format(failure.c_str(), dev), s);
      return false;
    }
    port.connection = connection;
    m_portState[b][p] = 2;
  }
  // The port record itself is handed over as an array of int32 words, so the order and size of
  // QuonPortRecord's fields are part of the library's interface.
  if (int32_t s = m_fn->initDev(port.connection, port.id, reinterpret_cast<const int32_t*>(&port)); s != 0) {
    Report(Format(failure.c_str(), dev), s);
    return false;
  }
  return true;
}

// Ends in state 0 with no connection even when the library reports a failure, so the port can be
// connected afresh later.
void CQuonHardware::DisconnectPort(int b, int p) {
  QuonPortRecord& port = m_boards[b].ports[p];
  if (port.connection != 0) {
    if (int32_t s = m_fn->devDisconnect(port.connection, port.id); s != 0) {
      Report(Format("Attempt to disconnect device %d failed.", b * 4 + p + 1), s);
    }
    port.connection = 0;
  }
  m_portState[b][p] = 0;
}

bool CQuonHardware::ConnectGpi(int b, int g) {
  QuonGpiRecord& gpi = m_boards[b].gpis[g];
  // Eight to a board and counted from 1, so board 1, GPI 3 is number 12, the same numbering as the
  // global GPIs.
  int number = b * 8 + g + 1;
  std::string failure = "Configuration failed for GPI %d : \n (" + FixedText(m_gpiDesc[b][g], 32) + ")";
  int32_t id = -1;
  if (int32_t s = m_fn->getGpiDev(b, g + 4, &id); s != 0) {
    gpi.id = -1;
    m_gpiState[b][g] = 0;
    Report(Format(failure.c_str(), number), s);
    return false;
  }
  gpi.id = id;
  if (m_gpiState[b][g] != 2) {
    int32_t connection = 0;
    if (int32_t s = m_fn->devConnect(id, &connection); s != 0) {
      gpi.connection = 0;
      Report(Format(failure.c_str(), number), s);
      return false;
    }
    gpi.connection = connection;
    m_gpiState[b][g] = 2;
  }
  // Only -1 counts as failure here, unlike the other calls, where any nonzero status does.
  if (m_fn->gpiInit(gpi.connection, gpi.id, reinterpret_cast<const int32_t*>(&gpi)) == -1) {
    Report(Format(failure.c_str(), number), -1);
    return false;
  }
  return true;
}

void CQuonHardware::DisconnectGpi(int b, int g) {
  QuonGpiRecord& gpi = m_boards[b].gpis[g];
  if (gpi.connection != 0) {
    if (int32_t s = m_fn->devDisconnect(gpi.connection, gpi.id); s != 0) {
      Report(Format("Attempt to disconnect GPI %d failed.", b * 8 + g + 1), s);
    }
    gpi.connection = 0;
  }
  m_gpiState[b][g] = 0;
}

// Brings each port from its state (0 idle, 1 wanted, 2 connected) to what m_portWanted asks.
// Returns false if a connect failed, but still goes through the remaining ports.
bool CQuonHardware::ConnectDevices() {
  if (!m_fn) return false;
  bool ok = true;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    for (int b = 0; b < 4; ++b) {
      if (m_boards[b].present == 0) continue;
      for (int p = 0; p < 4; ++p) {
        bool wanted = m_portWanted[b][p], changed = m_portChanged[b][p];
        switch (m_portState[b][p]) {
          case 0:
            // ConnectPort stands before ok so that it runs even after an earlier port has failed;
            // the other order would skip it.
            if (wanted && changed) ok = ConnectPort(b, p) && ok;
            break;
          case 1:
            if (!wanted) m_portState[b][p] = 0;
            else if (changed) ok = ConnectPort(b, p) && ok;
            break;
          case 2:
            if (!wanted) DisconnectPort(b, p);
            else if (changed) ok = ConnectPort(b, p) && ok;
            break;
          default: break;
        }
        // Cleared after a failure too, so a failed port is not tried again until its settings or
        // wish change or the boards are opened anew.
        m_portChanged[b][p] = false;
      }
    }
  }
  FlushReports();
  return ok;
}

// The same steps as ConnectDevices for the GPIs, with the global GPI thread held off while
// connections change.
bool CQuonHardware::ConnectGPIs() {
  if (!m_fn) return false;
  bool ok = true;
  // Taken before m_lock, the order the thread itself uses when Build calls into the device. The
  // reverse order could deadlock.
  if (m_thread) m_thread->Suspend();
  {
    std::lock_guard<std::mutex> lock(m_lock);
    for (int b = 0; b < 4; ++b) {
      if (m_boards[b].present == 0) continue;
      for (int g = 0; g < 8; ++g) {
        bool wanted = m_gpiWanted[b][g], changed = m_gpiChanged[b][g];
        switch (m_gpiState[b][g]) {
          case 0:
            if (wanted && changed) ok = ConnectGpi(b, g) && ok;
            break;
          case 1:
            if (!wanted) m_gpiState[b][g] = 0;
            else if (changed) ok = ConnectGpi(b, g) && ok;
            break;
          case 2:
            if (!wanted) DisconnectGpi(b, g);
            else if (changed) ok = ConnectGpi(b, g) && ok;
            break;
          default: break;
        }
        m_gpiChanged[b][g] = false;
      }
    }
  }
  if (m_thread) m_thread->Resume();
  FlushReports();
  if (m_globalEnabled.load() != 0 && ok) {
    // The thread still waits on events made for the old connections; this makes it build its list
    // again, or starts it if there is none.
    StartGlobalGPIThread(true);
  } else if (m_thread) {
    // Only signals the thread to stop. The object is kept, and StartGlobalGPIThread replaces it
    // once it has ended.
    m_thread->StopAndWait(0);
  }
  return ok;
}

// ---- clip operations ----
bool CQuonHardware::PortLink(int dev, int32_t& connection, int32_t& id) {
  if (!ValidDevice(dev) || m_closed.load() || !m_fn) return false;
  int b = (dev - 1) / 4, p = (dev - 1) % 4;
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_boards[b].present == 0 || m_portState[b][p] != 2) return false;
  connection = m_boards[b].ports[p].connection;
  id = m_boards[b].ports[p].id;
  return true;
}

bool CQuonHardware::Command(int dev, const char* what, int32_t command, int32_t a, int32_t b, bool withStatus) {
  int32_t connection = 0, id = -1;
  if (!PortLink(dev, connection, id)) return false;
  int32_t s = m_fn->ddrCom(connection, id, command, a, b);
  if (s != 0) {
    // Without withStatus the status is passed as 0, so Report leaves the code out of the text.
    Report(Format((std::string(what) + " command failed for device %d.").c_str(), dev), withStatus ? s : 0);
    FlushReports();
    return false;
  }
  return true;
}

bool CQuonHardware::CommandAt(int dev, const char* what, int32_t command, int32_t t1, int32_t t2, int32_t t3,
                              bool withStatus) {
  int32_t connection = 0, id = -1;
  if (!PortLink(dev, connection, id)) return false;
  int32_t s = m_fn->ddrComAt(connection, id, command, t1, t2, t3);
  if (s != 0) {
    Report(Format((std::string(what) + " command failed for device %d.").c_str(), dev), withStatus ? s : 0);
    FlushReports();
    return false;
  }
  return true;
}

// Sends nothing; it only checks the device number, as the frames are given later to Play, PreRoll
// or Record.
bool CQuonHardware::Load(int dev, const std::string&, int, int, int, int, int, int) { return ValidDevice(dev); }

// The three frames become packed timecodes with the current rate and drop-frame setting, and a
// frame of -1 goes out as -1. PreRoll and Record work the same way with other command numbers.
bool CQuonHardware::Play(int dev, int firstFrame, int lastFrame, int thirdFrame, bool) {
  int rate = GetFrameRate();
  bool drop = m_dropFrame.load(), pal = IsPal();
  return CommandAt(dev, "Play", 2, FramesToPackedTimecode(firstFrame, rate, drop, pal),
                   FramesToPackedTimecode(lastFrame, rate, drop, pal), FramesToPackedTimecode(thirdFrame, rate, drop, pal));
}

bool CQuonHardware::PreRoll(int dev, int firstFrame, int lastFrame, int thirdFrame) {
  int rate = GetFrameRate();
  bool drop = m_dropFrame.load(), pal = IsPal();
  return CommandAt(dev, "PreRoll", 14, FramesToPackedTimecode(firstFrame, rate, drop, pal),
                   FramesToPackedTimecode(lastFrame, rate, drop, pal), FramesToPackedTimecode(thirdFrame, rate, drop, pal));
}

bool CQuonHardware::Record(int dev, int firstFrame, int lastFrame, int thirdFrame) {
  int rate = GetFrameRate();
  bool drop = m_dropFrame.load(), pal = IsPal();
  return CommandAt(dev, "Record", 3, FramesToPackedTimecode(firstFrame, rate, drop, pal),
                   FramesToPackedTimecode(lastFrame, rate, drop, pal), FramesToPackedTimecode(thirdFrame, rate, drop, pal));
}

bool CQuonHardware::Stop(int dev) { return Command(dev, "Stop", 1, -1, -1); }

// Speeds from -10 to 10 count as standing still. The command takes a positive speed, so going
// backwards has its own command number: -25 sends command 10 with 25.
bool CQuonHardware::Jog(int dev, int speed) {
  if (speed > 10) return Command(dev, "Jog", 7, speed, 0x30);
  if (speed < -10) return Command(dev, "Jog", 10, -speed, 0x30);
  // The dead zone sends speed 0 and returns false whatever the command gave, so false here does
  // not mean that sending failed.
  Command(dev, "Jog", 7, 0, 0x40);
  return false;
}

bool CQuonHardware::FastFwd(int dev) { return CommandAt(dev, "Fast Forward", 5, -1, -1, -1, false); }
bool CQuonHardware::Rewind(int dev) { return CommandAt(dev, "Rewind", 6, -1, -1, -1); }

bool CQuonHardware::SetTimeCode(int dev, int frame) {
  // -1 stands for no time, so there is nowhere to go.
  if (frame == -1) return false;
  int rate = GetFrameRate();
  return CommandAt(dev, "GoTo", 13, FramesToPackedTimecode(frame, rate, m_dropFrame.load(), IsPal()), 0, -1);
}

// Reads the port's timecode from the board's shared memory without sending a command. -1 means no
// board address, no id or a failed read.
int32_t CQuonHardware::ReadPortTimecodeWord(int board, int port) {
  if (board < 0 || board > 3 || port < 0 || port > 3 || !m_fn) return -1;
  uint32_t address = 0;
  int32_t id = -1;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    address = uint32_t(m_boards[board].sharedAddress);
    id = m_boards[board].ports[port].id;
  }
  if (address == 0 || id < 0) return -1;
  int32_t word = -1;
  // The words are indexed by the port's id, not its number: id 0 lies at byte 1028, id 3 at 1040.
  if (m_fn->readShared(address, 4u * (257u + uint32_t(id)), &word, 4) != 0) return -1;
  return word;
}

std::string CQuonHardware::PortName(int board, int port) {
  if (board < 0 || board > 3 || port < 0 || port > 3 || !m_fn) return {};
  uint32_t address = 0;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    address = uint32_t(m_boards[board].sharedAddress);
  }
  char text[256] = {};
  // One byte fewer than the zeroed buffer is read, so the text stays terminated.
  if (address == 0 || m_fn->readShared(address, kRsgpioPortNameOffset + 256u * uint32_t(port), text, 255) != 0) return {};
  return FixedText(text, sizeof text);
}

// Returns -2 when the port is not connected and -1 when there is no timecode, so that GetTimeCode
// can tell the two apart.
int CQuonHardware::CurrentFrame(int dev) {
  int32_t connection = 0, id = -1;
  if (!PortLink(dev, connection, id)) return -2;
  int32_t word = ReadPortTimecodeWord((dev - 1) / 4, (dev - 1) % 4);
  int rate = GetFrameRate();
  // The last label of the day counts as no timecode, just like -1, so that one frame cannot be
  // reported as a position.
  int32_t none = IsPal() ? PackTimecode(23, 59, 59, 24) : PackTimecode(23, 59, 59, 29);
  if (word == -1 || word == none) return -1;
  return PackedTimecodeToFrames(word, rate);
}

// A port that is not connected reads as frame 0, while a missing timecode stays -1.
int CQuonHardware::GetTimeCode(int dev) {
  int frame = CurrentFrame(dev);
  return frame == -2 ? 0 : frame;
}

bool CQuonHardware::StepForward(int dev) {
  int frame = CurrentFrame(dev);
  if (frame < 0) return false;
  bool drop = m_dropFrame.load(), pal = IsPal();
  int next = frame + 1;
  while (drop && IsDroppedFrame(next, pal)) ++next;
  SetTimeCode(dev, next);
  return true;
}

// Mirrors StepForward: from 1802 it passes 1801 and 1800 and goes to 1799. At frame 0 it stays at
// 0.
bool CQuonHardware::StepBack(int dev) {
  int frame = CurrentFrame(dev);
  if (frame < 0) return false;
  bool drop = m_dropFrame.load(), pal = IsPal();
  int next = frame - 1;
  while (drop && next > 0 && IsDroppedFrame(next, pal)) --next;
  if (next < 0) next = 0;
  SetTimeCode(dev, next);
  return true;
}

bool CQuonHardware::IsConnected(int dev) { return GetDeviceState(dev) == kClipDeviceConnected; }

bool CQuonHardware::Configure(int*) {
  Host().OpenBoardConfiguration();
  return true;
}

int CQuonHardware::GetDeviceState(int dev) {
  if (!ValidDevice(dev) || m_closed.load()) return kClipDeviceNotConfigured;
  std::lock_guard<std::mutex> lock(m_lock);
  // The port state is returned directly as a clip device state, so the numbers 0, 1 and 2 have to
  // agree with the kClipDevice constants.
  return m_portState[(dev - 1) / 4][(dev - 1) % 4];
}

int CQuonHardware::ParsePortText(const std::string& portText, int& board, int& port) {
  board = -1;
  port = -1;
  size_t at = portText.find("Port");
  if (at == std::string::npos || at + 5 > portText.size()) return -1;
  int number = 0;
  // Skips "Port" and one separator: "Port 6" gives number 6, board 1, port 1. A text that ends
  // right after "Port" is refused above.
  if (std::sscanf(portText.c_str() + at + 5, "%d", &number) != 1 || !ValidDevice(number)) return -1;
  board = (number - 1) / 4;
  port = (number - 1) % 4;
  return number;
}

int CQuonHardware::GetDeviceNumber(const std::string& portText) {
  int board = -1, port = -1;
  if (ParsePortText(portText, board, port) < 0) return -1;
  return board * 4 + 1 + port;
}

bool CQuonHardware::QueryDeviceStatus(int board, int port) {
  if (board < 0 || board > 3 || port < 0 || port > 3) return false;
  int32_t connection = 0, id = -1;
  if (!PortLink(board * 4 + port + 1, connection, id)) return false;
  uint8_t status[kRsgpioDDRStatBytes] = {};
  m_fn->getDDRStat(connection, id, status);
  return true;
}

// ---- checks ----
bool CQuonHardware::IsDeviceConnected(int board, int port) {
  if (board < 0 || board > 3 || port < 0 || port > 3) {
    char text[128];
    std::snprintf(text, sizeof text, "Invalid device encountered : board (%d) port (%d).", board, port);
    Report(text, 0);
    FlushReports();
    return false;
  }
  std::lock_guard<std::mutex> lock(m_lock);
  return m_boards[board].present != 0 && m_portState[board][port] == 2;
}

bool CQuonHardware::GPIConnected(int board, int gpi) {
  if (board < 0 || board > 3 || gpi < 0 || gpi > 7) {
    char text[128];
    std::snprintf(text, sizeof text, "Invalid GPI encountered : board(%d) gpi(%d).", board, gpi);
    Report(text, 0);
    FlushReports();
    return false;
  }
  std::lock_guard<std::mutex> lock(m_lock);
  return !m_closed.load() && m_boards[board].present != 0 && m_gpiState[board][gpi] == 2;
}

// ---- GPIs ----
bool CQuonHardware::SendGPIOutput(int board, int gpi, int command, int a, int b) {
  // GPIConnected takes and releases m_lock itself, so it has to be called before the block that
  // locks it again.
  if (!GPIConnected(board, gpi) || !m_fn) return false;
  int32_t connection = 0, id = -1;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    connection = m_boards[board].gpis[gpi].connection;
    id = m_boards[board].gpis[gpi].id;
  }
  if (int32_t s = m_fn->gpiCom(connection, id, command, a, b); s != 0) {
    Report(Format("GPI output command failed for GPI %d.", board * 8 + gpi + 1), s);
    FlushReports();
    return false;
  }
  return true;
}

// Returns an event that the library signals on input, or null. The caller owns the handle and has
// to close it; Build and the end of Run do so for the global GPIs.
HANDLE CQuonHardware::GetGPIInputEvent(int board, int gpi) {
  if (!GPIConnected(board, gpi) || !m_fn) return nullptr;
  int32_t connection = 0, id = -1;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    connection = m_boards[board].gpis[gpi].connection;
    id = m_boards[board].gpis[gpi].id;
  }
  std::string name = Format("WaitForGPIInput%d", id);
  // An auto-reset event: one wait uses up one signal. It is named after the GPI's id because the
  // library is given the name, not the handle.
  HANDLE event = CreateEvent(nullptr, FALSE, FALSE, name.c_str());
  if (event == nullptr) return nullptr;
  // CreateEvent opens an existing event of the same name, which may still be signalled, so old
  // input is cleared before the library is asked for new.
  ResetEvent(event);
  std::u16string wide = Wide(name);
  if (int32_t s = m_fn->gpiInput(connection, id, wide.c_str()); s != 0) {
    Report(Format("GPI input command failed for GPI %d.", board * 8 + gpi + 1), s);
    FlushReports();
    CloseHandle(event);
    return nullptr;
  }
  return event;
}

// -1 for a GPI that is out of range or not connected keeps it apart from direction 0, the one the
// global GPI table accepts.
int CQuonHardware::GetGPIDirection(int board, int gpi) {
  if (board < 0 || board > 3 || gpi < 0 || gpi > 7) return -1;
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_closed.load() || m_boards[board].present == 0 || m_gpiState[board][gpi] != 2) return -1;
  return m_boards[board].gpis[gpi].direction;
}

bool CQuonHardware::SplitGlobalGPI(int number, int& board, int& gpi) {
  board = (number - 1) / 8;
  gpi = (number - 1) % 8;
  // Both outputs are written even for a bad number. The number test is needed for 0, which would
  // give GPI -1; 33 fails as board 4.
  return number >= 1 && board >= 0 && board <= 3 && gpi >= 0 && gpi <= 7;
}

int CQuonHardware::GetGlobalGPI(int number) {
  if (m_globalEnabled.load() == 0) return 0;
  std::lock_guard<std::mutex> lock(m_lock);
  auto it = m_globalGpis.find(number);
  return it != m_globalGpis.end() ? it->second.enabled : 0;
}

bool CQuonHardware::GetGlobalGPIEntry(int number, int& enabled, std::string& file) {
  enabled = 0;
  file.clear();
  int board = 0, gpi = 0;
  // GetGPIDirection takes m_lock itself, so it is asked before the lock below. Entries are given
  // only for connected GPIs of direction 0.
  if (!SplitGlobalGPI(number, board, gpi) || GetGPIDirection(board, gpi) != 0) return false;
  std::lock_guard<std::mutex> lock(m_lock);
  auto it = m_globalGpis.find(number);
  if (it == m_globalGpis.end()) return false;
  enabled = it->second.enabled;
  file = it->second.file;
  return true;
}

void CQuonHardware::SetGlobalGPIEntry(int number, int enabled, const std::string& file) {
  int board = 0, gpi = 0;
  if (!SplitGlobalGPI(number, board, gpi) || GetGPIDirection(board, gpi) != 0) return;
  std::lock_guard<std::mutex> lock(m_lock);
  // An entry that is off and has no file is removed rather than kept, so it is not saved either.
  if (enabled == 0 && file.empty()) {
    m_globalGpis.erase(number);
    return;
  }
  // The thread picks up a newly enabled number when its event list is next built. A changed file
  // counts from the next firing, because FireGlobalGPI reads the entry then.
  m_globalGpis[number] = GlobalGpiEntry{number, enabled, file.substr(0, 260)};
}

HANDLE CQuonHardware::GetGlobalGPIInputEvent(int number) {
  int board = 0, gpi = 0;
  if (m_globalEnabled.load() == 0 || GetGlobalGPI(number) == 0 || !SplitGlobalGPI(number, board, gpi)) return nullptr;
  return GetGPIInputEvent(board, gpi);
}

// Accepts a file only if it lies below the messages folder once both paths are resolved; relative
// names start from that folder. An empty folder setting refuses everything.
bool CQuonHardware::MayReadFile(const std::string& file) const {
  namespace fs = std::filesystem;
  std::string folderText = Host().MessagesFolder();
  if (folderText.empty()) return false;
  std::string text = file;
  std::replace(text.begin(), text.end(), '\\', '/');
  std::error_code error;
  fs::path folder = fs::weakly_canonical(fs::path(folderText), error);
  if (error) return false;
  fs::path path(text);
  if (path.is_relative()) path = folder / path;
  // Resolves ".." and links before comparing, and a file that does not exist yet can still be
  // resolved. With folder C:/msg, "../x.txt" becomes C:/x.txt and is refused.
  fs::path resolved = fs::weakly_canonical(path, error);
  if (error) return false;
  // Compares whole path parts, so C:/msg2/a.txt does not count as inside C:/msg. The second test
  // below refuses the folder itself.
  auto [folderEnd, pathAt] = std::mismatch(folder.begin(), folder.end(), resolved.begin(), resolved.end());
  return folderEnd == folder.end() && pathAt != resolved.end();
}

intptr_t CQuonHardware::FireGlobalGPI(int number) {
  GlobalGpiEntry entry;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_globalGpis.find(number);
    if (it == m_globalGpis.end()) return 0;
    // Copied so that the lock is not held while the host reads the message, which may take long or
    // call back into the device.
    entry = it->second;
  }
  IQuonDeviceHost& host = Host();
  if (entry.enabled == 0 || entry.file.empty() || !host.HasMainWindow()) return 0;
  int message = 0;
  // A file text that is a whole number names a message by id: "12" reads message 12, while "12a"
  // is taken as a file name.
  if (WholeNumber(entry.file, message)) return host.ReadMessage(message, {});
  if (!MayReadFile(entry.file)) {
    SceneLog("Quon", "Global GPI %d: \"%s\" is not in the messages folder; not read", number, entry.file.c_str());
    return 0;
  }
  return host.ReadMessage(0, entry.file);
}

void CQuonHardware::StartGlobalGPIThread(bool on) {
  // Such a thread has left its loop and would not see a Reset, so it is dropped and a new one made
  // below.
  if (on && m_thread && !m_thread->Running()) m_thread.reset();  // stopped after a failed reconnect
  if (on) {
    if (m_thread) {
      m_thread->Reset();
    } else {
      auto thread = std::make_unique<CGlobalGPIThread>(*this);
      // Set before Start, because the new thread builds its list at once and GetGlobalGPI returns
      // 0 while this flag is 0; the thread would find nothing to wait on.
      m_globalEnabled.store(1);
      if (thread->Start()) m_thread = std::move(thread);
    }
  } else if (m_thread) {
    if (m_thread->StopAndWait(10000)) {
      m_thread.reset();
    } else {
      (void)m_thread.release();
    }
    m_globalEnabled.store(0);
  }
  m_globalEnabled.store(on ? 1 : 0);
}

// ---- settings ----
bool CQuonHardware::LoadRegistry() {
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, kSection, &key, &disposition) != ERROR_SUCCESS) return false;
  bool complete = disposition != REG_CREATED_NEW_KEY;
  DWORD systemTC = 0;
  std::vector<BYTE> boards, devDesc, devConnect, gpiDesc, gpiConnect;
  // The read stands before "&& complete" so that it runs even after an earlier one has failed.
  complete = RegGetDword(key, "SystemTC", &systemTC) == ERROR_SUCCESS && complete;
  // The raw struct bytes are the stored form, so the size has to match before the copy below.
  // Changing the size of a record makes older settings count as incomplete.
  complete = RegGetBinary(key, "RsgpioHW", &boards) == ERROR_SUCCESS && boards.size() == sizeof m_boards && complete;
  complete = RegGetBinary(key, "DevDesc", &devDesc) == ERROR_SUCCESS && devDesc.size() == sizeof m_portDesc && complete;
  complete = RegGetBinary(key, "DevConnect", &devConnect) == ERROR_SUCCESS && devConnect.size() == sizeof m_portState &&
             complete;
  complete = RegGetBinary(key, "GpiDesc", &gpiDesc) == ERROR_SUCCESS && gpiDesc.size() == sizeof m_gpiDesc && complete;
  complete = RegGetBinary(key, "GpiConnect", &gpiConnect) == ERROR_SUCCESS && gpiConnect.size() == sizeof m_gpiState &&
             complete;
  std::map<int, GlobalGpiEntry> table;
  DWORD enableAll = 0;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_systemTC = complete ? int32_t(systemTC) : 0;
    if (complete) {
      std::memcpy(m_boards, boards.data(), sizeof m_boards);
      std::memcpy(m_portDesc, devDesc.data(), sizeof m_portDesc);
      std::memcpy(m_portState, devConnect.data(), sizeof m_portState);
      std::memcpy(m_gpiDesc, gpiDesc.data(), sizeof m_gpiDesc);
      std::memcpy(m_gpiState, gpiConnect.data(), sizeof m_gpiState);
      // Ends each stored description, whose last byte may not be zero.
      for (auto& desc : m_portDesc) for (auto& d : desc) d[31] = 0;
      for (auto& desc : m_gpiDesc) for (auto& d : desc) d[31] = 0;
    }
    HKEY global = nullptr;
    if (RegOpenKeyEx(key, "GlobalGPIs", &global) == ERROR_SUCCESS) {
      RegGetDword(global, "EnableAll", &enableAll);
      for (int n = 1; n <= 32; ++n) {
        int b = (n - 1) / 8, g = (n - 1) % 8;
        // Tests the states as stored, where 2 means connected at the last save. Refresh turns
        // these into 1, so the table has to be read before InitBoards.
        if (m_boards[b].present == 0 || m_gpiState[b][g] != 2 || m_boards[b].gpis[g].direction != 0) continue;
        char name[32];
        std::snprintf(name, sizeof name, "%02d File", n);
        std::string file;
        RegGetString(global, name, &file);
        std::snprintf(name, sizeof name, "%02d Enable", n);
        DWORD enabled = 0;
        RegGetDword(global, name, &enabled);
        if (file.empty() && enabled == 0) continue;
        table[n] = GlobalGpiEntry{n, int(enabled), file.substr(0, 260)};
      }
      RegCloseKey(global);
    }
    m_globalGpis = std::move(table);
  }
  // ConnectGPIs looks at this flag to decide whether to start the thread, so it is in place before
  // the boards are opened.
  m_globalEnabled.store(int32_t(enableAll));
  RegCloseKey(key);
  return complete;
}

// Takes m_lock itself, so callers must not hold it. The states are written as they are now, with 2
// for live links.
void CQuonHardware::SaveRegistry() {
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, kSection, &key) != ERROR_SUCCESS) return;
  std::lock_guard<std::mutex> lock(m_lock);
  auto bytes = [](const void* data, size_t size) { return std::span<const BYTE>(static_cast<const BYTE*>(data), size); };
  RegSetDword(key, "SystemTC", DWORD(m_systemTC));
  RegSetBinary(key, "RsgpioHW", bytes(m_boards, sizeof m_boards));
  RegSetBinary(key, "DevDesc", bytes(m_portDesc, sizeof m_portDesc));
  RegSetBinary(key, "DevConnect", bytes(m_portState, sizeof m_portState));
  RegSetBinary(key, "GpiDesc", bytes(m_gpiDesc, sizeof m_gpiDesc));
  RegSetBinary(key, "GpiConnect", bytes(m_gpiState, sizeof m_gpiState));
  // The old table is deleted first, or numbers removed since the last save would come back on the
  // next load.
  RegDeleteTree(key, "GlobalGPIs");
  if (!m_globalGpis.empty()) {
    HKEY global = nullptr;
    if (RegCreateKeyEx(key, "GlobalGPIs", &global) == ERROR_SUCCESS) {
      RegSetDword(global, "EnableAll", DWORD(m_globalEnabled.load()));
      for (const auto& [n, entry] : m_globalGpis) {
        if (entry.enabled == 0 && entry.file.empty()) continue;
        char name[32];
        // Two digits, as LoadRegistry expects: number 7 is stored as "07 File" and "07 Enable".
        std::snprintf(name, sizeof name, "%02d File", n);
        RegSetString(global, name, entry.file);
        std::snprintf(name, sizeof name, "%02d Enable", n);
        RegSetDword(global, name, DWORD(entry.enabled));
      }
      RegCloseKey(global);
    }
  }
  RegCloseKey(key);
}

// ---- the pages' access ----
QuonBoardRecord CQuonHardware::BoardRecord(int board) const {
  std::lock_guard<std::mutex> lock(m_lock);
  return board >= 0 && board < 4 ? m_boards[board] : QuonBoardRecord{};
}

void CQuonHardware::SetPortRecord(int board, int port, const QuonPortRecord& record) {
  if (board < 0 || board > 3 || port < 0 || port > 3) return;
  std::lock_guard<std::mutex> lock(m_lock);
  QuonPortRecord& stored = m_boards[board].ports[port];
  // Id, connection and address belong to the live link, and the page's copy of them may be out of
  // date, so the stored ones are kept. The new settings reach the library at the next
  // ConnectDevices.
  int32_t id = stored.id, connection = stored.connection, address = stored.portAddress;
  stored = record;
  stored.id = id;
  stored.connection = connection;
  stored.portAddress = address;
  m_portChanged[board][port] = true;
}

int CQuonHardware::PortState(int board, int port) const {
  if (board < 0 || board > 3 || port < 0 || port > 3) return 0;
  std::lock_guard<std::mutex> lock(m_lock);
  return m_portState[board][port];
}

int CQuonHardware::GpiState(int board, int gpi) const {
  if (board < 0 || board > 3 || gpi < 0 || gpi > 7) return 0;
  std::lock_guard<std::mutex> lock(m_lock);
  return m_gpiState[board][gpi];
}

std::string CQuonHardware::PortDescription(int board, int port) const {
  if (board < 0 || board > 3 || port < 0 || port > 3) return {};
  std::lock_guard<std::mutex> lock(m_lock);
  return FixedText(m_portDesc[board][port], 32);
}

void CQuonHardware::SetPortDescription(int board, int port, const std::string& text) {
  if (board < 0 || board > 3 || port < 0 || port > 3) return;
  std::lock_guard<std::mutex> lock(m_lock);
  PutFixed(m_portDesc[board][port], 32, text);
}

std::string CQuonHardware::GpiDescription(int board, int gpi) const {
  if (board < 0 || board > 3 || gpi < 0 || gpi > 7) return {};
  std::lock_guard<std::mutex> lock(m_lock);
  return FixedText(m_gpiDesc[board][gpi], 32);
}

bool CQuonHardware::PortWanted(int board, int port) const {
  if (board < 0 || board > 3 || port < 0 || port > 3) return false;
  std::lock_guard<std::mutex> lock(m_lock);
  return m_portWanted[board][port];
}

void CQuonHardware::SetPortWanted(int board, int port, bool wanted) {
  if (board < 0 || board > 3 || port < 0 || port > 3) return;
  std::lock_guard<std::mutex> lock(m_lock);
  // Marked only on a real change. ConnectDevices needs the mark to connect an idle port, and an
  // unchanged port is not initialised again for nothing.
  if (m_portWanted[board][port] != wanted) m_portChanged[board][port] = true;
  m_portWanted[board][port] = wanted;
}

void CQuonHardware::SetGpiWanted(int board, int gpi, bool wanted) {
  if (board < 0 || board > 3 || gpi < 0 || gpi > 7) return;
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_gpiWanted[board][gpi] != wanted) m_gpiChanged[board][gpi] = true;
  m_gpiWanted[board][gpi] = wanted;
}

void CQuonHardware::SetGpiDirection(int board, int gpi, int direction) {
  if (board < 0 || board > 3 || gpi < 0 || gpi > 7) return;
  std::lock_guard<std::mutex> lock(m_lock);
  m_boards[board].gpis[gpi].direction = direction;
  m_gpiChanged[board][gpi] = true;
}

// Starts an editing session: keeps the records, sets the wishes to match the present states and
// clears the change marks, so that ConnectDevices without edits does nothing.
void CQuonHardware::TakeSnapshot() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_systemTCSnapshot = m_systemTC;
  for (int b = 0; b < 4; ++b) {
    m_snapshot[b] = m_boards[b];
    for (int p = 0; p < 4; ++p) {
      m_portChanged[b][p] = false;
      m_portWanted[b][p] = m_portState[b][p] != 0;
    }
    for (int g = 0; g < 8; ++g) {
      m_gpiChanged[b][g] = false;
      m_gpiWanted[b][g] = m_gpiState[b][g] != 0;
    }
  }
}

void CQuonHardware::RestorePortsFromSnapshot() {
  std::lock_guard<std::mutex> lock(m_lock);
  for (int b = 0; b < 4; ++b) {
    // Puts whole port records back, ids and connections included, unlike SetPortRecord. GPI
    // records, wishes and change marks are left as they are.
    for (int p = 0; p < 4; ++p) m_boards[b].ports[p] = m_snapshot[b].ports[p];
  }
}

void CQuonHardware::SetCurrentPort(int board, int port) {
  if (board < 0 || board > 3 || port < 0 || port > 3) return;
  std::lock_guard<std::mutex> lock(m_lock);
  m_currentBoard = board;
  m_currentPort = port;
}

// ---- the global GPI thread ----
CGlobalGPIThread::CGlobalGPIThread(CQuonHardware& device) : m_device(device) {}

// Waits without a time limit for a thread that is still joinable, and closes the events only after
// it has ended, since it waits on them.
CGlobalGPIThread::~CGlobalGPIThread() {
  if (m_thread.joinable()) {
    SetEvent(m_stop);
    m_thread.join();
  }
  if (m_stop != nullptr) CloseHandle(m_stop);
  if (m_reset != nullptr) CloseHandle(m_reset);
}

// On failure no thread runs, and the destructor closes whichever event was made.
bool CGlobalGPIThread::Start() {
  m_stop = CreateEvent(nullptr, FALSE, FALSE, "GlobalGPIStop");
  m_reset = CreateEvent(nullptr, FALSE, FALSE, "GlobalGPIReset");
  if (m_stop == nullptr || m_reset == nullptr) return false;
  // Clears signals left on an event that already existed under this name. It has to happen before
  // the thread starts, or a real stop request could be wiped out.
  ResetEvent(m_stop);
  ResetEvent(m_reset);
  m_thread = std::thread([this] { Run(); });
  return true;
}

void CGlobalGPIThread::Reset() {
  if (m_reset != nullptr) SetEvent(m_reset);
}

// True means the thread has ended and the object may be deleted. With a timeout of 0 it only
// signals and leaves the thread joinable. If the time runs out the thread is detached, and the
// object has to be kept because the thread still uses it.
bool CGlobalGPIThread::StopAndWait(uint32_t timeoutMs) {
  if (m_stop != nullptr) SetEvent(m_stop);
  if (!m_thread.joinable()) return true;
  if (timeoutMs == 0) return false;
  std::unique_lock<std::mutex> lock(m_doneLock);
  if (!m_doneSignal.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_done.load(); })) {
    lock.unlock();
    m_thread.detach();
    return false;
  }
  lock.unlock();
  // m_done is set just before the thread's last steps, so the join is short and makes sure that it
  // has finished with the members.
  m_thread.join();
  return true;
}

// Holds off Build and the firing of a GPI, not the wait itself. Resume has to come from the same
// thread, as a std::mutex must be unlocked by its owner.
void CGlobalGPIThread::Suspend() { m_suspendLock.lock(); }
void CGlobalGPIThread::Resume() { m_suspendLock.unlock(); }

void CGlobalGPIThread::Build(std::vector<HANDLE>& handles, std::vector<int>& numbers) {
  // The first two handles are the stop and reset events, which belong to the object and are not
  // closed here. The rest were made by the last build.
  for (size_t i = 2; i < handles.size(); ++i) CloseHandle(handles[i]);
  handles = {m_stop, m_reset};
  numbers.clear();
  for (int n = 1; n <= 32; ++n) {
    HANDLE event = m_device.GetGlobalGPIInputEvent(n);
    if (event != nullptr && event != INVALID_HANDLE_VALUE) {
      handles.push_back(event);
      // Kept in step with the handles: numbers[i] belongs to handles[i + 2]. With 32 GPIs the list
      // has at most 34 handles, within the 64 that WaitForMultipleObjects allows.
      numbers.push_back(n);
    }
  }
  m_waitCount.store(int(numbers.size()));
  m_builds.fetch_add(1);
}

void CGlobalGPIThread::Run() {
  std::vector<HANDLE> handles{m_stop, m_reset};
  std::vector<int> numbers;
  {
    std::lock_guard<std::mutex> lock(m_suspendLock);
    Build(handles, numbers);
  }
  for (;;) {
    // If several events are signalled, the lowest index is returned, so a stop goes before a reset
    // and both go before a GPI.
    DWORD result = WaitForMultipleObjects(DWORD(handles.size()), handles.data(), FALSE, INFINITE);
    if (result == WAIT_OBJECT_0) break;
    if (result == WAIT_OBJECT_0 + 1) {
      std::lock_guard<std::mutex> lock(m_suspendLock);
      Build(handles, numbers);
    } else if (result >= WAIT_OBJECT_0 + 2 && result < WAIT_OBJECT_0 + handles.size()) {
      // Result 2 is the first GPI, numbers[0].
      int number = numbers[result - WAIT_OBJECT_0 - 2];
      // Not while the GPIs are reconnected; the read itself runs with the lock let go, since the
      // main frame's read may need the thread that reconnects.
      { std::lock_guard<std::mutex> lock(m_suspendLock); }
      m_device.FireGlobalGPI(number);
      m_fired.fetch_add(1);
    } else {
      // Anything else, such as a failed wait, ends the thread rather than looping on the error.
      break;
    }
  }
  for (size_t i = 2; i < handles.size(); ++i) CloseHandle(handles[i]);
  {
    std::lock_guard<std::mutex> lock(m_doneLock);
    // Set under the lock so that StopAndWait cannot miss the signal between testing m_done and
    // going to sleep.
    m_done.store(true);
  }
  m_doneSignal.notify_all();
}

}  // namespace kesto
