// The canvas commands that act on the scene or its message file as a whole: deleting the current
// message file, mirroring the animation in time and putting a clip of the clip control panel into the
// scene; and the stop of a worker thread that other subsystems call.

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "animation/ClockTimerMgr.h"
#include "canvas/CanvasContextMenus.h"
#include "canvas/MfcglView.h"
#include "canvas/MfcglViewHost.h"
#include "document/MessageFiles.h"
#include "document/TimelineDoc.h"
#include "document/TimelineDocHost.h"
#include "document/UndoList.h"
#include "document/undo/UndoAddNode.h"
#include "platform/Paths.h"
#include "platform/Prompt.h"
#include "platform/Worker.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {

namespace {

constexpr UINT kCmdDeleteMessage = 33119;
constexpr UINT kCmdReverseAnimation = 33124;
constexpr UINT kCmdSyncPlay = 33509;

// The file of the document's current message number, or none when the number's name does not lie
// directly inside the messages folder: the delete never reaches another file.
std::optional<std::filesystem::path> MessageFileOf(const CTimelineDoc& document, const std::string& stored) {
  const int32_t number = document.GetMessageNumber();
  if (number < 0 || number > document::kMaxMessageNumber) return std::nullopt;
  const Paths* paths = document.Host().GetPaths();
  if (!paths || Paths::IsNativeAbsolute(stored)) return std::filesystem::path(stored);
  std::optional<std::filesystem::path> file = paths->Resolve(stored);
  std::optional<std::filesystem::path> folder = paths->Resolve(Paths::Directory(stored));
  if (!file || !folder || file->parent_path() != *folder) return std::nullopt;
  if (file->filename().string() != Paths::FileName(stored)) return std::nullopt;
  return file;
}

std::string ModificationText(const struct stat& status) {
  char text[128] = {};
  std::tm local{};
  const std::time_t when = status.st_mtime;
  localtime_r(&when, &local);
  std::strftime(text, sizeof text, "%c", &local);
  return text;
}

}  // namespace

std::string CMfcglView::MessageFileStatusText(const std::string& verb, const std::string& path) {
  // The message files' own extension is not shown.
  std::string name = Paths::FileName(path);
  const auto [title, extension] = Paths::SplitExtension(name);
  if (extension == ".kst") name = title;
  const std::string folder =
      Paths::IsNativeAbsolute(path) ? std::filesystem::path(path).parent_path().string() : Paths::Directory(path);
  return verb + " " + name + " in " + folder;
}

