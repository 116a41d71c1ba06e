/*
 * Drives macros from a row list to the script engine and back into edit fields. Each row owns one
 * entry, while the fields hold a working copy of the selected one: LoadEntry fills them,
 * MarkEdited flags a change, and StoreEdits copies the text back before a run. Clicks, names and
 * hot keys meet in RunEntry, which passes failures to ReportMacroError. Recording takes the same
 * route as typing, since Append writes into the script field and then calls MarkEdited. Bits in
 * m_state tell these steps apart, so a programmatic field change doesn't count as an edit and a
 * deletion in progress isn't re-entered.
 */
#include "scripting/MacroShotBox.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "automation/AutomationErrors.h"
#include "scripting/HotKeyText.h"
#include "scripting/ScriptEditorDoc.h"
#include "scripting/ScriptSite.h"

namespace kesto {
namespace {

// The position in this table is the icon number kept in an entry and shown as the row's image, so
// the order matters: "White" matches WHITE and gives 6.
const char* const kIconNames[CMacroShotBox::kIconCount] = {"",      "YELLOW", "GREEN", "RED", "AQUA",
                                                           "BLACK", "WHITE",  "BLUE",  "GRAY"};

// The cast to unsigned char is needed because std::tolower is undefined for negative char values,
// which bytes above 127 can be.
bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The name of the last "Sub" or "Function" header among the lines of the text before `line` (1 the
// first); empty when there is none.
std::string ProcedureBeforeLine(const std::string& text, int line) {
  std::string name;
  size_t start = 0;
  for (int n = 1; n < line && start < text.size(); ++n) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string words = text.substr(start, end - start);
    start = end + 1;
    // Turning the opening parenthesis into a space splits the name from its parameters: "Public
    // Sub Foo(a)" becomes the words Public, Sub, Foo and a.
    std::replace_if(words.begin(), words.end(), [](char c) { return c == '\r' || c == '\t' || c == '('; }, ' ');
    std::vector<std::string> parts;
    for (size_t at = 0; at < words.size();) {
      const size_t from = words.find_first_not_of(' ', at);
      if (from == std::string::npos) break;
      const size_t to = std::min(words.find(' ', from), words.size());
      parts.push_back(words.substr(from, to - from));
      at = to;
    }
    size_t k = 0;
    const auto is = [](const std::string& word, const char* keyword) { return SameText(word, keyword); };
    if (k < parts.size() && (is(parts[k], "public") || is(parts[k], "private"))) ++k;
    // The keyword must come first, or right after Public or Private, so "End Sub" is not taken for
    // a header. A later header overwrites an earlier one, which leaves the last.
    if (k + 1 < parts.size() && (is(parts[k], "sub") || is(parts[k], "function"))) name = parts[k + 1];
  }
  return name;
}

// The format must hold exactly one %s. Results longer than 511 characters are cut, so this suits
// messages and not macro text.
std::string Printf(const char* format, const std::string& text) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, text.c_str());
  return buffer;
}

// Keeps a state bit set for a scope.
class StateBit {
public:
  // The earlier value is read before the bit is set, so nested scopes work: an inner one finds the
  // bit already on and leaves it on for the outer one.
  StateBit(CMacroShotBox& box, uint16_t bit) : m_box(box), m_bit(bit), m_was(box.State() & bit) {
    box.SetState(bit, true);
  }
  ~StateBit() { m_box.SetState(m_bit, m_was); }
  StateBit(const StateBit&) = delete;
  StateBit& operator=(const StateBit&) = delete;

private:
  CMacroShotBox& m_box;
  uint16_t m_bit;
  bool m_was;
};

}  // namespace

// A null window is replaced by m_noWindow, so m_window is never null and callers need no check.
// The library receives this pointer before the rows and fields declared after it are constructed,
// so its constructor must not use them.
CMacroShotBox::CMacroShotBox(IShotBoxWindow* window) : m_window(window ? window : &m_noWindow), m_library(this) {}

