/*
 * Runs the clip control panel: it keeps the form's state, reacts to commands, edits and timer
 * ticks, and drives the chosen device through clipdev. A selection passes from ListSelection
 * through SelectDeviceByLabel to SetDevice, which updates the device pointer and the panel's Clip
 * record together. Transport commands call PrepareDevice to put the clip on the device unless the
 * load state shared with CClipData says the panel has already done so. ComposeClip copies the form
 * into Clip for saving and for the timeline, and RestoreFromClip copies it back. Port, points,
 * folders and scrub mode are statics that carry over between panels.
 */
#include "media/ClipFileView.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "devices/clip/AudioHardware.h"
#include "media/AVIKeyDelay.h"
#include "media/ClipDevices.h"
#include "media/ClipHost.h"
#include "platform/Archive.h"
#include "platform/Prompt.h"
#include "platform/SafeSave.h"
#include "scene/Primitive.h"

namespace kesto {

// No port has been used yet; FillDeviceList then takes the first Quon port it lists.
int32_t CClipFileView::LastPort = -1;
int32_t CClipFileView::LastInPoint = 0;
int32_t CClipFileView::LastOutPoint = 0;
std::string CClipFileView::LastSaveFolder;
std::string CClipFileView::LastRecallFolder;
std::string CClipFileView::LastBrowseFolder;
// CClipData::GotoFrame reads this as well, so it decides whether elements may move the internal
// player while a panel is open.
bool CClipFileView::ScrubMode = false;
int CClipFileView::BlinkCounter = 0;
int CClipFileView::BlinkPhase = 0;

namespace {

// Panels in the order they were opened, not owned. The constructor adds a panel and the destructor
// removes it, which keeps FirstOpen from returning a dead pointer.
std::vector<CClipFileView*>& OpenPanels() {
  static std::vector<CClipFileView*> panels;
  return panels;
}

// The format must hold exactly one %s. Text beyond 1023 characters is cut off, so a very long path
// shortens the message instead of overrunning the buffer.
std::string Format(const char* format, const std::string& text) {
  char buffer[1024];
  std::snprintf(buffer, sizeof buffer, format, text.c_str());
  return buffer;
}

std::string Format(const char* format, int value) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

constexpr COLORREF kGreen = 0x00C000;  // RGB(0, 192, 0)
constexpr COLORREF kRed = 0x0000C0;    // RGB(192, 0, 0)
constexpr const char* kClipFilter = "Clip Files (*.ccf)|*.ccf|All Files (*.*)|*.*||";

// The folder of a path: the text before the file name, without the last separator.
std::string FolderOf(const std::string& path) {
  // Either separator counts: "clips/a.ccf" gives "clips", and a bare file name gives an empty
  // folder.
  const size_t at = path.find_last_of("\\/");
  return at == std::string::npos ? std::string() : path.substr(0, at);
}

// The file title of a ".ccf" path: the name up to ".ccf", only when ".ccf" lies after its first character.
std::string ClipTitleOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The first ".ccf" ends the title, so "a.ccf.ccf" gives "a". The search is case-sensitive, and a
  // name ending in ".CCF" has an empty title.
  const size_t dot = name.find(".ccf");
  if (dot == std::string::npos || dot == 0) return {};
  return name.substr(0, dot);
}

// On the internal player these work only in scrub mode; on other devices they stay enabled.
const int kTransportControls[] = {CClipFileView::IdRewind, CClipFileView::IdStepBack, CClipFileView::IdStepForward,
                                  CClipFileView::IdFastForward, CClipFileView::IdSlider, CClipFileView::IdGoTo,
                                  CClipFileView::IdGoToIn, CClipFileView::IdGoToOut};

}  // namespace

void WriteClipFile(const std::string& path, const CClipData& clip) {
  // The clip goes to a temporary file that Commit puts in place. An exception while writing skips
  // Commit, so an existing clip file is not replaced by half a record.
  SafeSave save(path);
  {
    // The inner block closes the archive and the stream before Commit handles the file.
    FileStream stream(save.TemporaryPath().string(), FileStream::write);
    Archive ar(stream, Archive::store);
    // Serialize serves both directions and so is not const; its storing branch does not change the
    // record.
    const_cast<CClipData&>(clip).Serialize(ar);
    ar.Flush();
  }
  save.Commit();
}

// Errors reach the caller as exceptions, and by then the record may be partly filled. Pass a
// scratch record if the old contents must survive a failure.
void ReadClipFile(const std::string& path, CClipData& clip) {
  FileStream stream(path, FileStream::read);
  Archive ar(stream, Archive::load);
  clip.Serialize(ar);
}

// A new panel starts with the port and points the last closed one left behind. An out point of -1
// means the clip plays to its end, so the check box is derived from it.
CClipFileView::CClipFileView(CClipFileDoc* document) : m_document(document) {
  Port = LastPort;
  InPoint = LastInPoint;
  OutPoint = LastOutPoint;
  PlayToEnd = OutPoint == -1 ? 1 : 0;
  QuonName = clipdev::QuonName();
  MatroxName = clipdev::MatroxName();
  InternalPlayerName = clipdev::InternalPlayerName();
  TaviskDDRName = clipdev::TaviskName();
  AudioName = clipdev::AudioName();
  Mutable(IdClipId).shown = false;
  Mutable(IdClipId).enabled = false;
  Mutable(IdRecorder).shown = false;
  Mutable(IdPlayToEnd).checked = PlayToEnd != 0;
  Mutable(IdFileLabel).text = "A&VI File:";
  OpenPanels().push_back(this);
  if (MessageHub* hub = GetMessageHub()) {
    m_window = hub->AddReceiver("Clip Control Panel");
    // The handler captures this, so the destructor has to remove the receiver before the panel is
    // gone.
    hub->SetHandler(m_window, CAudioHardware::kMciNotifyMessage, [this](kesto::Message&) {
      OnAudioNotify();
      return LRESULT(1);
    });
  }
}

CClipFileView::~CClipFileView() {
  LastPort = Port;
  LastInPoint = InPoint;
  LastOutPoint = OutPoint;
  // Released only while this panel holds it, so that another panel's claim is not cancelled.
  if (clipdev::AudioNotifyTarget() == this) clipdev::SetAudioNotifyTarget(nullptr);
  if (MessageHub* hub = GetMessageHub(); hub && m_window) hub->RemoveReceiver(m_window);
  auto& panels = OpenPanels();
  panels.erase(std::remove(panels.begin(), panels.end(), this), panels.end());
}

CClipFileView* CClipFileView::FirstOpen() { return OpenPanels().empty() ? nullptr : OpenPanels().front(); }

// ---- form state ------------------------------------------------------------------------------------

const CClipFileView::ControlState& CClipFileView::State(int id) const {
  static const ControlState none;
  auto it = m_controls.find(id);
  return it == m_controls.end() ? none : it->second;
}

// Creates a default entry for an unknown id, while State answers with a shared default and leaves
// the map as it is.
CClipFileView::ControlState& CClipFileView::Mutable(int id) { return m_controls[id]; }

