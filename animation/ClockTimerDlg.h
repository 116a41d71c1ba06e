#pragma once
// The "Clock/Timer" page of the properties window: the clocks and timers of the scene with "All Timers",
// adding and deleting them, their type, format, reset value, baseline option and expiry action, the
// three action buttons, the action list and the hot keys, clock sets saved and recalled as message files,
// and the list of clocks the channel's render thread draws. The page keeps its own twelve bindings, which
// apply to "All Timers" and are the defaults of new clocks. The model holds every rule; the Qt view in
// ui/ only shows it.

#include <memory>
#include <string>
#include <vector>

#include "animation/ClockTimerActionDlg.h"
#include "platform/InputState.h"
#include "outside/velmar2dcg/Effpar.h"
#include "platform/WinTypes.h"

namespace kesto {

class CClockTimer;
class CNode;
class CSceneGraph;

// What the page asks of the program: the canvas, its channel and document.
class IClockTimerPageHost {
public:
  virtual ~IClockTimerPageHost() = default;
  // The scene of the canvas and the active scene of the canvas's current channel.
  virtual CSceneGraph* CanvasScene() const = 0;
  virtual CSceneGraph* ChannelScene() const { return CanvasScene(); }
  // The render thread of the scene's channel draws these clocks from now on.
  virtual void PublishClocks(CSceneGraph* scene, std::vector<CNode*> clocks) { (void)scene; (void)clocks; }
  virtual CNode* CurrentNode() const { return nullptr; }
  // The scene is live on its output: the node becomes its current node; otherwise the document selects it.
  virtual bool IsLive(CSceneGraph* scene) const { (void)scene; return false; }
  virtual void MakeCurrent(CNode* node) { (void)node; }
  virtual void SelectNode(CNode* node) { (void)node; }
  // A new clock element of the kind at the canvas's caret; none when it could not be made.
  virtual CNode* InsertClock(int kind) { (void)kind; return nullptr; }
  // The nodes are deleted with undo.
  virtual void DeleteNodes(const std::vector<CNode*>& nodes) { (void)nodes; }
  virtual void RedrawCanvas() {}
  // The document's current font and effect record; false when there is no document.
  virtual bool CurrentStyle(LOGFONTA& font, EFFPAR& effects) const { (void)font, (void)effects; return false; }
  // Seconds of the tick count ("All Timers" actions share one).
  virtual double Now() const;
};

// The tick count in seconds.
double TickSeconds();

class CClockTimerDlg : public IKeyWatcher {
public:
  static constexpr int kDialogId = 297;
  static constexpr const char* kTitle = "Clock/Timer";
  static constexpr const char* kAllTimers = "All Timers";
  static constexpr const char* kSetKeyGpi = "Set Key/GPI";
  static constexpr const char* kSelectAction = "Select Action";
  static constexpr int kMaxTimers = 8;
  static constexpr short kFileVersion = 2;
  static constexpr short kFileKind = 4608;
  // The all-timers entry's item data.
  static CNode* const kAllMarker;

  explicit CClockTimerDlg(IClockTimerPageHost* host);
  ~CClockTimerDlg() override;
  CClockTimerDlg(const CClockTimerDlg&) = delete;
  CClockTimerDlg& operator=(const CClockTimerDlg&) = delete;

  // ---- the name list ----
  struct Entry {
    std::string name;
    CNode* node;  // kAllMarker for "All Timers"
  };
  // Refills the list (refill false: only "All Timers", and the render thread gets no clocks).
  void UpdateClockTimerList(bool refill);
  const std::vector<Entry>& Entries() const { return m_entries; }
  int SelectedEntry() const;
  CNode* Selection() const { return m_selection; }
  CClockTimer* SelectedClock() const;
  void ChooseEntry(int row);
  // Typing a name that equals an entry selects it.
  void TypeName(const std::string& text);
  const std::string& NameText() const { return m_nameText; }

