#pragma once
// The index of every macro the loaded macro documents define. Each document is compiled whole by the
// script engine and then walked line by line: every parameterless Sub becomes a macro with its name,
// description lines, icon, hot key and body, each kept with its line and character offset in the
// editor text. The module-level Public and Private declarations of all documents are collected too.

#include <regex.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kesto {

class CMacroLibrary;
class CMacroShotBox;
class CScriptEditorDoc;
class CScriptEditorView;

constexpr uint32_t kMacroErrRegexFailed = 0xA001F206;
constexpr uint32_t kMacroErrDuplicate = 0xA001F209;
constexpr uint32_t kMacroErrInvalidName = 0xA001F20C;
constexpr uint32_t kMacroErrNoSuchMacro = 0xA001F20D;
constexpr size_t kMaxMacroNameLength = 32;
constexpr int kHighestShotBoxNumber = 0xBFFF;

class CProcedureElement {
public:
  CProcedureElement(std::string key, int firstLine, int lineCount, size_t offset, size_t length)
      : key(std::move(key)), firstLine(firstLine), lineCount(lineCount), offset(offset), length(length) {}
  virtual ~CProcedureElement() = default;
  virtual void SetText(const std::string& value) { text = value; }

  std::string key;
  int firstLine;
  int lineCount;
  size_t offset;
  size_t length;
  std::string text;
};

// Also parses the hot-key code from its text.
class CHotKeyElement : public CProcedureElement {
public:
  using CProcedureElement::CProcedureElement;
  void SetText(const std::string& value) override;
  uint32_t code = 0;
};

class CProcedureData {
public:
  CProcedureData(CScriptEditorDoc* document, int sequence, CMacroLibrary* library)
      : document(document), sequence(sequence), library(library) {}
  // The element of a key, or the one at an index below 32; null when there is none.
  CProcedureElement* Find(const std::string& key) const;
  CProcedureElement* At(size_t index) const;
  bool IsGlobals() const;

  std::vector<std::unique_ptr<CProcedureElement>> elements;
  CScriptEditorDoc* document;
  uint32_t hotKey = 0;
  int sequence;
  CMacroLibrary* library;
};

// A procedure with arguments or a return value: no macro.
struct CReserved {
  CScriptEditorDoc* document;
  std::string name;
};

// A POSIX extended expression matched within a range of a text.
class CRegexExpr {
public:
  CRegexExpr() = default;
  ~CRegexExpr();
  CRegexExpr(const CRegexExpr&) = delete;
  CRegexExpr& operator=(const CRegexExpr&) = delete;

  bool Compile(const std::string& pattern, int flags);
  // 1 on a match (groups kept), 0 on none, -1 on a matching error (its text kept).
  int Match(const std::string& text, size_t begin, size_t end);
  const std::string& Group(size_t index) const;
  size_t GroupOffset(size_t index) const { return index < m_offsets.size() ? m_offsets[index] : 0; }
  const std::string& LastError() const { return m_error; }

private:
  std::string m_pattern;
  int m_flags = 0;
  regex_t m_compiled{};
  bool m_ready = false;
  std::vector<std::string> m_groups;
  std::vector<size_t> m_offsets;
  std::string m_error;
};

class CMacroLibrary {
public:
  using Progress = std::function<void(const char* text, int percent)>;

  explicit CMacroLibrary(CMacroShotBox* owner) : m_owner(owner) {}

  int32_t AddDocument(CScriptEditorDoc* document);
  int32_t RemoveDocument(CScriptEditorDoc* document);
  int32_t ParseDocument(CScriptEditorDoc* document, const Progress& progress = {});
  int32_t ReloadAll();
  int32_t Publish(CScriptEditorDoc* document);
  int32_t ReloadIfStale();
  void Clear(bool notify);
  int32_t ResetEngineIfNoGlobals(bool force);

  void AddGlobal(CScriptEditorDoc* document, const std::string& line);
  int ParseGlobalLine(const std::string& text);
  bool GetGlobal(size_t index, std::string& line) const;
  const std::vector<std::string>& Globals() const { return m_globals; }
  void ClearGlobals() { m_globals.clear(); }

  bool IsRegistered(const CScriptEditorDoc* document) const;
  CScriptEditorDoc* GetDocument(size_t index) const;
  const std::vector<std::unique_ptr<CProcedureData>>& Records() const { return m_records; }
  const std::vector<CReserved>& Reserved() const { return m_reserved; }
  // The macro record of a document's procedure; null when none.
  CProcedureData* FindMacro(const CScriptEditorDoc* document, const std::string& name) const;

