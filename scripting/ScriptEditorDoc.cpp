#include "scripting/ScriptEditorDoc.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/TextCodec.h"
#include "scripting/MacroLibrary.h"
#include "scripting/MacroShotBox.h"
#include "scripting/ScriptSite.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

constexpr const char* kWarningLine = "  !!! DO NOT EDIT THE FIRST 4 LINES OF THIS FILE !!!\r\n";

std::vector<std::unique_ptr<CScriptEditorDoc>> g_documents;
std::string g_defaultPath;
std::function<bool()> g_runEmbedded;

bool StartsIgnoringCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(text[i])) != std::toupper(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

bool SamePath(const std::string& a, const std::string& b) {
  return a.size() == b.size() && StartsIgnoringCase(a, b);
}

bool IsValidUtf8(const std::string& bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    size_t extra = 0;
    if (c >= 0xC2 && c <= 0xDF) extra = 1;
    else if (c >= 0xE0 && c <= 0xEF) extra = 2;
    else if (c >= 0xF0 && c <= 0xF4) extra = 3;
    else if (c >= 0x80) return false;
    if (i + extra >= bytes.size() && extra > 0) return false;
    for (size_t k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

// Our text is UTF-8; an older file written in the Windows code page is taken as Windows-1252.
std::string TextOfBytes(const std::string& bytes) {
  return IsValidUtf8(bytes) ? bytes : Utf16ToUtf8(Cp1252ToUtf16(bytes));
}

uint32_t FileErrorCode(const std::error_code& error) {
  if (error == std::errc::no_such_file_or_directory) return kFileErrNotFound;
  if (error == std::errc::not_a_directory) return kFileErrPathNotFound;
  if (error == std::errc::permission_denied) return kFileErrAccessDenied;
  return error ? 0xA0020000 + uint32_t(error.value() & 0xFFFF) : kFileErrGroup;
}

uint32_t ReadWholeFile(const std::string& path, std::string& bytes) {
  std::error_code error;
  if (!fs::exists(path, error)) {
    const fs::path parent = fs::path(path).parent_path();
    return parent.empty() || fs::is_directory(parent, error) ? kFileErrNotFound : kFileErrPathNotFound;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) return FileErrorCode(std::error_code(errno, std::generic_category()));
  std::ostringstream content;
  content << file.rdbuf();
  bytes = content.str();
  return 0;
}

// Writes a sibling first and renames it over the file, so a failed write leaves the old file whole.
uint32_t WriteWholeFile(const std::string& path, const std::string& bytes) {
  const std::string temporary = path + ".saving";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    if (!file) return FileErrorCode(std::error_code(errno, std::generic_category()));
    file.write(bytes.data(), std::streamsize(bytes.size()));
    file.close();
    if (!file) {
      std::remove(temporary.c_str());
      return kFileErrGroup;
    }
  }
  std::error_code error;
  fs::rename(temporary, path, error);
  if (error) {
    fs::remove(temporary, error);
    return FileErrorCode(error);
  }
  return 0;
}

std::string Hex(const char* format, uint32_t code) {
  char text[64];
  std::snprintf(text, sizeof text, format, unsigned(code));
  return text;
}

void LogMacroFile(const std::string& text) {
  IMacroEngineHost& host = GetMacroEngineHost();
  if (host.IsLogging()) host.WriteLog("Macros", 3, text);
}

}  // namespace

uint32_t MacroTickCount() {
  using namespace std::chrono;
  static const steady_clock::time_point start = steady_clock::now();
  return uint32_t(duration_cast<milliseconds>(steady_clock::now() - start).count()) + 1;
}

bool MacroTextHasCode(const std::string& text) {
  bool comment = false;
  for (char c : text) {
    if (c == '\r' || c == '\n') {
      comment = false;
    } else if (!comment && c == '\'') {
      comment = true;
    } else if (!comment && !std::isspace(static_cast<unsigned char>(c))) {
      return true;
    }
  }
  return false;
}

bool IsPlainMacroPath(const std::string& path) {
  if (path.empty()) return true;
  const std::string extension = fs::path(path).extension().string();
  return SamePath(extension, ".kmx");
}

void CScriptEditorDoc::SetModified(bool modified) {
  m_modified = modified;
  if (!modified) return;
  m_lastModified = MacroTickCount();
  m_saveSilently = false;
}

uint32_t CScriptEditorDoc::ReadMacroMessage(const std::string& bytes, std::string& errorText) {
  if (bytes.size() < 2 || uint16_t(uint8_t(bytes[0]) | uint8_t(bytes[1]) << 8) != kMacroMessageKind) {
    errorText = "Invalid Macro File";
    return kMacroErrUnknownFailure;
  }
  if (bytes.size() < 4 || (bytes[2] - '0') * 10 + (bytes[3] - '0') != 1) {
    errorText = "Unexpected version";
    return kMacroErrUnknownFailure;
  }
  size_t at = 4;
  auto nextLine = [&]() {
    const size_t end = bytes.find('\n', at);
    std::string line = bytes.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? bytes.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  };
  nextLine();
  const bool unicode = StartsIgnoringCase(nextLine(), "'CHARSET:UNICODE");
  const std::string onLoad = nextLine();
  if (const size_t marker = onLoad.find("'ONLOAD:"); marker != std::string::npos) {
    std::string statement = onLoad.substr(marker + 8);
    const size_t first = statement.find_first_not_of(" \t");
    const size_t last = statement.find_last_not_of(" \t");
    m_onLoad = first == std::string::npos ? std::string() : statement.substr(first, last - first + 1);
  }
  const std::string reset = nextLine();
  if (const size_t marker = reset.find("'RESET:"); marker != std::string::npos)
    m_reset = StartsIgnoringCase(reset.substr(marker + 7), "YES");
  const std::string body = bytes.substr(at);
  std::string text;
  if (unicode) {
    errorText = "Macro document may not load correctly";
    std::u16string units(body.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i)
      units[i] = char16_t(uint8_t(body[2 * i]) | uint8_t(body[2 * i + 1]) << 8);
    text = Utf16ToUtf8(units);
  } else {
    text = TextOfBytes(body);
  }
  m_view.SetText(std::move(text));
  UpdateHasCode();
  m_modified = false;
  ResetTimes();
  return 0;
}

uint32_t CScriptEditorDoc::Read(const std::string& path, std::string& errorText) {
  std::string bytes;
  if (const uint32_t error = ReadWholeFile(path, bytes); error != 0) {
    errorText = Hex("I/O error: 0x%x", error);
    return error;
  }
  if (!IsPlainMacroPath(path)) return ReadMacroMessage(bytes, errorText);
  m_view.SetText(TextOfBytes(bytes));
  m_modified = false;
  UpdateHasCode();
  return 0;
}

std::string CScriptEditorDoc::MacroMessageBytes() const {
  std::string bytes;
  bytes += char(kMacroMessageKind & 0xFF);
  bytes += char(kMacroMessageKind >> 8);
  bytes += "01";
  bytes += kWarningLine;
  bytes += "'CHARSET:ANSI\r\n'ONLOAD:" + m_onLoad + "\r\n'RESET:" + (m_reset ? "YES" : "NO") + "\r\n";
  return bytes + m_view.GetText();
}

uint32_t CScriptEditorDoc::Write(const std::string& path) const {
  return WriteWholeFile(path, IsPlainMacroPath(path) ? m_view.GetText() : MacroMessageBytes());
}

uint32_t CScriptEditorDoc::Save() {
  const uint32_t result = Write(m_path);
  if (result != 0) return result;
  UpdateHasCode();
  m_modified = false;
  ResetTimes();
  m_view.SetChanged(false);
  NotifyMacroDocumentSaved(this, true);
  return 0;
}

// ---- backups ----

MacroBackup BackupMacroFile(const std::string& path, const BackupQuestion& ask) {
  MacroBackup backup;
  std::error_code error;
  if (!fs::exists(path, error)) return backup;
  const std::string target = fs::path(path).replace_extension(IsPlainMacroPath(path) ? ".bax" : ".bak").string();
  auto question = [&](const std::string& text) {
    backup.proceed = ask ? ask(text + "\nContinue with Save?") : false;
  };
  if (fs::exists(target, error) && !fs::remove(target, error)) {
    question("Unable to remove old backup file: " + target);
    return backup;
  }
  fs::rename(path, target, error);
  if (error) {
    question("Unable to backup file: " + path + " to " + target);
    return backup;
  }
  backup.backupPath = target;
  return backup;
}

bool RestoreMacroBackup(const std::string& backupPath) {
  if (backupPath.empty()) return false;
  const bool plain = SamePath(fs::path(backupPath).extension().string(), ".bax");
  const std::string original = fs::path(backupPath).replace_extension(plain ? ".kmx" : ".kst").string();
  std::error_code error;
  fs::rename(backupPath, original, error);
  if (error) GetMacroEngineHost().ShowError("Unable to restore file: " + backupPath + " to " + original);
  return !error;
}

uint32_t SaveMacroDocumentWithBackup(CScriptEditorDoc& document, const std::string& path, const BackupQuestion& ask) {
  const MacroBackup backup = BackupMacroFile(path, ask);
  if (!backup.proceed) return kMacroErrAbort;
  const uint32_t result = document.Write(path);
  if (result != 0) {
    RestoreMacroBackup(backup.backupPath);
    return result;
  }
  document.SetPathName(path);
  document.UpdateHasCode();
  document.SetModified(false);
  document.ResetTimes();
  return 0;
}

// ---- open documents ----

const std::vector<std::unique_ptr<CScriptEditorDoc>>& OpenMacroDocuments() { return g_documents; }

std::string GetDefaultMacroFilePath() {
  if (!g_defaultPath.empty()) return g_defaultPath;
  std::error_code error;
  fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return program.replace_extension(".kmx").string();
}

void SetDefaultMacroFilePath(const std::string& path) { g_defaultPath = path; }
void SetRunEmbeddedMacrosRule(std::function<bool()> rule) { g_runEmbedded = std::move(rule); }

std::function<void(CScriptEditorDoc*)>& MacroDocumentClosingHook();

void CloseMacroDocument(CScriptEditorDoc* document) {
  auto found = std::find_if(g_documents.begin(), g_documents.end(),
                            [document](const auto& open) { return open.get() == document; });
  if (found == g_documents.end()) return;
  std::unique_ptr<CScriptEditorDoc> closing = std::move(*found);
  g_documents.erase(found);
  if (MacroDocumentClosingHook()) MacroDocumentClosingHook()(closing.get());
  RemoveMacroDocument(closing.get());
}

std::function<void(CScriptEditorDoc*)>& MacroDocumentClosingHook() {
  static std::function<void(CScriptEditorDoc*)> hook;
  return hook;
}

void SetMacroDocumentClosingHook(std::function<void(CScriptEditorDoc*)> hook) { MacroDocumentClosingHook() = std::move(hook); }

namespace {
std::function<void(CScriptEditorDoc&, int)>& MacroDocumentEditorHook() {
  static std::function<void(CScriptEditorDoc&, int)> hook;
  return hook;
}
void ShowMacroDocumentEditor(CScriptEditorDoc& document, int line) {
  if (MacroDocumentEditorHook()) MacroDocumentEditorHook()(document, line);
}
}  // namespace

void SetMacroDocumentEditorHook(std::function<void(CScriptEditorDoc&, int line)> hook) {
  MacroDocumentEditorHook() = std::move(hook);
}

void DiscardMacroDocument(CScriptEditorDoc* document) {
  auto found = std::find_if(g_documents.begin(), g_documents.end(),
                            [document](const auto& open) { return open.get() == document; });
  if (found == g_documents.end()) return;
  std::unique_ptr<CScriptEditorDoc> closing = std::move(*found);
  g_documents.erase(found);
  if (MacroDocumentClosingHook()) MacroDocumentClosingHook()(closing.get());
  if (CMacroShotBox* shotBox = GetMacroShotBoxModel()) shotBox->Library().ForgetDocument(closing.get());
}

void CloseAllMacroDocuments() {
  while (!g_documents.empty()) CloseMacroDocument(g_documents.back().get());
}

CScriptEditorDoc* NewMacroDocument() {
  g_documents.push_back(std::make_unique<CScriptEditorDoc>());
  CScriptEditorDoc* document = g_documents.back().get();
  const int32_t result = AddMacroDocument(document);
  if (result < 0 && uint32_t(result) != kMacroErrNoShotBox) {
    GetMacroEngineHost().ShowError(Hex("Macro load failed: 0x%x, ", uint32_t(result)) + "<New Document>");
    g_documents.pop_back();
    return nullptr;
  }
  return document;
}

CScriptEditorDoc* OpenMacroDocument(const std::string& path, bool create, bool reopen) {
  std::string full = path.empty() ? GetDefaultMacroFilePath() : path;
  std::error_code error;
  if (!full.empty()) full = fs::weakly_canonical(fs::absolute(full, error), error).string();
  for (const auto& open : g_documents) {
    if (!SamePath(open->GetPathName(), full)) continue;
    if (!(create && reopen)) return open.get();
    CloseMacroDocument(open.get());
    break;
  }
  if (!create) return nullptr;
  auto document = std::make_unique<CScriptEditorDoc>();
  document->SetPathName(full);
  if (fs::exists(full, error)) {
    std::string errorText;
    if (document->Read(full, errorText) != 0) {
      GetMacroEngineHost().ShowError(errorText);
      return nullptr;
    }
    if (!errorText.empty()) GetMacroEngineHost().ShowError(errorText);  // the Unicode note
  }
  g_documents.push_back(std::move(document));
  CScriptEditorDoc* opened = g_documents.back().get();
  const int32_t result = AddMacroDocument(opened);
  opened->ResetTimes();
  if (result == 0 || uint32_t(result) == kMacroErrNoShotBox) {
    if (!opened->HasCode() && fs::exists(full, error)) {
      GetMacroEngineHost().ShowError(full + "\nEmpty Macro File!");
      ShowMacroDocumentEditor(*opened, 1);
    }
  } else {
    GetMacroEngineHost().ShowError(Hex("Macro load failed: 0x%x, ", uint32_t(result)) + full + "\n" +
                                   GetMacroEngineErrorText());
    ShowMacroDocumentEditor(*opened, GetMacroErrorLine());
  }
  return opened;
}

int32_t RunMacroDocument(const std::string& path, bool show) {
  (void)show;  // the editor frame is the window side's
  const CMacroShotBox* shotBox = GetMacroShotBoxModel();
  if (shotBox && shotBox->IsRecording()) return int32_t(kMacroErrRecording);
  if (IsMacroRunning()) return int32_t(kMacroErrExecuting);
  CScriptEditorDoc* document = OpenMacroDocument(path, true, true);
  if (document == nullptr) return int32_t(kMacroErrUnknownFailure);
  const std::string& where = document->GetPathName();
  if (!MacroTextHasCode(document->OnLoad())) return 0;
  // Statements that run by themselves come from the default macro file, or from others when the
  // configuration asks for embedded macros.
  std::error_code error;
  const bool isDefault =
      path.empty() || SamePath(fs::weakly_canonical(GetDefaultMacroFilePath(), error).string(), where);
  if (!isDefault && !(g_runEmbedded && g_runEmbedded())) {
    LogMacroFile("On-load statement not run (RUN EMBEDDED MACROS is off): " + where);
    return 0;
  }
  if (GetScriptSite() == nullptr) return int32_t(kMacroErrNoEngine);
  if (!IsMacroExecutionEnabled()) return int32_t(kMacroErrDisabled);
  LogMacroFile("Running on-load statement of " + where);
  return RunMacroScript(document->OnLoad());
}

int32_t RunMacroFile(const std::string& path) { return RunMacroDocument(path, false); }

int32_t SaveShotBoxMacrosTo(const std::string& path) {
  CMacroShotBox* shotBox = GetMacroShotBoxModel();
  if (shotBox == nullptr) return int32_t(kMacroErrNoShotBox);
  return shotBox->SaveAllTo(path);
}

}  // namespace kesto
