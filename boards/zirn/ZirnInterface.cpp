/*
 * Drives one board through the board library: boots its firmware, sends it text commands, reads
 * its replies and status, and keeps the temporary files of transfers. Boot has to succeed before
 * SendCommand lets anything through, and a running animation closes that gate until Break clears
 * the mark. Most library calls that touch the board's state run under the shared board lock, held
 * for the single call and released during sleeps. The transfer files are recorded in one
 * process-wide set with a lock of its own.
 */
#include "boards/zirn/ZirnInterface.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>

#include "boards/zirn/ZirnLibrary.h"
#include "platform/Logger.h"
#include "platform/Registry.h"
#include "platform/Worker.h"
#include "playout/ChannelHooks.h"

namespace kesto {
namespace {

constexpr DWORD kReadyPollMs = 10;
constexpr DWORD kReplyPollMs = 100;
constexpr DWORD kSerialWaitMs = 250;
constexpr DWORD kTransferPollMs = 30;
constexpr int kTransferPolls = 4;
constexpr int kSerialPolls = 10;
constexpr int kFrameWidth = 720;
constexpr int kLinesPal = 576;
constexpr int kLinesNtsc = 486;
// Replies are bounded: one read never takes more than this, and one answer never grows past the total.
constexpr int kMaxReplyRead = 64 * 1024;
constexpr size_t kMaxReplyText = 1024 * 1024;
constexpr int kMaxReadsPerReply = 1024;

std::string Format(const char* format, int value) {
  char text[128];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

bool Logging() { return ChannelServices::IsLogging(); }

// Takes one resolved entry point as the sign that the library can be driven.
bool Loaded() { return IsZirnLibraryLoaded() && Zirn().DWriteMemPCZIRNRT != nullptr; }

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return text;
}

}  // namespace

// An unknown type gives an empty name, which Boot treats like a missing firmware file.
std::string ZirnFirmwareName(int type) {
  switch (type) {
    case kZirnTypeF32:
      return "QuonSabr.out";
    case kZirnTypeF64:
      return "QuonSabr64.out";
    case kZirnTypeF64A:
      return "QuonSabr64a.out";
    case kZirnTypeFsq:
      return "pcZIRNFsqSabr.out";
    default:
      return {};
  }
}

// Maps a byte to a fraction of one: entry 51 is 0.2, entry 255 is 1.0. The constructor asks for
// the table once, so it is already built when an object is in use.
const double* CZirnInterface::UnitTable() {
  static const auto table = [] {
    auto values = std::make_unique<double[]>(256);
    for (int i = 0; i < 256; ++i) values[size_t(i)] = double(i) / 255.0;
    return values;
  }();
  return table.get();
}

// Both events are named after the board number, as in "Play Complete Board0", so they can be
// opened by name. They reset themselves: one signal releases one waiter. The field and run events
// are made later, when playback first needs them.
CZirnInterface::CZirnInterface(CFrameBuffer* owner, int board, bool pal) : m_owner(owner), m_board(board), m_pal(pal) {
  if (!IsZirnLibraryLoaded()) LoadZirnLibrary();
  AddZirnInstance();
  UnitTable();
  m_playComplete = CreateEventA(nullptr, FALSE, FALSE, Format("Play Complete Board%d", board).c_str());
  m_cueComplete = CreateEventA(nullptr, FALSE, FALSE, Format("Cue Complete Board%d", board).c_str());
}

// The order matters: the field thread ends and its memory goes before the board is closed, the
// library instance is given back after the calls that need it, and the events close once no thread
// of this object sets them.
CZirnInterface::~CZirnInterface() {
  ReleaseFieldPlayback();
  Shutdown();
  ReleaseZirnInstance();
  CloseHandle(m_playComplete);
  CloseHandle(m_cueComplete);
  if (m_fieldEvent) CloseHandle(m_fieldEvent);
  if (m_runEvent) CloseHandle(m_runEvent);
  DeleteTransferFiles();
}

int CZirnInterface::ChannelNumber() const { return m_owner ? m_owner->GetNumber() : m_board; }

// The program folder is searched first, so a firmware file there wins over one in the firmware
// folder.
std::filesystem::path CZirnInterface::FindFirmware(const std::string& name) const {
  std::error_code error;
  for (const std::filesystem::path& folder : {ZirnProgramFolder(), ZirnFirmwareFolder()}) {
    if (folder.empty()) continue;
    const std::filesystem::path path = folder / name;
    if (std::filesystem::is_regular_file(path, error)) return path;
  }
  return {};
}

// Reads the status up to reads + 1 times with 10 ms between: 10 means 11 reads and about 100 ms of
// sleep. Ready means the call succeeded and the 16-bit busy word at byte 4 is zero; a failed read
// counts as busy.
bool CZirnInterface::WaitReady(int reads) {
  if (!Loaded()) return false;
  uint8_t status[kZirnStatusBytes];
  for (int i = 0; i <= reads; ++i) {
    if (i > 0) Sleep(kReadyPollMs);
    int ok;
    {
      std::lock_guard guard(ZirnBoardLock());
      ok = Zirn().DGetZIRNInfo(m_board, status);
    }
    uint16_t busy = 1;
    std::memcpy(&busy, status + 4, 2);
    if (ok != 0 && busy == 0) return true;
  }
  return false;
}

// Picks the firmware by board type, loads it and sends the opening commands. A second call returns
// true without touching the board.
bool CZirnInterface::Boot() {
  if (m_booted.load()) return true;
  ZirnHost().ShowSplashStatus(Format("Booting SD Board %d", m_board + 1));
  if (!Loaded()) return false;
  const int type = Zirn().DGetZIRNType(m_board);
  const std::string name = ZirnFirmwareName(type);
  const std::filesystem::path firmware = name.empty() ? std::filesystem::path{} : FindFirmware(name);
  if (firmware.empty()) {
    ZirnHost().ShowSplashStatus("Cannot boot SD boards; No Out File Found");
    return false;
  }
  if (type == kZirnTypeFsq) {
    m_fsq.store(true);
    // This board type reads back RGBA, and the owning channel has to know before it delivers
    // frames; StartPlay later chooses its command by the same setting.
    if (m_owner) m_owner->SetReadbackPixelFormat(kPixelFormatRGBA);
  }
  // Raised to capitals so that the switches are found in either case.
  const std::string commandLine = Upper(ZirnHost().GetCommandLine());
  const bool cc = commandLine.find("-CC") != std::string::npos;
  const bool cw = commandLine.find("-CW") != std::string::npos;
  if (Logging()) ChannelServices::Log("SplashScreen", LOG_LEVEL_ROUTINE, "Found outfile %s", firmware.c_str());
  if (Zirn().do_DBoot(m_board, firmware.c_str(), cw ? 1 : 0) == 0) return false;
  // A board slow to clear its busy word after the boot is driven all the same: the wait only gives
  // its firmware the time to come up.
  WaitReady(kZirnBootReadyReads);
  // Set before the commands below, which SendCommand would otherwise refuse.
  m_booted.store(true);
  SendCommand(cc ? "\\CC\\1\\\\" : "\\CC\\0\\\\");
  SendCommand("\\FC\\1\\\\");
  SendCommand("\\FC\\2\\\\");
  return true;
}

// Stops whatever still runs before the board is closed. During a transfer the player gets up to
// four reads 30 ms apart to leave state 1. A board that was not booted counts as already shut
// down.
bool CZirnInterface::Shutdown() {
  if (!m_booted.load()) return true;
  if (m_animationRunning.load()) Break();
  if (m_transfer.load()) {
    Break();
    Break();
    WaitReady(kZirnShutdownReadyReads);
    for (int i = 0; i < kTransferPolls; ++i) {
      uintptr_t state = 0;
      {
        std::lock_guard guard(ZirnBoardLock());
        Zirn().DGetZIRNBufPtr(m_board, &state, kZirnBufTransferState);
      }
      if (state != 1) break;
      Sleep(kTransferPollMs);
    }
  }
  // Lowered before the close, so SendCommand refuses from here on even if the close fails.
  m_booted.store(false);
  return Loaded() && Zirn().DClose(m_board) != 0;
}

// True means the library took the full length of the command, not that the board has carried it
// out; callers that depend on the effect follow with WaitReady or read a reply.
bool CZirnInterface::SendCommand(const std::string& command) {
  if (!m_booted.load() || m_animationRunning.load() || !Loaded()) {
    if (Logging())
      ChannelServices::Log("ZIRNCmd", LOG_LEVEL_ERROR, "%s FAILED to FB%d; Board not booted or DMA Running",
                           command.c_str(), ChannelNumber());
    return false;
  }
  const int length = int(command.size());
  int written;
  {
    std::lock_guard guard(ZirnBoardLock());
    written = Zirn().DWriteMemPCZIRNRT(m_board, length, command.data());
  }
  const bool sent = written == length;
  if (Logging())
    ChannelServices::Log("ZIRNCmd", sent ? LOG_LEVEL_ROUTINE : LOG_LEVEL_ERROR, "%s %s to FB%d", command.c_str(),
                         sent ? "sent" : "FAILED", ChannelNumber());
  return sent;
}

// Appends the waiting reply to text and answers whether text holds anything, so a caller who wants
// only the new reply clears it first.
bool CZirnInterface::ReadResponse(std::string& text, int polls) {
  if (!Loaded()) return !text.empty();
  for (int poll = 0; poll < polls; ++poll) {
    if (Zirn().DPCZIRNMsg(m_board) == 0) {
      // The last two polls are not followed by a sleep: 10 polls sleep at most 8 times, 800 ms,
      // and a single poll does not sleep at all.
      if (poll < polls - 2) Sleep(kReplyPollMs);
      continue;
    }
    for (int read = 0; read < kMaxReadsPerReply && text.size() < kMaxReplyText; ++read) {
      const int size = std::clamp(Zirn().DReadStatPCZIRN(m_board), 0, kMaxReplyRead);
      // The extra zero byte ends the text even when the read fills the buffer; a zero inside the
      // data cuts that piece short.
      std::vector<char> buffer(size_t(size) + 1, '\0');
      const int more = Zirn().DReadMemPCZIRN(m_board, size, buffer.data());
      text.append(buffer.data(), std::strlen(buffer.data()));
      if (more == 0 || size == 0) break;
    }
    break;
  }
  // The last piece may carry the text past the total, by up to one read, so it is cut back here.
  if (text.size() > kMaxReplyText) text.resize(kMaxReplyText);
  return !text.empty();
}

// On failure text holds the reason in angle brackets, fit to show in place of the number; the
// return value tells the two apart.
bool CZirnInterface::GetSerialNumber(std::string& text) {
  text.clear();
  if (!m_booted.load()) {
    text = "<Board Not Booted>";
    return false;
  }
  if (m_animationRunning.load()) {
    text = "<Animation Running>";
    return false;
  }
  // Takes a leftover reply off the board and drops it, so an answer to an earlier command is not
  // read as the serial number.
  ReadResponse(text, 1);
  text.clear();
  if (!SendCommand("\\SN\\\\")) {
    text = "<Write Failed>";
    return false;
  }
  Sleep(kSerialWaitMs);
  if (!ReadResponse(text, kSerialPolls)) {
    text = "<Serial Number Not Obtained From Board>";
    return false;
  }
  return true;
}

// Clears both running marks even when the library is not loaded, which opens SendCommand again. It
// does not wait for the board; callers follow with WaitReady where that matters.
bool CZirnInterface::Break() {
  if (Loaded()) {
    std::lock_guard guard(ZirnBoardLock());
    Zirn().DBreakPCZIRN(m_board);
  }
  if (Logging()) ChannelServices::Log("ZIRNCmd", LOG_LEVEL_ERROR, "ZIRN Break called on FB%d (resp=N\\A)", ChannelNumber());
  m_animationRunning.store(false);
  m_transfer.store(false);
  return true;
}

std::string CZirnInterface::GetFirmwareVersion() {
  if (!Loaded()) return "n/a";
  uintptr_t address = 0;
  {
    std::lock_guard guard(ZirnBoardLock());
    Zirn().DGetZIRNBufPtr(m_board, &address, kZirnBufVersion);
  }
  if (address == 0) return "n/a";
  // The library hands out a board address, which has to be turned into a host address before it
  // can be read.
  const void* word = Zirn().DTranslateMemPtr(m_board, address);
  if (!word) return "n/a";
  int32_t version = 0;
  std::memcpy(&version, word, sizeof version);
  // Pads the remainder to three digits: 12034 leaves 34, "0034" is cut to "034", and the result is
  // "12.034".
  const std::string fraction = "00" + std::to_string(version % 1000);
  return std::to_string(version / 1000) + "." + fraction.substr(fraction.size() - 3);
}

// Two answers: the return value says whether the status could be read, busy what it said. After a
// false return busy is not to be relied on.
bool CZirnInterface::IsBoardBusy(bool& busy) {
  if (!Loaded()) return false;
  uint8_t status[kZirnStatusBytes] = {};
  int ok;
  {
    std::lock_guard guard(ZirnBoardLock());
    ok = Zirn().DGetZIRNInfo(m_board, status);
  }
  uint16_t word = 0;
  std::memcpy(&word, status + 4, 2);
  busy = word != 0;
  return ok != 0;
}

// The buffer comes without a size, so it must hold a full frame of the current standard, 720 by
// 576 or 486. With noDisplay the pixels are handed over but the display command is left out.
bool CZirnInterface::BltFrame(const uint8_t* pixels, bool noDisplay) {
  if (!pixels || !m_booted.load() || m_animationRunning.load() || !Loaded()) return false;
  const int lines = m_pal.load() ? kLinesPal : kLinesNtsc;
  Zirn().DBltPixels(m_board, 0, 0, -lines, kFrameWidth, pixels, 0, 0);
  if (noDisplay) return true;
  return SendCommand("\\ME\\DS\\-1\\1\\\\");
}

std::filesystem::path CZirnInterface::TransferFolder() {
  HKEY key = nullptr;
  std::string folder;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\QuonSabr Config", &key) == 0) {
    RegGetString(key, "Transfer Folder", &folder);
    RegCloseKey(key);
  }
  if (!folder.empty()) return folder;
  // The user id in the name keeps the folders of different users apart.
  return std::filesystem::temp_directory_path() / ("kesto-zirn-" + std::to_string(getuid()));
}