CMacroShotBox::~CMacroShotBox() {
  // Set first, so that any call to DropDocumentEntries during teardown returns at once. Recording
  // is switched off by the flag alone, which keeps the links and the window from being called.
  m_state |= kDeleting;
  m_recording = false;
  for (Row& row : m_rows)
    if (row.entry->hotKey != 0) m_window->UnregisterHotKey(row.entry->hotKeyId);
  m_rows.clear();
  // The global pointers are cleared just when they still point here, so another box installed
  // meanwhile stays in place.
  if (GetMacroShotBox() == this) SetMacroShotBox(nullptr);
  if (GetMacroShotBoxModel() == this) SetMacroShotBoxModel(nullptr);
}

bool CMacroShotBox::GetIconName(int index, std::string& name) {
  if (index < 0 || index >= kIconCount) return false;
  name = kIconNames[index];
  return true;
}

int CMacroShotBox::IconIndex(const std::string& name) {
  for (int i = 0; i < kIconCount; ++i)
    if (SameText(name, kIconNames[i])) return i;
  return -1;
}

ShotBoxEntry* CMacroShotBox::EntryAt(int row) const {
  return row >= 0 && size_t(row) < m_rows.size() ? m_rows[size_t(row)].entry.get() : nullptr;
}

// Takes the first free id from the wanted one upwards and reserves it: with 1 and 2 taken, a
// sequence of 0 is raised to 1 and ends as 3.
int CMacroShotBox::ChooseHotKeyId(int sequence) {
  int id = std::max(sequence, 1);
  while (m_hotKeyIds.count(id)) ++id;
  m_hotKeyIds.insert(id);
  return id;
}

void CMacroShotBox::RegisterEntryHotKey(ShotBoxEntry& entry, uint32_t hotKey) {
  // Assume no key until the window grants one. After a refusal hotKey stays 0, so later clean-up
  // does not unregister a key that was never held, and hotKeyOk is false. Asking for no key counts
  // as success.
  entry.hotKey = 0;
  entry.hotKeyOk = hotKey == 0;
  if (hotKey == 0) return;
  bool inUse = false;
  if (m_window->RegisterHotKey(entry.hotKeyId, hotKey, inUse)) {
    entry.hotKey = hotKey;
    entry.hotKeyOk = true;
    return;
  }
  std::string text = Printf("Hotkey assignment for '%s' failed", entry.name);
  if (inUse) text += ": Key is in use";
  m_window->ShowMessage(text);
}

int32_t CMacroShotBox::AddMacro(CScriptEditorDoc* document, const std::string& name, const std::string& description,
                                const std::string& iconName, int sequence, uint32_t hotKey, const std::string& code) {
  int existing = -1;
  // Names are unique across the list, ignoring case. The same name from the same document is
  // refused, while one from elsewhere replaces the existing row.
  if (ShotBoxEntry* other = FindMacroByName(name, &existing)) {
    if (other->document == document) return int32_t(kMacroErrDuplicate);
    DeleteRow(size_t(existing));
  }
  auto entry = std::make_unique<ShotBoxEntry>();
  entry->sourceName = document ? name : std::string();
  entry->name = name;
  entry->description = description;
  entry->code = code;
  entry->hotKeyId = sequence;
  entry->icon = IconIndex(iconName);
  entry->shotBox = this;
  entry->document = document;
  if (document != nullptr) {
    // Just entries with a document reserve an id and register a key here; a panel macro keeps its
    // sequence number as id until EditHotKey gives it a reserved one.
    entry->hotKeyId = ChooseHotKeyId(sequence);
    RegisterEntryHotKey(*entry, hotKey);
    entry->edited = 0;
  }
  StateBit programmatic(*this, kProgrammatic);
  Row row;
  row.hotKeyText = entry->hotKey ? HotKeyToText(entry->hotKey, false) : std::string();
  row.where = document ? document->GetPathName() : "[new]";
  // An unknown icon name is -1 in the entry but shows as image 0.
  row.image = std::max(entry->icon, 0);
  row.entry = std::move(entry);
  m_rows.push_back(std::move(row));
  // Selecting the row shows it in the edit fields, as the list's selection does.
  m_selected = int(m_rows.size()) - 1;
  LoadEntry(m_selected);
  m_window->RowsChanged();
  return 0;
}