void CClipFileView::Changed() {
  if (onChanged) onChanged();
}

// Sets a flag only; no clock is started here.
void CClipFileView::SetTimer(bool on) { TimerRunning = on; }
void CClipFileView::TimerByAnswer(bool answer) { SetTimer(answer); }

int CClipFileView::FieldValue(int field) const {
  auto it = m_fieldFrames.find(field);
  return it == m_fieldFrames.end() ? 0 : it->second;
}

double CClipFileView::FieldRate(int field) const {
  auto it = m_fieldRates.find(field);
  return it == m_fieldRates.end() ? 29.97 : it->second;
}

// Falls back to 30 without a main frame or with a rate of 0, so callers get a positive number.
double CClipFileView::MainRate() const {
  const double rate = ClipHost().HasMainFrame() ? ClipHost().GetFramesPerSecond() : 0.0;
  return rate > 0 ? rate : 30.0;
}

void CClipFileView::SetField(int field, int frames) {
  if (Device != nullptr) clipdev::GetFrameRate(Device);  // the device takes the main frame's rate again
  const double rate = MainRate();
  // Writing a field fires its change event, which stops the timer for 1828; the panel starts it again.
  m_writingField = true;
  m_fieldFrames[field] = frames;
  // Rates above 59 are kept as 29.97 in the field: 60 becomes 29.97, while 25 stays 25.
  m_fieldRates[field] = rate > 59 ? 29.97 : rate;
  m_writingField = false;
}

int CClipFileView::ReadField(int field) {
  // Read at the main frame's rate when that is above 59, and set back to 29.97 afterwards.
  const double rate = MainRate();
  if (rate > 59) m_fieldRates[field] = 29.97;
  return FieldValue(field);
}

bool CClipFileView::IsInternalPlayer() const { return DeviceName == MatroxName; }

// For device calls that need a real port number while none is chosen: -1 becomes 0.
int32_t CClipFileView::ZeroPort() const { return Port >= 0 ? Port : 0; }

void CClipFileView::Message(const std::string& text, unsigned type) { AskUser(text, "", type); }

void CClipFileView::ShowRecordIcon(int icon) { Mutable(IdRecord).icon = icon; }

// Clears the four transport flags only. The timer and the record icon are separate, and callers
// reset them where needed.
void CClipFileView::ClearTransport() {
  RecordArmed = RecordPending = Playing = StopAtOut = false;
}

// ---- devices ---------------------------------------------------------------------------------------

void CClipFileView::SetDevice(const std::string& name) {
  // Must be worked out before DeviceName changes, because the focus moves to the file field only
  // on a change to the Tavisk device.
  const bool toTavisk = name == TaviskDDRName && DeviceName != TaviskDDRName;
  DeviceName = name;
  Device = clipdev::Find(name);
  Mutable(IdFileLabel).text = Device != nullptr ? clipdev::ClipTitle(Device) : "A&VI File";
  // Keeps the record's device the same as the panel's.
  Clip.SetHardwareName(name);
  // The Tavisk DDR device takes its server event in the file field.
  if (toTavisk && focusFileField) focusFileField();
}

// The order of the entries matters, because the last one is chosen when no entry matches the
// panel's port: audio, Quon ports, Tavisk, plug-ins, then the internal player. With the player
// connected it is therefore the fallback.
void CClipFileView::FillDeviceList() {
  m_entries.clear();
  if (IClipControl* audio = clipdev::Audio(); audio != nullptr && clipdev::Connected(audio, 0))
    m_entries.push_back({AudioName, audio});
  if (IClipControl* quon = clipdev::Quon(); quon != nullptr) {
    for (int board = 0; board < 4; ++board) {
      for (int port = 0; port < 4; ++port) {
        // Boards and ports count from 0 here but the number starts at 1: board 1, port 2 is number
        // 7.
        const int number = board * 4 + 1 + port;
        const clipdev::QuonPort info = clipdev::QuonPortInfo(board, port);
        if (clipdev::GetPortKind(quon, number) != 2 || !info.boardPresent || !info.configured) continue;
        static constexpr const char kKinds[] = " ?*+LL";
        char text[160];
        // Ports of another kind were skipped above, so the first character is '*'. The " Port "
        // after it is what clipdev::Find recognises, so a change of this text must be made there
        // too.
        std::snprintf(text, sizeof text, "%c Port %2d : %s (%s)", kKinds[2], number, info.deviceText.c_str(),
                      info.userName.c_str());
        m_entries.push_back({text, quon});
        if (Port == -1) Port = number;
      }
    }
  }
  if (IClipControl* tavisk = clipdev::Tavisk(); tavisk != nullptr && clipdev::Connected(tavisk, 0)) {
    m_entries.push_back({TaviskDDRName, tavisk});
    // The connection is made before the server mode is asked for.
    clipdev::ConnectTavisk();
    TaviskMode4 = clipdev::TaviskServerMode4();
  }
  for (const std::string& name : clipdev::PluginClipDeviceNames()) m_entries.push_back({name, clipdev::Find(name)});
  if (IClipControl* matrox = clipdev::Matrox(); matrox != nullptr && clipdev::Connected(matrox, 0)) {
    m_entries.push_back({InternalPlayerName, matrox});
    Board = clipdev::GetActiveBoard(matrox, 0);
  } else {
    // A provisional choice: ListSelection below sets Device again from the chosen entry.
    if (!m_entries.empty()) Device = m_entries.back().device;
    Board = 1;
  }
  if (m_entries.empty()) {
    // A placeholder entry without a device. Returning here leaves the selection steps out, since
    // they would report it as an invalid device.
    m_entries.push_back({kNoDevices, nullptr});
    m_selected = 0;
    EnableAll(false);
    return;
  }
  // The entry of the port the panel had, else the last one.
  int chosen = int(m_entries.size()) - 1;
  // The first entry whose text gives the remembered port wins.
  if (Port != -1) {
    for (size_t i = 0; i < m_entries.size(); ++i)
      if (m_entries[i].device != nullptr && clipdev::GetPortFromLabel(m_entries[i].device, m_entries[i].text) == Port) {
        chosen = int(i);
        break;
      }
  }
  EnableAll(true);
  m_selected = chosen;
  ListSelection();
  BoardCount = Device != nullptr ? clipdev::GetNumberOfBoards(Device, Port) : 1;
}

void CClipFileView::EnableAll(bool enable) {
  static const int kAll[] = {IdBoard, IdBoardLabel, IdConfigure, IdPosition, IdGoTo, IdRecord, IdRewind, IdStepBack,
                             IdStop, IdPlay, IdStepForward, IdFastForward, IdSlider, IdScrub, IdFileLabel, IdFile,
                             IdProperties, IdLoad, IdBrowse, IdClear, IdMarkIn, IdInPoint, IdGoToIn, IdMarkOut,
                             IdOutPoint, IdGoToOut, IdPlayToEnd, IdLoop, IdSave, IdRecall, IdTimelineAdd,
                             IdTimelineUpdate, IdPlayClip};
  for (int id : kAll) Mutable(id).enabled = enable;
  // These two stay usable even when the rest is switched off, so the operator can still pick a
  // device or close the panel.
  Mutable(IdDeviceList).enabled = true;
  Mutable(IdOK).enabled = true;
}

