/*
 * Answers the video capture dialog from the program's current state: channels and canvas come from
 * the active scene document, pixel aspect and view adjustment from the application, HD frames from
 * the board input. Document and application are looked up again on each request, and a missing one
 * gives null, 1.0 or false. ShowProgramVideoCaptureDialog reaches the host through a file-level
 * pointer, so it does nothing until SetProgramVideoCaptureHost has set one.
 */
#include "app/ui/ProgramVideoCapture.h"

#include <QApplication>
#include <QFileDialog>

#include <utility>

#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "app/ui/ProgramHosts.h"
#include "boards/aja/HdCaptureInput.h"
#include "canvas/MfcglView.h"
#include "devices/mixers/VideoSettingsDlg.h"
#include "devices/mixers/ui/VideoSettingsWidget.h"
#include "document/TimelineDoc.h"
#include "media/ui/VideoCaptureDialog.h"
#include "playout/FrameBuffer.h"

namespace kesto {
namespace {

ProgramVideoCaptureHost* g_host = nullptr;

}  // namespace

ProgramVideoCaptureHost::ProgramVideoCaptureHost(ProgramCanvasViewHost& documents) : m_documents(documents) {}

// Defined here because the header only forward-declares VideoCaptureDialog, and unique_ptr needs
// the complete type to delete it.
ProgramVideoCaptureHost::~ProgramVideoCaptureHost() = default;

CFrameBufferMgr* ProgramVideoCaptureHost::GetChannelManager() {
  CTimelineDoc* document = m_documents.GetActiveSceneDoc();
  return document != nullptr ? document->GetChannelManager() : nullptr;
}

IVideoCaptureCanvas* ProgramVideoCaptureHost::GetCanvas(CFrameBuffer&) {
  CTimelineDoc* document = m_documents.GetActiveSceneDoc();
  auto* view = document != nullptr ? dynamic_cast<CMfcglView*>(document->FindCanvasView()) : nullptr;
  if (view == nullptr) return nullptr;
  // Replaces the canvas made by the previous call, so a returned pointer is valid only until the
  // next successful call or the host's end.
  m_canvas = std::make_unique<CVideoCaptureCanvas>(*view);
  return m_canvas.get();
}

bool ProgramVideoCaptureHost::HasHdCapture() { return HasHdCaptureInput(); }

bool ProgramVideoCaptureHost::GrabHdCapture(HdFrame& frame) {
  HdCaptureFrame grabbed;
  if (!GrabHdCaptureInput(grabbed)) return false;
  frame.pixels = std::move(grabbed.pixels);
  frame.width = grabbed.width;
  frame.height = grabbed.height;
  frame.rgba = false;
  frame.flipRows = true;
  return true;
}

double ProgramVideoCaptureHost::GetPixelAspect() {
  CKestoApp* app = GetKestoApp();
  CMainFrame* frame = app != nullptr ? app->GetMainFrame() : nullptr;
  return frame != nullptr ? frame->GetPixelAspect() : 1.0;
}

bool ProgramVideoCaptureHost::GetViewAdjust() {
  CKestoApp* app = GetKestoApp();
  return app != nullptr && app->GetXYViewAdjust() != 0;
}

std::string ProgramVideoCaptureHost::ChooseSavePath() {
  const QString chosen = QFileDialog::getSaveFileName(
      QApplication::activeWindow(), "Save Video Frame", QString(),
      "Bitmap (*.bmp);;JPEG (*.jpg);;TIFF (*.tif);;Targa (*.tga)");
  // A cancelled dialog gives an empty string.
  return chosen.toStdString();
}

bool ProgramVideoCaptureHost::RunCaptureSettings(CFrameBuffer& channel, bool& key, bool& option4, bool& option8) {
  CVideoSettingsDlg settings;
  settings.kind = CVideoSettingsDlg::kVideoCapture;
  settings.channel = &channel;
  settings.keyCapture = key;
  settings.videoShaping = option4;
  settings.transparency = option8;
  // The three flags are input and output: they seed the dialog and are written back only when Run
  // returns true, so otherwise the caller's values stay.
  if (!VideoSettingsWidget::Run(settings, QApplication::activeWindow())) return false;
  key = settings.keyCapture;
  option4 = settings.videoShaping;
  option8 = settings.transparency;
  return true;
}

void ProgramVideoCaptureHost::ShowDialog() {
  if (!m_dialog) m_dialog = std::make_unique<VideoCaptureDialog>(*this, QApplication::activeWindow());
  m_dialog->show();
  m_dialog->raise();
  m_dialog->activateWindow();
}

void SetProgramVideoCaptureHost(ProgramVideoCaptureHost* host) { g_host = host; }

void ShowProgramVideoCaptureDialog() {
  if (g_host != nullptr) g_host->ShowDialog();
}

}  // namespace kesto
