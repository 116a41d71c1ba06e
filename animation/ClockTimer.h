#pragma once
// The clock and timer element: a text window (kind 3 clock, 4 count-up timer, 5 count-down timer) that
// shows its value's text, runs by twelve bound actions, animates in and out, raises notifications for
// automation and, counting down, ends with a sound or a GPI pulse.

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "animation/ClockTimerActionDlg.h"
#include "animation/ClockTimerOwner.h"
#include "animation/ClockTimerValue.h"
#include "text2d/Window2D.h"

class CDioTlsData;

namespace kesto {

class CClockTimer;

// What a clock asks of the program: its channel's kind and views, the render thread that redraws it,
// sounds, the board's global GPIs and the document's object counters. Without a host a clock acts as
// one on a preview channel.
class IClockTimerHost {
public:
  virtual ~IClockTimerHost() = default;
  // The element's channel is an output board channel (board kinds 2, 4, 8, 16, 32).
  virtual bool IsOutputBoardChannel(const CClockTimer& clock) const;
  // The element's channel is an output with a play path of its own.
  virtual bool HasOwnPlayPath(const CClockTimer&) const { return false; }
  virtual bool HasCanvasView(const CClockTimer& clock) const;
  // The canvas edits on the output channel.
  virtual bool IsEditingOnOutput() const { return false; }
  // The element's scene is busy (playing).
  virtual bool IsSceneBusy(const CClockTimer& clock) const;
  // The clock render thread of the element's channel; without one the scene's draw shows the clock.
  virtual bool HasRenderThread(const CClockTimer&) const { return false; }
  virtual void WakeRenderThread(CClockTimer&) {}
  // The clock is being deleted: the render thread must let go of it first.
  virtual void ClockGone(CClockTimer&) {}
  virtual void RepaintCanvas(CClockTimer&) {}
  // Plays a WAVE file without waiting; true when it started.
  virtual bool PlaySoundFile(const std::string& path);
  // The board's global GPI assignment of that number.
  virtual bool IsGlobalGpi(int) const { return false; }
  // The document's counters of new clocks (kind 3) and timers (kind 4).
  virtual int GetObjectCounter(int) const { return 0; }
  virtual void SetObjectCounter(int, int) {}
};

class CClockTimer : public CWindow2D, public IClockTimerOwner {
public:
  enum Flags : uint32_t { kShown = 0x01, kRunning = 0x02, kLive = 0x04, kAnimating = 0x08, kDirty = 0x10, kHiddenByAction = 0x20 };
  enum AnimState { kAnimNone = 0, kAnimatingIn = 1, kAnimIn = 2, kAnimatingOut = 3, kAnimOut = 4 };
  static constexpr int32_t kClockRecordVersion = 6;
  static constexpr const char* kPreviewRefusal = "Cannot operate clock/timer in preview channel";

  static void SetHost(IClockTimerHost* host);  // not owned; nullptr restores the neutral host
  static IClockTimerHost& ClockHost();

  // `page`: the page's own twelve bindings to copy from, or none; kind -1 makes a clock.
  explicit CClockTimer(const ClockBindings* page = nullptr, int kind = -1);
  ~CClockTimer() override;

  // The node's element as a clock; none for a null node, the all-timers marker -1 or another element.
  static CClockTimer* AsClockTimer(CNode* node);
  // The clock is alive (GPI records name elements that may be gone).
  static bool IsLiveClock(const void* element);
  // Runs `action` on `element`, or on every clock when it is null; false when the element is gone.
  static bool RunAction(int action, void* element);
  // Runs, on every live clock, each action bound to board GPI input `gpi` (a binding holding that input's
  // event); the number of actions run.
  static int RunBoardGpiActions(int gpi);

  // After the engine window exists a clock without a format gets its kind's default.
  bool CreateEngineWindow(void* view, int width, int height) override;
  bool SetKind(int kind);
  bool SetDefaultFormat(int kind);
  CClockTimerValue* Value() const { return m_value.get(); }
  ClockBindings& Actions() { return m_actions; }

  // ---- format, reset value and text ----
  std::string GetFormatText() const { return m_value ? m_value->GetFormatText() : std::string(); }
  int SetFormat(const std::string& text);
  bool ValidateFormat(const std::string& text) { return m_value && m_value->ValidateFormat(text); }
  std::string GetResetText() { return m_value ? m_value->GetValueText() : std::string(); }
  int SetResetText(const std::string& text) { return m_value ? m_value->SetValueText(text) : -1; }
  void SetDLFont(const LOGFONTA& font);
  void SetDLEffects(const EFFPAR& eff);
  void SetDLText(const std::string& text);
  int GetJustify();
  void SetJustify(int justify);
  bool GetMaintainBaseline() const { return m_maintainBaseline; }
  void SetMaintainBaseline(bool on);
  void LoadAttributes();

