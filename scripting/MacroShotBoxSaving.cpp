// Writing the shot box's entries back into macro documents: the target document, its backup, one
// source rewrite per entry, everything put back when one fails, and the question per document before
// changed entries are let go.

#include <algorithm>
#include <cstdio>

#include "automation/AutomationErrors.h"
#include "scripting/MacroShotBox.h"
#include "scripting/ScriptEditorDoc.h"
#include "scripting/ScriptSite.h"

namespace kesto {
namespace {

// The text goes in as an argument, so a percent sign in a path is printed as it stands. The format
// must hold exactly one %s, and a result beyond 1023 characters is cut.
std::string SavingText(const char* format, const std::string& text) {
  char buffer[1024];
  std::snprintf(buffer, sizeof buffer, format, text.c_str());
  return buffer;
}

std::string SavingCode(const char* format, uint32_t code) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, format, unsigned(code));
  return buffer;
}

// "Error saving macro changes: " with the code's name, or its number.
std::string SaveErrorText(int32_t code) {
  const std::string name = GetErrorCodeName(uint32_t(code));
  return name.empty() ? SavingCode("Error saving macro changes: 0x%x", uint32_t(code))
                      : SavingText("Error saving macro changes: %s", name);
}

// Pairs BeginBusy with EndBusy on every way out of a scope, early returns included. The pairs
// nest: SaveOrDropRows holds one while ApplyEntries opens its own.
class LibraryBusy {
public:
  explicit LibraryBusy(CMacroLibrary& library) : m_library(library) { library.BeginBusy(); }
  ~LibraryBusy() { m_library.EndBusy(); }
  LibraryBusy(const LibraryBusy&) = delete;
  LibraryBusy& operator=(const LibraryBusy&) = delete;

private:
  CMacroLibrary& m_library;
};

// A document's text and saved settings before the entries were written into it.
struct SavedDocumentCopy {
  // Has to be built before the first SetProcedure or RemoveGlobals call, since it reads the live
  // document at that moment.
  explicit SavedDocumentCopy(CScriptEditorDoc& document)
      : document(document),
        text(document.View().GetText()),
        onLoad(document.OnLoad()),
        reset(document.AsksReset()),
        declaresGlobals(document.DeclaresGlobals()),
        modified(document.IsModified()),
        parse(document.LastParse()) {}
  void Restore() const {
    document.View().SetText(text);
    document.SetOnLoad(onLoad);
    document.SetReset(reset);
    document.SetDeclaresGlobals(declaresGlobals);
    // Comes after the text and the settings, so the flag ends at its saved value whatever those
    // calls did to it.
    document.SetModified(modified);
    document.LastParse() = parse;
  }
  // A reference, so Restore must run before a failed save discards the document.
  CScriptEditorDoc& document;
  std::string text, onLoad;
  bool reset, declaresGlobals, modified;
  CScriptEditorDoc::ParseEnd parse;
};

// Marks the document saved after its file was written.
void MarkSavedDocument(CScriptEditorDoc& document) {
  document.UpdateHasCode();
  document.SetModified(false);
  document.ResetTimes();
  document.View().SetChanged(false);
}

}  // namespace

// Replaces the document's rows with new ones built from the library's records, so those records
// must be current first. Entry pointers held for this document are not to be used afterwards;
// callers find their macro again by name.
void CMacroShotBox::RepublishDocument(CScriptEditorDoc* document) {
  DropDocumentEntries(document);
  for (const auto& record : m_library.Records()) {
    const CProcedureElement* sub = record->Find("SUB0");
    if (record->document != document || sub == nullptr) continue;
    auto textOf = [&](const char* key) {
      const CProcedureElement* element = record->Find(key);
      return element ? element->text : std::string();
    };
    AddMacro(document, sub->text, textOf("DESC"), textOf("ICON"), record->sequence, record->hotKey, textOf("CODE"));
  }
  document->SetLastLoaded(document->LastModified());
}

// An empty path means there is nothing to put back. Successful saves clear the path themselves,
// which leaves the backup where it is.
void CMacroShotBox::RestoreBackup() {
  if (!m_backupPath.empty()) RestoreMacroBackup(m_backupPath);
  m_backupPath.clear();
}