  // ---- rewriting the source: only the lines of the changed parts, each change one undoable edit ----
  // Makes (empty old name), renames or rewrites a macro of the document.
  int32_t SetProcedure(CScriptEditorDoc* document, const std::string& oldName, const std::string& newName,
                       const std::string& description, const std::string& icon, uint32_t hotKey,
                       const std::string& code);
  int32_t DeleteProcedure(CScriptEditorDoc* document, const std::string& name);
  // Writes one part as prefixed lines over its text (replace) or before it. The accumulators, when
  // given, add the differences; an expected line count above 0 must match before and after.
  struct Accumulators {
    long characters = 0;
    int lines = 0;
  };
  int32_t ReplaceElementText(CScriptEditorDoc* document, CProcedureData* record, CScriptEditorView& editor,
                             const std::string& key, const std::string& prefix, const std::string& text,
                             Accumulators* totals, int expectedLines, bool replace);
  // Moves every part after the changed one.
  void ShiftOffsets(CScriptEditorDoc* document, const CProcedureElement* changed, long characters, int lines);
  // The document line of a line of the running macro; -1 when the macro is unknown.
  int FindSourceLine(const CScriptEditorDoc* document, const std::string& name, int line) const;
  long FindSourceOffset(const CScriptEditorDoc* document, const std::string& name) const;
  static uint32_t ValidateName(const std::string& name);
  // Writes the library's declarations missing from the top of the document.
  bool SyncGlobals(CScriptEditorDoc* document);
  int32_t RemoveGlobals(CScriptEditorDoc* document);
  // The limit a lifted editor limit was raised to, for new editor views; 0 when none was lifted.
  size_t LiftedLimit() const { return m_liftedLimit; }

  // The shot box's own macros count down from the highest hot-key id.
  int TakeShotBoxNumber() { return m_nextShotBoxNumber--; }
  int NextShotBoxNumber() const { return m_nextShotBoxNumber; }

  // Reloads wait while the depth is above 0 (the main frame asking whether it may close).
  void BeginDeferral() { ++m_deferralDepth; }
  void EndDeferral();
  int PendingReloads() const { return m_pendingReloads; }
  void ClearPendingReloads() { m_pendingReloads = 0; }
  bool IsBusy() const { return m_busy > 0; }
  // Stale-document reloads wait while the library is busy.
  void BeginBusy() { ++m_busy; }
  void EndBusy() { --m_busy; }
  // Lets go of a document without reloading the others: its entries and records go.
  void ForgetDocument(CScriptEditorDoc* document);
  void SetClosing() { m_closing = true; }

private:
  void DropRecords(const CScriptEditorDoc* document);
  CProcedureData* FindGlobals(const CScriptEditorDoc* document) const;
  size_t m_liftedLimit = 0;
  void AddDeclarations(CScriptEditorDoc* document, const std::string& keyword, const std::string& names);

  int m_busy = 0;
  int m_deferralDepth = 0;
  int m_pendingReloads = 0;
  std::vector<std::unique_ptr<CProcedureData>> m_records;
  std::vector<CScriptEditorDoc*> m_documents;
  std::vector<std::string> m_globals;
  CMacroShotBox* m_owner;
  std::vector<CReserved> m_reserved;
  int m_nextShotBoxNumber = kHighestShotBoxNumber;
  bool m_reloading = false;
  bool m_closing = false;
};

// ---- the library's functions for the rest of the program ----
int32_t AddMacroDocument(CScriptEditorDoc* document);
int32_t RemoveMacroDocument(CScriptEditorDoc* document);
bool IsMacroDocument(const CScriptEditorDoc* document);
int32_t NotifyMacroDocumentSaved(CScriptEditorDoc* document, bool post);
bool CanCloseMacroShotBox();
// A macro document is about to be saved: the library first reloads the documents that changed.
int32_t NotifyMacroShotBoxBeforeSave();
// The shot box (with its library), or null.
CMacroShotBox* GetMacroShotBoxModel();
void SetMacroShotBoxModel(CMacroShotBox* shotBox);
// The registry key of the macro settings: "Software\Velmar\Kesto\Macros", or its section's subkey.
std::string MacroRegistryKeyPath(const std::string& section);
// Opens (or, unless openOnly, creates) that key under the current user: 0 with the key to close, or
// "Unknown" (0xA001F101).
int32_t OpenMacroRegistryKey(const std::string& section, bool openOnly, void** key);
// At exit: reloads stop; the shot box, which has no window yet, is stored as not visible.
bool SaveMacroShotBoxState(bool closing);

}  // namespace kesto
