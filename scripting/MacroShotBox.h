#pragma once
// The macro shot box without its window: the list of macros (one entry per macro of every loaded
// macro document, plus the panel's own new and recorded macros), running them by click, name or hot
// key, recording the operator's actions into the selected macro, and the edit fields of the selected
// entry. The window side (IShotBoxWindow) registers hot keys, asks and shows.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "scripting/MacroLibrary.h"
#include "scripting/MacroRecording.h"
#include "scripting/ScriptEditorView.h"

namespace kesto {

class CMacroShotBox;
class CScriptEditorDoc;

constexpr uint32_t kMacroErrNoSuchHotKey = 0xA001F207;
constexpr uint32_t kOutOfMemory = 0xA0019101;

struct ShotBoxEntry {
  std::string sourceName;  // empty for a macro never saved
  std::string name;
  std::string description;
  std::string code;
  uint32_t hotKey = 0;  // as registered
  int hotKeyId = 0;
  bool hotKeyOk = true;
  int icon = 0;  // 0 to 8, -1 for an unknown name
  CMacroShotBox* shotBox = nullptr;
  CScriptEditorDoc* document = nullptr;
  uint32_t edited = 0;  // tick count of the last edit in the panel; 0 when it matches its source
};

// What the save dialog offers and what the operator chose in it.
struct MacroSaveRequest {
  std::string title = "Save Macros To";
  std::string initialName;
  bool plain = false;                   // the ".kmx" filter is chosen first
  std::vector<std::string> macroNames;  // the auto-execute choices
  bool offerGlobals = false;
  // In: the document's settings; out: the operator's.
  std::string path;
  bool saveGlobals = false;
  std::string onLoad;
  bool reset = false;
};

// One line of the save-status dialog.
struct SaveStatusLine {
  std::string macro;   // the source name, or "[new macro]"
  std::string rename;  // the new name when it differs
  std::string status;  // "altered", "saved" or nothing
};

// What the shot box asks of its window; without one, hot keys cannot be had and questions say yes.
class IShotBoxWindow {
public:
  virtual ~IShotBoxWindow() = default;
  // False when the key cannot be had; inUse when another program holds it.
  virtual bool RegisterHotKey(int id, uint32_t code, bool& inUse) { return (void)id, (void)code, inUse = false, false; }
  virtual void UnregisterHotKey(int id) { (void)id; }
  // A window of the program is in front.
  virtual bool IsProgramInFront() const { return true; }
  virtual bool Confirm(const std::string& text, const std::string& title) { return (void)text, (void)title, true; }
  virtual void ShowMessage(const std::string& text) { (void)text; }
  // The macro error dialog's answers: its "Shot &Box" and "&Source Code" buttons.
  static constexpr int kErrorShotBox = 100, kErrorSourceCode = 101;
  // The macro error dialog over the text; its answer, 0 when it closed otherwise.
  virtual int ShowMacroError(const std::string& text, ShotBoxEntry* entry) { return (void)text, (void)entry, 0; }
  // "Shot Box": the panel comes forward showing its "Script" tab, the script field focused with the
  // caret at the start of the line (1 the first).
  virtual void ShowScriptLine(int line) { (void)line; }
  // "Source Code": the document's source editor shows the line (1 the first).
  virtual void ShowSourceLine(CScriptEditorDoc& document, int line) { (void)document, (void)line; }
  virtual void ShowStatusText(const std::string& text) { (void)text; }
  virtual void SendStopCommand() {}
  virtual void StartTimer(int id, int milliseconds) { (void)id, (void)milliseconds; }
  virtual void StopTimer(int id) { (void)id; }
  virtual void RowsChanged() {}
  virtual void RecordingChanged(bool on) { (void)on; }
  // The save dialog: false when cancelled; failed tells a dialog failure from a cancel.
  virtual bool ChooseSaveTarget(MacroSaveRequest& request, bool& failed) { return (void)request, failed = false, false; }
  // The save-status dialog of one document: 1 Yes, 0 No, -1 Cancel.
  virtual int AskSaveStatus(const std::string& text, const std::vector<SaveStatusLine>& lines) {
    return (void)text, (void)lines, 0;
  }
  virtual void ShowError(const std::string& text) { ShowMessage(text); }
  // Posts the refresh of a saved document (it comes back as RefreshDocument without post); false when
  // there is no message loop and the refresh is done at once.
  virtual bool PostRefresh(CScriptEditorDoc* document) { return (void)document, false; }
  virtual void SetRedraw(bool on) { (void)on; }
  // The edit fields changed without the operator (a row loaded, a recorded line).
  virtual void FieldsChanged() {}
};

class CMacroShotBox : public IMacroShotBox {
public:
  static constexpr int kIconCount = 9;
  static constexpr uint16_t kFirstInit = 0x01, kDeleting = 0x02, kBlinkPhase = 0x08, kProgrammatic = 0x10,
                            kStored = 0x20, kBlinking = 0x40, kTellingLinks = 0x80, kSavingAll = 0x200;
  static constexpr int kEditTimer = 1, kBlinkTimer = 2;

  struct Row {
    std::unique_ptr<ShotBoxEntry> entry;
    std::string hotKeyText;  // column 1
    std::string where;       // column 2: the document's path, or "[new]"
    int image = 0;           // the image shown now (blinking shows 0 in one phase)
  };