// Goes in with the document whose path and settings fill the request and comes out with the one to
// write to; on false the argument is unchanged. After true, the caller must either finish the save
// or undo it with m_backupPath and m_targetOpened. False covers a cancelled choice as well as a
// failed one.
bool CMacroShotBox::ChooseTargetDocument(CScriptEditorDoc*& document, const std::string& offeredName,
                                         const std::vector<std::string>& names) {
  m_backupPath.clear();
  m_targetOpened = false;
  MacroSaveRequest request;
  request.initialName = document ? document->GetPathName() : offeredName;
  if (request.initialName.empty() && m_library.GetDocument(0) != nullptr)
    request.initialName = m_library.GetDocument(0)->GetPathName();
  request.plain = document != nullptr && document->IsPlainFile();
  request.macroNames = names;
  request.offerGlobals = !m_globalsField.empty();
  if (document != nullptr) {
    request.saveGlobals = document->DeclaresGlobals();
    request.onLoad = document->OnLoad();
    request.reset = document->AsksReset();
  }
  // SaveAllTo sets this path for the length of its call, which skips the question.
  if (!m_savePath.empty()) {
    request.path = m_savePath;
  } else {
    bool failed = false;
    if (!m_window->ChooseSaveTarget(request, failed)) {
      if (failed) m_window->ShowError("Cannot save macro due to internal error\n");
      return false;
    }
  }
  if (request.path.empty()) return false;

  // The file is read before its backup moves it away, so that its macros stay in what is written.
  CScriptEditorDoc* target = OpenMacroDocument(request.path, false, false);
  // Null from the first call means the second one has to bring the document in. The flag remembers
  // this, so that a failed save discards the document it opened and leaves one that was there
  // before.
  m_targetOpened = target == nullptr;
  if (target == nullptr) target = OpenMacroDocument(request.path, true, false);
  if (target == nullptr) {
    m_targetOpened = false;
    m_window->ShowError(SavingText("Unable to open/create document: %s", request.path));
    return false;
  }
  const MacroBackup backup =
      BackupMacroFile(target->GetPathName(), [this](const std::string& text) { return m_window->Confirm(text, "Kesto"); });
  if (!backup.proceed) {
    if (m_targetOpened) DiscardMacroDocument(target);
    m_targetOpened = false;
    return false;
  }
  m_backupPath = backup.backupPath;
  // Each setting is written only when it differs, so an unchanged document is not marked modified.
  // The comma keeps both calls under the one condition.
  if (target->DeclaresGlobals() != request.saveGlobals) target->SetDeclaresGlobals(request.saveGlobals), target->SetModified(true);
  if (target->OnLoad() != request.onLoad) target->SetOnLoad(request.onLoad), target->SetModified(true);
  if (target->AsksReset() != request.reset) target->SetReset(request.reset), target->SetModified(true);
  document = target;
  return true;
}