void CClipFileView::SelectDeviceByLabel(const std::string& label) {
  if (label == InternalPlayerName) {
    // The list shows the player under its own text, but the device is found under the Matrox name,
    // which is also what IsInternalPlayer compares.
    SetDevice(MatroxName);
    EnableForDevice(true);
    Board = Device != nullptr ? clipdev::GetActiveBoard(Device, ZeroPort()) : 1;
  } else if (label == TaviskDDRName) {
    // Closes the server connection that FillDeviceList opened before the device is selected.
    clipdev::DisconnectTavisk();
    SetDevice(TaviskDDRName);
    EnableForDevice(true);
    Board = 1;
  } else {
    SetDevice(label);
    EnableForDevice(false);
    Board = 1;
  }
  UpdateScrubControls();
}

// The argument is true for the internal player and the Tavisk device. Which file, loop and time
// code controls work then follows from the device's own answers, so this must run after SetDevice.
void CClipFileView::EnableForDevice(bool fileDevice) {
  IClipControl* d = Device;
  const bool a = clipdev::IsAudio(d), t = clipdev::IsTavisk(d), p = clipdev::IsPlugin(d);
  const bool e = fileDevice || a || p;
  Mutable(IdLoad).enabled = e;
  Mutable(IdFile).enabled = e;
  Mutable(IdFileLabel).enabled = e;
  Mutable(IdBrowse).enabled = clipdev::CanBrowse(d);
  Mutable(IdConfigure).enabled = clipdev::CanConfigure(d);
  Mutable(IdLoop).enabled = clipdev::CanLoop(d);
  Mutable(IdPlayToEnd).enabled = clipdev::CanPlayToEnd(d);
  if (a) {
    PlayToEnd = 1;
    Mutable(IdPlayToEnd).checked = true;
  }
  Mutable(IdClear).enabled = clipdev::CanClear(d);
  const bool timeCode = clipdev::CanSetTimeCode(d);
  Mutable(IdPosition).enabled = timeCode;
  Mutable(IdInPoint).enabled = timeCode;
  Mutable(IdOutPoint).enabled = timeCode;
  Mutable(IdProperties).enabled = !t && (fileDevice || p);
  // The internal player and Tavisk get sound and picture, and the audio device sound only. Quon
  // ports and plug-ins get neither; DoLoad switches both on for a plug-in once its load succeeds.
  Audio = (fileDevice || a) ? 1 : 0;
  Video = fileDevice ? 1 : 0;
  // This overwrites the two bits in the record as well, which is why LoadFromElement saves the
  // flags before it restores a clip.
  Clip.SetAudio(Audio != 0);
  Clip.SetVideo(Video != 0);
}

void CClipFileView::UpdateScrubControls() {
  if (IsInternalPlayer()) {
    Mutable(IdBoardLabel).enabled = true;
    Mutable(IdBoard).enabled = true;
    Mutable(IdScrub).enabled = true;
    Mutable(IdScrub).textColour = ScrubMode ? kScrubOnColour : COLORREF(-1);
    for (int id : kTransportControls) Mutable(id).enabled = ScrubMode;
  } else {
    Mutable(IdBoardLabel).enabled = false;
    Mutable(IdBoard).enabled = false;
    Mutable(IdScrub).enabled = false;
    Mutable(IdScrub).textColour = COLORREF(-1);
    for (int id : kTransportControls) Mutable(id).enabled = true;
  }
}

void CClipFileView::ListSelection() {
  if (m_selected < 0 || m_selected >= int(m_entries.size())) return;
  // With a port already chosen, the form returns to its stopped look before the device changes.
  if (Port != -1) {
    m_slider.position = 0;
    ShowRecordIcon(IconRecordOff);
    ClearTransport();
  }
  const std::string text = m_entries[size_t(m_selected)].text;
  SelectDeviceByLabel(text);
  const int32_t port = Device != nullptr ? clipdev::GetPortFromLabel(Device, text) : -1;
  if (port == -1) {
    Message(Format("Invalid device : %s", text), MB_OK | MB_ICONERROR);
    return;
  }
  // Stored only once the device has accepted the text as one of its ports.
  SelectedLabel = text;
  Port = port;
  SetTimer(true);
}

void CClipFileView::OnSelectDevice(int entry) {
  m_selected = entry;
  ListSelection();
  Changed();
}

// State 1 is the panel's own mark that its clip is on the device. CClipData::Load leaves 0, 2 or 3
// behind, so after an element has used a device the panel loads again here.
void CClipFileView::PrepareDevice() {
  if (CClipData::GetLoadState() == 1) return;
  ClipWaitCursor wait;
  if (IsInternalPlayer()) {
    LoadOnPlayer(false, Audio != 0, Video != 0, 0, 0, 0);
  } else if (Device != nullptr) {
    // The load passes 0 for both first and last, not the marked points; DoPlayClip loads with the
    // marked points itself.
    clipdev::Load(Device, Port, FileName, clipdev::MakeLoadFlags(Audio != 0, Video != 0, false), 0, 0, 0, KeyDelay,
                  AudioDelay);
  }
  ClipHost().ClearCuedClip();
  // To CClipData::LoadOptions state 1 means reload, so the next element that loads a clip asks the
  // device to take it afresh.
  CClipData::SetLoadState(1);
}

bool CClipFileView::LoadOnPlayer(bool loop, bool audio, bool video, int32_t first, int32_t last, int32_t offset) {
  if (Device == nullptr) return false;
  clipdev::RebuildFG(Device);
  // Scrub mode ends with the load, even a failed one. A caller that wants it on must enable it
  // afterwards, as DoScrub does.
  ScrubMode = false;
  UpdateScrubControls();
  const bool loaded = clipdev::Load(Device, Port, FileName, clipdev::MakeLoadFlags(audio, video, loop), first, last,
                                    offset, KeyDelay, AudioDelay);
  if (loaded) {
    const int duration = clipdev::Duration(Device);
    m_slider.minimum = m_slider.selectionStart = 0;
    // The slider runs over the frames of the loaded clip, so its position can be sent as a frame
    // number.
    m_slider.maximum = m_slider.selectionEnd = duration;
    m_slider.position = 0;
  }
  return loaded;
}

// ---- transport -------------------------------------------------------------------------------------

void CClipFileView::DoStop() {
  if (Device != nullptr) clipdev::Stop(Device, Port);
  ClipHost().ClearCuedClip();
  // On the internal player the slider is a frame position and stays where it is. On other devices
  // it is a jog speed and returns to 0.
  if (!IsInternalPlayer()) m_slider.position = 0;
  ShowRecordIcon(IconRecordOff);
  ClearTransport();
  // Callers that go on to play must start the timer again after DoStop.
  SetTimer(false);
  ClipHost().Pause(500);
  if (Device != nullptr) clipdev::Jog(Device, Port, 0);
}