// Keeps m_selected within the list but does not make it follow its entry when an earlier row goes,
// so callers must settle the selection afterwards. The entry is destroyed here, and pointers to it
// become invalid.
void CMacroShotBox::DeleteRow(size_t row) {
  ShotBoxEntry& entry = *m_rows[row].entry;
  if (entry.hotKey != 0) m_window->UnregisterHotKey(entry.hotKeyId);
  if (entry.document != nullptr) m_hotKeyIds.erase(entry.hotKeyId);
  m_rows.erase(m_rows.begin() + std::ptrdiff_t(row));
  if (m_selected >= int(m_rows.size())) m_selected = int(m_rows.size()) - 1;
}

void CMacroShotBox::DropDocumentEntries(CScriptEditorDoc* document) {
  if (m_state & kDeleting) return;
  // The selection is remembered by entry and not by index, because removing rows above it shifts
  // the index.
  const ShotBoxEntry* selected = EntryAt(m_selected);
  bool selectionGone = false;
  // Walks backwards so that erasing a row does not move the ones still to be visited.
  for (size_t row = m_rows.size(); row-- > 0;) {
    ShotBoxEntry& entry = *m_rows[row].entry;
    // Without a document: the entries of every document. The panel's own unsaved macros stay, or a
    // reload of any document would lose what the operator recorded.
    if (document != nullptr ? entry.document != document : entry.document == nullptr) continue;
    if (&entry == selected) selectionGone = true;
    DeleteRow(row);
  }
  if (selectionGone) {
    m_selected = -1;
    ClearFields();
  } else if (selected != nullptr) {
    for (size_t row = 0; row < m_rows.size(); ++row)
      if (m_rows[row].entry.get() == selected) m_selected = int(row);
  }
  m_window->RowsChanged();
}

void CMacroShotBox::DeleteEntry(int row, bool ask) {
  ShotBoxEntry* entry = EntryAt(row);
  if (entry == nullptr) return;
  SetRecording(false);
  // While this bit is set, DropDocumentEntries does nothing, so the rows stay in place if changing
  // or closing the document leads back to it.
  StateBit deleting(*this, kDeleting);
  if (ask && !m_window->Confirm(Printf("Delete Macro \"%s\"?", entry->name), "Confirm Deletion")) return;
  CScriptEditorDoc* document = entry->document;
  // The macro's text leaves its document too, or the next save would write it back.
  if (document != nullptr)
    (void)m_library.DeleteProcedure(document, entry->sourceName.empty() ? entry->name : entry->sourceName);
  DeleteRow(size_t(row));
  if (ask && document != nullptr &&
      std::none_of(m_rows.begin(), m_rows.end(), [&](const Row& other) { return other.entry->document == document; }))
    CloseMacroDocument(document);
  // Selects the row that moved into the gap, or the new last one: deleting row 2 of rows 0 to 2
  // selects row 1, and an empty list gives -1.
  m_selected = m_rows.empty() ? -1 : std::min(row, int(m_rows.size()) - 1);
  if (m_selected < 0) ClearFields();
  else LoadEntry(m_selected);
  m_window->RowsChanged();
}

int32_t CMacroShotBox::RunEntry(ShotBoxEntry* entry) {
  if (entry == nullptr) return int32_t(kMacroErrInternal);
  if (IsMacroRunning()) return int32_t(kMacroErrExecuting);
  if (m_recording) return int32_t(kMacroErrRecording);
  RestoreKeyboardAfterRename();
  // Text still in the fields must reach the entry first, or the run would use the code from before
  // the last edits.
  if (EntryAt(m_selected) == entry) StoreEdits();
  // An unedited macro runs by name as the procedure already known to the engine; an edited one
  // runs its panel text, which the engine's procedure does not yet match.
  const bool runCode = entry->edited != 0;
  const std::string code = entry->code;
  int32_t result = RunMacroScript(runCode ? code : entry->name);
  // An undefined procedure fails with the language's type mismatch: its code still runs.
  if (result != 0 && !runCode && (uint32_t(result) & 0xFFFF) == 13) result = RunMacroScript(code);
  if (result == 0) return 0;
  // These results stop the program through the window and show a status text in place of the error
  // dialog.
  if (uint32_t(result) == kMacroErrAbort || (uint32_t(result) & 0xFFFF) == 0xF104) {
    m_window->ShowStatusText(GetMacroEngineErrorText());
    m_window->SendStopCommand();
    return result;
  }
  ReportMacroError(result, entry);
  return result;
}