// Writes the rows as one unit: the result is 0, or an error code after the document has been put
// back. With ownDocument the first entry's document is the target, without question or backup, so
// the rows should share it; if that entry has no document, a target is chosen after all. Without
// saveFiles the text changes in memory and no file is written. The written pointer is set on
// success alone.
int32_t CMacroShotBox::ApplyEntries(const std::vector<int>& rows, bool ownDocument, CScriptEditorDoc** written,
                                    bool saveFiles) {
  std::vector<ShotBoxEntry*> entries;
  for (int row : rows) {
    ShotBoxEntry* entry = EntryAt(row);
    // Bad rows are refused here, before the library or a document has been touched.
    if (entry == nullptr) return int32_t(kMacroErrInternal);
    entries.push_back(entry);
  }
  if (entries.empty()) return int32_t(kMacroErrInternal);
  LibraryBusy busy(m_library);
  const bool wasApplying = m_applying;
  m_applying = true;
  // Puts back the earlier value instead of false, so a nested call does not end the outer one's
  // applying state. Being declared after busy, it is undone before EndBusy runs.
  struct ApplyingScope {
    bool& flag;
    bool was;
    ~ApplyingScope() { flag = was; }
  } applyingScope{m_applying, wasApplying};

  CScriptEditorDoc* target = entries.front()->document;
  if (!ownDocument || target == nullptr) {
    std::vector<std::string> names;
    for (const ShotBoxEntry* entry : entries) names.push_back(entry->name);
    if (!ChooseTargetDocument(target, entries.front()->name, names)) return int32_t(kMacroErrAbort);
  } else {
    // Values left from an earlier save would make the failure branch below discard a document or
    // restore a backup that is not this call's.
    m_backupPath.clear();
    m_targetOpened = false;
  }
  const SavedDocumentCopy copy(*target);
  std::vector<uint32_t> editedBefore;
  for (const ShotBoxEntry* entry : entries) editedBefore.push_back(entry->edited);
  const ShotBoxEntry* selected = EntryAt(m_selected);
  // Kept by name because RepublishDocument replaces the target's entries, after which the pointer
  // may no longer be good.
  const std::string selectedName = selected ? selected->name : std::string();

  // Globals are taken out first and written again only if the document declares them, so switching
  // the setting off also removes the old ones.
  m_library.RemoveGlobals(target);
  if (target->DeclaresGlobals()) {
    SyncGlobalsEdit(false);
    m_library.SyncGlobals(target);
  }
  int32_t result = 0;
  for (ShotBoxEntry* entry : entries) {
    std::string icon;
    GetIconName(entry->icon, icon);
    // The old name tells SetProcedure which macro to replace, and it counts only inside the
    // entry's own document. An entry read as "Zoom" and renamed "Pan" passes "Zoom" and "Pan"
    // there, but an empty old name and "Pan" for another target.
    const std::string oldName = entry->document == target ? entry->sourceName : std::string();
    result = m_library.SetProcedure(target, oldName, entry->name, entry->description, icon, entry->hotKey, entry->code);
    if (result != 0) break;
  }
  if (result == 0 && saveFiles) {
    target->SetModified(true);
    // The rewritten text is what the library indexes from now on.
    m_library.ReloadAll();
    result = int32_t(target->Write(target->GetPathName()));
  }

  if (result != 0) {
    // The order matters: the text is restored while the document still exists, the library reloads
    // after that so that it indexes the restored text, and the backup file comes back last. The
    // caller gets the first error, not the reload's.
    copy.Restore();
    for (size_t i = 0; i < entries.size(); ++i) entries[i]->edited = editedBefore[i];
    if (m_targetOpened) DiscardMacroDocument(target);
    m_targetOpened = false;
    const int32_t reloaded = m_library.ReloadAll();
    if (reloaded != 0 && (m_state & kSavingAll)) ReportMacroError(reloaded, nullptr);
    RestoreBackup();
    return result;
  }

  m_backupPath.clear();
  m_targetOpened = false;
  for (ShotBoxEntry* entry : entries) {
    // Entries from elsewhere must belong to the target before RepublishDocument runs; otherwise
    // they would stay beside the rows made from its records.
    entry->document = target;
    if (saveFiles) entry->sourceName = entry->name;
  }
  if (saveFiles) MarkSavedDocument(*target);
  else target->SetLastLoaded(target->LastModified());
  // The entries are now what the document holds: they come back from its records.
  RepublishDocument(target);
  for (Row& row : m_rows)
    if (row.entry->document == target) row.entry->edited = 0;
  if (written != nullptr) *written = target;
  int again = -1;
  if (!selectedName.empty() && FindMacroByName(selectedName, &again) != nullptr) LoadEntry(again);
  m_window->RowsChanged();
  return 0;
}

// Sends all rows, whatever documents they came from, to one chosen target. With no rows it
// succeeds without asking.
int32_t CMacroShotBox::SaveAll() {
  if (m_rows.empty()) return 0;
  m_window->SetRedraw(false);
  StoreEdits();
  // The earlier bit is kept and merged back at the end, so a call made while the bit was already
  // set leaves it set. Meanwhile ApplyEntries reports reload errors through ReportMacroError.
  const uint16_t wasSaving = m_state & kSavingAll;
  m_state |= kSavingAll;
  std::vector<int> rows;
  for (size_t row = 0; row < m_rows.size(); ++row) rows.push_back(int(row));
  const int32_t result = ApplyEntries(rows, false, nullptr, true);
  if (result == 0) {
    SetRecording(false);
    const bool edited =
        std::any_of(m_rows.begin(), m_rows.end(), [](const Row& row) { return row.entry->edited != 0; });
    if (edited) m_window->StartTimer(kBlinkTimer, 1000);
    else m_window->StopTimer(kBlinkTimer);
  }
  m_window->SetRedraw(true);
  m_state = uint16_t((m_state & ~kSavingAll) | wasSaving);
  return result;
}

void CMacroShotBox::SaveAllWithReport() {
  const int32_t result = SaveAll();
  // An abort stays silent here: the user cancelled, or ChooseTargetDocument has already shown its
  // own message.
  if (result != 0 && uint32_t(result) != kMacroErrAbort) m_window->ShowError(SaveErrorText(result));
  CloseUnusedDocuments();
}

int32_t CMacroShotBox::SaveAllTo(const std::string& path) {
  m_savePath = path;
  const int32_t result = SaveAll();
  m_savePath.clear();
  return result;
}

