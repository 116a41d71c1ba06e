#pragma once
// The "Animation" page of the properties window: for one node of the scene, its timeline span (start,
// end, duration) and, for crawl, roll and type-on text windows, the speed (a speed number or a rate), the
// soft and random type-on options and the window's pause; "Apply" and "Apply All" take the values. The
// model holds the rules; the Qt view in ui/ shows it.

#include <cstdint>
#include <string>
#include <vector>

#include "animation/PauseDlg.h"

namespace kesto {

class CNode;
class CSceneGraph;
class CWindow2D;

// The speed table: speed number 0 to 10 to a rate; below 0 the first entry, above 10 the last.
double SpeedToRate(int speed);
// The number whose rate equals the rate; 0 when none does.
int RateToSpeed(double rate);

class IAnimationPageHost {
public:
  virtual ~IAnimationPageHost() = default;
  virtual CSceneGraph* Scene() const = 0;
  virtual CNode* CurrentNode() const { return nullptr; }
  // The canvas view's rate; outside 1 to 600 the page takes 29.97.
  virtual float FrameRate() const { return 29.97f; }
  // The document's views hear hint 3 for the node.
  virtual void NotifyTiming(CNode* node) { (void)node; }
  virtual void RedrawCanvas() {}
};

class CAnimationDlg : public CPauseDlg::IOwnerPage {
public:
  static constexpr int32_t kDialogId = 337;
  static constexpr const char* kTitle = "Animation";
  enum RateMode { kModeStart = 0, kModeEnd = 1, kModeDuration = 2, kModeSpeed = 3, kModeRate = 4 };

  explicit CAnimationDlg(IAnimationPageHost* host);

  // Refills the object list from the scene (the canvas calls it when its document changes).
  void Refresh();
  struct Item {
    std::string name;
    CNode* node;
  };
  const std::vector<Item>& Objects() const { return m_objects; }
  int SelectedObject() const { return m_row; }
  void SelectObject(int row);
  // The frame rate changed: the time controls take it and the selection is shown again.
  void SetFrameRate(float rate);

  // ---- what the view shows ----
  bool IsAnimatedText() const;
  bool IsTypeOn() const;
  bool SpeedEnabled() const { return IsAnimatedText() && rateMode == kModeSpeed; }
  bool RateEnabled() const { return IsAnimatedText() && rateMode == kModeRate; }
  bool SpeedRadiosEnabled() const { return IsAnimatedText(); }
  std::string RateLabel() const;
  std::string OptionsCaption() const;
  bool SoftEnabled() const { return IsAnimatedText(); }
  bool RandomEnabled() const { return IsTypeOn(); }
  bool PauseChecked() const { return m_pausePosition != 0; }
  bool OptionsEnabled() const { return m_pausePosition != 0; }
  const std::string& PauseInformation() const { return m_pauseInfo; }

  // ---- what the operator does ----
  void SetRateMode(int mode);
  void SetStart(int32_t frame);
  void SetEnd(int32_t frame);
  void SetDuration(int32_t frames);
  void SetSpeed(int speed);
  void SetRate(double rate);
  void Apply(bool all);
  void Reset();
  void ClickSoft(bool on);
  void ClickRandom(bool on);
  void ClickPause(bool on);
  // "Options...": the pause dialog in text-window mode; false when it was cancelled.
  bool PauseOptions();
  void ApplyPauseDialog(CPauseDlg& dialog) override;

  int rateMode = kModeStart;
  bool proportional = true;
  float frameRate = 29.97f;
  int32_t start = 0, end = 0, duration = 0;
  int speed = 5;
  double rate = 2.0;
  int previousSpeed = 5;
  bool soft = false, random = false;

private:
  CNode* Node() const;
  CWindow2D* Window() const;
  void ShowSelection();
  void ShowRate();
  void ApplyTo(CNode* node, bool all);
  void ReadPause();
  void ShowPauseInformation();
  void AfterPauseChange();

  IAnimationPageHost* m_host;
  std::vector<Item> m_objects;
  int m_row = -1;
  int32_t m_savedStart = 0, m_savedEnd = 0, m_savedDuration = 0;
  int m_savedSpeed = 0;
  double m_savedRate = 0.0;
  int32_t m_pausePosition = 0, m_pauseKind = 0, m_pauseValue = 0;
  std::string m_pauseInfo;
};

}  // namespace kesto