void CMacroShotBox::SwitchKeyboardForRename() {
  // The flag takes the host's answer, so the layout is switched back later just when it was really
  // switched, and repeated calls do not switch twice.
  if (!m_englishForRename) m_englishForRename = GetMacroEngineHost().SwitchToEnglishKeyboard(true);
}

void CMacroShotBox::RestoreKeyboardAfterRename() {
  if (!m_englishForRename) return;
  m_englishForRename = false;
  GetMacroEngineHost().SwitchToEnglishKeyboard(false);
}

void CMacroShotBox::ReportMacroError(int32_t code, ShotBoxEntry* entry) {
  std::string engineText = GetMacroEngineErrorText();
  const std::string name = GetErrorCodeName(uint32_t(code));
  char head[64];
  std::snprintf(head, sizeof head, "Error executing macro: 0x%x\n", unsigned(code));
  std::string text = name.empty() ? head + engineText : "Error executing macro: " + name + "\n" + engineText;
  // The engine's own line note is cut off because both line numbers are added below. The form with
  // a leading newline is tried first so that no empty line remains.
  size_t cut = text.find("\nat line");
  if (cut == std::string::npos) cut = text.find("at line");
  if (cut != std::string::npos) text.erase(cut);
  const int line = GetMacroErrorLine();
  // The failing line in the macro's document, counted from its body's first line.
  const int source = entry && entry->document ? m_library.FindSourceLine(entry->document, entry->sourceName, line) : -1;
  char where[96];
  const bool ranCode = entry && entry->edited != 0;
  // The engine's line refers to whatever was run: the panel text for an edited macro, otherwise
  // the source. The two numbers therefore trade places.
  std::snprintf(where, sizeof where, "\nat Shot Box line: %d\nat Source line: %d", ranCode ? line : source,
                ranCode ? source : line);
  if (entry != nullptr) text += where;
  CScriptEditorDoc* document = entry != nullptr ? entry->document : nullptr;
  switch (m_window->ShowMacroError(text, entry)) {
    case IShotBoxWindow::kErrorShotBox:
      // A save compiles the document's whole text: the macro that failed is the one whose header
      // stands last before the error line.
      if ((m_state & kSavingAll) && document != nullptr && m_rows.size() > 1) {
        int row = -1;
        if (FindMacroByName(ProcedureBeforeLine(document->View().GetText(), line), &row)) {
          m_selected = row;
          LoadEntry(row);
          m_window->RowsChanged();
        }
      }
      m_window->ShowScriptLine(line);
      break;
    case IShotBoxWindow::kErrorSourceCode:
      if (document != nullptr) m_window->ShowSourceLine(*document, source);
      break;
    default: break;
  }
}

int32_t CMacroShotBox::OnHotKey(int id) {
  // With another program in front the key is ignored and reported as success, so no macro starts
  // unseen.
  if (!m_window->IsProgramInFront()) return 0;
  for (const Row& row : m_rows)
    if (row.entry->hotKeyId == id) return RunEntry(row.entry.get());
  return int32_t(kMacroErrNoSuchHotKey);
}

ShotBoxEntry* CMacroShotBox::FindMacroByName(const std::string& name, int* row) {
  for (size_t i = 0; i < m_rows.size(); ++i) {
    if (!SameText(m_rows[i].entry->name, name)) continue;
    if (row) *row = int(i);
    return m_rows[i].entry.get();
  }
  return nullptr;
}

int32_t CMacroShotBox::RunMacroByName(const std::string& name) {
  ShotBoxEntry* entry = FindMacroByName(name);
  return entry ? RunEntry(entry) : int32_t(0xA001F20D);
}

// ---- recording ----

int32_t CMacroShotBox::SetRecording(bool on) {
  // Also ends re-entry: the flag changes before the links are told, so a link that asks for the
  // same state again returns here.
  if (m_recording == on) return 0;
  if (!on) {
    StateBit telling(*this, kTellingLinks);
    // Cleared before the links are told, so a line sent while they shut down is refused by Append.
    m_recording = false;
    macros::SwitchRecordingLinks(false);
  } else {
    m_recording = true;
    StateBit telling(*this, kTellingLinks);
    macros::SwitchRecordingLinks(true);
  }
  m_window->RecordingChanged(on);
  GetMacroEngineHost().RefreshStatusBar();
  return 0;
}