// Saves the selected entry alone. If it belongs to another document than the target, the target's
// file receives a copy and the entry keeps its document and source name; an entry without a
// document moves to the target.
int32_t CMacroShotBox::SaveMacro() {
  ShotBoxEntry* entry = EntryAt(m_selected);
  if (entry == nullptr) return int32_t(kMacroErrInternal);
  StoreEdits();
  LibraryBusy busy(m_library);
  CScriptEditorDoc* target = entry->document;
  if (!ChooseTargetDocument(target, entry->name, {entry->name})) return int32_t(kMacroErrAbort);
  const bool opened = m_targetOpened;
  m_targetOpened = false;
  // Opening the target shows its macros for a moment: the saved entry stays the selected one.
  auto reselect = [this, entry] {
    if (const int row = RowOf(entry); row >= 0) LoadEntry(row);
  };
  const SavedDocumentCopy copy(*target);
  std::string icon;
  GetIconName(entry->icon, icon);
  const std::string oldName = entry->document == target ? entry->sourceName : std::string();
  int32_t result =
      m_library.SetProcedure(target, oldName, entry->name, entry->description, icon, entry->hotKey, entry->code);
  if (result == 0) result = int32_t(target->Write(target->GetPathName()));
  if (result != 0) {
    copy.Restore();
    if (opened) DiscardMacroDocument(target);
    RestoreBackup();
    reselect();
    return result;
  }
  m_backupPath.clear();
  MarkSavedDocument(*target);
  if (entry->document != nullptr && entry->document != target) {
    // The target only received a copy.
    if (opened) DiscardMacroDocument(target);
    reselect();
    return 0;
  }
  // Copied first, because RepublishDocument drops this entry and the name is needed to select its
  // successor.
  const std::string name = entry->name;
  entry->document = target;
  entry->sourceName = name;
  // The new rows are built from the library's records, so the changed text has to be parsed before
  // they are republished.
  m_library.ParseDocument(target);
  RepublishDocument(target);
  int row = -1;
  if (FindMacroByName(name, &row) != nullptr) LoadEntry(row);
  m_window->RowsChanged();
  return 0;
}

void CMacroShotBox::CloseUnusedDocuments() {
  // Collected first and closed afterwards, since closing while walking by index could skip
  // documents.
  std::vector<CScriptEditorDoc*> unused;
  for (size_t i = 0; CScriptEditorDoc* document = m_library.GetDocument(i); ++i)
    if (std::none_of(m_rows.begin(), m_rows.end(), [&](const Row& row) { return row.entry->document == document; }))
      unused.push_back(document);
  for (CScriptEditorDoc* document : unused) CloseMacroDocument(document);
}

// ---- letting go of changed entries ----

int32_t CMacroShotBox::SaveOrDropDocuments(const std::vector<CScriptEditorDoc*>& documents) {
  std::vector<int> rows;
  for (size_t row = 0; row < m_rows.size(); ++row)
    if (std::find(documents.begin(), documents.end(), m_rows[row].entry->document) != documents.end())
      rows.push_back(int(row));
  // Passing false keeps the documents open; their entries are dropped below, saved or not. A
  // cancelled question and a failed save both come back as an abort.
  if (!SaveOrDropRows(rows, false)) return int32_t(kMacroErrAbort);
  for (CScriptEditorDoc* document : documents) DropDocumentEntries(document);
  return 0;
}

bool CMacroShotBox::SaveOrDropChanges() {
  std::vector<int> rows;
  for (size_t row = 0; row < m_rows.size(); ++row) rows.push_back(int(row));
  return SaveOrDropRows(rows, true);
}

bool CMacroShotBox::SaveOrDropChanges(const std::vector<int>& rows) { return SaveOrDropRows(rows, true); }

int CMacroShotBox::RowOf(const ShotBoxEntry* entry) const {
  for (size_t row = 0; row < m_rows.size(); ++row)
    if (m_rows[row].entry.get() == entry) return int(row);
  return -1;
}

