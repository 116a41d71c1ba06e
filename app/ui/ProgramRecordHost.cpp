#include "app/ui/ProgramRecordHost.h"

#include <unistd.h>

#include <QApplication>
#include <QFileDialog>
#include <QString>

#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "control/ZltCmdProcess.h"
#include "document/MessageFiles.h"
#include "document/RecordDialog.h"
#include "document/TimelineDoc.h"
#include "document/ui/RecordDialogView.h"
#include "platform/Paths.h"
#include "platform/Prompt.h"
#include "playout/FrameBufferMgr.h"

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

}  // namespace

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
  (void)path;
  if (CMainFrame* frame = Frame()) frame->SetStatusText("Recorded");
  m_document.RefreshSceneTreeItem(m_document.GetActiveScene());
}

bool ProgramRecordHost::GetAutoIncrementMessage() const {
  CMainFrame* frame = Frame();
  return frame == nullptr || frame->GetAutoIncrementOnSave() != 0;
}

void ProgramRecordHost::ShowMessage(const std::string& text) { AskUser(text, "Kesto", MB_OK); }

void ProgramRecordHost::ShowWarning(const std::string& text) { AskUser(text, "Kesto", MB_OK | MB_ICONWARNING); }

bool ProgramRecordHost::RunRecordDialog(CCtrlRecordDlg& dialog) {
  RecordDialogView view(dialog, {}, QApplication::activeWindow());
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
  QString selected;
  const QString path = QFileDialog::getSaveFileName(QApplication::activeWindow(), "Save As",
                                                    QString::fromStdString(Native(GetAssetDirectory("MESSAGES"))),
                                                    "Kesto message (*.kst);;Effect file (*.efx)", &selected);
  if (path.isEmpty()) return false;
  choice.path = path.toStdString();
  choice.typeIndex = selected.contains("efx") ? 11 : 1;
  choice.firstFrame = -1;
  choice.lastFrame = -1;
  return true;
}

bool ProgramRecordHost::IsReadOnly(const std::string& path) const {
  const std::string file = Native(path);
  return ::access(file.c_str(), F_OK) == 0 && ::access(file.c_str(), W_OK) != 0;
}

}  // namespace kesto
