#pragma once
// "Squeezeback Panel": the operator builds and fires the squeezeback effects of up to four squeeze
// boards, ten effects each. This is the window's model (no Qt): the edit values of the current effect,
// exchanged with its record by StoreEffect and ShowEffect, and every button's action. The window
// (SqueezeBackWidgets) only shows the values and calls the actions. Constructed without a window it
// holds the 40 records for a squeezeback message's save and load.

#include <algorithm>
#include <array>
#include <string>

#include "boards/zirn/SqueezeBackSettings.h"
#include "boards/zirn/ZirnPanel.h"
#include "devices/squeezeback/ui/SqueezeBoards.h"

namespace kesto {

class CDialogSabrSqueezeBackDesigner;

// What the panel asks of the program around it.
class ISqueezePanelHost {
public:
  virtual ~ISqueezePanelHost() = default;
  // The main frame's GPI manager assigns the GPI to squeezeback; false without a manager.
  virtual bool HasGpiManager() { return false; }
  virtual bool AssignSqueezeGpi(int gpi) {
    (void)gpi;
    return false;
  }
  // "READ": a named message through the main frame's read path, or a numbered one read into the
  // board's channel and transferred to the output.
  virtual void ReadMessage(const std::string& name, int number, int slot) {
    (void)name, (void)number, (void)slot;
  }
  // The path a message number is saved under (".kst"), and the save target's confirmation.
  virtual std::string NumberedMessagePath(int number) {
    (void)number;
    return {};
  }
  virtual bool ConfirmSaveTarget(const std::string& path) {
    (void)path;
    return true;
  }
  // The squeeze board channel's "Background On", "Graphic Plane On", "Graphic On Top" kept.
  virtual void SaveFsqSettings(bool background, bool graphicPlane, bool graphicOnTop) {
    (void)background, (void)graphicPlane, (void)graphicOnTop;
  }
  // Runs the designer modally; true on OK.
  virtual bool RunDesigner(CDialogSabrSqueezeBackDesigner& designer) {
    (void)designer;
    return false;
  }
};

// One video's edits: the start and end rectangles, frames, clips, fade (0 none, 1 in, 2 out), ease, on.
struct SqueezeVideoEdits {
  int startX = 0, startY = 0, startWidth = 0, startHeight = 0;
  int endX = 0, endY = 0, endWidth = 0, endHeight = 0;
  int frames = 0;
  int clipTop = 0, clipBottom = 0, clipLeft = 0, clipRight = 0;
  int fade = 0;
  bool ease = false, on = false;
  int position = 0;  // the slider
};

struct SqueezePanelEdits {
  std::array<SqueezeVideoEdits, 2> video;  // A, B
  bool interpolate = false, background = false, graphicPlane = false, graphicOnTop = false, dissolve = false;
  int layering = 0;  // 0 A over B, 1 B over A
  std::array<std::string, kSqueezeEffects> names;
  std::array<int, kSqueezeEffects> inGpi{}, outGpi{};
  std::array<std::array<bool, kSqueezeBoards>, kSqueezeEffects> active{};  // the "Active Board" grid
  std::string msg;                                                        // the "Msg" edit
};

class CDialogSabrSqueezeBack : public ISqueezeBackPanel {
public:
  static constexpr int kMaxNameLength = 20;
  enum Indicator { kNone = -1, kFiredIn = 0, kFiredOut = 1, kPrimaryVideo = 2 };

  CDialogSabrSqueezeBack(CZirnPanel* zirn, ISqueezePanelHost* host);
  ~CDialogSabrSqueezeBack() override;
  CDialogSabrSqueezeBack(const CDialogSabrSqueezeBack&) = delete;
  CDialogSabrSqueezeBack& operator=(const CDialogSabrSqueezeBack&) = delete;

  // The window opened: records loaded, tabs bound, GPIs registered, version read.
  void OnInitDialog();

