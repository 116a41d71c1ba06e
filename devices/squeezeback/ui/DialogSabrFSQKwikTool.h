#pragma once
// "FSQ Kwik Tool": one IN and one OUT button per squeezeback effect, fired from the tool's own copy of
// the records; it also fires the effects of squeezeback GPIs and of the numbered effect codes. The
// window's model (no Qt); the Zirn panel owns it through ISqueezeQuickKeys.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "boards/zirn/SqueezeBackSettings.h"
#include "boards/zirn/ZirnPanel.h"
#include "devices/squeezeback/ui/SqueezeBoards.h"

namespace kesto {

// What the tool asks of the program: the canvas focus and the panel command.
class ISqueezeKwikHost {
public:
  virtual ~ISqueezeKwikHost() = default;
  virtual void FocusCanvasView() {}
  virtual void OpenSqueezeBackPanel() {}  // "Designer": the main window's "Squeezeback Panel"
};

class CDialogSabrFSQKwikTool {
public:
  static constexpr int kWaitPollMs = 100;
  static constexpr int kWaitLimitMs = 20000;
  enum State { kNone = -1, kIn = 0, kOut = 1, kPrimaryVideo = 2 };

  CDialogSabrFSQKwikTool(CZirnPanel* zirn, ISqueezeKwikHost* host);

  void OnInitDialog();
  bool LoadRecords(const std::string& path);
  void FireEffect(bool out, int effect, bool play, bool repaint);
  void OnGpiTriggered(int gpi);
  bool RunEffectCode(int code);
  bool SendToBoard(const std::string& text, int tab);

  // ---- the buttons ----
  void ClickIn(int effect);
  void ClickOut(int effect);
  void SetPrimaryVideo();
  void ShowPrimaryVideo() { m_state = kPrimaryVideo; }
  void Designer() { m_host->OpenSqueezeBackPanel(); }

  // The boards an out code waits for; polled by the window's timer, never blocking: true while one is
  // still busy and the wait's time is not over.
  bool IsWaiting() const { return !m_waiting.empty(); }
  bool PollWaits(int elapsedMs);

  // ---- what the window shows ----
  const std::array<std::string, kSqueezeEffects>& Names() const { return m_names; }
  int LastEffect() const { return m_lastEffect; }
  int State() const { return m_state; }
  int TabSlot(int tab) const { return m_tabs[tab]; }
  const SqueezeRecord& Record(int tab, int effect) const { return m_records[SqueezeIndex(tab, effect)]; }
  // Repaint requests: the window repaints at once or later (invalidate).
  std::function<void(bool now)> onRepaint;

private:
  CZirnPanel* m_zirn;
  ISqueezeKwikHost* m_host;
  ISqueezeKwikHost m_noHost;
  int m_lines = kSqueezeLinesNtsc;
  SqueezeTabs m_tabs{-1, -1, -1, -1};
  SqueezeRecord m_records[kSqueezeRecords];
  std::array<std::string, kSqueezeEffects> m_names;
  int m_lastEffect = -1;
  int m_state = kNone;
  std::vector<int> m_waiting;  // board slots
  int m_waited = 0;
};

}  // namespace kesto
