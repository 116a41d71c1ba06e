/*
 * Gives the record dialog and the recording code access to the running program: plug-ins, macros,
 * canvas, playlist, clocks, file choosers and the Zeltrin endpoint. RecordKind sends a record to
 * the writer for its kind and reports Written, Failed or NoWriter. Saving an animation takes two
 * calls in order, ChooseSaveAs and then ExportAnimation, which share the settings held in
 * m_saveAs. Paths may come in Windows form, so Native turns them into paths of this system before
 * files are touched.
 */
#include "app/ui/ProgramSqueezeBack.h"
#include "app/ui/ProgramRecordHost.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include <QApplication>
#include <QFileDialog>
#include <QString>

#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "animation/ClockTimerDlg.h"
#include "app/ui/ProgramEventsPage.h"
#include "app/ui/ProgramTemplateFields.h"
#include "app/ui/ProgramHosts.h"
#include "canvas/ChildFrame.h"
#include "canvas/MfcglView.h"
#include "control/ZltCmdProcess.h"
#include "document/MessageFiles.h"
#include "document/RecordDialog.h"
#include "document/TimelineDoc.h"
#include "document/ui/RecordDialogView.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/3DTemplate.h"
#include "media/AnimationSaveDlg.h"
#include "media/ClipFileView.h"
#include "media/MoviePrimitive.h"
#include "media/ui/AnimationExportRun.h"
#include "platform/Paths.h"
#include "platform/Prompt.h"
#include "platform/SafeSave.h"
#include "platform/TextCodec.h"
#include "playlist/PlayListDoc.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "scripting/KestoPlugin.h"
#include "scripting/MacroLibrary.h"
#include "scripting/MacroShotBox.h"
#include "text2d/Window2D.h"
#include "scripting/PluginMessages.h"