bool CMfcglView::DeleteCurrentMessage() {
  CTimelineDoc* document = GetDocument();
  if (!document) return false;
  ICanvasViewHost& host = canvas::ViewHost();
  const std::string stored = document->GetCurrentMessagePath();
  const std::optional<std::filesystem::path> file = MessageFileOf(*document, stored);
  struct stat status {};
  const bool exists = file && ::stat(file->c_str(), &status) == 0 && S_ISREG(status.st_mode);
  const bool confirm = OutputHost().GetPreference(kConfirmOnErasePreference, 1) != 0;
  if (confirm && exists) {
    char text[1200];
    std::snprintf(text, sizeof text, kDeleteMessageQuestion, stored.c_str(), ModificationText(status).c_str(),
                  int(status.st_size));
    char title[64];
    std::snprintf(title, sizeof title, kConfirmDeleteTitle, document->GetMessageNumber());
    if (AskUser(text, title, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) {
      document->SetRestartNumberEntry(1);
      return false;
    }
  }
  // The next digit typed starts a new number whatever happens to the file.
  document->SetRestartNumberEntry(1);
  std::error_code error = std::make_error_code(std::errc::no_such_file_or_directory);
  const bool deleted = exists && std::filesystem::remove(*file, error);
  if (deleted) {
    host.ShowColouredStatus(MessageFileStatusText("Deleted", stored), kDeletedColour);
    (void)RecordMacroCommand(int32_t(kCmdDeleteMessage), 0, 0);
    return true;
  }
  host.ShowColouredStatus(MessageFileStatusText("Cannot Delete", stored), kCannotDeleteColour);
  if (confirm) AskUser(error.message(), kCannotDeleteTitle, MB_OK);
  return false;
}

bool CMfcglView::ReverseAnimation() {
  CTimelineDoc* document = GetDocument();
  CSceneGraph* graph = document ? document->GetSceneGraph() : nullptr;
  if (!graph) return false;
  const int32_t last = graph->GetLastOutFrame();
  for (CNode* node = graph->GetNextNode(nullptr); node; node = graph->GetNextNode(node)) {
    node->ReverseKeyFrames();
    const int32_t in = node->GetInFrame();
    const int32_t out = node->GetOutFrame();
    // A node over the whole animation, or one already placed symmetrically, keeps its span.
    if (out - in != last && in != last - out) {
      node->SetInFrame(last - out, false);
      node->SetOutFrame(last - in, true, false);
    }
    document->NotifyViews(nullptr, kHintTracksReplaced, node);
  }
  (void)RecordMacroCommand(int32_t(kCmdReverseAnimation), 0, 0);
  if (!graph->IsPlaying(false, false)) {
    SetFrameCount(graph->GetLastOutFrameFiltered(false));
    UpdatePlayButton(nullptr);
  }
  DrawNow();
  return true;
}

std::string CMfcglView::ClipNodeName(const std::string& file, bool audio, CSceneGraph& graph) {
  // A clip file names its node: "C:\Clips\Intro.ccf" is "Intro".
  const std::string::size_type slash = file.rfind('\\');
  const std::string::size_type start = slash == std::string::npos ? 0 : slash + 1;
  const std::string::size_type ccf = file.find(".ccf", start);
  if (ccf != std::string::npos) return file.substr(start, ccf - start);
  char name[64];
  std::snprintf(name, sizeof name, "%s Clip %d", audio ? "Audio" : "Video", graph.NextClipNumber());
  return name;
}

CNode* CMfcglView::InsertClipFromClipData(std::unique_ptr<CPrimitive> clip, const ClipInsert& info) {
  CTimelineDoc* document = GetDocument();
  CSceneGraph* graph = document ? document->GetSceneGraph() : nullptr;
  if (!clip || !info.hasDevice || !graph) return nullptr;
  const std::string name = ClipNodeName(info.file, info.audio, *graph);
  auto* node = new CNode(clip.release(), graph, true);
  m_pCurrentNode = node;
  node->SetName(name);
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  const int32_t frame = channel ? channel->GetCurrentFrame() : 0;
  node->SetInFrame(frame, false);
  node->SetOutFrame(frame + info.length, true, true);
  auto event = std::make_unique<CUndoAddNode>(node);
  if (event->Do()) {
    if (CUndoList* undo = document->GetUndoList()) undo->Push(event.release());
  } else {
    graph->AddNode(node, nullptr, -1, true);
  }
  if (!graph->IsPlaying(false, false)) {
    SetFrameCount(graph->GetLastOutFrameFiltered(false));
    UpdatePlayButton(nullptr);
  }
  return node;
}

bool StopThreadAndWait(HANDLE thread, HANDLE stopEvent, DWORD timeoutMs, bool terminate) {
  // A thread is only ever asked to stop: one that does not is reported and keeps running, whatever the
  // caller asked, because killing it could leave its locks and buffers half-changed.
  (void)terminate;
  return thread != nullptr && StopWorkerThread(thread, stopEvent, timeoutMs);
}

void CMfcglView::OnSetFocus() {
  (void)canvas::MenuHost().SwitchToEnglishKeyboard(false);
  UpdateStatusText();
}

void CMfcglView::InstallSceneCommands() {
  CCmdTarget::OnCommand(kCmdDeleteMessage, [this](UINT) { (void)DeleteCurrentMessage(); });
  CCmdTarget::OnCommand(kCmdReverseAnimation, [this](UINT) { (void)ReverseAnimation(); });
  // Ctrl+Shift+PageUp starts output channels 1 to 5 together.
  CCmdTarget::OnCommand(kCmdSyncPlay, [this](UINT) {
    if (CFrameBufferMgr* manager = GetFrameBufferMgr()) manager->SyncPlayChannels1To5();
  });
}

}  // namespace kesto

namespace kesto {

void CMfcglView::ReleaseClockTimerDialog() {
  CFrameBuffer* channel = GetFrameBufferMgr() ? GetCurrentFrameBuffer() : nullptr;
  if (auto* clocks = channel ? dynamic_cast<CClockTimerMgr*>(channel->GetClockManager()) : nullptr)
    clocks->ReleaseBoardAnimation(false);
  if (CTimelineDoc* document = GetDocument()) document->ForEachSceneBoardAnimation(3);
}

}  // namespace kesto