void CClipFileView::DoPlay() {
  if (Device == nullptr) return;
  bool answer;
  if (RecordPending) {
    // Any count above 10 makes the next timer tick flip the record icon at once.
    BlinkCounter = 999;
    BlinkPhase = 1;
    answer = clipdev::Record(Device, Port);
    RecordArmed = true;
    RecordPending = false;
  } else {
    // Registered before playing starts, so that the end-of-clip notice of a short clip also
    // reaches this panel.
    if (clipdev::IsAudio(Device)) clipdev::SetAudioNotifyTarget(this, m_window);
    PrepareDevice();
    // DoStop clears the transport flags and the timer, so it has to come before the play whose
    // answer sets them below.
    DoStop();
    answer = clipdev::Play(Device, Port, -1, -1, -1, false);
  }
  if (answer) {
    Playing = true;
    SetTimer(true);
  } else {
    ClearTransport();
    SetTimer(false);
    ShowRecordIcon(IconRecordOff);
  }
}

void CClipFileView::DoRecord() {
  if (Device == nullptr) return;
  if (SelectedLabel == InternalPlayerName) {
    ClipWaitCursor wait;
    DoStop();
    // The player is shut down while the recorder runs and started again when Invoke returns. State
    // 2 then makes the next use load the clip again.
    clipdev::Shutdown(Device, 0xFFFFFFFFu);
    Recorder.SetClipFile(FileName);
    Recorder.Invoke(1);
    clipdev::Start(Device, 0xFFFFFFFFu);
    CClipData::SetLoadState(2);
    return;
  }
  if (clipdev::IsPlugin(Device)) {
    clipdev::Record(Device, Port);
    return;
  }
  // A press while recording is under way ends it.
  if (RecordArmed && Playing) {
    DoStop();
    return;
  }
  // The button toggles. Pressed while stopped it only arms, and DoPlay starts the recording;
  // pressed during playback it starts recording at once.
  RecordArmed = !RecordArmed;
  if (RecordArmed && Playing) {
    BlinkPhase = 1;
    clipdev::Record(Device, Port);
    RecordPending = false;
  } else if (RecordArmed) {
    BlinkPhase = 0;
    RecordPending = true;
  } else {
    BlinkPhase = 0;
    RecordPending = false;
  }
  BlinkCounter = 999;
  if (RecordArmed) {
    BlinkCounter = 0;
    // Armed while stopped, the phase goes from 0 to 1 and the icon lights. Armed during playback
    // it goes from 1 to 0, and the timer lights the icon later.
    BlinkPhase = BlinkPhase ? 0 : 1;
    ShowRecordIcon(BlinkPhase == 1 ? IconRecordOn : IconRecordOff);
  } else {
    ShowRecordIcon(IconRecordOff);
  }
}

void CClipFileView::DoWind(int id) {
  if (Device == nullptr) return;
  PrepareDevice();
  m_slider.position = 0;
  bool answer = false;
  switch (id) {
    case IdRewind: answer = clipdev::Rewind(Device, Port); break;
    case IdStepBack: answer = clipdev::PrevFrame(Device, Port); break;
    case IdStepForward: answer = clipdev::NextFrame(Device, Port); break;
    case IdFastForward: answer = clipdev::FastFwd(Device, Port); break;
    default: break;
  }
  // The timer follows the position only if the device accepted the movement.
  TimerByAnswer(answer);
}

void CClipFileView::DoGoTo(int field) {
  if (Device == nullptr) return;
  PrepareDevice();
  TimerByAnswer(clipdev::GotoTimeCode(Device, Port, ReadField(field)));
}

void CClipFileView::OnTimer() {
  if (Device == nullptr) return;
  // While the focus is outside the panel the Tavisk device is not polled. Without the callback
  // polling goes on.
  if (clipdev::IsTavisk(Device) && focusInPanel && !focusInPanel()) return;
  const int32_t position = clipdev::GetTimeCode(Device, Port);
  // The field is written only on a real change, and -1 means the device has no time code to show.
  if (position != -1 && position != FieldValue(IdPosition)) SetField(IdPosition, position);
  if (RecordArmed && Playing) {
    // The icon changes on every eleventh tick, when the count passes 10.
    if (++BlinkCounter > 10) {
      BlinkCounter = 0;
      BlinkPhase = BlinkPhase ? 0 : 1;
      ShowRecordIcon(BlinkPhase == 1 ? IconRecordOn : IconRecordOff);
    }
  }
  if (StopAtOut) {
    const double rate = m_fieldRates.count(IdPosition) ? FieldRate(IdPosition) : 29.97;
    // Stops a tenth of a second's frames early: at rate 30 that is 3 frames, so an out point of
    // 100 stops the device from position 97 on.
    if (FieldValue(IdPosition) + rate / 10.0 >= double(OutPoint)) DoStop();
  }
  Changed();
}

// On the internal player a slider move is a frame to go to and counts only while scrubbing. On
// other devices it is a jog speed for as long as the button is held, and letting go stops the
// device.
void CClipFileView::OnSlider(int position, bool leftButtonDown) {
  if (leftButtonDown || IsInternalPlayer()) {
    ShuttlePosition = position;
    m_slider.position = position;
    if (Device != nullptr) {
      if (IsInternalPlayer()) {
        if (clipdev::IsScrubbing(Device)) clipdev::GotoTimeCode(Device, Port, position);
      } else if (!clipdev::Jog(Device, Port, position)) {
        // A refused jog puts the slider back, so it does not show a speed the device is not
        // running at.
        m_slider.position = 0;
      }
    }
    SetTimer(true);
  } else {
    DoStop();
  }
  Changed();
}

void CClipFileView::DoScrub() {
  if (!IsInternalPlayer() || Device == nullptr) return;
  ClipWaitCursor wait;
  // The mode as the operator saw it when pressing: the load below switches scrubbing off.
  const bool wasOn = ScrubMode;
  // In state 1 PrepareDevice would return without loading. The load it now does switches scrubbing
  // off, so the new mode has to be set after it.
  CClipData::SetLoadState(2);
  PrepareDevice();
  if (wasOn) {
    ScrubMode = false;
    ClipHost().ShowStatusMessage(0, "Scrub Mode Disabled", kGreen);
  } else {
    clipdev::EnableScrubbing(Device);
    ScrubMode = true;
    ClipHost().ShowStatusMessage(0, "Scrub Mode Enabled", kRed);
  }
  UpdateScrubControls();
}

// ---- loading ---------------------------------------------------------------------------------------