// Groups the rows by document and asks once for each group with changes. A cancelled question
// returns at once: groups saved before it stay saved, and nothing is closed.
bool CMacroShotBox::SaveOrDropRows(const std::vector<int>& rows, bool closeDropped) {
  struct Group {
    CScriptEditorDoc* document;
    bool closedDocument;  // document-less entries that had a source
    std::vector<ShotBoxEntry*> entries;
  };
  std::vector<Group> groups;
  for (int row : rows) {
    ShotBoxEntry* entry = EntryAt(row);
    if (entry == nullptr) continue;
    // Entries without a document form up to two groups: those with a source name, whose document
    // has gone, and those that never had one.
    const bool closed = entry->document == nullptr && !entry->sourceName.empty();
    auto group = std::find_if(groups.begin(), groups.end(), [&](const Group& g) {
      return g.document == entry->document && (entry->document != nullptr || g.closedDocument == closed);
    });
    if (group == groups.end()) group = groups.insert(groups.end(), Group{entry->document, closed, {}});
    group->entries.push_back(entry);
  }

  LibraryBusy busy(m_library);
  std::string report;
  bool answer = true, failed = false;
  // Points into groups, which must not grow from here on.
  std::vector<Group*> dropped;
  for (Group& group : groups) {
    const bool changed = std::any_of(group.entries.begin(), group.entries.end(), [](const ShotBoxEntry* entry) {
      // A macro that has never been saved counts as changed even when it was not edited.
      return entry->edited != 0 || entry->sourceName.empty();
    });
    if (!changed) {
      dropped.push_back(&group);
      continue;
    }
    std::vector<SaveStatusLine> lines;
    for (const ShotBoxEntry* entry : group.entries) {
      SaveStatusLine line;
      // A new, unedited macro "Zoom" gives "[new macro]", rename "Zoom" and an empty status; once
      // edited its status is "altered".
      line.macro = entry->sourceName.empty() ? "[new macro]" : entry->sourceName;
      if (entry->name != entry->sourceName) line.rename = entry->name;
      line.status = entry->edited != 0 ? "altered" : entry->sourceName.empty() ? "" : "saved";
      lines.push_back(line);
    }
    const std::string where = group.document ? group.document->GetPathName() : "[new document]";
    const int choice = m_window->AskSaveStatus(
        SavingText("%s contains new Macros or Macros which have been altered.\nDo you want to save the file?\n", where),
        lines);
    // Negative cancels everything, zero lets the group go unsaved, and a positive answer saves it.
    if (choice < 0) return false;
    dropped.push_back(&group);
    if (choice == 0) continue;

    std::vector<int> groupRows;
    std::vector<std::string> names;
    for (const ShotBoxEntry* entry : group.entries) {
      // Rows are looked up afresh because saving an earlier group rebuilds rows and can shift the
      // numbers.
      if (const int row = RowOf(entry); row >= 0) groupRows.push_back(row), names.push_back(entry->name);
    }
    CScriptEditorDoc* written = nullptr;
    const int32_t result = groupRows.empty() ? 0 : ApplyEntries(groupRows, true, &written, true);
    if (result == 0) {
      report += "\nSuccess saving macro changes\n";
      group.document = written;
      group.entries.clear();  // they now come from the written document
    } else if (uint32_t(result) == kMacroErrAbort) {
      report += SavingCode("\nAborted saving macro changes: 0x%x\n", uint32_t(result));
      answer = false;
    } else {
      report += SaveErrorText(result) + "\n";
      failed = true;
    }
    for (const std::string& name : names)
      report += "    " + name + " - " + (written ? written->GetPathName() : where) + "\n";
  }

  if (closeDropped) {
    for (const Group* group : dropped) {
      for (const ShotBoxEntry* entry : group->entries)
        if (entry->document == nullptr)
          if (const int row = RowOf(entry); row >= 0) DeleteRow(size_t(row));
      if (group->document != nullptr) CloseMacroDocument(group->document);
    }
  }
  if (failed) {
    m_library.ReloadAll();
    // One report covers all groups, successes included, but it is shown only when a save failed;
    // an abort alone just returns false.
    m_window->ShowError(report);
    return false;
  }
  return answer;
}

// Writes the document's entries into its text without saving the file. With post set, 0 may only
// mean that the refresh was queued; if posting fails, the work is done at once.
int32_t CMacroShotBox::RefreshDocument(CScriptEditorDoc* document, bool post) {
  if (post && m_window->PostRefresh(document)) return 0;
  StoreEdits();
  std::vector<int> rows;
  for (size_t row = 0; row < m_rows.size(); ++row)
    if (m_rows[row].entry->document == document) rows.push_back(int(row));
  if (rows.empty()) return 0;
  const int32_t result = ApplyEntries(rows, true, nullptr, false);
  if (result == 0) return 0;
  if (m_state & kSavingAll) ReportMacroError(result, nullptr);
  else m_window->ShowError(SavingCode("Macro Refresh Failed: 0x%x", uint32_t(result)));
  return result;
}

}  // namespace kesto
