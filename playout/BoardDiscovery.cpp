// Board discovery of the channel manager: the Obel probe, the board set-up read at construction, the
// board switches of the command line, and the channels made for every board found.
#include "playout/BoardDiscovery.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <strings.h>
#include <thread>

#include "gl_resources/contexts/BoardServices.h"
#include "gl_resources/contexts/QuonGLContext.h"
#include "platform/Logger.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace kesto {

namespace {

// Used when no host is set, so Boards() can always return a reference.
IBoardDiscoveryHost g_noBoards;

// Preference names count from 1: device 0 reads Obel1_LOCK.
std::string ObelLockName(int32_t device) { return "Obel" + std::to_string(device + 1) + "_LOCK"; }

bool IsFree(int32_t state) { return state == kObelFree; }

// An assignment packs two halves: the upper 16 bits name the group and the lower 16 are non-zero
// when the device drives an output. 0x00010002 is group 1 with output.
uint32_t GroupOf(uint32_t assignment) { return assignment >> 16; }

bool DrivesOutput(uint32_t assignment) { return (assignment & 0xFFFFu) != 0; }

std::string Upper(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The Mako library's numbering runs the other way from version 75 on: the text after the last ".".
bool MakoVersionReverses(const std::string& version) {
  const size_t dot = version.rfind('.');
  const std::string tail = dot == std::string::npos ? version : version.substr(dot + 1);
  // Compared as text: a version ending in ".74" gives false, one ending in ".76" gives true.
  return strcasecmp(tail.c_str(), "75") >= 0;
}

}  // namespace

// Each digit is a board number of its own. "102 3" gives 1 and 2: the 0 is skipped and the space
// ends the list.
std::vector<int32_t> BoardNumbersAfter(const std::string& upperCommandLine, size_t switchEnd) {
  std::vector<int32_t> numbers;
  for (size_t i = switchEnd; i < upperCommandLine.size(); ++i) {
    const char c = upperCommandLine[i];
    if (c == '0') continue;
    if (c < '1' || c > '9') break;
    numbers.push_back(c - '0');
  }
  return numbers;
}

std::unique_ptr<CQuonGLContext> CQuonBoardContextMaker::Make(CFrameBuffer* channel, int32_t count,
                                                             const int32_t* devices) {
  // Antialiasing is fixed at construction from the channel's current state; without a channel it
  // is off.
  auto context = std::make_unique<CQuonGLContext>(true, count, devices, channel && channel->IsAntialiasActive());
  context->SetChannel(channel);
  return context;
}

// The standard library returns 0 when the number cannot be determined.
int32_t IStartupRenderTest::ProcessorCount() { return int32_t(std::thread::hardware_concurrency()); }

int32_t IStartupRenderTest::LogicalProcessorsPerPackage() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // Bit 28 of EDX says whether the count in bits 16 to 23 of EBX is valid; without it the package
  // counts as one logical processor.
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) && (edx & (1u << 28))) return int32_t((ebx >> 16) & 0xFF);
#endif
  return 1;
}

IBoardDiscoveryHost& CFrameBufferMgr::Boards() const { return m_boards ? *m_boards : g_noBoards; }

// ---- Obel devices ----

int32_t CFrameBufferMgr::ProbeObelDevice(int32_t device) const {
  if (device < 0 || device >= kObelDevices) return kObelAbsent;
  const std::string path = gl::BoardDevicePath(device);
  if (path.empty()) return kObelAbsent;
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  // Only a missing device node counts as absent. Other errors, such as denied access, mean that
  // the device exists but cannot be had.
  if (fd < 0) return errno == ENOENT ? kObelAbsent : kObelFailedToOpen;
  // Unshared: another opener holds the device's lock.
  const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  // Closing the descriptor also dropped the lock just taken, so the answer holds for this moment
  // only and reserves nothing.
  return locked ? kObelFree : kObelFailedToOpen;
}

int CFrameBufferMgr::OpenObelDevice(int32_t device) const {
  if (device < 0 || device >= kObelDevices) return gl::kInvalidBoardHandle;
  return gl::OpenBoardDevice(device);
}

bool CFrameBufferMgr::SetObelDeviceState(int32_t device, int32_t state) {
  if (device < 0 || device >= kObelDevices) return false;
  m_obelState[size_t(device)] = state;
  return true;
}

