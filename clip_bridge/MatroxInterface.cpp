/*
 * Detects the installed card set, creates the players and turns the program's calls into calls on
 * the active board's player. Init() runs the start-up: a probe player in slot 0 counts the boards,
 * slots 1 upward get players of their own, then the graphs are built and a short filler clip is
 * played. Later calls branch on the board's scrub flag, because a player has separate operations
 * for scrubbing and for its clip queue. Outside scrub mode a cached frame number can stand in for
 * the player's position.
 */
#include "clip_bridge/MatroxInterface.h"

#include <chrono>
#include <thread>

#include "clip_bridge/ClipFileInfo.h"
#include "clip_bridge/DigiServerKore.h"
#include "clip_bridge/DigiSuiteLEKore.h"
#include "clip_bridge/SdtiOutputSwitch.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"

const int MIN_CUTLIST_SIZE = 30;

namespace tolvex {
namespace {

constexpr const char* kConnectorKey = "SOFTWARE\\MOVIE2\\Backplane0\\Connector0";
constexpr const char* kFileStreamsKey = "SOFTWARE\\Matrox\\DigiSuite\\FileStreams";
constexpr const char* kAVIFormatKey = "Software\\Velmar\\Kesto\\AVIFormat";
constexpr long kNoPosition = 632354147;  // what a player reports before its first position

std::string CardSetName() {
  // The installation records the card set when the SDK is loaded: load it before asking.
  CMQFilterGraph::Sdk();
  kesto::HKEY key = nullptr;
  if (kesto::RegOpenKeyEx(kesto::HKEY_LOCAL_MACHINE, kConnectorKey, &key) != 0) return {};
  std::string name;
  kesto::RegGetString(key, "Name", &name);
  kesto::RegCloseKey(key);
  if (name.size() > 99) name.resize(99);
  return name;
}

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void Warn(const std::string& text) { kesto::AskUser(text, "Kesto", kesto::MB_OK | kesto::MB_ICONERROR); }

}  // namespace

CMatroxInterface::CMatroxInterface() = default;
CMatroxInterface::~CMatroxInterface() = default;

// Slot 0 is a valid answer: until SetActiveBoard() succeeds the active board is 0, so calls reach
// the probe player. An empty slot gives null, like a number out of range.
CMatroxKore* CMatroxInterface::Player(int board) const {
  return board >= 0 && board <= kMaxBoards ? m_players[size_t(board)].get() : nullptr;
}

// The flags pick the type, so Initialize() sets one before calling this; with neither set there is
// no player.
std::unique_ptr<CMatroxKore> CMatroxInterface::MakePlayer() const {
  if (m_serverPresent) return std::make_unique<CDigiServerKore>();
  if (m_digiSuiteLE) return std::make_unique<CDigiSuiteLEKore>();
  return nullptr;
}

void CMatroxInterface::Initialize() {
  if (HardwareIsServer()) {
    m_serverPresent = true;
    std::lock_guard lock(m_errorLock);
    m_players[0] = MakePlayer();
  } else if (HardwareIsDigiSuiteLE()) {
    m_digiSuiteLE = true;
    std::lock_guard lock(m_errorLock);
    m_players[0] = MakePlayer();
  }
}

// GetNumberOfBoards() first sets m_boardCount to what the probe finds, then count narrows it: with
// 4 boards found, Init(2) leaves the count at 2 and fills slots 1 and 2. With no hardware the
// count is 0, which is refused here.
bool CMatroxInterface::Init(int count) {
  if (count < 1 || count > kMaxBoards || count > GetNumberOfBoards()) return false;
  m_boardCount = count;
  std::lock_guard lock(m_errorLock);
  for (int board = 1; board <= count; ++board) m_players[size_t(board)] = MakePlayer();
  return true;
}

bool CMatroxInterface::Init() {
  Initialize();
  const int n = GetNumberOfBoards();
  if (!Init(n)) return false;
  const int codec = GetAVIFormat();
  for (int board = 1; board <= n; ++board) {
    SetActiveBoard(board);
    SelectBoard(board);
    SetCodecType(codec);
  }
  BuildFG();
  bool played = false;
  // Counting down leaves board 1 active, so the RebuildFG() after the loop and the returned result
  // both concern board 1.
  for (int board = n; board >= 1; --board) {
    SetActiveBoard(board);
    RebuildFG();
    // The empty name makes Load() turn audio and video off, so this queues 30 frames of filler. A
    // failed load ends the start-up, while a failed play only moves on to the next board.
    if (!Load("", 1, 1, 1, 0, uint32_t(MIN_CUTLIST_SIZE), uint32_t(MIN_CUTLIST_SIZE), 0, 0, 0)) {
      Warn("Initial Clip Load failed\n" + GetLastError());
      return false;
    }
    Sleep(100);
    EnableScrubbing(true);
    // With scrubbing on, Play() goes to PlayScrub(); the second Play() below, with scrubbing off,
    // starts the clip queue instead.
    played = Play(0, 0, 0, 0);
    if (!played) {
      Warn("Initial Clip Play failed\n" + GetLastError());
      continue;
    }
    Sleep(1000);
    Stop();
    Seek(0);
    EnableScrubbing(false);
    played = Play(0, 0, 0, 0);
    Sleep(1000);
    Stop();
  }
  RebuildFG();
  return played;
}

int CMatroxInterface::GetNumberOfBoards() {
  m_boardCount = 0;
  if (m_serverPresent) {
    m_boardCount = GetNumberOfServersInCardset();
  } else if (m_digiSuiteLE) {
    m_boardCount = GetNumberOfLEsInCardset();
  }
  return m_boardCount;
}

// The probe player does the counting, so the answer is 0 before Initialize() and again after
// ReleaseFG().
int CMatroxInterface::GetNumberOfServersInCardset() {
  return m_serverPresent && m_players[0] ? int(m_players[0]->GetNumberOfServers()) : 0;
}

int CMatroxInterface::GetNumberOfLEsInCardset() {
  return m_digiSuiteLE && m_players[0] ? int(m_players[0]->GetNumberOfCardset()) : 0;
}

// Boards already built are skipped, so a call after a failure resumes at the board that failed.
bool CMatroxInterface::BuildFG() {
  for (int board = 1; board <= m_boardCount; ++board) {
    if (!SetActiveBoard(board)) return false;
    if (!m_graphBuilt[size_t(board)]) {
      if (!BuildFGActive()) return false;
      m_graphBuilt[size_t(board)] = true;
    }
  }
  return true;
}

bool CMatroxInterface::BuildFGActive() {
  CMatroxKore* p = Active();
  return p && p->Init();
}

// The order matters: Stop() chooses between the scrub and the queue stop by the scrub flag, so it
// runs before scrub mode is left, and OnReset() comes last because ResetVideoSwitcher() refuses to
// work while scrubbing.
void CMatroxInterface::RebuildFG() {
  Stop();
  DisableScrubbing();
  OnReset();
}

void CMatroxInterface::OnReset() {
  if (m_serverPresent || m_digiSuiteLE) ResetVideoSwitcher(false);
}

void CMatroxInterface::ReleaseFG() {
  Stop();
  {
    std::lock_guard lock(m_errorLock);
    m_players[0].reset();
  }
  for (int board = 1; board <= m_boardCount; ++board) {
    SetActiveBoard(board);
    Free();
  }
}

// The player's own Free() runs before it is destroyed. The reset needs the lock because
// GetLastError() or SetLastError() may be using the pointer on another thread. Clearing
// m_graphBuilt lets BuildFG() build the board again once it has a new player.
void CMatroxInterface::Free() {
  if (CMatroxKore* p = Active()) {
    p->Free();
    std::lock_guard lock(m_errorLock);
    m_players[size_t(m_activeBoard.load())].reset();
  }
  if (m_activeBoard >= 1) m_graphBuilt[size_t(m_activeBoard.load())] = false;
}

bool CMatroxInterface::HardwareFound() const {
  CMatroxKore* p = Active();
  return p && p->HardwareFound();
}

// More than a query: on a match it deletes VideoPlaySizeInKB, which HardwareIsDigiSuiteLE() writes
// under the same key.
bool CMatroxInterface::HardwareIsServer() {
  if (CardSetName() != "DigiServer") return false;
  kesto::HKEY key = nullptr;
  if (kesto::RegOpenKeyEx(kesto::HKEY_LOCAL_MACHINE, kFileStreamsKey, &key) == 0) {
    kesto::RegDeleteValue(key, "VideoPlaySizeInKB");
    kesto::RegCloseKey(key);
  }
  return true;
}

bool CMatroxInterface::HardwareIsDigiSuiteLE() {
  if (CardSetName() != "DigiSuiteLE") return false;
  kesto::HKEY key = nullptr;
  if (kesto::RegCreateKeyEx(kesto::HKEY_LOCAL_MACHINE, kFileStreamsKey, &key) == 0) {
    kesto::RegSetDword(key, "VideoPlaySizeInKB", 3072);
    kesto::RegCloseKey(key);
  }
  return true;
}

bool CMatroxInterface::SetActiveBoard(int board) {
  if (board < 1 || board > kMaxBoards || board > m_boardCount) return false;
  m_activeBoard = board;
  return true;
}

// Does not change the active board, so SetActiveBoard() with the same number must come first.
// Players count from 0: board 3 is passed as 2.
bool CMatroxInterface::SelectBoard(int board) {
  if (board < 1 || board > m_boardCount) return false;
  CMatroxKore* p = Active();
  return p && p->SelectBoard(board - 1);
}

// Only a server player is given a codec, and only 0 or 1. On the LE the call changes nothing and
// answers true.
bool CMatroxInterface::SetCodecType(int codec) {
  CMatroxKore* p = Active();
  if (m_serverPresent && p && (codec == 0 || codec == 1)) {
    p->SetCodecType(codec);
    return true;
  }
  return m_digiSuiteLE;
}

int CMatroxInterface::GetCodecType() {
  if (m_serverPresent) {
    CMatroxKore* p = Active();
    return p ? p->GetCodecType() : -1;
  }
  return m_digiSuiteLE ? 2 : -1;
}

// A missing Type value is stored as 0, and 0 is also the answer when the key can't be opened.
int CMatroxInterface::GetAVIFormat() {
  kesto::HKEY key = nullptr;
  DWORD disposition = 0;
  if (kesto::RegCreateKeyEx(kesto::HKEY_CURRENT_USER, kAVIFormatKey, &key, &disposition) != 0) return 0;
  DWORD type = 0;
  if (kesto::RegGetDword(key, "Type", &type) != 0) {
    type = 0;
    kesto::RegSetDword(key, "Type", 0);
  }
  kesto::RegCloseKey(key);
  return int(type);
}

bool CMatroxInterface::Load(const std::string& file, int loop, int audio, int video, uint32_t in, uint32_t out,
                            uint32_t leadIn, long keyDelay, long audioDelay) {
  return Load(file, loop, audio, video, in, out, 0, leadIn, keyDelay, audioDelay);
}

bool CMatroxInterface::Load(const std::string& file, int loop, int audio, int video, uint32_t in, uint32_t out,
                            uint32_t duration, uint32_t leadIn, long keyDelay, long audioDelay) {
  m_cachedPosition = 0;
  if (!file.empty() && !VerifyFileInfo(file)) return false;
  CMatroxKore* p = Active();
  // Counts clips loaded during normal playback, so that ClearPrevClips() can take the same number
  // off the queue again.
  if (p && IsPlaying() && !Scrubbing()) ++p->m_queuedWhilePlaying;
  // An out of 0 or of the largest uint32_t means the end of the file and overrides the caller's
  // duration: in 10 with a 100-frame file gives out 100 and duration 90.
  if (out == uint32_t(-1) || out == 0) {
    out = uint32_t(FileDuration(file));
    duration = out - in;
  }
  if (out == 0) out = 1;
  if (duration == 0) duration = out - in;
  // Audio is kept only when the duration equals the in-out span: in 0, out 100 and duration 50
  // turns it off.
  if (duration != out - in) audio = 0;
  if (file.empty()) audio = video = 0;
  if (!p) return true;
  return p->Load(file, loop, audio, video, in, out, duration, leadIn, keyDelay, audioDelay);
}

bool CMatroxInterface::AddFiller(uint32_t frames) {
  CMatroxKore* p = Active();
  return p && p->Load("", 0, 0, 0, 0, frames, frames, 0, 0, 0);
}

bool CMatroxInterface::SwitchNextClip() {
  CMatroxKore* p = Active();
  return p && p->SwitchNextClip();
}

bool CMatroxInterface::SwitchSkip() {
  CMatroxKore* p = Active();
  return p && p->SwitchSkip();
}

bool CMatroxInterface::KillOldClips() {
  CMatroxKore* p = Active();
  return !p || p->KillOldClips();
}

bool CMatroxInterface::RemoveLastClip() {
  if (Scrubbing()) return false;
  CMatroxKore* p = Active();
  return !p || p->RemoveLastClip();
}

// Works only during normal playback. After three loads made while playing, RemoveLastClip() runs
// three times; zeroing the count keeps a second call from removing further clips.
bool CMatroxInterface::ClearPrevClips() {
  if (Scrubbing()) return false;
  if (!IsPlaying()) return false;
  KillOldClips();
  CMatroxKore* p = Active();
  if (!p) return true;
  for (int i = 0; i < p->m_queuedWhilePlaying; ++i) p->RemoveLastClip();
  p->m_queuedWhilePlaying = 0;
  return true;
}

bool CMatroxInterface::ClearVideoSwitcher() {
  if (Scrubbing()) return false;
  CMatroxKore* p = Active();
  if (!p) return false;
  p->m_queuedWhilePlaying = 0;
  return p->ClearVideoSwitcher();
}

bool CMatroxInterface::ResetVideoSwitcher(bool full) {
  if (Scrubbing()) return false;
  if (!full) return ClearVideoSwitcher();
  CMatroxKore* p = Active();
  return p && p->ResetVideoSwitcher();
}

int CMatroxInterface::ClipDuration(int index) {
  if (index < 0) return -1;
  CMatroxKore* p = Active();
  return p ? p->ClipDuration(index) : -1;
}

int CMatroxInterface::FileDuration(const std::string& file) {
  if (file.empty()) return 0;
  CMatroxKore* p = Active();
  return p ? p->FileDuration(file) : 0;
}

// Clears the old error text first. A missing file or a wrong main codec ends the check at once;
// later failures add up, because SetErrorText() joins them, so one text can report both a wrong
// matte codec and a wave file that is not stereo.
bool CMatroxInterface::VerifyFileInfo(const std::string& file) {
  SetLastError("");
  if (!CClipFileInfo::Exists(file)) {
    SetLastError(file + " - file not found");
    return false;
  }
  bool result = true;
  CClipFileInfo info;
  info.Open(file);
  const int hardware = GetCodecType();
  const std::string hardwareText = "Hardware is set to " + CClipFileInfo::CodecNumberName(hardware);
  if (info.GetCodecType() != hardware) {
    SetLastError("Video codec is incompatible!\n\nFile \"" + file + "\" has codec type of " + info.GetCodecName() +
                 "\n" + hardwareText);
    info.Close();
    return false;
  }
  const std::string matte = CClipFileInfo::GetCompanionName(file, "matte.avi");
  if (CClipFileInfo::Exists(matte)) {
    info.Open(matte);
    if (info.GetCodecType() != hardware) {
      SetLastError("Video codec is incompatible!\n\nMatte file \"" + matte + "\" has codec type of " +
                   info.GetCodecName() + "\n" + hardwareText);
      result = false;
    }
  }
  if (m_serverPresent) {
    const std::string wave = CClipFileInfo::GetCompanionName(file, "wav");
    if (CClipFileInfo::Exists(wave)) {
      info.Open(wave);
      if (!info.IsStereo()) {
        SetLastError("Audio file is not stereo.");
        result = false;
      }
    }
  }
  // The LE check wants two mono files, both present or both absent; the server check above wants
  // one stereo file.
  if (m_digiSuiteLE) {
    const std::string left = CClipFileInfo::GetCompanionName(file, "a1.wav");
    const std::string right = CClipFileInfo::GetCompanionName(file, "a2.wav");
    const bool hasLeft = CClipFileInfo::Exists(left), hasRight = CClipFileInfo::Exists(right);
    if (hasLeft && hasRight) {
      info.Open(left);
      if (!info.IsMono()) {
        SetLastError("Left audio file is not mono.");
        result = false;
      }
      info.Open(right);
      if (!info.IsMono()) {
        SetLastError("Right audio file is not mono.");
        result = false;
      }
    } else if (hasLeft) {
      SetLastError("Missing RIGHT audio channel.");
      result = false;
    } else if (hasRight) {
      SetLastError("Missing LEFT audio channel.");
      result = false;
    }
  }
  info.Close();
  return result;
}

// During normal playback this skips within the queue and ignores the arguments. Otherwise the
// cached position is zeroed, so that GetScrubPosition() asks the player instead of reporting an
// old seek.
bool CMatroxInterface::Play(int a, int b, int c, int loop) {
  CMatroxKore* p = Active();
  if (p && IsPlaying() && !Scrubbing()) {
    p->m_queuedWhilePlaying = 0;
    return SwitchSkip();
  }
  m_cachedPosition = 0;
  if (!p) return false;
  if (Scrubbing()) return p->PlayScrub();
  return p->Play(a, b, c, loop);
}

bool CMatroxInterface::Stop() {
  CMatroxKore* p = Active();
  if (!p) return false;
  return Scrubbing() ? p->StopScrub() : p->Stop();
}

bool CMatroxInterface::Seek(int frame) {
  m_cachedPosition = frame;
  if (Scrubbing()) return SeekScrub(frame);
  CMatroxKore* p = Active();
  return !p || p->Seek(frame);
}

// In scrub mode the player steps by itself; outside it a step is a seek, so after Seek(10) this
// calls Seek(11).
bool CMatroxInterface::NextFrame() {
  ++m_cachedPosition;
  CMatroxKore* p = Active();
  if (!p) return false;
  return Scrubbing() ? p->NextFrame() : Seek(m_cachedPosition);
}

bool CMatroxInterface::PrevFrame() {
  --m_cachedPosition;
  CMatroxKore* p = Active();
  if (!p) return false;
  return Scrubbing() ? p->PrevFrame() : Seek(m_cachedPosition);
}

// Outside scrub mode the seek to 0 is made but the answer is false, so EnableScrubbing() also
// answers false when scrub mode was not entered.
bool CMatroxInterface::Rewind() {
  m_cachedPosition = 0;
  CMatroxKore* p = Active();
  if (!p) return false;
  if (Scrubbing()) return p->Rewind();
  Seek(0);
  return false;
}

// Outside scrub mode the cut list has no length to go to: answering false beats rewinding to frame 0.
bool CMatroxInterface::FastFwd() {
  CMatroxKore* p = Active();
  if (!p || !Scrubbing()) return false;
  m_cachedPosition = GetCutlistDuration();
  return p->FastFwd();
}

bool CMatroxInterface::IsPlaying() {
  CMatroxKore* p = Active();
  return p && p->IsPlaying();
}

// Outside scrub mode a cached frame above 0 wins. After a Load() it is 0, so the player is asked,
// and its kNoPosition is turned into 0.
long CMatroxInterface::GetScrubPosition() {
  if (!Scrubbing() && m_cachedPosition > 0) return m_cachedPosition;
  CMatroxKore* p = Active();
  if (!p) return 0;
  const long position = p->GetScrubPosition();
  return position == kNoPosition ? 0 : position;
}

// On the server the answer is true even if the output switch reports an error; that error is left
// for GetLastError().
bool CMatroxInterface::ShowBlack(bool black) {
  const int board = m_activeBoard.load();
  if (m_serverPresent && board >= 1 && board <= m_boardCount) {
    // The DigiServer's black is the SDTI board's output connection, switched past the player.
    CSdtiOutputSwitch output;
    output.Open(board - 1);
    if (black) output.SetBlack();
    else output.SetPlayback();
    if (!output.GetError().empty()) SetLastError(output.GetError());
    output.Close();
    return true;
  }
  if (m_digiSuiteLE) {
    CMatroxKore* p = Active();
    return p && p->ShowBlack(black);
  }
  return false;
}

// A server shows black while its player changes over. The flag takes the player's answer, so a
// failed change leaves scrub mode off. Turning the mode off answers true whatever
// DisableScrubbing() returns.
bool CMatroxInterface::EnableScrubbing(bool enable) {
  if (!Scrubbing() && enable) {
    CMatroxKore* p = Active();
    if (!p) return false;
    if (m_serverPresent) ShowBlack(true);
    m_scrubbing[size_t(m_activeBoard.load())] = p->EnableScrubbing();
    if (m_serverPresent) ShowBlack(false);
    return m_scrubbing[size_t(m_activeBoard.load())];
  }
  if (!enable) DisableScrubbing();
  return true;
}

bool CMatroxInterface::EnableScrubbing() {
  EnableScrubbing(true);
  return Rewind();
}

bool CMatroxInterface::DisableScrubbing() {
  if (!Scrubbing()) return true;
  CMatroxKore* p = Active();
  const bool result = !p || p->DisableScrubbing();
  // Cleared even if the player reports failure, so later calls take the queue path again.
  m_scrubbing[size_t(m_activeBoard.load())] = false;
  return result;
}

bool CMatroxInterface::IsScrubbing() const { return Scrubbing(); }

bool CMatroxInterface::PlayScrub() {
  CMatroxKore* p = Active();
  return p && Scrubbing() && p->PlayScrub();
}

bool CMatroxInterface::StopScrub() {
  CMatroxKore* p = Active();
  return p && Scrubbing() && p->StopScrub();
}

bool CMatroxInterface::SeekScrub(int frame) {
  m_cachedPosition = frame;
  if (!Scrubbing()) return false;
  if (CMatroxKore* p = Active()) p->SeekScrubFrame(frame);
  return true;
}

int CMatroxInterface::GetScrubCutListDuration() {
  CMatroxKore* p = Active();
  return p && Scrubbing() ? p->GetScrubCutListDuration() : 0;
}

// Taking the text empties it, so a second call without a new error gives an empty string. Holding
// m_errorLock keeps Free() from destroying the player meanwhile.
std::string CMatroxInterface::GetLastError() {
  std::lock_guard lock(m_errorLock);
  CMatroxKore* p = Active();
  if (!p) return {};
  const std::string text = p->TakeErrorText();
  return text.empty() ? std::string() : "Internal Clip Player - " + text;
}

void CMatroxInterface::SetLastError(const std::string& text) {
  std::lock_guard lock(m_errorLock);
  if (CMatroxKore* p = Active()) p->SetErrorText(text, false);
}

}  // namespace tolvex