  // ---- operation ----
  void ExecuteAction(int action, double time);
  void Start(double time);
  void Expire(double time) override;
  void Reset();
  void AnimateIn();
  void AnimateOut();
  void Invalidate();
  void Refresh();
  bool IsActive() override { return CPrimitive::IsActive(); }
  bool IsShown() { return IsActive() && Has(kShown); }
  bool IsRunning() const override { return Has(kRunning); }
  bool IsLive() const { return Has(kLive); }
  bool IsAnimating() const override { return Has(kAnimating); }
  uint32_t GetFlags() const { return m_flags.load(); }
  void SetFlagsWord(uint32_t flags) { m_flags.store(flags); }
  int GetAnimState() const { return m_animState.load(); }
  int GetAnimFrame() const { return m_animFrame.load(); }
  int GetFieldParity() const { return m_fieldParity.load(); }
  int GetPeriod() const { return m_period; }

  // ---- notifications ----
  int AddNotification(int frames);
  bool DelNotification(int id);
  void FireNotifications(int milliseconds) override;
  struct Notification {
    int thresholdMs = 0;
    int id = 0;
    bool fired = false;
  };
  std::vector<Notification> Notifications() const;

  // ---- expiry action ----
  bool PerformExpiryAction() override;
  std::string GetExpiryActionText() const;
  void SetExpiryAction(const std::string& text, int kind);
  // Takes only GPI numbers the GPI manager knows (from 1), or -1 for none; false otherwise.
  bool SetExpiryGpi(int gpi);
  int GetExpiryGpi() const { return m_expiryGpi; }
  std::string GetSoundFile() const { return m_soundFile; }
  void SetSoundFile(const std::string& path) { m_soundFile = path; }
  bool IsSoundEnabled() const { return m_soundEnabled; }
  bool SoundPlayed() const { return m_soundPlayed; }

  // ---- GPI housekeeping ----
  bool CheckGlobalGpiConflicts();
  void ReleaseGpis();

  // ---- drawing ----
  void UpdateText(bool force);
  int DrawOnBoard();
  int32_t RenderAt(const FrameValues* values, int32_t frame, int32_t field) override;
  void Draw(const FrameValues* values, void* context, int32_t flags) override;
  void RebuildText();
  void SetBackground(CBackground* background, int kind);

  // ---- record ----
  void Serialize(Archive& ar) override;
  void MakeUniqueName();

  // ---- IClockTimerOwner ----
  void SetPreloadText(const std::string& text) override;
  void SetPreloadWideText(const std::u16string& text) override;
  // Text runs right to left when the keyboard layout writes that way.
  bool IsRightToLeft() const override { return !Host().KeyboardLTR(); }
  std::string GetLiteralFormat() const override;
  void SetLiteralFormat(const std::string& literal) override;

  // The process-wide start times of running global timers, by key.
  static bool GlobalStartTime(const std::string& key, double* out);
  static void ClearGlobalStartTimes();

private:
  bool Has(uint32_t bit) const { return (m_flags.load() & bit) != 0; }
  void Set(uint32_t bit) { m_flags.fetch_or(bit); }
  void Unset(uint32_t bit) { m_flags.fetch_and(~bit); }
  bool IsGlobal();
  std::string GlobalKey() const;
  int ChannelFrameOffset() const;
  void ShowByAction();
  void HideByAction();
  void StopValue(double time);
  void StartAnimation(int state);
  void UpdatePeriod();
  void RegisterGpis();
  int DrawFrame(const FrameValues* values, int frame, int field);
  bool OnBoardDevice() const;

  std::unique_ptr<CClockTimerValue> m_value;
  ClockBindings m_actions;
  mutable std::mutex m_notifyLock;  // the render thread fires while the user interface edits
  std::vector<Notification> m_notifications;
  std::atomic<uint32_t> m_flags{0};
  std::atomic<int> m_animState{0};
  std::atomic<int> m_animFrame{0};
  std::atomic<int> m_fieldParity{2};
  int m_period = 500;
  bool m_maintainBaseline = false;
  bool m_soundEnabled = false;
  std::string m_soundFile;
  bool m_soundPlayed = false;
  int m_expiryGpi = -1;
  std::atomic<CDioTlsData*> m_tlsData{nullptr};
};

// Registers the clock and timer element (type 16) with the element factory.
bool RegisterClockElements();

}  // namespace kesto