bool CFrameBufferMgr::SetObelDeviceAssignment(int32_t device, uint32_t assignment) {
  if (device < 0 || device >= kObelDevices) return false;
  m_obelAssignment[size_t(device)] = assignment;
  return true;
}

// Frees a device by removing the channel that uses it. The result tells whether a channel was
// removed, so false is also the normal answer for a device without one, whose entries are simply
// reset.
bool CFrameBufferMgr::ReleaseObelDevice(int32_t device) {
  if (device < 0 || device >= kObelDevices) return false;
  ChannelPtr driver;
  for (const ChannelPtr& channel : GetChannels(false))
    if (channel->UsesObelDevice(device)) {
      driver = channel;
      break;
    }
  if (driver) return RemoveChannel(driver.get());
  m_obelAssignment[size_t(device)] = 0;
  m_obelState[size_t(device)] = kObelFree;
  return false;
}

// The channel's take-over asks in its own terms: 0 free, 1 held (released and asked again), -1 absent.
int32_t CFrameBufferMgr::ProbeDevice(int32_t device) {
  switch (ProbeObelDevice(device)) {
    case kObelFree:
      return 0;
    case kObelFailedToOpen:
      return 1;
    default:
      return -1;
  }
}

void CFrameBufferMgr::ReleaseDeviceFromHolder(int32_t device) { ReleaseObelDevice(device); }

void CFrameBufferMgr::ProbeObelDevices() {
  int32_t present = 0;
  for (int32_t device = 0; device < kObelDevices; ++device) {
    m_obelState[size_t(device)] = ProbeObelDevice(device);
    m_obelAssignment[size_t(device)] = uint32_t(Host().GetPreference(ObelLockName(device), 0));
    // Devices held by another opener count as present too.
    if (m_obelState[size_t(device)] != kObelAbsent) ++present;
  }
  // Stored once at the end, so a reader never sees a partial count.
  m_obelDevicesPresent.store(present);
}

// ---- the board set-up ----

void CFrameBufferMgr::CountBoardFamilies() {
  // The hosts are asked only once, since both the set-up and the board count come through here.
  if (m_familiesCounted) return;
  m_familiesCounted = true;
  IBoardDiscoveryHost& boards = Boards();
  m_tarqBoards = std::max(0, boards.GetTarqBoardCount());
  m_ajaBoards = std::max(0, boards.GetAjaBoardCount());
  // Offline, the Mako boards are not even asked for.
  m_makoBoards = Host().IsOffline() ? 0 : std::max(0, boards.GetMakoBoardCount());
}

// Gives the boards their slots in the fixed order Tarq, Aja, Mako, then decides which slots are
// enabled. With 2, 1 and 1 boards the slots are 0 and 1, 2, and 3. Boards beyond the last slot get
// none, though the log still counts them.
void CFrameBufferMgr::ReadBoardSetup() {
  CountBoardFamilies();
  const int32_t kinds[] = {kBoardKindTarq, kBoardKindAja, kBoardKindLeitch};
  const int32_t counts[] = {m_tarqBoards, m_ajaBoards, m_makoBoards};
  int32_t slot = 0;
  for (int family = 0; family < 3; ++family)
    for (int32_t i = 0; i < counts[family] && slot < kBoardSlots; ++i) m_boardSlots[size_t(slot++)].boardKind = kinds[family];
  ChannelServices::Log("SplashScreen", LOG_LEVEL_ROUTINE, "Found %d SD boards, %d HD boards, %d SD/HD boards",
                       m_tarqBoards, m_ajaBoards, m_makoBoards);
  ReadBoardSwitches(Boards().GetCommandLine());
  // Switches on the command line replace the registry's choice, so the stored uses are not
  // consulted here.
  if (m_commandLineSelection) return;
  for (int32_t s = 0; s < 4; ++s) SerializeBoardConfig(false, s);
  for (int32_t s = 0; s < 4; ++s) m_boardSlots[size_t(s)].enabled = m_boardSlots[size_t(s)].use != "UNUSED";
  // Slot 4 has no stored settings, so only a switch can enable it.
  m_boardSlots[4].enabled = false;
}