void CClipFileView::DoLoad() {
  if (Device == nullptr) return;
  ClipWaitCursor wait;
  const int32_t options = clipdev::MakeLoadFlags(Audio != 0, Video != 0, false);
  if (SelectedLabel == TaviskDDRName) {
    if (FileName.empty()) return;
    // This load passes no delays or loop frame, and the panel's values are cleared to match.
    KeyDelay = AudioDelay = LoopFrame = 0;
    ClipHost().ClearCuedClip();
    if (TaviskMode4) clipdev::Stop(Device, ZeroPort());
    if (clipdev::Load(Device, Port, FileName, options, 0, 0, 0, 0, 0)) {
      if (TaviskMode4) {
        InPoint = 0;
      } else {
        InPoint = clipdev::GetTimeCode(Device, ZeroPort());
        clipdev::GotoTimeCode(Device, ZeroPort(), InPoint);
      }
      // The out point is the last frame itself: in point 100 and duration 50 give 149.
      OutPoint = InPoint + clipdev::Duration(Device) - 1;
    } else {
      const std::string error = clipdev::GetLastError(Device);
      Message(error.empty() ? "Tavisk Event " + FileName + " could not be loaded"
                            : "Tavisk Event " + FileName + " could not be loaded\n" + error,
              MB_OK);
    }
  } else if (clipdev::IsAudio(Device)) {
    if (FileName.empty()) return;
    KeyDelay = AudioDelay = LoopFrame = 0;
    if (clipdev::Load(Device, Port, FileName, 2, 0, 0, 0, 0, 0)) {
      InPoint = 0;
      // An audio clip plays to its end, so it gets -1 as its out point and the check box is set to
      // agree.
      OutPoint = -1;
      PlayToEnd = 1;
      Mutable(IdPlayToEnd).checked = true;
      Audio = 1;
      Video = 0;
    } else {
      const std::string error = clipdev::GetLastError(Device);
      Message(error.empty() ? FileName + " could not be loaded" : FileName + " could not be loaded\n" + error, MB_OK);
    }
  } else if (clipdev::IsPlugin(Device)) {
    const int32_t pluginOptions = options | 0x23 | (PlayToEnd ? 0x40 : 0);
    if (clipdev::Load(Device, Port, FileName, pluginOptions, 0, 0, 0, KeyDelay, AudioDelay)) {
      // A plug-in decides its own range and loop setting, and the panel takes them over after the
      // load.
      InPoint = clipdev::GetTrimIn(Device);
      OutPoint = clipdev::GetTrimOut(Device);
      Loop = clipdev::GetLoop(Device) ? 1 : 0;
      Mutable(IdLoop).checked = Loop != 0;
      Audio = Video = 1;
    } else {
      Message(clipdev::ClipTitle(Device) + FileName + " could not be loaded", MB_OK);
    }
  } else {
    // The checks run from connection to file to load to length, each with its own message. The
    // first two return before the points and fields are touched.
    if (!clipdev::Connected(Device, Port)) {
      const std::string error = clipdev::GetLastError(Device);
      Message(error.empty() ? "Internal Clip Player is not available" : error, MB_OK | MB_ICONERROR);
      return;
    }
    if (FileName.empty() || clipdev::VerifyFileInfo(Device, FileName) != 1) {
      const std::string error = FileName.empty() ? std::string() : clipdev::GetLastError(Device);
      Message(error.empty() ? Format("AVI File %s Does Not Exist", FileName) : error, MB_OK | MB_ICONERROR);
      return;
    }
    if (!LoadOnPlayer(false, Audio != 0, Video != 0, 0, 0, 0)) {
      Message(FileName + " could not be loaded\n", MB_OK);
    } else if (clipdev::Duration(Device) <= clipdev::kMinCutlistSize) {
      Message(Format("File cannot be loaded.  Length must be greater than %d frames", clipdev::kMinCutlistSize), MB_OK);
    } else {
      ClipHost().ClearCuedClip();
      CClipData::SetLoadState(1);
      InPoint = 0;
      OutPoint = clipdev::Duration(Device) - 1;
    }
  }
  SetField(IdInPoint, InPoint);
  SetField(IdOutPoint, OutPoint);
  clipdev::GotoTimeCode(Device, ZeroPort(), 0);
}

void CClipFileView::DoBrowse() {
  if (Device == nullptr || !clipdev::CanBrowse(Device)) return;
  std::string path = LastBrowseFolder;
  if (!clipdev::Browse(Device, path)) return;
  // Puts the form back to the record's values first. It also overwrites FileName, so it must come
  // before the chosen path is stored.
  RestoreFromClip(false);
  FileName = path;
  Mutable(IdFile).text = path;
  const size_t at = path.find_last_of("\\/");
  // The trailing separator is kept here, unlike in FolderOf.
  if (at != std::string::npos) LastBrowseFolder = path.substr(0, at + 1);
  DoLoad();
}

void CClipFileView::DoClear() {
  if (Device == nullptr) return;
  clipdev::Clear(Device, clipdev::IsPlugin(Device) ? -1 : Board);
  CClipData::SetLoadState(2);
  FileName.clear();
  Mutable(IdFile).text.clear();
}

void CClipFileView::OnLoopClicked(bool checked) {
  Loop = checked ? 1 : 0;
  Mutable(IdLoop).checked = checked;
  Clip.SetLoop(checked);
  // The internal player is left running; other devices are stopped and sent back to frame 0.
  if (Device != nullptr && !IsInternalPlayer()) {
    clipdev::Stop(Device, ZeroPort());
    m_slider.position = 0;
    clipdev::GotoTimeCode(Device, ZeroPort(), 0);
  }
  Changed();
}

void CClipFileView::OnPlayToEndClicked(bool checked) {
  PlayToEnd = checked ? 1 : 0;
  Mutable(IdPlayToEnd).checked = checked;
  Changed();
}

void CClipFileView::OnFileEdited(const std::string& text) {
  // The name is cut to 256 characters, and the control shows the cut text so that both agree.
  FileName = text.substr(0, 256);
  Mutable(IdFile).text = FileName;
  // "Loa&d" becomes the default button.
  Changed();
}

