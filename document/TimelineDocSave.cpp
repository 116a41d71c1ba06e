// Save (Ctrl+S) of the scene document and the search for the next free message numbers.

#include <atomic>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

#include "document/MessageFiles.h"
#include "document/RecordHost.h"
#include "document/TimelineDoc.h"
#include "platform/InputState.h"
#include "platform/Paths.h"

namespace kesto {

namespace {

// Guards the path returned by LastSaved, so hold it for every access. Both are function-local
// statics, created on first use.
std::mutex& LastSavedLock() {
  static std::mutex lock;
  return lock;
}
std::string& LastSaved() {
  static std::string path;
  return path;
}
// Atomic so that IsSavingMessageFile can read it without taking the lock.
std::atomic<bool> g_saving{false};

// The casts matter because tolower is undefined for negative char values.
bool SameNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

std::string CTimelineDoc::GetLastSavedFile() {
  std::lock_guard lock(LastSavedLock());
  return LastSaved();
}

bool CTimelineDoc::IsSavingMessageFile() { return g_saving.load(); }

void CTimelineDoc::OnFileSave() {
  // A document that came from a file saves over it; one that never had a file asks where to go.
  if (!m_pathName.empty() && !SameNoCase(m_title, "Untitled")) {
    // Passing false keeps the overwrite question even when saving over the document's own file.
    WriteMessageFile(m_pathName, false);
    return;
  }
  OnFileSaveAs();
}

void CTimelineDoc::OnFileClose() {
  if (m_host->IsHeldByAutomationClient()) return;
  m_host->CloseDocument();
}

// Returns true only after a completed save, which is also the only time the last saved path
// changes. With skipCheck the host is not asked about overwriting.
bool CTimelineDoc::WriteMessageFile(const std::string& path, bool skipCheck) {
  if (path.empty()) return false;
  IRecordHost& host = RecordHost();
  if (!skipCheck && !host.ConfirmSaveTarget(path)) {
    m_restartNumberEntry = 1;
    return false;
  }
  // Raised around the write alone, so the flag stays down while the user is being asked.
  g_saving = true;
  const bool ok = OnSaveDocument(path);
  g_saving = false;
  if (!ok) {
    m_host->ShowMessage("Cannot save document to " + path);
    return false;
  }
  host.ReportRecorded(path, false);
  std::lock_guard lock(LastSavedLock());
  LastSaved() = path;
  return true;
}

// Looks for a run of unused message numbers and makes its first one current. A run starting at 120
// with a count of 5 is announced as "120 thru 124 free".
void CTimelineDoc::OnNextMessageNumber() {
  const int32_t runLength = document::NextRunLength(m_host->GetPreference("READNEXTRANGE", document::kDefaultNextRange));
  IRecordHost& host = RecordHost();
  const std::string title = host.GetAssetDirectory("MESSAGES");
  std::string folder = title;
  if (folder.empty() || (folder.back() != '\\' && folder.back() != '/')) folder += Paths::IsNativeAbsolute(folder) ? '/' : '\\';
  // Number 42 is looked up as 00000042.kst. A path that does not resolve, or a lookup that fails,
  // counts as free.
  auto exists = [&](int32_t number) {
    char name[16];
    std::snprintf(name, sizeof name, "%08d.kst", number);
    const std::string file = ResolvePath(folder + name);
    std::error_code ec;
    return !file.empty() && std::filesystem::exists(file, ec);
  };
  auto escape = [] { return IsKeyDown(VK_ESCAPE); };
  const document::FreeRun run =
      document::FindFreeRun(m_messageNumber, runLength, exists, escape, [&](int32_t n) { host.ShowMessageNumber(n); });
  if (run.count > 0) {
    m_messageNumber = run.first;
    if (run.reached != m_messageNumber) host.ShowMessageNumber(m_messageNumber);
    m_host->ShowStatusText(title + " - " + std::to_string(m_messageNumber) + " thru " +
                           std::to_string(m_messageNumber + run.count - 1) + " free");
  } else {
    // The search shows numbers as it goes, so after running past the maximum the display is put
    // back to the unchanged current number.
    if (run.reached > document::kMaxMessageNumber) host.ShowMessageNumber(m_messageNumber);
    m_host->ShowMessage("Next message number not found");
  }
  // Runs after success and failure alike, so the scene and the document hold the same number.
  SetActiveSceneMessageNumber(m_messageNumber);
  m_restartNumberEntry = 1;
}

}  // namespace kesto
