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
#include "app/ui/ProgramTemplateFields.h"
#include "canvas/ChildFrame.h"
#include "canvas/MfcglView.h"
#include "control/ZltCmdProcess.h"
#include "document/MessageFiles.h"
#include "document/RecordDialog.h"
#include "document/TimelineDoc.h"
#include "document/ui/RecordDialogView.h"
#include "media/AnimationSaveDlg.h"
#include "media/ClipFileView.h"
#include "media/ui/AnimationExportRun.h"
#include "platform/Paths.h"
#include "platform/Prompt.h"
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

CMainFrame* Frame() {
  CKestoApp* app = GetKestoApp();
  return app != nullptr ? app->GetMainFrame() : nullptr;
}

// The overwrite question and the refusals of the checked save, as message boxes.
class PromptUi : public document::MessageUi {
public:
  void ShowMessage(const std::string& text) override {
    if (!text.empty()) AskUser(text, "Kesto", MB_OK);
  }
  void ShowStatus(const std::string& text) override { (void)text; }
  bool ConfirmOverwrite(const std::string& text, const std::string& caption) override {
    return AskUser(text, caption, MB_OKCANCEL) == IDOK;
  }
};

// A loaded plug-in as the record dialog offers it: its "OnRecord" method writes its data.
class RecordPlugin : public IRecordPlugin {
public:
  explicit RecordPlugin(CKestoPlugin& plugin) : m_plugin(plugin) {}
  std::string GetName() const override { return m_plugin.GetName(); }
  bool HasOnRecord() const override { return ::kesto::HasOnRecord(m_plugin); }
  int32_t OnRecord(const std::string& path) override { return RecordMessage(m_plugin, path) ? 1 : 0; }

private:
  CKestoPlugin& m_plugin;
};

CWindow2D* WindowOf(CNode* node) { return node != nullptr ? dynamic_cast<CWindow2D*>(node->GetPrimitive()) : nullptr; }

ExportFrameHooks ExportHooks() {
  ExportFrameHooks hooks;
  CMainFrame* frame = Frame();
  if (frame == nullptr) return hooks;
  hooks.framesPerSecond = [frame] { return frame->GetFramesPerSecond(); };
  hooks.safeTitle = [frame](float (&rect)[4]) {
    const std::array<double, 4> safe = frame->GetSafeTitle();
    for (size_t i = 0; i < 4; ++i) rect[i] = float(safe[i]);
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
  m_plugins.clear();
  std::vector<IRecordPlugin*> plugins;
  for (CKestoPlugin* plugin = NextPlugin(nullptr); plugin != nullptr; plugin = NextPlugin(plugin)) {
    m_plugins.push_back(std::make_unique<RecordPlugin>(*plugin));
    plugins.push_back(m_plugins.back().get());
  }
  return plugins;
}

bool ProgramRecordHost::HasTemplateFields() const {
  // A text window holding a template field beside its free text.
  for (CNode* node : ProgramTemplateFields(m_session).Fields())
    if (CWindow2D* window = WindowOf(node); window != nullptr && window->Engine().DLObject().TemplateCount() > 0)
      return true;
  return false;
}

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

std::string ProgramRecordHost::GetMacroText(const std::string& name) const {
  if (CMacroShotBox* shotBox = GetMacroShotBoxModel())
    for (const CMacroShotBox::Row& row : shotBox->Rows())
      if (row.entry->name == name) return row.entry->code;
  return {};
}

bool ProgramRecordHost::HasClipFileView() const { return CClipFileView::FirstOpen() != nullptr; }

RecordOutcome ProgramRecordHost::RecordKind(int32_t kind, const std::string& path) {
  if (kind == kRecordMacros) {
    CMacroShotBox* shotBox = GetMacroShotBoxModel();
    if (shotBox == nullptr || shotBox->Rows().empty()) return RecordOutcome::Failed;
    return shotBox->SaveAllTo(Native(path)) == 0 ? RecordOutcome::Written : RecordOutcome::Failed;
  }
  if (kind == kRecordClip) {
    // The open clip control panel writes its clip, without asking about an existing file.
    CClipFileView* panel = CClipFileView::FirstOpen();
    if (panel == nullptr) return RecordOutcome::NoWriter;
    return panel->SaveClipFile(Native(path), false) ? RecordOutcome::Written : RecordOutcome::Failed;
  }
  // Clock settings, playlists and squeezeback settings have no writer in this program.
  return RecordOutcome::NoWriter;
}

std::vector<TemplateFieldValue> ProgramRecordHost::GetTemplateFields() {
  // Field n is the n-th text window of the scene, as the endpoint's template-data command fills them.
  std::vector<TemplateFieldValue> values;
  const std::vector<CNode*> fields = ProgramTemplateFields(m_session).Fields();
  for (size_t i = 0; i < fields.size(); ++i) {
    CWindow2D* window = WindowOf(fields[i]);
    if (window == nullptr) continue;
    values.push_back({window->Engine().DLObject().GetWideText(), fields[i]->GetName(), std::to_string(i)});
  }
  return values;
}

void ProgramRecordHost::PrepareZeltrinMessageFolder(const std::string& descriptionName) {
  CZltCmdProcess& endpoint = GetZltCmdProcess();
  const std::string folder = endpoint.GetMessageDirectory();
  const bool same = !folder.empty() && descriptionName.size() >= folder.size() &&
                    std::equal(folder.begin(), folder.end(), descriptionName.begin(), [](char a, char b) {
                      return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                    });
  if (!same) endpoint.ResetMessagePath(false);
}

bool ProgramRecordHost::RenderThumbnail(BrowserMessageRecord& record) {
  CMfcglView* view = Canvas();
  if (view == nullptr) return false;
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  if (!RenderCanvasThumbnail(*view, ExportHooks(), width, height, rgba)) return false;
  record.thumbnailWidth = width;
  record.thumbnailHeight = height;
  record.thumbnail = std::move(rgba);
  return true;
}

void ProgramRecordHost::RedrawCanvasNow() {
  if (CMfcglView* view = Canvas()) view->OnDraw(nullptr);
}

void ProgramRecordHost::EffectsApplied() {
  CMfcglView* view = Canvas();
  if (view == nullptr) return;
  view->UpdateAnimationLength(m_document.GetActiveScene());
  view->Invalidate();
}

bool ProgramRecordHost::ExportAnimation(const SaveAsChoice& choice) {
  (void)choice;
  CMfcglView* view = Canvas();
  if (view == nullptr || !m_saveAs) return false;
  const bool written = RunChosenAnimationExport(QApplication::activeWindow(), *view, *m_saveAs, ExportHooks());
  m_saveAs.reset();
  return written;
}

std::string ProgramRecordHost::GetAssetDirectory(const std::string& type) const {
  CMainFrame* frame = Frame();
  return frame != nullptr ? frame->GetAssetDirectory(type) : std::string();
}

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
  return files.ConfirmSaveTarget(path, frame->GetConfirmOnOverwrite() != 0);
}