void CFrameBufferMgr::ReadBoardSwitches(const std::string& commandLine) {
  const std::string line = Upper(commandLine);
  const int32_t s = m_tarqBoards, hd = m_ajaBoards + m_makoBoards, all = s + hd;
  struct Switch {
    const char* text;
    int32_t firstSlot;  // the slot of board number 1
    int32_t limit;      // the highest board number that enables a slot
  };
  // With two SD and two HD boards, -HD2 enables slot 2 + 2 - 1 = 3 and -FB3 enables slot 2. -SD3
  // is over its limit and enables nothing.
  const Switch switches[] = {{"-SD", 0, s}, {"-HD", s, hd}, {"-FB", 0, all}};
  for (const Switch& sw : switches) {
    const size_t at = line.find(sw.text);
    if (at == std::string::npos) continue;
    // Set for the switch alone, even when no usable number follows it.
    m_commandLineSelection = true;
    for (int32_t k : BoardNumbersAfter(line, at + 3)) {
      const int32_t slot = sw.firstSlot + k - 1;
      if (k <= sw.limit && slot < kBoardSlots) m_boardSlots[size_t(slot)].enabled = true;
    }
  }
}

int32_t CFrameBufferMgr::GetBoardCount() {
  // A negative value means not counted yet. The 0 for offline or for a missing host is kept as
  // well.
  if (m_boardCount >= 0) return m_boardCount;
  if (Host().IsOffline() || !m_boards) {
    m_boardCount = 0;
    return 0;
  }
  CountBoardFamilies();
  m_boardCount = m_tarqBoards + m_ajaBoards + m_makoBoards;
  return m_boardCount;
}

// ---- discovery ----

void CFrameBufferMgr::CreateObelChannelFor(int32_t device) {
  const uint32_t assignment = m_obelAssignment[size_t(device)];
  const uint32_t group = GroupOf(assignment);
  std::vector<int32_t> devices;
  // Group 0 is a device on its own. Otherwise the device whose number equals the group leads it:
  // if devices 0 and 1 both have group 1, device 0 makes one channel for the pair and device 1
  // returns.
  if (group == 0) {
    devices.push_back(device);
  } else if (group == uint32_t(device + 1)) {
    for (int32_t d = 0; d < kObelDevices; ++d)
      if (GroupOf(m_obelAssignment[size_t(d)]) == group) devices.push_back(d);
  } else {
    return;  // its group leader makes the channel
  }
  const bool together = devices.size() >= 2;
  if (!together) devices.assign(1, device);
  const int32_t number = CreateObelChannel(int32_t(devices.size()), devices.data(), together);
  ChannelPtr channel = number >= 0 ? GetChannel(number) : nullptr;
  CQuonGLContext* context = channel ? channel->GetBoardContext() : nullptr;
  if (context && context->GetContextHandle()) {
    // The board is reset with its context current, which is then released again for later users.
    context->MakeCurrent(true);
    context->ResetBoard();
    context->MakeCurrent(false);
    return;
  }
  // Without a working context the device no longer counts as assigned to an output.
  m_obelAssignment[size_t(device)] = 0;
  // The channel gives its board context up, so nothing uses a context without hardware.
  if (context) channel->ShutdownBoard();
}

// For a device that is not free: it is either driven by one of this manager's own contexts, or
// absent or held elsewhere, and then its assignment is dropped.
void CFrameBufferMgr::FollowDriverOf(int32_t device) {
  if (FindBoardContextForDevice(device)) {
    m_obelState[size_t(device)] = kObelDriven;
  } else {
    m_obelAssignment[size_t(device)] = 0;
  }
}

void CFrameBufferMgr::DiscoverMakoBoards(int32_t count) {
  const int32_t m = m_makoBoards;
  Host().ShowSplashStatus("Searching for Mako Boards...");
  // With a main frame the preference decides the numbering; without one the library's version
  // does.
  const bool reversed = Host().GetMainFrame() ? Host().GetPreference("REVERSE MAKO", 0) != 0
                                              : MakoVersionReverses(Boards().GetMakoVersionText());
  for (int32_t j = 0; j < m; ++j) {
    // Mako boards take the last slots. With four boards, two of them Mako, j = 0 and 1 give slots
    // 2 and 3; reversed numbering opens boards 1 and 0 there.
    const int32_t slot = count - m + j;
    const int32_t index = reversed ? m - 1 - j : j;
    const bool hasSlot = slot >= 0 && slot < kBoardSlots;
    if (!hasSlot || !m_boardSlots[size_t(slot)].enabled) {
      // A board without an enabled slot gets no channel but is still opened for rendering.
      Host().OpenMakoRenderer(index);
      continue;
    }
    // A board that fails here is opened by its renderer in the channel's creation.
    if (!CreateChannel(kBoardKindLeitch, 1, &index, false, &slot)) m_boardSlots[size_t(slot)].enabled = false;
  }
  Boards().FinishMakoSetup();
}