  explicit CMacroShotBox(IShotBoxWindow* window = nullptr);
  ~CMacroShotBox() override;
  CMacroShotBox(const CMacroShotBox&) = delete;
  CMacroShotBox& operator=(const CMacroShotBox&) = delete;

  CMacroLibrary& Library() { return m_library; }
  void SetWindow(IShotBoxWindow* window) { m_window = window ? window : &m_noWindow; }

  int32_t AddMacro(CScriptEditorDoc* document, const std::string& name, const std::string& description,
                   const std::string& iconName, int sequence, uint32_t hotKey, const std::string& code);
  // Null drops the entries of every document; the panel's own macros stay.
  void DropDocumentEntries(CScriptEditorDoc* document);
  void DeleteEntry(int row, bool ask);
  int32_t RunEntry(ShotBoxEntry* entry);
  // A rename types its name on the US-English layout when the preference asks for it; the operator's
  // layout comes back once the name is taken, or before a macro runs.
  void SwitchKeyboardForRename();
  void RestoreKeyboardAfterRename();
  void ReportMacroError(int32_t code, ShotBoxEntry* entry);
  int32_t OnHotKey(int id);
  ShotBoxEntry* FindMacroByName(const std::string& name, int* row = nullptr);
  int32_t RunMacroByName(const std::string& name);

  // ---- recording ----
  int32_t SetRecording(bool on);
  bool IsRecording() const override { return m_recording; }
  void StopRecording() override { SetRecording(false); }
  void AppendRecordedLine(const std::string& line) override { (void)Append(line); }
  int32_t Append(const std::string& line);
  // The Record button: a new macro when none is selected, then recording on.
  void Record();

  // ---- the panel's own macros and the edit fields ----
  void NewMacro();
  void StoreEdits();
  void LoadEntry(int row);
  void MarkEdited();
  void OnTimer(int id);
  // The hot-key dialog's Apply for the selected entry.
  bool EditHotKey(uint32_t hotKey, int icon);
  void ClearAll();
  void SyncGlobalsEdit(bool towardsField);
  static bool GetIconName(int index, std::string& name);
  static int IconIndex(const std::string& name);

  std::string& DescriptionField() { return m_descriptionField; }
  std::string& NameField() { return m_nameField; }
  CScriptEditorView& ScriptField() { return m_scriptField; }
  std::string& GlobalsField() { return m_globalsField; }

  // ---- writing entries back into macro documents ----
  // Writes the entries of the rows into one document (their own one when asked and they have one,
  // else a chosen one), every entry one rewrite; a failure puts every document and file back.
  int32_t ApplyEntries(const std::vector<int>& rows, bool ownDocument, CScriptEditorDoc** written, bool saveFiles);
  // The preset save path, else the save dialog; backs up an existing file and opens the document.
  bool ChooseTargetDocument(CScriptEditorDoc*& document, const std::string& offeredName,
                            const std::vector<std::string>& names);
  void RestoreBackup();
  int32_t SaveAll();
  // The Save button: SaveAll with its error box, then the documents no row uses close.
  void SaveAllWithReport();
  int32_t SaveAllTo(const std::string& path);
  int32_t SaveMacro();
  void CloseUnusedDocuments();
  // The next save goes to this path without the dialog; empty asks again.
  void SetSavePath(const std::string& path) { m_savePath = path; }

  // ---- what the library asks ----
  int32_t SaveOrDropDocuments(const std::vector<CScriptEditorDoc*>& documents);
  bool SaveOrDropChanges();
  bool SaveOrDropChanges(const std::vector<int>& rows);
  int32_t RefreshDocument(CScriptEditorDoc* document, bool post);
  CMacroLibrary::Progress ProgressCallback() { return {}; }
  void ProgressText(const char* text) { (void)text; }
  bool IsApplyingEntries() const { return m_applying; }

  const std::vector<Row>& Rows() const { return m_rows; }
  ShotBoxEntry* EntryAt(int row) const;
  int SelectedRow() const { return m_selected; }
  uint16_t State() const { return m_state; }
  void SetState(uint16_t bits, bool on) { m_state = on ? m_state | bits : m_state & ~bits; }
  const std::set<int>& HotKeyIds() const { return m_hotKeyIds; }

private:
  void DeleteRow(size_t row);
  int RowOf(const ShotBoxEntry* entry) const;
  // The document's entries again from its records alone.
  void RepublishDocument(CScriptEditorDoc* document);
  // Asks per document; closeDropped closes the documents and deletes the document-less entries let go.
  bool SaveOrDropRows(const std::vector<int>& rows, bool closeDropped);
  void RegisterEntryHotKey(ShotBoxEntry& entry, uint32_t hotKey);
  int ChooseHotKeyId(int sequence);
  void ClearFields();

  IShotBoxWindow m_noWindow;
  IShotBoxWindow* m_window;
  CMacroLibrary m_library;
  std::vector<Row> m_rows;
  int m_selected = -1;
  std::set<int> m_hotKeyIds;
  bool m_recording = false;
  bool m_englishForRename = false;
  bool m_applying = false;
  std::string m_savePath;
  std::string m_backupPath;
  bool m_targetOpened = false;  // the chosen target was opened for the save
  uint16_t m_state = kProgrammatic;
  std::string m_descriptionField, m_nameField, m_globalsField;
  CScriptEditorView m_scriptField;
};

}  // namespace kesto