namespace {

std::mutex& TransferFilesLock() {
  static std::mutex lock;
  return lock;
}
std::set<std::filesystem::path>& TransferFilesMade() {
  static std::set<std::filesystem::path> made;
  return made;
}

}  // namespace

// Returns an open descriptor that the caller owns, or -1. The name must be a plain file name, so
// the path stays inside the folder.
int CZirnInterface::CreateTransferFile(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return -1;
  const std::filesystem::path folder = TransferFolder();
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return -1;
  struct stat info {};
  // The folder must be this user's own, a real folder and closed to others.
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
      (info.st_mode & 077) != 0)
    return -1;
  const std::filesystem::path path = folder / name;
  // Creation fails if the name exists, even as a link, so a leftover has to go through
  // DropTransferFile first.
  const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  std::lock_guard guard(TransferFilesLock());
  TransferFilesMade().insert(path);
  return fd;
}

void CZirnInterface::DropTransferFile(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return;
  const std::filesystem::path folder = TransferFolder();
  const std::filesystem::path path = folder / name;
  std::lock_guard guard(TransferFilesLock());
  // Forgotten even if the folder check below fails, so DeleteTransferFiles will not come back to
  // this path.
  TransferFilesMade().erase(path);
  // Only in the user's own closed folder: a name left there by an earlier run would block the next
  // transfer, and no one else can put anything there. The name itself is removed, never what it links to.
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
      (info.st_mode & 077) != 0)
    return;
  ::unlink(path.c_str());
}