int32_t CMacroShotBox::Append(const std::string& line) {
  if (!m_recording) return int32_t(kMacroErrNotRecording);
  if (IsMacroRunning()) return int32_t(kMacroErrExecuting);
  {
    StateBit telling(*this, kTellingLinks);
    for (CVirtualDispatchLink* link : macros::RecordingLinks()) link->LineRecorded(line);
  }
  // An empty selection at the end turns the replacement into an insertion, so text the operator
  // has selected is not overwritten.
  const size_t end = m_scriptField.GetLength();
  m_scriptField.SetSelection(end, end);
  m_scriptField.ReplaceSelection(line);
  // Clears kStored, so the next StoreEdits copies the recorded text into the entry, and marks the
  // entry so that RunEntry uses that text.
  MarkEdited();
  m_window->FieldsChanged();
  return 0;
}

void CMacroShotBox::Record() {
  // NewMacro switches recording off and selects the row it adds, so it has to come before
  // recording is switched on.
  if (EntryAt(m_selected) == nullptr) NewMacro();
  SetRecording(true);
}

// ---- the panel's own macros and the edit fields ----

void CMacroShotBox::ClearFields() {
  // Marks the change as programmatic, so MarkEdited ignores it if the field updates lead there.
  StateBit programmatic(*this, kProgrammatic);
  m_descriptionField.clear();
  m_nameField.clear();
  m_scriptField.SetText({});
  m_window->FieldsChanged();
}

void CMacroShotBox::NewMacro() {
  SetRecording(false);
  m_selected = -1;
  ClearFields();
  int number = 1;
  // Finds the lowest unused number: with Macro1 and Macro3 present, the new one is Macro2.
  for (;; ++number) {
    const std::string name = "Macro" + std::to_string(number);
    if (FindMacroByName(name) == nullptr) break;
  }
  char when[64];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(when, sizeof when, "%H:%M:%S  %b %d, %Y", &local);
  const int id = m_library.TakeShotBoxNumber();
  AddMacro(nullptr, "Macro" + std::to_string(number), when, "White", id, 0, {});
}

void CMacroShotBox::StoreEdits() {
  ShotBoxEntry* entry = EntryAt(m_selected);
  // kStored means the fields and the entry agree, so there is nothing to copy.
  if (entry == nullptr || (m_state & kStored)) return;
  entry->description = m_descriptionField;
  entry->code = m_scriptField.GetText();
  // sourceName is left alone, so a renamed macro can still be found in its document.
  entry->name = m_nameField;
  m_state |= kStored;
}

void CMacroShotBox::LoadEntry(int row) {
  ShotBoxEntry* entry = EntryAt(row);
  if (entry == nullptr) return;
  // Recorded lines go to the selected entry, so moving to another row ends the recording.
  if (row != m_selected) SetRecording(false);
  StateBit programmatic(*this, kProgrammatic);
  m_descriptionField = entry->description;
  m_scriptField.SetText(entry->code);
  m_nameField = entry->name;
  m_selected = row;
  m_state |= kStored;
  m_window->FieldsChanged();
}

void CMacroShotBox::MarkEdited() {
  if (m_state & (kFirstInit | kProgrammatic)) return;
  // Blinking starts through this 2.5 second timer; once rows blink, further edits need not start
  // it.
  if (!(m_state & kBlinking)) m_window->StartTimer(kEditTimer, 2500);
  ShotBoxEntry* entry = EntryAt(m_selected);
  // A tick count of 0 is stored as 1, because 0 in `edited` means unchanged.
  const uint32_t now = std::max<uint32_t>(MacroTickCount(), 1);
  if (entry != nullptr) {
    entry->edited = now;
    if (entry->document) entry->document->SetModified(true);
  }
  m_state &= ~kStored;
}