void CClipFileView::DoPlayClip() {
  if (Device == nullptr) return;
  ClipWaitCursor wait;
  const int32_t last = PlayToEnd ? -1 : OutPoint;
  const int32_t options = clipdev::MakeLoadFlags(Audio != 0, Video != 0, Loop != 0);
  const bool internal = IsInternalPlayer();
  // With in point 10 an out point of 40 is refused and 41 accepted. Playing to the end skips the
  // test, since the length is then not fixed by the out point.
  if (internal && OutPoint - InPoint <= clipdev::kMinCutlistSize && !PlayToEnd) {
    Message(Format("Clip length must be greater than %d frames", clipdev::kMinCutlistSize), MB_OK | MB_ICONWARNING);
    return;
  }
  bool answer = false;
  bool showStopped = false;
  if (Loop || clipdev::IsPlugin(Device)) {
    if (!internal) {
      clipdev::Load(Device, Port, FileName, options, InPoint, last, 0, KeyDelay, AudioDelay);
      clipdev::LoopFrame(Device, LoopFrame);
    } else {
      // Loads the range without looping first, which sets up the slider and gives the duration
      // needed when the range has no fixed end.
      LoadOnPlayer(false, Audio != 0, Video != 0, InPoint, last, 0);
      const int32_t end = last == -1 ? clipdev::Duration(Device) : last;
      if (LoopFrame == 0) {
        clipdev::Load(Device, Port, FileName, options, InPoint, last, 0, KeyDelay, AudioDelay);
        clipdev::LoopFrame(Device, 0);
      } else if (LoopFrame > InPoint && LoopFrame < end) {
        clipdev::Load(Device, Port, FileName, options, LoopFrame, last, 0, KeyDelay, AudioDelay);
        clipdev::LoopFrame(Device, LoopFrame);
      } else {
        Message(CClipData::kLoopFrameRefusal, MB_OK);
      }
    }
    // The device now holds a marked or looping range, so the next PrepareDevice has to load the
    // clip again.
    CClipData::SetLoadState(2);
    if (clipdev::IsTavisk(Device) && Loop)
      answer = clipdev::Play(Device, Port, InPoint, OutPoint, InPoint, true);
    else
      answer = clipdev::Play(Device, Port, -1, -1, -1, Loop != 0);
  } else if (internal) {
    LoadOnPlayer(false, Audio != 0, Video != 0, InPoint, OutPoint, 0);
    clipdev::Play(Device, Port, -1, -1, -1, false);
    CClipData::SetLoadState(2);
    // The play command has been sent, but the form keeps its stopped look and the timer stays off.
    showStopped = true;
  } else if (clipdev::IsTavisk(Device)) {
    PrepareDevice();
    clipdev::Play(Device, Port, InPoint, last, -1, false);
    showStopped = true;
  } else if (clipdev::IsAudio(Device)) {
    PrepareDevice();
    clipdev::GotoTimeCode(Device, Port, InPoint);
    clipdev::SetAudioNotifyTarget(this, m_window);
    answer = clipdev::Play(Device, Port, -1, -1, -1, false);
  } else {
    DoStop();
    clipdev::GotoTimeCode(Device, Port, InPoint);
    ClipHost().Pause(500);
    // This device gets no range with the play command, so OnTimer watches for the out point. The
    // flag must be set after DoStop, which clears it.
    StopAtOut = true;
    answer = clipdev::Play(Device, Port, -1, -1, -1, false);
  }
  if (answer && !showStopped) {
    Playing = true;
    SetTimer(true);
  } else {
    ClearTransport();
    SetTimer(false);
    ShowRecordIcon(IconRecordOff);
  }
}

void CClipFileView::OnAudioNotify() {
  // After a stop by the operator Playing is already false, and a late notice then moves nothing.
  if (Playing) {
    DoStop();
    PrepareDevice();
    if (Device != nullptr) TimerByAnswer(clipdev::GotoTimeCode(Device, Port, ReadField(IdInPoint)));
  }
  if (clipdev::AudioNotifyTarget() == this) clipdev::SetAudioNotifyTarget(nullptr);
  Changed();
}

// ---- outside operations ----------------------------------------------------------------------------

void CClipFileView::SelectBoard(int board) {
  if (Device == nullptr) return;
  ClipWaitCursor wait;
  // If the device refuses the board, the panel shows the one that is really active.
  if (!clipdev::SetActiveBoard(Device, Port, board)) board = clipdev::GetActiveBoard(Device, Port);
  Board = board;
  Changed();
}

void CClipFileView::SetDelays(int32_t keyDelay, int32_t audioDelay, int32_t loopFrame) {
  // Written to the panel and the record together, so a later RestoreFromClip does not bring the
  // old delays back. The delays travel with a load, hence state 2.
  KeyDelay = Clip.KeyDelay = keyDelay;
  AudioDelay = Clip.AudioDelay = audioDelay;
  LoopFrame = Clip.LoopFrame = loopFrame;
  CClipData::SetLoadState(2);
}

void CClipFileView::RestartPlayer() {
  if (Device == nullptr) return;
  ClipWaitCursor wait;
  DoStop();
  clipdev::Shutdown(Device, 0xFFFFFFFFu);
  clipdev::Start(Device, 0xFFFFFFFFu);
  CClipData::SetLoadState(2);
}

bool CClipFileView::IsServerPlayer() const { return Device != nullptr && clipdev::HardwareIsServer(Device); }

void CClipFileView::ClosePropertiesDialog() { PropertiesDialog.reset(); }

void CClipFileView::DoProperties() {
  // One dialog at a time; it is given a pointer to this panel, and OnDestroy destroys it.
  if (PropertiesDialog) return;
  PropertiesDialog = std::make_unique<CAVIKeyDelay>(KeyDelay, AudioDelay, LoopFrame, this);
  PropertiesDialog->OnInitDialog();
  if (openPropertiesDialog) openPropertiesDialog(*PropertiesDialog);
}

void CClipFileView::OnTimeCodeChanged(int field, int frames) {
  // Changes caused by SetField are ignored here, or each tick that writes the position would stop
  // its own timer.
  if (m_writingField) return;
  m_fieldFrames[field] = frames;
  // A position being typed would be overwritten by the next tick, so the timer stops.
  if (field == IdPosition) SetTimer(false);
  if (field == IdInPoint) InPoint = frames;
  if (field == IdOutPoint) OutPoint = frames;
  Changed();
}

void CClipFileView::OnBoardChanged(double value) { SelectBoard(int(value)); }

void CClipFileView::OnInitialUpdate() {
  // Has to be read before SetDevice below, which fills DeviceName in either case.
  m_deviceSetBeforeOpening = !DeviceName.empty();
  const std::string before = DeviceName;
  SetDevice(QuonName);
  ClipHost().PlaceClipPanel();
  Mutable(IdStop).icon = IconStop;
  Mutable(IdPlay).icon = IconPlay;
  Mutable(IdRewind).icon = IconRewind;
  Mutable(IdFastForward).icon = IconFastForward;
  Mutable(IdStepForward).icon = IconStepForward;
  Mutable(IdStepBack).icon = IconStepBack;
  Mutable(IdRecord).icon = IconRecordOff;
  SetField(IdPosition, 0);
  SetField(IdInPoint, 0);
  SetField(IdOutPoint, 0);
  FillDeviceList();
  // The remembered points return to the fields only for a Quon port that is still there. A time
  // code of -1 and an out point of -1 are shown as 0.
  if (Port != -1 && clipdev::Quon() != nullptr && clipdev::GetPortKind(clipdev::Quon(), Port) == 2 &&
      clipdev::IsQuon(Device)) {
    SetField(IdPosition, std::max(0, clipdev::GetTimeCode(Device, Port)));
    SetField(IdInPoint, LastInPoint);
    SetField(IdOutPoint, LastOutPoint == -1 ? 0 : LastOutPoint);
  }
  m_slider = SliderState{};
  if (CPrimitive* element = ClipHost().CurrentClipElement()) OnUpdate(1, element);
  if (m_deviceSetBeforeOpening) RestoreFromClip(true);
  m_opened = true;
  Changed();
}