void CFrameBufferMgr::DiscoverFamily(int32_t kind, int32_t firstSlot, int32_t boards, const char* status) {
  Host().ShowSplashStatus(status);
  for (int32_t j = 0; j < boards; ++j) {
    const int32_t slot = firstSlot + j;
    if (slot < 0 || slot >= kBoardSlots || !m_boardSlots[size_t(slot)].enabled) continue;
    // A slot whose channel could not be made is disabled, so later searches for enabled slots pass
    // it by.
    if (!CreateChannel(kind, 1, &j, false, &slot)) m_boardSlots[size_t(slot)].enabled = false;
  }
}

// Makes the channels for the devices and boards found, once per manager. Obel devices come first,
// then the board families, and the settings are applied after the channels exist.
void CFrameBufferMgr::DiscoverBoards() {
  if (m_discovered) return;
  m_discovered = true;
  for (int32_t device = 0; device < kObelDevices; ++device) {
    if (IsFree(m_obelState[size_t(device)])) {
      if (DrivesOutput(m_obelAssignment[size_t(device)])) CreateObelChannelFor(device);
    } else {
      FollowDriverOf(device);
    }
  }
  Host().RefreshMessageStatus();
  const int32_t count = GetBoardCount();
  if (m_boards) {
    DiscoverMakoBoards(count);
    // Taking the later families from the total leaves the number of Tarq boards, which is the
    // first Aja slot.
    DiscoverFamily(kBoardKindAja, count - m_makoBoards - m_ajaBoards, m_ajaBoards, "Searching for HD Boards...");
    DiscoverFamily(kBoardKindTarq, 0, m_tarqBoards, "Searching for SD Boards...");
  }
  const bool mainFrame = Host().GetMainFrame() != nullptr;
  if (mainFrame && !Boards().HasGpiManager()) {
    Host().ShowSplashStatus("Searching for GPI devices...");
    Host().ShowSplashStatus(Boards().CreateGpiManager(count) ? "GPI initialization complete"
                                                             : "GPI initialization FAILED!");
  }
  if (mainFrame && GetHighestChannelNumber() == 0) Boards().SerializeChannelResolutions(false);
  // Read again now that channels exist, so each slot's settings can reach its channel. This is
  // also the first read when command-line switches chose the boards.
  for (int32_t slot = 0; slot < 4; ++slot) SerializeBoardConfig(false, slot);
  for (const ChannelPtr& channel : GetChannels(true)) {
    const int32_t slot = channel->GetBoardSlot();
    if (slot < 0 || slot >= kBoardSlots) continue;
    // Also reaches channels whose slot had no stored key, which the read above leaves untouched.
    channel->SetAntialias(m_boardSlots[size_t(slot)].fsa, m_boardSlots[size_t(slot)].fsaSetting);
  }
  LoadCutEffects(true, count);
  ::kesto::InstallKeyboardHook(this);
  Boards().InstallKeyboardHook(this);
  Host().ShowSplashStatus("Hardware initialization completed");
  Host().RefreshMessageStatus();
}

void CFrameBufferMgr::ReapplyObelAssignments() {
  for (int32_t device = 0; device < kObelDevices; ++device) {
    const uint32_t preference = uint32_t(Host().GetPreference(ObelLockName(device), 0));
    // A device whose preference still matches its assignment needs no work in its turn.
    if (preference == m_obelAssignment[size_t(device)]) continue;
    if (m_obelState[size_t(device)] == kObelDriven) {
      ReleaseObelDevice(device);
    } else {
      m_obelAssignment[size_t(device)] = 0;
      m_obelState[size_t(device)] = kObelFree;
    }
    if (IsFree(m_obelState[size_t(device)])) {
      if (DrivesOutput(m_obelAssignment[size_t(device)])) CreateObelChannelFor(device);
    } else {
      FollowDriverOf(device);
    }
  }
}

}  // namespace kesto