  // ---- the controls as the view shows them ----
  // The type shown: 0 clock, 1 timer up, 2 timer down; -1 none.
  int TypeRow() const { return m_type; }
  bool TypeEnabled() const;
  bool AddEnabled() const;
  bool DeleteEnabled() const { return m_selection != nullptr; }
  bool FormatEnabled() const;
  bool ResetEnabled() const;
  bool ExpiryEnabled() const;
  bool ButtonsEnabled() const { return m_selection != nullptr; }
  bool ExecuteEnabled() const { return m_type != -1 || m_selection == kAllMarker; }
  std::vector<std::string> FormatPresets() const;
  std::string FormatText() const;
  std::string ResetText() const;
  std::string ExpiryText() const;
  bool MaintainBaseline() const;
  // Caption and key label of button slot 1 to 3.
  std::string SlotCaption(int slot) const;
  std::string SlotKeyText(int slot) const;
  // The twelve actions, then "Set Key/GPI".
  std::vector<std::string> ActionEntries() const;

  // ---- what the operator does ----
  // Choosing a type with nothing selected picks the kind of a new clock; with a clock it changes it.
  void ChooseType(int row);
  // False with "Invalid Format" shown; the clock keeps its format.
  bool ApplyFormat(const std::string& text);
  bool ApplyReset(const std::string& text);
  void ClickBaseline(bool on);
  // A new clock of the chosen type named after the name box; none at the limit or without a type.
  CNode* Add();
  void Delete();
  void ClickSlot(int slot);
  // The action list's entry: an action, or the assignment dialog ("Set Key/GPI").
  void Execute(int entry);
  // Runs `action` on the node (none: the selection); "All Timers" runs every listed clock at one time.
  void ExecuteAction(int action, CNode* node = nullptr);
  // "Modify...": the count-down options of the selected timer.
  bool ModifyExpiry();

  // ---- the properties window's style ----
  // Records whether the style applies; when it does, the selected clock takes the document's font and
  // effect record, rebuilds its text and the canvas is redrawn.
  void ApplyStyleToClock(bool apply);
  bool StyleApplied() const { return m_applyStyle; }

  // ---- hot keys ----
  // Armed while the page is active (and after a read made clocks); disarmed when it leaves. While armed
  // the interface thread runs one step above its own priority, where the system allows it.
  void InstallHotKeys();
  void RemoveHotKeys();
  bool HotKeysArmed() const { return m_watching != nullptr; }
  // The thread's scheduling priority (nice value) before the keys were armed.
  int SavedPriority() const { return m_savedPriority; }
  bool OnKey(const KeyEvent& key) override;

  // ---- files and scene properties ----
  // False with "Error saving message %s" / "Error reading message %s" shown.
  bool SaveClocks(const std::string& path);
  bool RecallClocks(const std::string& path);
  // Storing: each "_Timer %s" scene property takes its packed binding; reading: present ones are unpacked.
  void SaveBindings(CSceneGraph& scene, bool storing);
  static int RegisterBindingProperties();
  ClockBindings& Bindings() { return m_bindings; }
  CClockTimerAction* GetDefaultBinding(int i) { return i >= 0 && i < kClockActionCount ? m_bindings[size_t(i)].get() : nullptr; }

private:
  CSceneGraph* ListScene() const;
  std::vector<CClockTimer*> ListedClocks() const;
  void ShowSelection();
  ClockBindings* SelectionBindings();
  const ClockBindings* SelectionBindings() const;

  IClockTimerPageHost* m_host;
  ClockBindings m_bindings;
  std::vector<Entry> m_entries;
  CNode* m_selection = nullptr;
  CNode* m_previous = nullptr;
  int m_type = -1;
  std::string m_nameText;
  InputState* m_watching = nullptr;
  bool m_applying = false;
  bool m_applyStyle = true;
  int m_savedPriority = 0;
  bool m_priorityRaised = false;
};

// Runs the assignment dialog for the page (installed by the program's view); false without one.
using ClockActionDialogRunner = bool (*)(CClockTimerActionDlg& dialog);
void SetClockActionDialogRunner(ClockActionDialogRunner runner);

}  // namespace kesto