void CClipFileView::OnUpdate(int hint, CPrimitive* element) {
  if (hint == 1 && element != nullptr) LoadFromElement(element);
}

void CClipFileView::DoOK() {
  // The device is stopped before the panel closes, so it does not go on playing with no panel to
  // control it.
  if (Port != -1 && Device != nullptr) {
    clipdev::Stop(Device, Port);
    m_slider.position = 0;
    ShowRecordIcon(IconRecordOff);
    ClearTransport();
  }
  SetTimer(false);
  if (closePanel) closePanel();
}

void CClipFileView::OnDestroy() {
  SetTimer(false);
  ClipHost().SaveClipPanelLayout();
  PropertiesDialog.reset();
  if (clipdev::AudioNotifyTarget() == this) clipdev::SetAudioNotifyTarget(nullptr);
}

void CClipFileView::OnCommand(int id) {
  switch (id) {
    case IdRewind:
    case IdStepBack:
    case IdStepForward:
    case IdFastForward: DoWind(id); break;
    case IdStop: DoStop(); break;
    case IdPlay: DoPlay(); break;
    case IdRecord: DoRecord(); break;
    case IdGoTo: DoGoTo(IdPosition); break;
    case IdGoToIn: DoGoTo(IdInPoint); break;
    case IdGoToOut: DoGoTo(IdOutPoint); break;
    case IdMarkIn:
      // The mark goes to the member and to the field, because ComposeClip reads the field while
      // playing uses the member.
      InPoint = ReadField(IdPosition);
      SetField(IdInPoint, InPoint);
      break;
    case IdMarkOut:
      OutPoint = ReadField(IdPosition);
      SetField(IdOutPoint, OutPoint);
      break;
    case IdSave: DoSave(); break;
    case IdRecall: DoRecall(); break;
    case IdTimelineAdd: DoTimelineAdd(); break;
    case IdTimelineUpdate: DoTimelineUpdate(); break;
    case IdPlayClip: DoPlayClip(); break;
    case IdLoad: DoLoad(); break;
    case IdBrowse: DoBrowse(); break;
    case IdClear: DoClear(); break;
    case IdProperties: DoProperties(); break;
    case IdScrub: DoScrub(); break;
    case IdConfigure:
      // The device receives the address of Port and may change the panel's port.
      if (Device != nullptr) clipdev::Configure(Device, &Port);
      break;
    // DoOK has asked for the panel to be closed, so Changed is not called after it.
    case IdOK: DoOK(); return;
    default: return;
  }
  Changed();
}

// ---- clip files and the timeline -------------------------------------------------------------------

bool CClipFileView::ComposeClip() {
  // The port is read from the selected label again, and a label the device does not know stops the
  // save before the record is touched.
  const int32_t port = Device != nullptr ? clipdev::GetPortFromLabel(Device, SelectedLabel) : -1;
  if (port == -1) {
    Message(Format("Cannot save Clip Data : Invalid device : %s\n", SelectedLabel), MB_OK | MB_ICONERROR);
    return false;
  }
  InPoint = FieldValue(IdInPoint);
  OutPoint = PlayToEnd ? -1 : FieldValue(IdOutPoint);
  // The length is out minus in, so 10 and 40 give 30. Equal points give 0, which DoTimelineAdd
  // does not add.
  Clip.SetClip({port, SelectedLabel, InPoint, OutPoint, OutPoint - InPoint});
  Clip.FileName = FileName;
  // The Quon device's ports do not loop (the panel names the device by its port entries).
  Clip.SetLoop(DeviceName == QuonName || clipdev::IsQuon(Device) ? false : Loop != 0);
  Clip.SetAudio(Audio != 0);
  Clip.SetVideo(Video != 0);
  Clip.SetFlags(CClipData::FlagPlayToEnd, PlayToEnd != 0);
  Clip.KeyDelay = KeyDelay;
  Clip.AudioDelay = AudioDelay;
  Clip.LoopFrame = LoopFrame;
  // The panel's clip counts as its own again, so PrepareDevice does not reload it.
  CClipData::SetLoadState(1);
  Clip.ClipFilePath.clear();
  if (ClipHost().HasMainFrame() && !m_clipId.empty()) {
    // The path is built from the first line of the clip's title, cut to 80 characters: "Intro"
    // gives "Intro.ccf" in the clip folder.
    std::string id = m_clipId.substr(0, m_clipId.find_first_of("\r\n"));
    if (id.size() > 80) id.resize(80);
    Clip.ClipFilePath = (std::filesystem::path(ClipHost().GetAssetDirectory("Clip Files")) / (id + ".ccf")).string();
  }
  return true;
}

// With deviceCheck the stored device is selected first, and a failure there returns before the
// values are copied. Without it the selection stays and only the values are taken over.
void CClipFileView::RestoreFromClip(bool deviceCheck) {
  const std::string label = Clip.DeviceLabel;
  if (deviceCheck) {
    SelectDeviceByLabel(label);
    const bool portMatches = Device != nullptr && clipdev::GetPortFromLabel(Device, label) == Clip.Port;
    // A plug-in is accepted by its connection on the stored port even if its label does not give
    // that port.
    const bool pluginOnPort = Device != nullptr && clipdev::IsPlugin(Device) && clipdev::Connected(Device, Clip.Port);
    if (!portMatches && !pluginOnPort) {
      Message(Format("Cannot restore Clip Data : Invalid device : %s\n", label), MB_OK | MB_ICONERROR);
      return;
    }
    // A clip can be restored before the list has been filled, and the search below needs its
    // entries.
    if (m_entries.empty()) FillDeviceList();
    const bool prefixLabel = label == InternalPlayerName || label == TaviskDDRName || label == AudioName ||
                             clipdev::IsPlugin(Device);
    int found = -1;
    for (size_t i = 0; i < m_entries.size() && found == -1; ++i) {
      const DeviceEntry& entry = m_entries[i];
      if (prefixLabel) {
        // These devices are found by the start of their entry. Quon entries also contain port
        // texts that may differ from the stored label, so they are matched by port number.
        if (entry.text.rfind(label, 0) == 0) found = int(i);
      } else if (entry.device != nullptr && clipdev::GetPortFromLabel(entry.device, entry.text) == Clip.Port) {
        found = int(i);
      }
    }
    if (found == -1) {
      Message(Format("Device not configured : %s.\n", label), MB_OK | MB_ICONERROR);
      return;
    }
    SelectedLabel = label;
    m_selected = found;
    ListSelection();
  }
  InPoint = Clip.InPoint;
  SetField(IdInPoint, InPoint);
  OutPoint = Clip.OutPoint;
  FileName = Clip.FileName;
  Mutable(IdFile).text = FileName;
  Loop = Clip.GetLoop() ? 1 : 0;
  Audio = Clip.GetAudio() ? 1 : 0;
  Video = Clip.GetVideo() ? 1 : 0;
  KeyDelay = Clip.KeyDelay;
  AudioDelay = Clip.AudioDelay;
  LoopFrame = Clip.LoopFrame;
  // Either sign is enough: an out point of -1 or the flag in the record.
  PlayToEnd = (OutPoint == -1 || Clip.HasFlags(CClipData::FlagPlayToEnd)) ? 1 : 0;
  Mutable(IdPlayToEnd).checked = PlayToEnd != 0;
  Mutable(IdLoop).checked = Loop != 0;
  // The field shows 0 for a clip without a fixed end, while OutPoint keeps -1.
  SetField(IdOutPoint, OutPoint == -1 ? 0 : OutPoint);
}