void ProgramRecordHost::ReportRecorded(const std::string& path) {
  // The operator sees which file the record went to: its name (".kst" left off) and its folder.
  if (CMainFrame* frame = Frame()) {
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    if (name.size() > 4 && UpperCase(name.substr(name.size() - 4)) == ".KST") name.resize(name.size() - 4);
    frame->SetStatusText(path.empty() ? "Recorded" : "Recorded " + name + " in " + folder);
  }
  m_document.RefreshSceneTreeItem(m_document.GetActiveScene());
}

bool ProgramRecordHost::GetAutoIncrementMessage() const {
  CMainFrame* frame = Frame();
  return frame == nullptr || frame->GetAutoIncrementOnSave() != 0;
}

// The canvas frame's message-number bar shows the number.
void ProgramRecordHost::ShowMessageNumber(int32_t number) {
  CMfcglView* canvas = Canvas();
  auto* frame = canvas ? dynamic_cast<CChildFrame*>(canvas->GetParentFrame()) : nullptr;
  CMessageNumber* bar = frame ? frame->GetMessageNumberBar() : nullptr;
  if (!bar) return;
  bar->SetNumber(number);
  if (auto* window = dynamic_cast<IChildFrameWindow*>(frame->GetWindow())) window->BarsChanged();
}

void ProgramRecordHost::ShowMessage(const std::string& text) { AskUser(text, "Kesto", MB_OK); }

void ProgramRecordHost::ShowWarning(const std::string& text) { AskUser(text, "Kesto", MB_OK | MB_ICONWARNING); }

bool ProgramRecordHost::RunRecordDialog(CCtrlRecordDlg& dialog) {
  std::vector<std::pair<std::string, std::string>> macros;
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
  if (frame != nullptr && frame->Commands().refreshEffectsBar) frame->Commands().refreshEffectsBar();
}

std::string ProgramRecordHost::ChooseKeyframeFile(bool save, const std::string& folder) {
  const QString start = QString::fromStdString(Native(folder));
  const QString filter = "Keyframe file (*.kyf)";
  QString path;
  if (save) {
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
  m_saveAs = std::make_unique<CAnimationSaveDlg>();
  if (!ChooseAnimationSave(QApplication::activeWindow(), *view, *m_saveAs, QString::fromStdString(m_document.GetTitle()),
                           QString::fromStdString(Native(GetAssetDirectory("MESSAGES"))))) {
    m_saveAs.reset();
    return false;
  }
  choice.path = m_saveAs->GetExportPath();
  choice.typeIndex = m_saveAs->TypeIdAt(m_saveAs->FilterIndex());
  choice.firstFrame = m_saveAs->StartFrame;
  choice.lastFrame = m_saveAs->EndFrame;
  choice.fieldRender = m_saveAs->FieldRender != 0;
  return true;
}

bool ProgramRecordHost::IsReadOnly(const std::string& path) const {
  const std::string file = Native(path);
  return ::access(file.c_str(), F_OK) == 0 && ::access(file.c_str(), W_OK) != 0;
}

}  // namespace kesto