void CMacroShotBox::OnTimer(int id) {
  if (id == kEditTimer) {
    // The edit timer serves once per start; it then hands over to the one-second blink timer if a
    // row has edits.
    m_window->StopTimer(kEditTimer);
    const bool edited =
        std::any_of(m_rows.begin(), m_rows.end(), [](const Row& row) { return row.entry->edited != 0; });
    if (edited) {
      m_state |= kBlinking;
      m_window->StartTimer(kBlinkTimer, 1000);
    } else {
      m_state &= ~kBlinking;
      m_window->StopTimer(kBlinkTimer);
    }
    return;
  }
  if (id != kBlinkTimer) return;
  // Each tick flips the phase, so an edited row with icon 6 alternates between images 6 and 0.
  // Unedited rows keep their image.
  m_state ^= kBlinkPhase;
  for (Row& row : m_rows)
    if (row.entry->edited != 0) row.image = (m_state & kBlinkPhase) ? std::max(row.entry->icon, 0) : 0;
  m_window->RowsChanged();
}

bool CMacroShotBox::EditHotKey(uint32_t hotKey, int icon) {
  ShotBoxEntry* entry = EntryAt(m_selected);
  if (entry == nullptr) return false;
  // Panel macros reach this point with an id that was never reserved, so one is reserved before
  // the window registers a key under it.
  if (entry->hotKeyId == 0 || !m_hotKeyIds.count(entry->hotKeyId))
    entry->hotKeyId = ChooseHotKeyId(entry->hotKeyId);
  // The old key is released first because the new one uses the same id. If the new key is refused,
  // the entry is left with none, though the icon still changes.
  if (entry->hotKey != 0) m_window->UnregisterHotKey(entry->hotKeyId);
  RegisterEntryHotKey(*entry, hotKey);
  Row& row = m_rows[size_t(m_selected)];
  row.hotKeyText = entry->hotKey ? HotKeyToText(entry->hotKey, false) : std::string();
  entry->icon = icon;
  row.image = std::max(icon, 0);
  m_window->RowsChanged();
  return entry->hotKeyOk;
}

void CMacroShotBox::ClearAll() {
  // Recording and any running macro are stopped before the documents and rows they may be using go
  // away.
  SetRecording(false);
  AbortMacro();
  CloseAllMacroDocuments();
  // The first pass removes document-less entries that have a source name, the second those never
  // saved.
  for (int pass = 0; pass < 2; ++pass)
    for (size_t row = m_rows.size(); row-- > 0;)
      if (m_rows[row].entry->document == nullptr && m_rows[row].entry->sourceName.empty() == (pass == 1))
        DeleteRow(row);
  m_selected = -1;
  ClearFields();
  if (m_library.ResetEngineIfNoGlobals(false) < 0) m_window->ShowMessage("Cannot reset macro engine!");
  // Rebuilds the library's globals from the text in the field, after the attempt to reset the
  // engine.
  SyncGlobalsEdit(false);
  m_window->RowsChanged();
}

void CMacroShotBox::SyncGlobalsEdit(bool towardsField) {
  if (towardsField) {
    std::string joined;
    for (const std::string& line : m_library.Globals()) joined += line;
    const size_t first = joined.find_first_not_of(" \t\r\n");
    const size_t last = joined.find_last_not_of(" \t\r\n");
    // Trims white space at both ends of the joined text; text of nothing but white space gives an
    // empty field.
    m_globalsField = first == std::string::npos ? std::string() : joined.substr(first, last - first + 1);
    return;
  }
  // The field replaces the library's list, so the old globals are cleared before the lines are
  // parsed.
  m_library.ClearGlobals();
  size_t start = 0;
  while (start < m_globalsField.size()) {
    size_t end = m_globalsField.find_first_of("\r\n", start);
    if (end == std::string::npos) end = m_globalsField.size();
    // At most 200 characters of a line are parsed; a line of 250 loses its last 50.
    const std::string line = m_globalsField.substr(start, std::min<size_t>(end - start, 200));
    // Skips a whole run of CR and LF, so CR LF counts as one break and empty lines vanish.
    start = m_globalsField.find_first_not_of("\r\n", end);
    if (start == std::string::npos) start = m_globalsField.size();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    // A malformed line is reported and skipped, and the lines after it are still parsed.
    if (m_library.ParseGlobalLine(line) == 0) m_window->ShowMessage(Printf("Badly formed global variable: %s", line));
  }
}

}  // namespace kesto
