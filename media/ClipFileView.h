#pragma once
// The clip control panel: the operator's console for the clip devices (the Quon board ports, the
// internal clip player, the Tavisk DDR clip server, the audio device and the plug-ins' clip devices).
// The operator picks a device and port, runs its transport (stop, play, rewind, fast forward, single
// steps, record, shuttle, scrub), marks in and out points, loads a clip file, keeps the clip as a ".ccf"
// clip file and recalls it, and hands it to the scene as a clip element or to a plug-in device's own
// timeline.
//
// `CClipFileDoc` holds no data. `CClipFileView` is the panel without Qt: it keeps the state of every
// control of the form by the form's ids (enabled, shown, text, check, value) and the transport state;
// the Qt form shows that state, hands the operator's input to the commands below and runs the position
// timer while `TimerRunning` is set (every 100 ms, `OnTimer`). Other subsystems reach the open panel
// through `FirstOpen` (the application's `GetClipFileView`).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "media/ClipData.h"
#include "media/MxRecorder.h"
#include "platform/MessageHub.h"
#include "platform/WinTypes.h"

namespace kesto {

class IClipControl;
class CPrimitive;
class CAVIKeyDelay;

// A ".ccf" clip file: exactly one clip record, version 5, with no class header. Writing goes to a
// temporary file beside the target that replaces it only when whole. Both throw ArchiveException.
void WriteClipFile(const std::string& path, const CClipData& clip);
void ReadClipFile(const std::string& path, CClipData& clip);

class CClipFileDoc {
public:
  static constexpr const char* kTitle = "Clip Control Panel";
  std::string GetTitle() const { return kTitle; }
  // The title stays whatever is asked.
  void SetTitle(const std::string&) {}
};

class CClipFileView {
public:
  // Control ids of the form (dialog template 305).
  enum Control : int {
    IdDeviceList = 1827, IdBoard = 4781, IdBoardLabel = 4788, IdConfigure = 4789, IdPosition = 1828,
    IdGoTo = 1844, IdRecord = 1843, IdRewind = 1831, IdStepBack = 1832, IdStop = 1833, IdPlay = 1834,
    IdStepForward = 1835, IdFastForward = 1836, IdSlider = 1855, IdScrub = 4779, IdFileLabel = 2115,
    IdFile = 2110, IdProperties = 2718, IdLoad = 2112, IdBrowse = 2111, IdClear = 2116, IdMarkIn = 1837,
    IdInPoint = 1829, IdGoToIn = 1839, IdMarkOut = 1838, IdOutPoint = 1830, IdGoToOut = 1840,
    IdPlayToEnd = 2026, IdLoop = 2109, IdSave = 1845, IdRecall = 1846, IdTimelineAdd = 1854,
    IdTimelineUpdate = 2173, IdPlayClip = 1959, IdOK = 1842, IdClipId = 1841, IdRecorder = 2795
  };
  // Icons of the transport buttons.
  enum Icon : int {
    IconStop = 306, IconPlay = 307, IconRewind = 308, IconFastForward = 309, IconStepForward = 310,
    IconStepBack = 311, IconRecordOff = 312, IconRecordOn = 313
  };
  static constexpr int kTimerId = 33161;
  static constexpr int kTimerMilliseconds = 100;
  static constexpr const char* kLayoutName = "Clip File";
  static constexpr const char* kNoDevices = "No devices connected";
  static constexpr COLORREF kScrubOnColour = 0xFF0000;  // RGB(0, 0, 255)

  struct ControlState {
    bool enabled = true;
    bool shown = true;
    bool checked = false;
    std::string text;
    COLORREF textColour = COLORREF(-1);  // -1: the button-text colour
    int icon = 0;
  };
  struct DeviceEntry {
    std::string text;
    IClipControl* device = nullptr;
  };
  struct SliderState {
    int minimum = -100, maximum = 100, selectionStart = -100, selectionEnd = 100, position = 0;
  };
  // A file dialog of "&Save" and "&Recall": the view answers the chosen path, or false when cancelled.
  struct FileDialogRequest {
    bool save = false;
    std::string defaultExtension;  // "ccf"
    std::string fileName;          // "Clip.ccf" for saving
    std::string filter;
    std::string folder;
  };
  using FileDialog = std::function<bool(const FileDialogRequest& request, std::string& path)>;

  explicit CClipFileView(CClipFileDoc* document = nullptr);
  ~CClipFileView();
  CClipFileView(const CClipFileView&) = delete;
  CClipFileView& operator=(const CClipFileView&) = delete;

  // The first open panel, or none.
  static CClipFileView* FirstOpen();
  CClipFileDoc* GetDocument() const { return m_document; }

