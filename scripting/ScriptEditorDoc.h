#pragma once
// Macro documents: a plain macro file (".kmx", the script text and nothing else, UTF-8) or a macro
// message (a message file whose kind word is "'M", then four header lines, then the script). Open
// documents register with the macro library, which compiles and indexes them.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scripting/ScriptEditorView.h"

namespace kesto {

constexpr uint16_t kMacroMessageKind = 19751;  // "'M"
constexpr uint32_t kMacroErrRecording = 0xA001F20F;
constexpr uint32_t kMacroErrInternal = 0xA001F103;
constexpr uint32_t kMacroErrAbort = 0xA001F104;
constexpr uint32_t kMacroErrUnknownFailure = 0xA001F101;
constexpr uint32_t kFileErrNotFound = 0xA001A104;
constexpr uint32_t kFileErrPathNotFound = 0xA001A103;
constexpr uint32_t kFileErrAccessDenied = 0xA001A105;
constexpr uint32_t kFileErrGroup = 0xA001A100;

// True when the text holds something besides white space and comments.
bool MacroTextHasCode(const std::string& text);
// A plain macro file: empty path or the extension ".kmx" in any case.
bool IsPlainMacroPath(const std::string& path);

class CScriptEditorDoc {
public:
  CScriptEditorDoc() = default;
  CScriptEditorDoc(const CScriptEditorDoc&) = delete;
  CScriptEditorDoc& operator=(const CScriptEditorDoc&) = delete;

  const std::string& GetPathName() const { return m_path; }
  void SetPathName(const std::string& path) { m_path = path; }
  bool IsPlainFile() const { return IsPlainMacroPath(m_path); }
  CScriptEditorView& View() { return m_view; }
  const CScriptEditorView& View() const { return m_view; }

  // Reads a file into the editor: 0 or a result code; errorText says why (the texts of the boxes).
  uint32_t Read(const std::string& path, std::string& errorText);
  // Writes the editor text in the document's form: 0 or a result code.
  uint32_t Write(const std::string& path) const;
  // A macro message's bytes for the current text and settings.
  std::string MacroMessageBytes() const;
  // Takes a macro message's bytes: 0, or a result code with the box's text.
  uint32_t ReadMacroMessage(const std::string& bytes, std::string& errorText);

  const std::string& OnLoad() const { return m_onLoad; }
  void SetOnLoad(const std::string& statement) { m_onLoad = statement; }
  bool AsksReset() const { return m_reset; }
  void SetReset(bool reset) { m_reset = reset; }
  bool HasCode() const { return m_hasCode; }
  void UpdateHasCode() { m_hasCode = MacroTextHasCode(m_view.GetText()); }
  bool DeclaresGlobals() const { return m_declaresGlobals; }
  void SetDeclaresGlobals(bool on) { m_declaresGlobals = on; }
  bool SaveSilently() const { return m_saveSilently; }
  void SetSaveSilently(bool on) { m_saveSilently = on; }

  bool IsModified() const { return m_modified; }
  // Marking modified also stamps the last-modified time and clears the silent save.
  void SetModified(bool modified);
  uint32_t LastModified() const { return m_lastModified; }
  uint32_t LastLoaded() const { return m_lastLoaded; }
  void SetLastLoaded(uint32_t ticks) { m_lastLoaded = ticks; }
  void ResetTimes() { m_lastModified = m_lastLoaded = 0; }
  bool IsStale() const { return m_lastLoaded < m_lastModified; }

  // Where the library's last parse ended: new macros go after it.
  struct ParseEnd {
    int lastLine = 0;
    size_t textLength = 0;
    size_t unterminatedLength = 0;
  };
  ParseEnd& LastParse() { return m_parseEnd; }

  // Saves to the document's path, with a backup of the old file that comes back when the save fails.
  uint32_t Save();

private:
  std::string m_path;
  CScriptEditorView m_view;
  std::string m_onLoad;
  bool m_reset = false;
  bool m_hasCode = false;
  bool m_declaresGlobals = false;
  bool m_saveSilently = false;
  bool m_modified = false;
  uint32_t m_lastModified = 0;
  uint32_t m_lastLoaded = 0;
  ParseEnd m_parseEnd;
};

// The milliseconds since start, the clock of the documents' times.
uint32_t MacroTickCount();

// ---- backups of overwritten macro files ----
// What the user is asked when a backup cannot be made: true goes on with the save.
using BackupQuestion = std::function<bool(const std::string& text)>;
struct MacroBackup {
  std::string backupPath;  // empty: nothing was backed up
  bool proceed = true;
};
// Moves an existing file to ".bax" (plain) or ".bak" (message), first removing an old backup.
MacroBackup BackupMacroFile(const std::string& path, const BackupQuestion& ask);
// Moves a backup back over the ".kmx" or ".kst" name after a failed save.
bool RestoreMacroBackup(const std::string& backupPath);

// Writes the document over path: the old file goes to its backup first and comes back when the
// write fails. 0, kMacroErrAbort when the user stopped the save, or the write's code.
uint32_t SaveMacroDocumentWithBackup(CScriptEditorDoc& document, const std::string& path, const BackupQuestion& ask);

// ---- open macro documents ----
// Reads or makes the document of a path (the default macro file without one). create opens or makes
// it when none is open; reopen closes an open one and opens it again. Null when none results.
CScriptEditorDoc* OpenMacroDocument(const std::string& path, bool create, bool reopen);
void CloseMacroDocument(CScriptEditorDoc* document);
// Told of every document about to close (its editor windows go with it).
void SetMacroDocumentClosingHook(std::function<void(CScriptEditorDoc*)> hook);
// Brings up a document's editor with the caret at a line (1 the first): after an open whose
// registration failed (the engine's error line) or that found no code (the top).
void SetMacroDocumentEditorHook(std::function<void(CScriptEditorDoc&, int line)> hook);
// Closes a document the shot box opened only for one save, without reloading the others.
void DiscardMacroDocument(CScriptEditorDoc* document);
void CloseAllMacroDocuments();
const std::vector<std::unique_ptr<CScriptEditorDoc>>& OpenMacroDocuments();
// A new untitled document (registered with the library); null when the library refused it.
CScriptEditorDoc* NewMacroDocument();

// The program file's path with ".kmx", or the path the program set.
std::string GetDefaultMacroFilePath();
void SetDefaultMacroFilePath(const std::string& path);
// Whether documents other than the default macro file may run their on-load statement
// ("RUN EMBEDDED MACROS"); without a rule they may not.
void SetRunEmbeddedMacrosRule(std::function<bool()> rule);

// Opens the file (registering and compiling it) and runs its on-load statement when the rule allows.
int32_t RunMacroDocument(const std::string& path, bool show);
int32_t RunMacroFile(const std::string& path);
// The shot box writes all its macros into that file.
int32_t SaveShotBoxMacrosTo(const std::string& path);

}  // namespace kesto
