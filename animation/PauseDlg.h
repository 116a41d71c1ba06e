#pragma once
// "Pause Options": where a pause sits on a transition or a text window ("Pause At") and what releases it
// ("Pause For": a key press, a delay, a GPI input or a replay), with an optional ease; and the two-line
// description of a pause that the events page and the text-animation page show. The model holds every
// rule of the dialog; the Qt view in ui/ only shows it.

#include <cstdint>
#include <string>
#include <vector>

namespace kesto {

class CSceneGraph;

// Pause positions ("Pause At", the PauseEnabled value; 0 is no pause on a key) and kinds ("Pause For").
enum PausePosition : int32_t {
  kPauseAt = 0, kPauseBefore = 1, kPauseRowBegin = 2, kPauseRowEnd = 3, kPauseWindowFull = 4, kPauseAfter = 5,
  kPauseCenterLast = 6,
};
enum PauseKind : int32_t { kPauseKeystroke = 1, kPauseTimeout = 2, kPauseGpi = 3, kPauseReplay = 4 };

// The description of a pause: "Pause for <kind>" (or "No Pause"), CR LF, and where it sits. value is the
// delay for kind 2 and the GPI number for kind 3; frame is the canvas's current frame; windowKind 1 reads
// rows as words (a crawl).
std::string DescribePause(int32_t position, int32_t kind, int32_t value, float frameRate, int32_t windowKind,
                          int32_t frame);
// "%02ld:%02ld:%02ld:%02ld" at the rate taken to the nearest whole number.
std::string PauseTimecode(int32_t frames, float frameRate);

// What the dialog asks of the program: the canvas, its scene and the document's views.
class IPauseDlgHost {
public:
  virtual ~IPauseDlgHost() = default;
  virtual int32_t CurrentFrame() const { return 0; }
  // The application's current frame rate (from the time-window list); 0 when unknown.
  virtual float CurrentFrameRate() const { return 0.0f; }
  virtual CSceneGraph* CurrentScene() const { return nullptr; }
  // The scene is the document's current one: its views get hint 3 after the restore.
  virtual bool IsDocumentScene(CSceneGraph* scene) const { (void)scene; return false; }
  virtual void NotifyTiming() {}
  // Command 32908 "Go to end" to the canvas view.
  virtual void GoToEnd() {}
};
// The program's host; without one the dialog works on its own fields only.
void SetPauseDlgHost(IPauseDlgHost* host);  // not owned
IPauseDlgHost* GetPauseDlgHost();

class CPauseDlg {
public:
  static constexpr int32_t kDialogId = 338;
  static constexpr const char* kTitle = "Pause Options";
  enum ControlId {
    kAtList = 2072, kInRadio = 2821, kOutRadio = 2822, kValueEdit = 2824, kValueSpin = 5077, kEaseButton = 2196,
    kKeystrokeRadio = 2073, kTimeoutRadio = 2074, kTimeoutEdit = 2076, kGpiRadio = 2075, kGpiList = 2077,
    kReplayRadio = 2905,
  };
  // The text-animation page, when it owns the dialog: its apply step runs as the position value moves.
  class IOwnerPage {
  public:
    virtual ~IOwnerPage() = default;
    virtual void ApplyPauseDialog(CPauseDlg& dialog) = 0;
  };

  explicit CPauseDlg(IOwnerPage* owner = nullptr);
  ~CPauseDlg();
  CPauseDlg(const CPauseDlg&) = delete;
  CPauseDlg& operator=(const CPauseDlg&) = delete;

  // Fields the caller sets before running the dialog and reads after OK.
  int32_t pausePosition = kPauseAfter;
  float positionValue = 0.0f;
  int32_t pauseKind = kPauseKeystroke;
  int32_t delay = 0;
  int32_t gpi = -1;
  float frameRate = 29.97f;
  bool textWindowMode = false;
  int32_t windowKind = 0;  // 1 crawl, 2 roll, 6 type-on
  int32_t easeKind = -1;
  int32_t easeLength = 0;

  // Opening: the lists are filled, the scene's animations are kept for the restore at Close.
  void OnInitDialog();
  // Closing (OK or Cancel): the scene's animations come back as they were.
  void Close();
  bool IsInitialised() const { return m_initialised; }

  // ---- what the view shows ----
  struct Entry {
    std::string text;
    int32_t data;
  };
  const std::vector<Entry>& AtEntries() const { return m_atEntries; }
  int SelectedAtEntry() const;
  bool InEnabled() const { return pausePosition == kPauseBefore || pausePosition == kPauseAfter; }
  bool InChecked() const { return pausePosition != kPauseAfter; }
  bool OutChecked() const { return pausePosition == kPauseAfter; }
  bool ValueEnabled() const { return pausePosition == kPauseCenterLast; }
  std::string ValueText() const;
  bool EaseEnabled() const { return !textWindowMode || pausePosition == kPauseCenterLast; }
  bool TimeoutEnabled() const { return pauseKind == kPauseTimeout; }
  bool GpiEnabled() const { return m_gpiAvailable; }
  bool GpiListEnabled() const { return m_gpiAvailable && pauseKind == kPauseGpi; }
  bool ReplayShown() const { return m_owner != nullptr; }
  const std::vector<Entry>& GpiEntries() const { return m_gpiEntries; }
  int SelectedGpiEntry() const;
  std::string Describe(int32_t frame) const;

  // ---- what the operator does ----
  void ChooseAt(int entry);
  void ClickIn();
  void ClickOut();
  void SetKind(int32_t kind);
  void SetDelay(int32_t frames) { delay = frames; }
  void ChooseGpi(int entry);
  // The value edit: taken only when the whole text is a number and the dialog is shown.
  bool EditValue(const std::string& text);
  // "&Ease": the ease dialog with the kind, length and rate; false on Cancel.
  bool RunEase();

private:
  void FillGpiList();
  void Prepare(bool restore);

  IOwnerPage* m_owner;
  std::vector<Entry> m_atEntries;
  std::vector<Entry> m_gpiEntries;
  bool m_gpiAvailable = false;
  bool m_initialised = false;
  CSceneGraph* m_prepared = nullptr;
};

// Runs the dialog modally; true on OK. Without a runner installed the dialog counts as cancelled.
using PauseDialogRunner = bool (*)(CPauseDlg& dialog);
void SetPauseDialogRunner(PauseDialogRunner runner);
bool RunPauseDialog(CPauseDlg& dialog);

}  // namespace kesto