  // ---- the form ----
  const ControlState& State(int id) const;
  bool IsEnabled(int id) const { return State(id).enabled; }
  const std::vector<DeviceEntry>& Entries() const { return m_entries; }
  int SelectedEntry() const { return m_selected; }
  const SliderState& Slider() const { return m_slider; }
  int FieldValue(int timeCodeField) const;  // 1828, 1829 or 1830
  double FieldRate(int timeCodeField) const;
  int BoardValue() const { return Board; }
  int BoardMinimum() const { return 1; }
  int BoardMaximum() const { return BoardCount < 1 ? 1 : BoardCount; }
  const std::string& ClipId() const { return m_clipId; }
  // Called after every change of the form's state.
  std::function<void()> onChanged;
  // The open file dialogs of "&Save" and "&Recall" (none: cancelled) and "AVI Properties" opening.
  FileDialog fileDialog;
  std::function<void(CAVIKeyDelay& dialog)> openPropertiesDialog;
  // Whether the input focus is in the panel's frame window or one of its children (none: it is).
  std::function<bool()> focusInPanel;
  // Moves the input focus to the file field; when it was in a window outside the panel, it goes back
  // there at once.
  std::function<void()> focusFileField;
  // The document template closes its documents, which closes the panel ("OK").
  std::function<void()> closePanel;

  // ---- the operator's input ----
  void OnInitialUpdate();
  // The document's current node holds a clip element (hint 1).
  void OnUpdate(int hint, CPrimitive* element);
  void OnSelectDevice(int entry);
  void OnFileEdited(const std::string& text);
  void OnPlayToEndClicked(bool checked);
  void OnLoopClicked(bool checked);
  void OnTimeCodeChanged(int field, int frames);  // the change events of 1828, 1829 and 1830
  void OnBoardChanged(double value);              // the change event of 4781
  void OnSlider(int position, bool leftButtonDown);
  void OnCommand(int id);
  void OnTimer();
  // The audio device's end-of-clip notice.
  void OnAudioNotify();
  void OnDestroy();

  // ---- operations used from outside ----
  void SelectBoard(int board);
  void SetDelays(int32_t keyDelay, int32_t audioDelay, int32_t loopFrame);
  void RestartPlayer();
  bool IsServerPlayer() const;
  bool LoadFromElement(CPrimitive* element);
  bool SaveClipFile(const std::string& path, bool ask);
  bool ReadClipFile(const std::string& path);
  bool ComposeClip();
  void RestoreFromClip(bool deviceCheck);
  // The entry text of the selected device (for the clip properties dialog).
  const std::string& GetSelectedLabel() const { return SelectedLabel; }
  IClipControl* GetDevice() const { return Device; }
  void ClosePropertiesDialog();

  // ---- members ----
  CClipData Clip;
  std::string DeviceName;
  IClipControl* Device = nullptr;  // not owned
  std::string QuonName, MatroxName, InternalPlayerName, TaviskDDRName, AudioName;
  std::string SelectedLabel;
  int32_t Port = -1;
  int32_t Board = 1, BoardCount = 1;
  int32_t InPoint = 0, OutPoint = 0;
  int PlayToEnd = 0, Loop = 0, Audio = 1, Video = 1;
  std::string FileName;
  int32_t KeyDelay = 0, AudioDelay = 0, LoopFrame = 0;
  bool TaviskMode4 = false;
  int ShuttlePosition = 0;
  bool TimerRunning = false, RecordArmed = false, RecordPending = false, Playing = false, StopAtOut = false;
  std::unique_ptr<CAVIKeyDelay> PropertiesDialog;
  CMxRecorder Recorder;  // the hidden recorder control 2795

  // Class-wide values shared by every panel of the run.
  static int32_t LastPort, LastInPoint, LastOutPoint;
  static std::string LastSaveFolder, LastRecallFolder, LastBrowseFolder;
  static bool ScrubMode;
  static int BlinkCounter, BlinkPhase;

private:
  ControlState& Mutable(int id);
  void Changed();
  void SetTimer(bool on);
  void TimerByAnswer(bool answer);
  void FillDeviceList();
  void SelectDeviceByLabel(const std::string& label);
  void SetDevice(const std::string& name);
  void EnableForDevice(bool fileDevice);
  void UpdateScrubControls();
  void EnableAll(bool enable);
  void ListSelection();
  void PrepareDevice();
  bool LoadOnPlayer(bool loop, bool audio, bool video, int32_t first, int32_t last, int32_t offset);
  void ClearTransport();
  void DoStop();
  void DoPlay();
  void DoRecord();
  void DoWind(int id);
  void DoGoTo(int field);
  void DoLoad();
  void DoBrowse();
  void DoClear();
  void DoPlayClip();
  void DoScrub();
  void DoSave();
  void DoRecall();
  void DoTimelineAdd();
  void DoTimelineUpdate();
  void DoProperties();
  void DoOK();
  void ShowRecordIcon(int icon);
  void SetField(int field, int frames);
  int ReadField(int field);
  double MainRate() const;
  bool IsInternalPlayer() const;
  int32_t ZeroPort() const;
  void Message(const std::string& text, unsigned type);

  CClipFileDoc* m_document;
  std::map<int, ControlState> m_controls;
  std::vector<DeviceEntry> m_entries;
  int m_selected = -1;
  SliderState m_slider;
  std::map<int, int> m_fieldFrames;
  std::map<int, double> m_fieldRates;
  std::string m_clipId;
  bool m_writingField = false;
  bool m_opened = false;
  bool m_deviceSetBeforeOpening = false;
  // The window the audio device tells of the end of a sound; 0 without a message hub.
  ReceiverId m_window = 0;
};

}  // namespace kesto