bool CZirnInterface::DeleteTransferFiles() {
  std::set<std::filesystem::path> made;
  {
    std::lock_guard guard(TransferFilesLock());
    // Taken out under the lock and removed after it, so the disk work does not block other boards.
    // The set is shared, so files made through other objects go too.
    made.swap(TransferFilesMade());
  }
  std::error_code error;
  bool any = false;
  // The removal stands left of the ||, so it still runs for the remaining files after one has
  // succeeded.
  for (const std::filesystem::path& path : made) any = std::filesystem::remove(path, error) || any;
  return any;
}

bool CZirnInterface::SendOption(const std::string& command) { return SendCommand(command); }

// Turns an option number into a board command. Paired numbers are the two states of one switch;
// value matters only where it is range-checked, and a value outside its range is refused before
// anything is sent.
bool CZirnInterface::SetOption(int option, int value) {
  const int type = Loaded() ? Zirn().DGetZIRNType(m_board) : 0;
  char command[64] = {};
  auto format = [&](const char* pattern) { std::snprintf(command, sizeof command, pattern, value); };
  auto inRange = [&](bool horizontal) {
    int32_t minimum = 0, nominal = 0, maximum = 0;
    // Without an owner or known limits there is nothing to check against, and the value is
    // accepted.
    if (!m_owner || !m_owner->GetOutputGeometry(&minimum, &nominal, &maximum, horizontal ? 1 : 0)) return true;
    return value >= minimum && value <= maximum;
  };
  switch (option) {
    case 0:
    case 1:
      return SendOption(option == 0 ? "\\VY\\1\\\\" : "\\VY\\0\\\\");
    case 2:
    case 3:
      return SendOption(option == 2 ? "\\VB\\1\\\\" : "\\VB\\0\\\\");
    case 4:
    case 5: {
      // The standard changes here only once the board has taken the command, so m_pal keeps its
      // old value after a failure.
      if (!SendOption(option == 4 ? "\\S5\\\\\\BE\\\\" : "\\S6\\\\\\BE\\\\")) return false;
      const bool pal = option == 5;
      // The field buffers are sized by the line count: a new standard allocates them again.
      if (m_pal.exchange(pal) != pal && m_fieldCount.load() > 0) {
        ReleaseFieldPlayback();
        AllocateFields();
      }
      return true;
    }
    case 6:
    case 7:
      return SendOption(option == 6 ? "\\VA\\1\\\\" : "\\VA\\0\\\\");
    case 8:
    case 9:
      return SendOption("\\VI\\\\");
    case 14:
      if (type == kZirnTypeF64A) return false;
      return SendOption("\\VG\\D\\\\");
    case 15:
      return SendOption("\\VG\\A\\\\");
    case 16:
      if (value < 0 || value > 63) return false;
      format("\\BL\\%d\\\\");
      return SendOption(command);
    case 17:
      if (!inRange(false)) return false;
      format("\\V1\\%d\\\\");
      return SendOption(command);
    case 18:
      if (!inRange(true)) return false;
      format("\\V0\\%d\\\\");
      return SendOption(command);
    case 19:
    case 20:
      if (m_board < 0) return false;
      // The way in depends on the type: one takes a direct library call, two take a command, and
      // the rest answer true with nothing done.
      if (type == kZirnTypeF32) {
        Zirn().DSetSSI(m_board, option == 19 ? 0x1000C : 0x0C);
        return true;
      }
      if (type == kZirnTypeF64 || type == kZirnTypeF64A) return SendOption(option == 19 ? "\\V4\\0\\\\" : "\\V4\\1\\\\");
      return true;
    case 21:
      return SendOption("\\VG\\F\\\\");
    case 22:
      return SendOption("\\VG\\R\\\\");
    case 23:
    case 24:
      if (value < 0 || value > 255) return false;
      format(option == 23 ? "\\VS\\%d\\I\\\\" : "\\VS\\%d\\\\");
      return SendOption(command);
    case 25:
      if (value < 6 || value > 12) return false;
      format("\\AR\\%d\\\\");
      return SendOption(command);
    case 26:
      // Open to this one type, which in turn refuses option 14.
      if (type != kZirnTypeF64A || (value != 0 && value != 1)) return false;
      return SendOption(value == 1 ? "\\VG\\T\\\\" : "\\VG\\N\\\\");
    default:
      return false;
  }
}

}  // namespace kesto
