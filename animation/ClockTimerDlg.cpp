/*
 * Runs the clock/timer page: it lists a scene's clocks, edits the selected one and sends actions
 * to one clock or to all. m_selection steers nearly everything and has three states: a clock's
 * node, kAllMarker for all timers with the page's own bindings, or null while a new name waits for
 * Add. UpdateClockTimerList rebuilds the list and settles the selection, so it follows inserting,
 * deleting and recalling. Buttons, the action list and hot keys meet in ExecuteAction, which holds
 * the scene's render lock when it drives all clocks. Clock files carry the listed nodes, while the
 * page's own bindings travel as scene properties.
 */
#include "animation/ClockTimerDlg.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "animation/ClockTimer.h"
#include "animation/ClockTimerDownDlg.h"
#include "platform/Archive.h"
#include "platform/Prompt.h"
#include "platform/Variant.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "scene/SceneServices.h"

namespace kesto {

namespace {

// While no runner is set, the key/GPI entry of the action list opens nothing.
ClockActionDialogRunner g_actionRunner = nullptr;
// The all-timers entry's item data: an address no node has.
char g_allMarker;

// The calling thread's nice value; a lower one runs sooner. Raising the priority needs the system's
// leave (a capability or a nice limit); without it the thread stays where it is.
pid_t ThreadId() { return pid_t(syscall(SYS_gettid)); }
int ThreadPriority() { return getpriority(PRIO_PROCESS, id_t(ThreadId())); }
bool SetThreadPriority(int nice) { return setpriority(PRIO_PROCESS, id_t(ThreadId()), nice) == 0; }

// Window kinds 3, 4 and 5 become type rows 0, 1 and 2, so a count-down timer (5) gives 2; any
// other kind gives -1, no type.
int TypeOfKind(int kind) { return kind >= 3 && kind <= 5 ? kind - 3 : -1; }

void ShowMessage(const std::string& text) { AskUser(text, "Kesto", MB_OK | MB_ICONWARNING); }

}  // namespace

// Serves only for comparing addresses and points to no node, so it must be ruled out before a
// selection or entry is used as one.
CNode* const CClockTimerDlg::kAllMarker = reinterpret_cast<CNode*>(&g_allMarker);

void SetClockActionDialogRunner(ClockActionDialogRunner runner) { g_actionRunner = runner; }

// Counts from the steady clock, so setting the system time does not move it. It is cut to whole
// milliseconds: 1234567 ms gives 1234.567.
double TickSeconds() {
  using namespace std::chrono;
  return double(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count()) * 0.001;
}

double IClockTimerPageHost::Now() const { return TickSeconds(); }

CClockTimerDlg::CClockTimerDlg(IClockTimerPageHost* host) : m_host(host) {
  // Each binding sits at the index of its action number, which OnKey and the assignment dialog
  // rely on.
  for (int i = 0; i < kClockActionCount; ++i) m_bindings[size_t(i)] = std::make_unique<CClockTimerAction>(i);
  m_bindings[kActionToggleStart]->m_button = 1;
  m_bindings[kActionToggleShow]->m_button = 2;
  m_bindings[kActionReset]->m_button = 3;
}

CClockTimerDlg::~CClockTimerDlg() { RemoveHotKeys(); }

// ---- the name list ----

CSceneGraph* CClockTimerDlg::ListScene() const {
  if (m_host == nullptr) return nullptr;
  CSceneGraph* channel = m_host->ChannelScene();
  CSceneGraph* canvas = m_host->CanvasScene();
  if (channel == nullptr) return canvas;
  // The canvas replaces the channel's scene only when it is a different scene and the channel's
  // holds no clock.
  if (canvas != nullptr && canvas != channel && !channel->HasClockElement()) return canvas;
  return channel;
}

void CClockTimerDlg::UpdateClockTimerList(bool refill) {
  CSceneGraph* scene = ListScene();
  CNode* kept = m_selection;
  m_entries.clear();
  std::vector<CNode*> clocks;
  // Without a refill, or without a scene, only the all-timers entry is listed and the selection
  // falls back to it.
  if (refill && scene != nullptr) {
    for (CNode* node = scene->GetNextNode(nullptr); node != nullptr; node = scene->GetNextNode(node)) {
      if (CClockTimer::AsClockTimer(node) == nullptr) continue;
      m_entries.push_back({node->GetName(), node});
      clocks.push_back(node);
    }
  }
  // Looks the pointer up among the nodes just found without dereferencing it, since the kept
  // selection may name a node that has been deleted.
  auto listed = [&](CNode* node) { return std::find(clocks.begin(), clocks.end(), node) != clocks.end(); };
  CNode* current = m_host != nullptr ? m_host->CurrentNode() : nullptr;
  // The host's current node wins, then the former selection if still listed, then all timers.
  if (current != nullptr && listed(current))
    m_selection = current;
  else if (kept != nullptr && kept != kAllMarker && listed(kept))
    m_selection = kept;
  else
    m_selection = kAllMarker;
  if (m_host != nullptr) m_host->PublishClocks(scene, clocks);
  // Added after PublishClocks and never put into clocks, so the host receives real nodes only.
  m_entries.push_back({kAllTimers, kAllMarker});
  ShowSelection();
}

int CClockTimerDlg::SelectedEntry() const {
  for (size_t i = 0; i < m_entries.size(); ++i)
    if (m_entries[i].node == m_selection) return int(i);
  return -1;
}

CClockTimer* CClockTimerDlg::SelectedClock() const {
  return m_selection != kAllMarker ? CClockTimer::AsClockTimer(m_selection) : nullptr;
}

std::vector<CClockTimer*> CClockTimerDlg::ListedClocks() const {
  std::vector<CClockTimer*> clocks;
  for (const Entry& entry : m_entries)
    if (CClockTimer* clock = entry.node != kAllMarker ? CClockTimer::AsClockTimer(entry.node) : nullptr)
      clocks.push_back(clock);
  return clocks;
}

void CClockTimerDlg::ShowSelection() {
  if (CClockTimer* clock = SelectedClock()) {
    m_type = TypeOfKind(clock->GetWindowKind());
    m_nameText = m_selection->GetName();
  } else if (m_selection == kAllMarker) {
    m_type = -1;
    m_nameText = kAllTimers;
  } else {
    // Neither a clock nor the marker: the selection becomes none, while the type and the name box
    // stay as they were for Add.
    m_selection = nullptr;
  }
}

void CClockTimerDlg::ChooseEntry(int row) {
  if (row < 0 || row >= int(m_entries.size())) return;
  m_previous = m_selection;
  m_selection = m_entries[size_t(row)].node;
  if (m_selection != kAllMarker && m_host != nullptr) {
    CSceneGraph* scene = ListScene();
    if (scene != nullptr && m_host->IsLive(scene))
      m_host->MakeCurrent(m_selection);
    else
      m_host->SelectNode(m_selection);
  }
  ShowSelection();
}

void CClockTimerDlg::TypeName(const std::string& text) {
  m_nameText = text;
  // The first entry with exactly this name is chosen, the all-timers entry included.
  for (size_t i = 0; i < m_entries.size(); ++i)
    if (m_entries[i].name == text) {
      ChooseEntry(int(i));
      return;
    }
  // A new name: nothing is selected, the type picks the kind of the clock to add.
  m_selection = nullptr;
  // Type -1 keeps AddEnabled false until ChooseType has picked a kind.
  m_type = -1;
}

// ---- enables and texts ----

bool CClockTimerDlg::TypeEnabled() const { return m_selection != kAllMarker; }
bool CClockTimerDlg::AddEnabled() const { return m_selection == nullptr && m_type != -1; }
bool CClockTimerDlg::FormatEnabled() const { return SelectedClock() != nullptr; }
bool CClockTimerDlg::ResetEnabled() const { return SelectedClock() != nullptr && m_type >= 1; }
bool CClockTimerDlg::ExpiryEnabled() const { return SelectedClock() != nullptr && m_type == 2; }

std::vector<std::string> CClockTimerDlg::FormatPresets() const {
  if (m_type == 0) return {"W M D hh:mm N", "M D, YY hh:mm N", "0HH:mm", "hh:mm N", "0HH:mm:ss", "hh:mm:ss N"};
  if (m_type >= 1) return {"s.ff", "ss.ff", "m:ss", "m:ss.f", "m:ss.ff", "mm:ss", "0mm:ss", "mmm:ss"};
  return {};
}

std::string CClockTimerDlg::FormatText() const {
  CClockTimer* clock = SelectedClock();
  return clock != nullptr ? clock->GetFormatText() : std::string();
}

std::string CClockTimerDlg::ResetText() const {
  CClockTimer* clock = SelectedClock();
  return clock != nullptr && m_type >= 1 ? clock->GetResetText() : std::string();
}

std::string CClockTimerDlg::ExpiryText() const {
  CClockTimer* clock = SelectedClock();
  return clock != nullptr && m_type == 2 ? clock->GetExpiryActionText() : std::string();
}

bool CClockTimerDlg::MaintainBaseline() const {
  CClockTimer* clock = SelectedClock();
  return clock != nullptr && clock->GetMaintainBaseline();
}

ClockBindings* CClockTimerDlg::SelectionBindings() {
  if (m_selection == kAllMarker) return &m_bindings;
  CClockTimer* clock = SelectedClock();
  return clock != nullptr ? &clock->Actions() : nullptr;
}

const ClockBindings* CClockTimerDlg::SelectionBindings() const {
  return const_cast<CClockTimerDlg*>(this)->SelectionBindings();
}

std::string CClockTimerDlg::SlotCaption(int slot) const {
  const ClockBindings* bindings = SelectionBindings();
  if (bindings == nullptr) return {};
  for (const auto& binding : *bindings)
    if (binding && binding->m_button == slot) return binding->GetName();
  return {};
}

std::string CClockTimerDlg::SlotKeyText(int slot) const {
  const ClockBindings* bindings = SelectionBindings();
  if (bindings == nullptr) return {};
  // Key 0 means no key, so such a slot shows an empty text instead of a key name.
  for (const auto& binding : *bindings)
    if (binding && binding->m_button == slot) return binding->m_key != 0 ? binding->GetKeyText(1) : std::string();
  return {};
}

std::vector<std::string> CClockTimerDlg::ActionEntries() const {
  std::vector<std::string> entries;
  for (int i = 0; i < kClockActionCount; ++i) entries.push_back(ClockActionName(i));
  // Comes after the twelve actions, so its index is 12, the number Execute takes as the call for
  // the assignment dialog.
  entries.push_back(kSetKeyGpi);
  return entries;
}

// ---- editing ----

void CClockTimerDlg::ChooseType(int row) {
  if (row < 0 || row > 2 || m_selection == kAllMarker) return;
  m_type = row;
  CClockTimer* clock = SelectedClock();
  // With no clock selected the row is only remembered, as the kind Add will insert.
  if (clock == nullptr) return;
  // Both texts are read before SetKind and offered to the new kind afterwards. A format the new
  // kind refuses gives way to that kind's default, and the reset text goes back only to timers
  // (rows 1 and 2).
  const std::string format = clock->GetFormatText();
  const std::string reset = clock->GetResetText();
  clock->SetKind(row + 3);
  if (clock->SetFormat(format) != 0) clock->SetDefaultFormat(row + 3);
  if (row >= 1) clock->SetResetText(reset);
  clock->RebuildText();
  if (m_host != nullptr) m_host->RedrawCanvas();
}

bool CClockTimerDlg::ApplyFormat(const std::string& text) {
  CClockTimer* clock = SelectedClock();
  // m_applying turns away a nested call, such as one raised while the message box or the redraw
  // below is still under way.
  if (clock == nullptr || m_applying) return false;
  m_applying = true;
  const bool live = clock->IsRunning();
  // A running clock is ended before its format changes and started again below, even when the
  // format was refused, so a bad entry does not leave it stopped.
  if (live) clock->Expire(0);
  const bool ok = clock->SetFormat(text) == 0;
  if (!ok) {
    ShowMessage("Invalid Format");
  } else {
    clock->RebuildText();
    if (m_host != nullptr) m_host->RedrawCanvas();
  }
  if (live)
    clock->Start(0);
  else if (ok && clock->IsShown())
    clock->Invalidate();
  m_applying = false;
  return ok;
}

bool CClockTimerDlg::ApplyReset(const std::string& text) {
  CClockTimer* clock = SelectedClock();
  if (clock == nullptr || m_type < 1) return false;
  if (clock->SetResetText(text) == 0) {
    clock->RebuildText();
    return true;
  }
  ShowMessage("Invalid Reset Time");
  return false;
}

void CClockTimerDlg::ClickBaseline(bool on) {
  if (m_selection == kAllMarker) {
    for (CClockTimer* clock : ListedClocks()) clock->SetMaintainBaseline(on);
  } else if (CClockTimer* clock = SelectedClock()) {
    clock->SetMaintainBaseline(on);
  }
}

CNode* CClockTimerDlg::Add() {
  if (!AddEnabled() || m_host == nullptr) return nullptr;
  // New clocks go into the canvas scene, even when the list shows the channel's.
  CSceneGraph* scene = m_host->CanvasScene();
  if (scene == nullptr) return nullptr;
  // Timers are limited per scene; clocks never are.
  int timers = 0;
  for (CNode* node = scene->GetNextNode(nullptr); node != nullptr; node = scene->GetNextNode(node)) {
    CClockTimer* clock = CClockTimer::AsClockTimer(node);
    // Count-up and count-down timers share one limit. With kMaxTimers of them present another
    // timer is refused, but a clock still goes in.
    if (clock != nullptr && clock->GetWindowKind() != CWindow2D::kClock) ++timers;
  }
  if (m_type >= 1 && timers >= kMaxTimers) return nullptr;
  // The name box as it stands now: the insert's own updates refill the list and the box.
  std::string name = m_nameText;
  CNode* node = m_host->InsertClock(m_type + 3);
  if (node == nullptr) return nullptr;
  // Names are cut to 128 bytes; an empty box leaves the name the node got on insertion.
  if (name.size() > 128) name.resize(128);
  if (!name.empty()) node->SetName(name);
  UpdateClockTimerList(true);
  for (size_t i = 0; i < m_entries.size(); ++i)
    if (m_entries[i].node == node) ChooseEntry(int(i));
  return node;
}

void CClockTimerDlg::Delete() {
  if (m_selection == nullptr || m_host == nullptr) return;
  std::vector<CNode*> nodes;
  if (m_selection == kAllMarker) {
    for (const Entry& entry : m_entries)
      if (entry.node != kAllMarker) nodes.push_back(entry.node);
  } else {
    nodes.push_back(m_selection);
  }
  // The selection leaves the nodes before they are deleted, so updates during DeleteNodes do not
  // meet a pointer to a deleted one.
  m_selection = kAllMarker;
  m_host->DeleteNodes(nodes);
  UpdateClockTimerList(true);
}

// ---- operating ----

void CClockTimerDlg::ClickSlot(int slot) {
  const ClockBindings* bindings = SelectionBindings();
  if (bindings == nullptr) return;
  for (const auto& binding : *bindings)
    if (binding && binding->m_button == slot) {
      ExecuteAction(binding->m_action);
      return;
    }
}

// Entries 0 to 11 run that action, 12 opens the key/GPI assignment, and any other number is
// ignored.
void CClockTimerDlg::Execute(int entry) {
  if (entry >= 0 && entry < kClockActionCount) {
    ExecuteAction(entry);
    return;
  }
  if (entry != kClockActionCount || m_selection == nullptr) return;
  std::vector<ClockTimerEntry> entries;
  int selected = 0;
  for (const Entry& item : m_entries) {
    // Takes the position in the new list, not the row in m_entries, because entries that are no
    // longer clocks are left out.
    if (item.node == m_selection) selected = int(entries.size());
    if (item.node == kAllMarker) {
      entries.push_back({kAllTimers, nullptr, &m_bindings});
    } else if (CClockTimer* clock = CClockTimer::AsClockTimer(item.node)) {
      entries.push_back({item.name, clock, &clock->Actions()});
    }
  }
  // The entries point at the live bindings of the page and the clocks, so these must outlive the
  // dialog and changes reach them directly.
  CClockTimerActionDlg dialog(std::move(entries), selected, 0);
  if (g_actionRunner != nullptr && g_actionRunner(dialog)) ShowSelection();
}

// A null node means the current selection; OnKey passes a node so that a clock's own hot key acts
// on that clock whatever is selected.
void CClockTimerDlg::ExecuteAction(int action, CNode* node) {
  CNode* target = node != nullptr ? node : m_selection;
  if (target == nullptr) return;
  if (target == kAllMarker) {
    std::vector<CClockTimer*> clocks = ListedClocks();
    if (clocks.empty()) return;
    // Read once, so that all the clocks get the same time and timers started together do not drift
    // apart by the length of the loop.
    const double time = m_host != nullptr ? m_host->Now() : TickSeconds();
    auto* scene = clocks.front()->node != nullptr ? dynamic_cast<CSceneGraph*>(clocks.front()->node->GetScene()) : nullptr;
    // Held over the whole loop, so code that takes the render lock sees either none or all of the
    // clocks changed. Without a scene the lock stays empty and the actions run unlocked.
    std::unique_lock<std::recursive_mutex> lock;
    if (scene != nullptr) lock = std::unique_lock<std::recursive_mutex>(scene->RenderLock());
    for (CClockTimer* clock : clocks) clock->ExecuteAction(action, time);
    return;
  }
  if (CClockTimer* clock = CClockTimer::AsClockTimer(target)) clock->ExecuteAction(action, 0);
}

bool CClockTimerDlg::ModifyExpiry() {
  CClockTimer* clock = SelectedClock();
  return clock != nullptr && m_type == 2 && RunClockTimerDownDialog(*clock);
}

// ---- hot keys ----

void CClockTimerDlg::InstallHotKeys() {
  // One watcher at a time: a second install would also overwrite m_savedPriority with the raised
  // value.
  if (m_watching != nullptr) return;
  m_watching = GetInputState();
  if (m_watching == nullptr) return;
  m_savedPriority = ThreadPriority();
  // One nice step down, for example from 0 to -1. The call may be refused, so its result is kept
  // and RemoveHotKeys restores the priority only after a successful raise.
  m_priorityRaised = SetThreadPriority(m_savedPriority - 1);
  m_watching->AddKeyWatcher(this);
}

void CClockTimerDlg::RemoveHotKeys() {
  if (m_watching == nullptr) return;
  m_watching->RemoveKeyWatcher(this);
  m_watching = nullptr;
  if (m_priorityRaised) SetThreadPriority(m_savedPriority);
  m_priorityRaised = false;
}

// ---- the properties window's style ----

void CClockTimerDlg::ApplyStyleToClock(bool apply) {
  // The choice is remembered even when there is no clock to style at the moment.
  m_applyStyle = apply;
  CClockTimer* clock = SelectedClock();
  if (!apply || clock == nullptr || m_host == nullptr) return;
  LOGFONTA font{};
  EFFPAR effects{};
  if (!m_host->CurrentStyle(font, effects)) return;
  clock->SetDLFont(font);
  clock->SetDLEffects(effects);
  clock->RebuildText();
  m_host->RedrawCanvas();
}

// The page's own bindings come first and run at most one action, on the selection; then each
// listed clock may run one action from its own bindings. One key can therefore reach several
// clocks, and the same clock twice. With no selection, as after typing a new name, keys are
// ignored.
bool CClockTimerDlg::OnKey(const KeyEvent& key) {
  if (!key.down || key.repeat || m_selection == nullptr) return false;
  if (key.virtualKey == VK_SHIFT || key.virtualKey == VK_CONTROL || key.virtualKey == VK_MENU) return false;
  const uint8_t scan = uint8_t(key.scanWord & 0xFF);
  const bool ctrl = IsKeyDown(VK_CONTROL), alt = IsKeyDown(VK_MENU), shift = IsKeyDown(VK_SHIFT);
  auto matches = [&](const CClockTimerAction& binding) {
    // Only the low byte of the key word is compared, unlike in CClockTimerAction::Matches, so a
    // binding on 0x3F also answers to 0x13F. A cleared binding has key 0 and never matches; the
    // modifiers must agree exactly.
    return binding.m_key != 0 && uint8_t(binding.m_key & 0xFF) == scan && (binding.m_ctrl != 0) == ctrl &&
           (binding.m_alt != 0) == alt && (binding.m_shift != 0) == shift;
  };
  bool matched = false;
  for (int i = 0; i < kClockActionCount; ++i)
    if (m_bindings[size_t(i)] && matches(*m_bindings[size_t(i)])) {
      ExecuteAction(i);
      matched = true;
      break;
    }
  // Walks a copy, because an action may lead to UpdateClockTimerList, which would invalidate
  // iterators into m_entries.
  for (const Entry& entry : std::vector<Entry>(m_entries)) {
    CClockTimer* clock = entry.node != kAllMarker ? CClockTimer::AsClockTimer(entry.node) : nullptr;
    if (clock == nullptr) continue;
    for (int j = 0; j < kClockActionCount; ++j) {
      const auto& binding = clock->Actions()[size_t(j)];
      if (!binding || !matches(*binding)) continue;
      ExecuteAction(j, entry.node);
      matched = true;
      break;
    }
  }
  return matched;
}

// ---- clock files ----

bool CClockTimerDlg::SaveClocks(const std::string& path) {
  CSceneGraph* scene = ListScene();
  try {
    // Thrown so that a missing scene ends in the same message and false result as a failed write.
    if (scene == nullptr) throw ArchiveException(ArchiveException::generic, path);
    FileStream file(path, FileStream::write);
    Archive ar(file, Archive::store);
    // The header is version and kind as SHORTs, then the clock and timer counters as LONGs, then
    // the scene record. RecallClocks must read them in this order.
    ar << SHORT(kFileVersion) << SHORT(kFileKind);
    ar << LONG(CClockTimer::ClockHost().GetObjectCounter(3)) << LONG(CClockTimer::ClockHost().GetObjectCounter(4));
    std::vector<CNode*> nodes;
    for (const Entry& entry : m_entries)
      if (entry.node != kAllMarker) nodes.push_back(entry.node);
    scene->WriteSceneRecord(ar, nodes, false);
    // The archive empties its buffer into the file first; flushing the file before that would miss
    // the last bytes.
    ar.Flush();
    file.Flush();
    return true;
  } catch (const std::exception&) {
    char text[600];
    std::snprintf(text, sizeof text, "Error saving message %s", path.c_str());
    ShowMessage(text);
    return false;
  }
}

bool CClockTimerDlg::RecallClocks(const std::string& path) {
  CSceneGraph* scene = m_host != nullptr ? m_host->CanvasScene() : nullptr;
  bool read = false;
  try {
    if (scene == nullptr) throw ArchiveException(ArchiveException::generic, path);
    FileStream file(path, FileStream::read);
    Archive ar(file, Archive::load);
    SHORT version = 0, kind = 0;
    ar >> version >> kind;
    // In version 1 files the scene record follows the kind directly, so reading counters there
    // would swallow its first bytes.
    if (version >= 2) {
      LONG clocks = 0, timers = 0;
      ar >> clocks >> timers;
      CClockTimer::ClockHost().SetObjectCounter(3, clocks);
      CClockTimer::ClockHost().SetObjectCounter(4, timers);
    }
    if (kind == kFileKind && version >= 1 && version <= kFileVersion) {
      scene->ReadSceneRecord(ar, -1);
      read = true;
    }
  } catch (const std::exception&) {
    read = false;
  }
  // A file of another kind or version ends here just like a read error, with the same message and
  // the list not refilled.
  if (!read) {
    char text[600];
    std::snprintf(text, sizeof text, "Error reading message %s", path.c_str());
    ShowMessage(text);
    return false;
  }
  UpdateClockTimerList(true);
  return true;
}

// ---- scene properties ----

void CClockTimerDlg::SaveBindings(CSceneGraph& scene, bool storing) {
  // Storing writes each packed word under the binding's property name. When loading, a property
  // that is absent or not a 32-bit integer leaves its binding unchanged.
  for (auto& binding : m_bindings) {
    if (!binding) continue;
    const std::string name = binding->GetPropertyName();
    if (storing) {
      scene.SetSceneProperty(name, Variant(int32_t(binding->Pack())));
      continue;
    }
    Variant value;
    if (scene.GetSceneProperty(name, value) && value.Type() == VT_I4) binding->Unpack(uint32_t(value.I4()));
  }
}

int CClockTimerDlg::RegisterBindingProperties() {
  IElementProperties* properties = GetElementProperties();
  if (properties == nullptr) return 0;
  int set = 0;
  // The names must equal those of GetPropertyName, such as "_Timer Start", or SaveBindings would
  // use properties never registered here. The result counts the successful registrations, 12 at
  // best.
  for (int i = 0; i < kClockActionCount; ++i)
    if (properties->RegisterProperty(std::string("_Timer ") + ClockActionName(i), 1, Variant(int32_t(0)), std::string(),
                                     TypeGlobalLight))
      ++set;
  return set;
}

}  // namespace kesto
