#pragma once
// The main frame's status bar: every pane has its own text colour, background, font, alignment and
// transparency, and a progress bar lies over the position pane. The model keeps the panes and decides
// what needs repainting (only what changed); the Qt bar draws it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

namespace kesto {

// Pane styles, with the class library's values.
constexpr UINT SBPS_NORMAL = 0x0000, SBPS_NOBORDERS = 0x0100, SBPS_POPOUT = 0x0200, SBPS_DISABLED = 0x04000000,
               SBPS_STRETCH = 0x08000000;
// Text-drawing flags.
constexpr UINT DT_LEFT = 0, DT_CENTER = 1, DT_RIGHT = 2, DT_NOPREFIX = 0x800;

// The system colours the bar is drawn with.
constexpr COLORREF kButtonFaceColour = RGB(240, 240, 240);
constexpr COLORREF kMenuColour = RGB(240, 240, 240);
constexpr COLORREF kMenuTextColour = RGB(0, 0, 0);
constexpr COLORREF kDisabledPaneColour = RGB(128, 128, 128);
constexpr UINT kPositionPaneId = 32867;
constexpr UINT kChannelStatusPaneId = 33026;
constexpr UINT kMacroPaneId = 59144;
constexpr UINT kZeltrinPaneId = 59143;
constexpr UINT kTransitionPaneId = 33151;
constexpr UINT kColourPaneId = 33210;
constexpr UINT kLockPaneId = 33211;
constexpr UINT kOverstrikePaneId = 59140;
constexpr UINT kNumLockPaneId = 59138;

struct CStatusPaneInfo {
  COLORREF backColour = kMenuColour;
  COLORREF textColour = kMenuTextColour;
  std::unique_ptr<LOGFONTA> font;  // none: the bar's default font
  bool customBackground = false;
  bool transparentText = true;
  UINT textFormat = 0;
};

struct StatusPane {
  UINT id = 0;
  UINT style = SBPS_NORMAL;
  int width = 0;
  std::string text;
  bool icon = false;  // the pane's icon is drawn in front of its text
};

// "MS Sans Serif", height -8, Swiss family.
LOGFONTA DefaultPaneFont();
LOGFONTA MakePaneFont(const std::string& face, LONG height, LONG weight);

class CKestoStatusBar {
public:
  // The window side: repaint a pane (-1 the whole bar), the progress control's state.
  struct View {
    std::function<void(int index, bool erase)> invalidate;
    std::function<void(bool visible, int32_t range, int32_t position)> progress;
  };

  void SetView(View view) { m_view = std::move(view); }
  // The panes of the ids, each with its initial text (the string of its id) and a fresh look.
  bool SetIndicators(const std::vector<UINT>& ids, const std::function<std::string(UINT)>& textOf = {});
  int GetCount() const { return int(m_panes.size()); }
  int CommandToIndex(UINT id) const;
  const StatusPane* GetPane(int index) const;
  void SetPaneInfo(int index, UINT id, UINT style, int width);
  void SetPaneStyle(int index, UINT style);
  void SetPaneWidth(int index, int width);
  CStatusPaneInfo* GetPaneAttributes(int index);
  void SetPaneTextColor(int index, COLORREF colour);
  void SetPaneBackColor(int index, COLORREF colour);
  void SetPaneFont(int index, const std::string& face, LONG height, LONG weight);
  void SetPaneLogFont(int index, const LOGFONTA& font);
  void SetPaneFontObject(int index, std::unique_ptr<LOGFONTA> font);
  // Back to the bar's default font.
  void ResetPaneFont(int index);
  void SetPaneTextFormat(int index, UINT format);
  // The base's set-text: always refreshes.
  bool SetPaneText(int index, const std::string& text, bool update = true);
  // True when nothing needed changing, else the base's result.
  bool SetPaneTextIfChanged(int index, const std::string& text, bool update = true);
  void RefreshPane(int index, bool erase = false);
  // The pane's icon shown or taken away; the pane is repainted only when that changed.
  void SetPaneIcon(int index, bool shown);

  // Progress over the position pane; the range keeps its full 32 bits.
  void SetProgressShown(bool shown) { m_progressShown = shown; }
  bool IsProgressShown() const { return m_progressShown; }
  bool SetProgressRange(int32_t maximum);
  void SetProgressPos(int32_t position);
  void HideProgress();
  bool HasProgressControl() const { return m_progressExists; }
  int32_t GetProgressRange() const { return m_progressRange; }
  int32_t GetProgressPos() const { return m_progressPos; }

  // What a pane is drawn with.
  COLORREF DrawnTextColour(int index) const;
  COLORREF DrawnBackColour(int index) const;
  LOGFONTA DrawnFont(int index) const;
  // The size grip is drawn unless the frame is maximised.
  static bool ShowsSizeGrip(bool frameMaximised) { return !frameMaximised; }

  int RefreshCount() const { return m_refreshes; }

private:
  bool Valid(int index) const { return index >= 0 && index < int(m_panes.size()); }
  void TellProgress();

  View m_view;
  std::vector<StatusPane> m_panes;
  std::vector<CStatusPaneInfo> m_info;
  bool m_progressExists = false;
  bool m_progressShown = false;
  int32_t m_progressRange = 10;
  int32_t m_progressPos = 0;
  int m_refreshes = 0;
};

// The eleven panes of the main frame and the frame's setters over them.
class MainStatusPanes {
public:
  static const std::vector<UINT>& Indicators();
  static std::string InitialText(UINT id);

  explicit MainStatusPanes(CKestoStatusBar& bar) : m_bar(bar) {}
  // The set-up the main frame gives its bar.
  void Setup(bool insertMode);
  // -1: the pane's plain font and background; any other colour: "MS Sans Serif" -12 bold on that
  // background, and the text logged in "StatusText". The text is set only when it changed.
  void SetStatusPaneText(int pane, const std::string& text, int colour, bool flag = true);
  void ShowRowShiftLock(bool on) { Enable(kLockPaneId, on); }
  void ShowTransitionPane(bool on) { Enable(kTransitionPaneId, on); }
  void ShowInsertMode(bool insertMode) { Enable(kOverstrikePaneId, !insertMode); }
  // The "NUM" pane's icon while NUM LOCK is on.
  void ShowNumLockIcon(bool on) { m_bar.SetPaneIcon(m_bar.CommandToIndex(kNumLockPaneId), on); }
  void ShowZeltrin(bool open, int port);
  // The channel state pane: text and colour; nothing while the bar is hidden or the frame minimised.
  void UpdateChannelStatusPane(const std::string& text, COLORREF colour, bool barVisible, bool minimised);
  void SetMacroIndicator(COLORREF colour) { m_bar.SetPaneTextColor(m_bar.CommandToIndex(kMacroPaneId), colour); }
  void SetLogger(std::function<void(const std::string&)> log) { m_log = std::move(log); }

private:
  void Enable(UINT id, bool on);

  CKestoStatusBar& m_bar;
  std::function<void(const std::string&)> m_log;
};

}  // namespace kesto