  bool SendToBoard(int tab);
  bool SendToBoard(int tab, const std::string& text);
  void LoadAllEffects();
  bool SaveAllEffects();
  bool SaveSqueezeMessage(const std::string& path);
  int LoadSqueezeMessage(const std::string& path);  // 0 loaded, 1 not
  void StoreEffect();
  void ShowEffect();
  void FireEffect(bool out, int effect, bool play);
  void ReadBoardVersion();
  void OnGPITrigger(int gpi, WPARAM wParam, LPARAM lParam) override;

  // ---- the controls ----
  SqueezePanelEdits& Edits() { return m_edits; }
  void SelectEffect(int effect);
  void FireIn(int effect);
  void FireOut(int effect);
  void SelectTab(int tab);
  // Slider of video v moved to `position`; with `both` (Ctrl held) the other follows.
  void MoveSlider(int v, int position, bool both);
  // A step button: forward one frame (true) or back.
  void StepSlider(int v, bool forward);
  void ClickVideoOn(int v);    // "ON" of A or B, and the layering radios (v 0)
  void ClickBackground();
  void ClickGraphic();         // "Graphic Plane On" or "Graphic On Top"
  void SetPrimaryVideo();
  void ClearEffect();
  void SwapStartEnd();         // "<--->"
  void CopyRecord();
  void PasteRecord();
  void CopyStartEnd(bool end);
  void PasteStartEnd(bool end);
  void StoreMsg();
  void ClearMsg();
  void Read();
  // "SAVE FSQ MSG": false when the name is refused or the file not written.
  bool SaveFsqMsg();
  void SetMsgText(const std::string& text);
  void NameEdited(int effect);       // a name edit lost the focus
  void ActiveColumnOneClicked(int effect);
  void GpiEdited();
  void EnableKwikTool(bool on);
  void ToggleInterpolate();
  void FramesChanged(int v);
  void OpenDesigner(bool end);  // "STARTING SQUEEZE VALUES" / "ENDING SQUEEZE VALUES"
  void OnOK();

  // ---- what the window shows ----
  int CurrentTab() const { return m_tab; }
  int CurrentEffect() const { return m_effect; }
  int TabSlot(int tab) const { return m_tabs[tab]; }
  std::string TabLabel(int tab) const;
  int Lines() const { return m_lines; }
  int IndicatorState() const { return m_indicator; }
  int LastSentEffect() const { return m_lastSent; }
  bool CanPasteRecord() const { return m_canPasteRecord; }
  bool CanPasteStartEnd() const { return m_canPasteStartEnd; }
  const std::string& CopyStatus() const { return m_copyStatus; }
  const std::string& VersionText() const { return m_version; }
  const std::string& CommandText() const { return m_command; }
  std::string MsgLabel(int effect) const;
  bool KwikToolShown() const;
  int SliderMax(int v) const { return std::max(0, m_edits.video[v].frames - 1); }

  SqueezeRecord& Record(int tab, int effect) { return m_records[SqueezeIndex(tab, effect)]; }
  SqueezeRecord& CurrentRecord() { return Record(m_tab, m_effect); }
  CZirnPanel* Zirn() const { return m_zirn; }
  // The designer's clipboard: 14 values a video and the "copied" flag.
  std::array<int, 14>& DesignerClipboard() { return m_designerClip; }
  bool& DesignerClipboardCopied() { return m_designerCopied; }

private:
  bool IsMessageName(const std::string& text) const;
  void SendSlider(int video, int position);

  CZirnPanel* m_zirn;
  ISqueezePanelHost* m_host;
  ISqueezePanelHost m_noHost;
  SqueezeTabs m_tabs{-1, -1, -1, -1};
  int m_tab = 0;
  int m_effect = 0;
  int m_lastSent = -1;
  SqueezeRecord m_records[kSqueezeRecords];
  int m_lines = kSqueezeLinesNtsc;
  int m_indicator = kNone;
  SqueezeRecord m_recordClip;
  bool m_canPasteRecord = false;
  std::array<int, 18> m_startEndClip{};
  bool m_canPasteStartEnd = false;
  std::string m_copyStatus;
  std::string m_command;
  std::string m_version;
  SqueezePanelEdits m_edits;
  std::array<int, 14> m_designerClip{};
  bool m_designerCopied = false;
  bool m_registered = false;
};

}  // namespace kesto