bool CClipFileView::SaveClipFile(const std::string& path, bool ask) {
  std::error_code ec;
  // With the error code an unreadable path counts as not existing instead of throwing, and the
  // write below then reports the problem.
  if (ask && std::filesystem::exists(path, ec)) {
    if (AskUser(Format("%s already exists. \nDo you want to replace it?", path), "", MB_YESNO | MB_ICONWARNING) == IDNO)
      return false;
  }
  if (!ComposeClip()) return false;
  try {
    WriteClipFile(path, Clip);
  } catch (const std::exception& error) {
    Message(std::string("Cannot save Clip Data : ") + error.what(), MB_OK | MB_ICONERROR);
    return false;
  }
  // The title changes only after a successful write, so a failed save keeps the old one.
  m_clipId = ClipTitleOf(path);
  Mutable(IdClipId).text = m_clipId;
  return true;
}

bool CClipFileView::ReadClipFile(const std::string& path) {
  ClipWaitCursor wait;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    Message(Format("%s does not exist.", path), MB_OK | MB_ICONWARNING);
    return false;
  }
  // Read into a scratch record, so a damaged file leaves the panel's clip unchanged.
  CClipData read;
  try {
    // The qualifier is needed because this method hides the free function of the same name.
    kesto::ReadClipFile(path, read);
  } catch (const std::exception& error) {
    Message(Format("%s is not a clip file.", path) + " " + error.what(), MB_OK | MB_ICONWARNING);
    return false;
  }
  Clip = read;
  RestoreFromClip(true);
  m_clipId = ClipTitleOf(path);
  Mutable(IdClipId).text = m_clipId;
  if (IsInternalPlayer()) {
    LoadOnPlayer(false, Audio != 0, Video != 0, 0, 0, 0);
  } else if (Device != nullptr) {
    m_slider.position = 0;
    clipdev::Load(Device, Port, FileName, clipdev::MakeLoadFlags(Audio != 0, Video != 0, false), 0, 0, 0, KeyDelay,
                  AudioDelay);
  }
  ClipHost().ClearCuedClip();
  // Marks the clip as loaded by the panel, so that the PrepareDevice call in DoRecall does not
  // load it a second time.
  CClipData::SetLoadState(1);
  if (Device != nullptr) clipdev::GotoTimeCode(Device, ZeroPort(), 0);
  Mutable(IdLoop).checked = Loop != 0;
  Changed();
  return true;
}

bool CClipFileView::LoadFromElement(CPrimitive* element) {
  auto* holder = dynamic_cast<IClipRecordHolder*>(element);
  if (holder == nullptr || !holder->IsClip()) return false;
  if (!holder->CopyClipRecord(Clip)) return false;
  // Selecting a device rewrites the audio and video bits. For a plug-in clip with flags 3 the
  // restore leaves 0, and adding the saved flags brings back 3, from which Video and Audio are
  // read again.
  const int32_t flags = Clip.Flags;
  RestoreFromClip(true);
  Clip.Flags |= flags;
  Video = Clip.GetVideo() ? 1 : 0;
  Audio = Clip.GetAudio() ? 1 : 0;
  Changed();
  return true;
}

void CClipFileView::DoSave() {
  if (!fileDialog) return;
  FileDialogRequest request{true, "ccf", "Clip.ccf", kClipFilter, LastSaveFolder};
  std::string path;
  if (!fileDialog(request, path)) return;
  SaveClipFile(path, false);
  LastSaveFolder = FolderOf(path);
}

void CClipFileView::DoRecall() {
  FileDialogRequest request{false, "ccf", "", kClipFilter, LastRecallFolder};
  std::string path;
  if (fileDialog && fileDialog(request, path)) {
    ReadClipFile(path);
    LastRecallFolder = FolderOf(path);
  }
  // Reached after a cancelled dialog too: the clip the panel already has is prepared and sent to
  // its in point.
  if (Device == nullptr) return;
  PrepareDevice();
  TimerByAnswer(clipdev::GotoTimeCode(Device, Port, ReadField(IdInPoint)));
}

void CClipFileView::DoTimelineAdd() {
  if (!ComposeClip()) return;
  // A plug-in is given the marked range, the loop setting and the loop frame before it is asked to
  // add the clip.
  if (clipdev::IsPlugin(Device)) {
    const int32_t options = clipdev::MakeLoadFlags(Audio != 0, Video != 0, Loop != 0) | (PlayToEnd ? 0x40 : 0);
    clipdev::Load(Device, Port, FileName, options, InPoint, PlayToEnd ? -1 : OutPoint, 0, KeyDelay, AudioDelay);
    clipdev::LoopFrame(Device, LoopFrame);
  }
  const HRESULT result = clipdev::TimelineAdd(Device);
  // E_NOTIMPL is itself a negative HRESULT, so it must be tested before the general failure.
  if (result == E_NOTIMPL) {
    if (Clip.Length != 0) ClipHost().AddClipElement(Clip);
    CClipData::SetLoadState(2);
  } else if (result < 0) {
    Message("Cannot add clip to timeline", MB_OK);
  }
}

void CClipFileView::DoTimelineUpdate() {
  ComposeClip();
  const HRESULT result = clipdev::SetClipData(Device, Clip);
  // A device with its own timeline has finished the job at this point, or reports why not. Only
  // E_NOTIMPL goes on to the selected element.
  if (result < 0 && result != E_NOTIMPL) {
    Message("Cannot update clip on timeline", MB_OK);
    return;
  }
  if (result != E_NOTIMPL) return;
  ClipHost().EditSelectedClipElement([this](CClipData& record, int inFrame, int& outFrame) {
    record.InPoint = InPoint;
    if (PlayToEnd) {
      record.OutPoint = -1;
    } else {
      if (OutPoint == -1) {
        OutPoint = clipdev::Duration(Device);
        SetField(IdOutPoint, OutPoint);
      }
      record.OutPoint = OutPoint;
      // The element's end moves with the new length: starting at frame 200 with points 10 and 60
      // it ends at 250. A clip that plays to its end leaves the element's end alone.
      outFrame = inFrame + OutPoint - InPoint;
    }
    record.SetLoop(Loop == 1);
    record.FileName = FileName;
    record.KeyDelay = KeyDelay;
    record.AudioDelay = AudioDelay;
    record.LoopFrame = LoopFrame;
    // The element's record has changed, so what is on the device no longer counts as loaded.
    CClipData::SetLoadState(2);
  });
}

}  // namespace kesto