namespace kesto {
namespace {

// Null without an application object, so callers test the result before using it.
CMainFrame* Frame() {
  CKestoApp* app = GetKestoApp();
  return app != nullptr ? app->GetMainFrame() : nullptr;
}

// The overwrite question and the refusals of the checked save, as message boxes.
class PromptUi : public document::MessageUi {
public:
  void ShowMessage(const std::string& text) override {
    // An empty text would show a blank box, so it is skipped.
    if (!text.empty()) AskUser(text, "Kesto", MB_OK);
  }
  // Dropped on purpose here; the operator's status line is written by ReportRecorded.
  void ShowStatus(const std::string& text) override { (void)text; }
  bool ConfirmOverwrite(const std::string& text, const std::string& caption) override {
    // Asked for a remote request, the record it asked for goes on: the answer is OK, and the request's
    // outcome is the save's.
    return AskUserOrGoOn(text, caption, MB_OKCANCEL) == IDOK;
  }
};

// A loaded plug-in as the record dialog offers it: its "OnRecord" method writes its data.
class RecordPlugin : public IRecordPlugin {
public:
  // Holds a plain reference, so the wrapper must not be used once its plug-in is unloaded.
  explicit RecordPlugin(CKestoPlugin& plugin) : m_plugin(plugin) {}
  std::string GetName() const override { return m_plugin.GetName(); }
  bool HasOnRecord() const override { return ::kesto::HasOnRecord(m_plugin); }
  int32_t OnRecord(const std::string& path) override { return RecordMessage(m_plugin, path) ? 1 : 0; }

private:
  CKestoPlugin& m_plugin;
};

// Null for a missing node, for a node without an element and for an element that is not a text
// window.
CWindow2D* WindowOf(CNode* node) { return node != nullptr ? dynamic_cast<CWindow2D*>(node->GetPrimitive()) : nullptr; }

CPlayListDoc* OpenPlaylist() {
  CPlaylistDocTemplate* docTemplate = GetPlaylistDocTemplate();
  return docTemplate != nullptr ? docTemplate->GetDocument() : nullptr;
}

// A picture or movie the remote-control fields fill: the element's "Zlt Update" switch (for a movie,
// its own or its picture's).
bool IsPictureField(CPrimitive* element) {
  // A movie is settled here, even when none of its switches is set, and does not go on to the
  // image test.
  if (auto* movie = dynamic_cast<CMoviePrimitive*>(element))
    return movie->ZeltrinUpdate != 0 || movie->remoteUpdate != 0 ||
           (movie->ImageElement != nullptr && movie->ImageElement->remoteUpdate != 0);
  auto* image = dynamic_cast<C2DObjectPrimitive*>(element);
  return image != nullptr && image->remoteUpdate != 0;
}

std::string Slashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// Both separators count: "C:\clips\a.mov" and "/clips/a.mov" both give "a.mov". A path that ends
// in a separator gives an empty name.
std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

ExportFrameHooks ExportHooks() {
  ExportFrameHooks hooks;
  CMainFrame* frame = Frame();
  // Without a main frame the hooks stay empty. The ones set below hold the frame's pointer and
  // must not be called after it is gone.
  if (frame == nullptr) return hooks;
  hooks.framesPerSecond = [frame] { return frame->GetFramesPerSecond(); };
  // The preferences' canvas resolution: a PAL canvas renders its fields in PAL's order.
  hooks.canvasResolution = [frame] {
    SceneRaster raster{};
    (void)GetPreferredCanvasResolution(frame, &raster);
    return raster;
  };
  hooks.safeTitle = [frame](float (&rect)[4]) {
    const std::array<double, 4> safe = frame->GetSafeTitle();
    for (size_t i = 0; i < 4; ++i) rect[i] = float(safe[i]);
    // The four values are filled in either case; the result tells whether the third and fourth are
    // both positive.
    return safe[2] > 0.0 && safe[3] > 0.0;
  };
  hooks.statusText = [frame](const std::string& text) { frame->SetStatusText(text); };
  hooks.statusMessage = [frame](const std::string& text) { frame->SetStatusText(text); };
  hooks.message = [](const std::string& text, const std::string& caption) {
    AskUser(text, caption.empty() ? std::string("Save Animation") : caption, MB_OK);
  };
  return hooks;
}

}  // namespace

ProgramRecordHost::ProgramRecordHost(CTimelineDoc& document, std::function<CMfcglView*()> canvas,
                                     SceneSession* session)
    : m_document(document), m_canvas(std::move(canvas)), m_session(session) {}

ProgramRecordHost::~ProgramRecordHost() = default;

std::vector<IRecordPlugin*> ProgramRecordHost::GetRecordPlugins() {
  // The returned pointers belong to m_plugins, so those from an earlier call are dead from here
  // on.
  m_plugins.clear();
  std::vector<IRecordPlugin*> plugins;
  for (CKestoPlugin* plugin = NextPlugin(nullptr); plugin != nullptr; plugin = NextPlugin(plugin)) {
    m_plugins.push_back(std::make_unique<RecordPlugin>(*plugin));
    plugins.push_back(m_plugins.back().get());
  }
  return plugins;
}

// Answers at the first match, without building the list GetTemplateFields returns. A text window
// must hold at least one template to count here, a test which GetTemplateFields does not make.
bool ProgramRecordHost::HasTemplateFields() const {
  // A text window holding a template field beside its free text.
  for (CNode* node : ProgramTemplateFields(m_session).Fields())
    if (CWindow2D* window = WindowOf(node); window != nullptr && window->Engine().DLObject().TemplateCount() > 0)
      return true;
  CSceneGraph* graph = CurrentGraph();
  if (graph == nullptr) return false;
  for (CNode* node = graph->GetNextNode(nullptr); node != nullptr; node = graph->GetNextNode(node))
    if (IsPictureField(node->GetPrimitive())) return true;
  return false;
}

// The scene comes from the document's current channel, not from the canvas, and is null when there
// is no channel.
CSceneGraph* ProgramRecordHost::CurrentGraph() const {
  CFrameBuffer* channel = m_document.GetCurrentChannel();
  return channel != nullptr ? channel->GetSceneGraph() : nullptr;
}

bool ProgramRecordHost::HasPlaylistDocument() const { return OpenPlaylist() != nullptr; }

int32_t ProgramRecordHost::GetCanvasCurrentFrame() const {
  CMfcglView* view = Canvas();
  return view != nullptr ? view->GetCurrentFrame() : 0;
}

std::vector<std::string> ProgramRecordHost::GetMacroNames() const {
  std::vector<std::string> names;
  if (CMacroShotBox* shotBox = GetMacroShotBoxModel())
    for (const CMacroShotBox::Row& row : shotBox->Rows()) names.push_back(row.entry->name);
  return names;
}

// The first row with the name wins if several share it. An unknown name gives an empty text, as
// does a macro without code.
std::string ProgramRecordHost::GetMacroText(const std::string& name) const {
  if (CMacroShotBox* shotBox = GetMacroShotBoxModel())
    for (const CMacroShotBox::Row& row : shotBox->Rows())
      if (row.entry->name == name) return row.entry->code;
  return {};
}

bool ProgramRecordHost::HasClipFileView() const { return CClipFileView::FirstOpen() != nullptr; }

// NoWriter stands for a kind not handled here and for a clip without an open panel. Macros,
// playlist and clocks answer Failed when there is nothing to write from.
RecordOutcome ProgramRecordHost::RecordKind(int32_t kind, const std::string& path) {
  if (kind == kRecordMacros) {
    CMacroShotBox* shotBox = GetMacroShotBoxModel();
    if (shotBox == nullptr || shotBox->Rows().empty()) return RecordOutcome::Failed;
    // SaveAllTo returns 0 on success, the reverse of the bool results below.
    return shotBox->SaveAllTo(Native(path)) == 0 ? RecordOutcome::Written : RecordOutcome::Failed;
  }
  if (kind == kRecordClip) {
    // The open clip control panel writes its clip, without asking about an existing file.
    CClipFileView* panel = CClipFileView::FirstOpen();
    if (panel == nullptr) return RecordOutcome::NoWriter;
    return panel->SaveClipFile(Native(path), false) ? RecordOutcome::Written : RecordOutcome::Failed;
  }
  if (kind == kRecordPlaylist) {
    // The playlist writes beside the target and renames its file over it once whole.
    CPlayListDoc* playlist = OpenPlaylist();
    if (playlist == nullptr) return RecordOutcome::Failed;
    return playlist->OnSaveDocument(Native(path)) ? RecordOutcome::Written : RecordOutcome::Failed;
  }
  // The path goes on as given, because RecordClocks calls Native itself.
  if (kind == kRecordClocks) return RecordClocks(path);
  if (kind == kRecordSqueezeback) return RecordSqueezeBackSettings(Frame(), Native(path));
  return RecordOutcome::NoWriter;
}

RecordOutcome ProgramRecordHost::RecordClocks(const std::string& path) {
  // The canvas's clock and timer page writes its clocks; the page is not made for a record.
  auto* page = Canvas() != nullptr ? static_cast<CClockTimerDlg*>(ProgramClockPage(false)) : nullptr;
  if (page == nullptr) return RecordOutcome::Failed;
  try {
    // The page writes to the temporary path, and Commit comes only after SaveClocks has succeeded,
    // so a failed write returns before the target is replaced.
    SafeSave save(Native(path));
    if (!page->SaveClocks(save.TemporaryPath().string())) return RecordOutcome::Failed;
    save.Commit();
    return RecordOutcome::Written;
  } catch (const std::exception& e) {
    // An exception ends here: the operator sees its text and the caller gets Failed.
    ShowMessage(e.what());
    return RecordOutcome::Failed;
  }
}

std::vector<TemplateFieldValue> ProgramRecordHost::GetTemplateFields() {
  // Field n is the n-th text window of the scene, as the endpoint's template-data command fills them.
  std::vector<TemplateFieldValue> values;
  const std::vector<CNode*> fields = ProgramTemplateFields(m_session).Fields();
  for (size_t i = 0; i < fields.size(); ++i) {
    CWindow2D* window = WindowOf(fields[i]);
    // A skipped entry still uses up its number. If entry 1 of 0 to 2 is no text window, the values
    // carry "0" and "2", so each number still matches the position in Fields().
    if (window == nullptr) continue;
    values.push_back({window->Engine().DLObject().GetWideText(), fields[i]->GetName(), std::to_string(i)});
  }
  // 3D templates and picture fields go in front, the last node first.
  CSceneGraph* graph = CurrentGraph();
  // Without a scene the text fields alone are returned.
  if (graph == nullptr) return values;
  for (CNode* node = graph->GetNextNode(nullptr); node != nullptr; node = graph->GetNextNode(node)) {
    CPrimitive* element = node->GetPrimitive();
    if (auto* templ = dynamic_cast<C3DTemplate*>(element)) {
      // Inserting at the front turns the node order round: nodes A, B and C with one text field T
      // give C, B, A, T. Fields added this way all carry the number "0".
      values.insert(values.begin(), {templ->GetTextBstr(true), node->GetName(), "0"});
    } else if (IsPictureField(element)) {
      values.insert(values.begin(), PictureField(*node));
    }
  }
  return values;
}

// An image field bears its node's name, a movie field the name of its file: "C:\clips\a.mov" gives
// "a.mov", even if the file is missing.
TemplateFieldValue ProgramRecordHost::PictureField(CNode& node) const {
  std::string path, name = node.GetName();
  if (auto* movie = dynamic_cast<CMoviePrimitive*>(node.GetPrimitive())) {
    path = movie->GetMovieFileName();
    name = BaseName(path);
  } else if (auto* image = dynamic_cast<C2DObjectPrimitive*>(node.GetPrimitive())) {
    path = image->imagePath;
  }
  // A missing picture is sent as one blank, which leaves the field as it is.
  // The stored path is a Windows one or this system's written with backslashes.
  std::error_code error;
  // With the error code passed in, a check that fails counts as a missing file instead of
  // throwing.
  const bool exists = !path.empty() && (std::filesystem::exists(Native(path), error) ||
                                        std::filesystem::exists(Slashes(path), error));
  const std::string value = exists ? Slashes(path) : std::string(" ");
  return {Utf8ToUtf16(value), name, "0"};
}

// Resets the endpoint's message path unless the description name already starts with its folder,
// ignoring case: the folder "/data/Msg" matches "/DATA/msg/100.xml". An empty folder leads to a
// reset too.
void ProgramRecordHost::PrepareZeltrinMessageFolder(const std::string& descriptionName) {
  CZltCmdProcess& endpoint = GetZltCmdProcess();
  const std::string folder = endpoint.GetMessageDirectory();
  // The size test keeps the comparison from reading past the end of a name shorter than the
  // folder.
  const bool same = !folder.empty() && descriptionName.size() >= folder.size() &&
                    std::equal(folder.begin(), folder.end(), descriptionName.begin(), [](char a, char b) {
                      // tolower is undefined for negative values, which a plain char can have in
                      // non-ASCII names; hence the casts.
                      return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                    });
  if (!same) endpoint.ResetMessagePath(false);
}

bool ProgramRecordHost::RenderThumbnail(BrowserMessageRecord& record) {
  CMfcglView* view = Canvas();
  if (view == nullptr) return false;
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  // The picture is rendered into locals first, so a failure leaves the record's thumbnail as it
  // was.
  if (!RenderCanvasThumbnail(*view, ExportHooks(), width, height, rgba)) return false;
  record.thumbnailWidth = width;
  record.thumbnailHeight = height;
  record.thumbnail = std::move(rgba);
  return true;
}

void ProgramRecordHost::RedrawCanvasNow() {
  // OnDraw is called directly, where EffectsApplied uses Invalidate, so the drawing is not left to
  // a later paint.
  if (CMfcglView* view = Canvas()) view->OnDraw(nullptr);
}

void ProgramRecordHost::EffectsApplied() {
  CMfcglView* view = Canvas();
  if (view == nullptr) return;
  // New effects may change how long the scene runs, so the length is brought up to date before the
  // repaint.
  view->UpdateAnimationLength(m_document.GetActiveScene());
  view->Invalidate();
}

// Works from m_saveAs and not from the argument, so ChooseSaveAs must have succeeded first;
// without its settings the result is false.
bool ProgramRecordHost::ExportAnimation(const SaveAsChoice& choice) {
  (void)choice;
  CMfcglView* view = Canvas();
  if (view == nullptr || !m_saveAs) return false;
  const bool written = RunChosenAnimationExport(QApplication::activeWindow(), *view, *m_saveAs, ExportHooks());
  // The settings serve one export, whether it succeeds or not; another needs a new choice.
  m_saveAs.reset();
  return written;
}

std::string ProgramRecordHost::GetAssetDirectory(const std::string& type) const {
  CMainFrame* frame = Frame();
  return frame != nullptr ? frame->GetAssetDirectory(type) : std::string();
}

// A path that is already absolute here comes back unchanged, as does one that cannot be resolved
// or any path while there is no main frame. The result is therefore no proof that the file exists.
std::string ProgramRecordHost::Native(const std::string& path) const {
  CMainFrame* frame = Frame();
  if (frame == nullptr || Paths::IsNativeAbsolute(path)) return path;
  std::optional<std::filesystem::path> file = frame->GetPaths().Resolve(path);
  return file ? file->string() : path;
}

bool ProgramRecordHost::ConfirmSaveTarget(const std::string& path) {
  CMainFrame* frame = Frame();
  if (frame == nullptr) return true;
  PromptUi ui;
  document::MessageFiles files(frame->GetPaths(), m_document, ui);
  const bool confirmed = files.ConfirmSaveTarget(path, frame->GetConfirmOnOverwrite() != 0);
  // Kept after the local objects are gone, and replaced at each check so that an older refusal
  // does not linger.
  m_refusal = files.Refusal();
  return confirmed;
}

// Recording "C:\msgs\100.kst" shows "Recorded 100 in C:\msgs"; with recorded false the line starts
// with "Saved". An empty path leaves the verb alone.
void ProgramRecordHost::ReportRecorded(const std::string& path, bool recorded) {
  // The operator sees which file the record went to: its name (".kst" left off) and its folder.
  if (CMainFrame* frame = Frame()) {
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    // The extension is matched in any case, and a name consisting of ".kst" alone is kept.
    if (name.size() > 4 && UpperCase(name.substr(name.size() - 4)) == ".KST") name.resize(name.size() - 4);
    const std::string verb = recorded ? "Recorded" : "Saved";
    frame->SetStatusText(path.empty() ? verb : verb + " " + name + " in " + folder);
  }
  m_document.RefreshSceneTreeItem(m_document.GetActiveScene());
}

bool ProgramRecordHost::GetAutoIncrementMessage() const {
  CMainFrame* frame = Frame();
  // Without a main frame to ask, numbers are incremented.
  return frame == nullptr || frame->GetAutoIncrementOnSave() != 0;
}

// The canvas frame's message-number bar shows the number.
void ProgramRecordHost::ShowMessageNumber(int32_t number) {
  // The bar is reached from the canvas through its child frame, and a missing link on the way ends
  // the call quietly.
  CMfcglView* canvas = Canvas();
  auto* frame = canvas ? dynamic_cast<CChildFrame*>(canvas->GetParentFrame()) : nullptr;
  CMessageNumber* bar = frame ? frame->GetMessageNumberBar() : nullptr;
  if (!bar) return;
  bar->SetNumber(number);
  // SetNumber changes the bar's model; the window showing it has to be told separately.
  if (auto* window = dynamic_cast<IChildFrameWindow*>(frame->GetWindow())) window->BarsChanged();
}

void ProgramRecordHost::ShowMessage(const std::string& text) { AskUser(text, "Kesto", MB_OK); }

void ProgramRecordHost::ShowWarning(const std::string& text) { AskUser(text, "Kesto", MB_OK | MB_ICONWARNING); }

bool ProgramRecordHost::RunRecordDialog(CCtrlRecordDlg& dialog) {
  std::vector<std::pair<std::string, std::string>> macros;
  // The view gets its own copy of the names and texts, taken before it opens.
  for (const std::string& name : GetMacroNames()) macros.emplace_back(name, GetMacroText(name));
  RecordDialogView view(dialog, std::move(macros), QApplication::activeWindow());
  return view.exec() == QDialog::Accepted;
}

bool ProgramRecordHost::IsZeltrinUnicode() const { return GetZltCmdProcess().IsUnicodeIO(); }

int32_t ProgramRecordHost::ExecuteZeltrinLine(const std::string& line) {
  return GetZltCmdProcess().ExecuteCommand(line, nullptr, true);
}

int32_t ProgramRecordHost::ExecuteZeltrinLineWide(const std::u16string& line) {
  return GetZltCmdProcess().ExecuteCommandWide(line, nullptr, true);
}

void ProgramRecordHost::ReloadCutEffects() {
  if (CFrameBufferMgr* manager = m_document.GetChannelManager()) manager->LoadCutEffects(true, -1);
}

void ProgramRecordHost::RefreshEffectsList() {
  CMainFrame* frame = Frame();
  // The command is an optional hook, so it is tested before the call.
  if (frame != nullptr && frame->Commands().refreshEffectsBar) frame->Commands().refreshEffectsBar();
}

// Returns an empty string when the user cancels.
std::string ProgramRecordHost::ChooseKeyframeFile(bool save, const std::string& folder) {
  const QString start = QString::fromStdString(Native(folder));
  const QString filter = "Keyframe file (*.kyf)";
  QString path;
  if (save) {
    // A dialog object is used for saving because it can add a default suffix: "move" becomes
    // "move.kyf".
    QFileDialog dialog(QApplication::activeWindow(), "Select a Keyframe File to save", start, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("kyf");
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) path = dialog.selectedFiles().front();
  } else {
    path = QFileDialog::getOpenFileName(QApplication::activeWindow(), "Select a Keyframe File to load", start, filter);
  }
  return path.toStdString();
}

bool ProgramRecordHost::ChooseSaveAs(SaveAsChoice& choice) {
  CMfcglView* view = Canvas();
  if (view == nullptr) return false;
  // Replaces settings left from an earlier choice. They stay for ExportAnimation if the user
  // accepts and are dropped on cancel, so a later export cannot run on them.
  m_saveAs = std::make_unique<CAnimationSaveDlg>();
  if (!ChooseAnimationSave(QApplication::activeWindow(), *view, *m_saveAs, QString::fromStdString(m_document.GetTitle()),
                           QString::fromStdString(Native(GetAssetDirectory("MESSAGES"))))) {
    m_saveAs.reset();
    return false;
  }
  choice.path = m_saveAs->GetExportPath();
  // Takes the type id found at the chosen filter position, not the position itself.
  choice.typeIndex = m_saveAs->TypeIdAt(m_saveAs->FilterIndex());
  choice.firstFrame = m_saveAs->StartFrame;
  choice.lastFrame = m_saveAs->EndFrame;
  choice.fieldRender = m_saveAs->FieldRender != 0;
  return true;
}

bool ProgramRecordHost::IsReadOnly(const std::string& path) const {
  const std::string file = Native(path);
  // The write check also fails for a file that does not exist, so existence is tested first; a new
  // file is thus not reported as read-only.
  return ::access(file.c_str(), F_OK) == 0 && ::access(file.c_str(), W_OK) != 0;
}

}  // namespace kesto
