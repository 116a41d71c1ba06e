#include "app/ui/ProgramCustomPropertyMessages.h"
#include "app/ui/ProgramBoardDialogs.h"
#include "app/ui/SceneSession.h"

#include <thread>

#include "app/ui/CanvasResolutionDlg.h"

#include "app/ui/ProgramTemplateFields.h"
#include "animation/SplineCommandView.h"
#include "animation/ui/TypeOnCurveView.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "platform/Logger.h"
#include "platform/Profile.h"
#include "playout/ChannelHooks.h"
#include "playout/FrameBuffer.h"
#include "playout/ChannelRaster.h"
#include "playout/FrameBufferMgr.h"
#include "automation/CustomProperties.h"

namespace kesto {

SceneSession::SceneSession(ProgramHosts& hosts) : m_hosts(hosts), m_documentHost(hosts.ChannelMainFrame(), &hosts.BoardDiscovery()) {
  // Views hear the document's hints only on the thread that opens it: the user-interface thread.
  CTimelineDoc::SetUIThreadId(std::this_thread::get_id());
  m_document = std::make_unique<CTimelineDoc>(&m_documentHost);
  m_documentHost.Properties().SetDocument(m_document.get());
  SetOpenScene(&m_documentHost.Properties());
  m_recordHost = std::make_unique<ProgramRecordHost>(*m_document, [this] { return Canvas(); }, this);
  m_document->SetRecordHost(m_recordHost.get());
  m_open = m_document->OnNewDocument();
  m_documentLink = std::make_unique<DocumentLink>(*m_document);
  if (m_open) m_hosts.CanvasViewHost().SetSceneDocument(m_document.get());
}

SceneSession::~SceneSession() {
  if (GetOpenScene() == &m_documentHost.Properties()) SetOpenScene(nullptr);
  Close();
  m_view.reset();
  m_output.reset();
  m_documentLink.reset();
  if (m_document) m_document->SetRecordHost(nullptr);
  m_document.reset();
  m_recordHost.reset();
}

void SceneSession::Close(const std::function<void()>& detachWindow) {
  if (m_closed) return;
  m_closed = true;
  if (m_open) m_hosts.CanvasViewHost().SetSceneDocument(nullptr);
  m_link.reset();
  // The play threads stop while the output still takes their frames.
  if (m_open) m_document->OnCloseDocument();
  if (m_output) m_output->Stop();
  if (!m_view) return;
  m_view->SetPreviewClone(nullptr);
  m_clone.reset();
  if (m_canvasCreated) {
    if (detachWindow) {
      detachWindow();
    } else {
      m_view->OnDestroy();
    }
  }
  m_canvasCreated = false;
  m_document->RemoveView(m_view.get());
}

// The DVI output channel, when the board set-up asks for one ("QuonSabr Config", "DVI Output" 1): its
// frames go to a desktop window; the memory output is then not added.
void SceneSession::AddDviOutput(CFrameBufferMgr& manager) {
  if (GetProfileInt("QuonSabr Config", "DVI Output", 0) == 0) return;
  const int32_t board = 0;
  if (!manager.CreateChannel(kBoardKindDVI, 1, &board, false))
    ChannelServices::Log("SplashScreen", LOG_LEVEL_ERROR, "The DVI output channel could not be made");
}

bool SceneSession::CreateCanvas(const std::function<int(CMfcglView&)>& createInWindow, CanvasWindowHooks hooks) {
  if (!m_open || m_view) return false;
  m_view = CMfcglView::CreateObject();
  m_view->SetDocument(m_document.get());
  m_document->AddView(m_view.get());
  if (createInWindow(*m_view) != 0) {
    m_document->RemoveView(m_view.get());
    m_view.reset();
    return false;
  }
  m_canvasCreated = true;
  if (CFrameBufferMgr* manager = m_document->GetChannelManager()) {
    AddDviOutput(*manager);
    // The memory output follows the canvas resolution of the settings, as a board channel follows its
    // board's configuration.
    SceneRaster raster = DefaultSceneRaster();
    m_hosts.ChannelMainFrame().GetCanvasResolution(&raster);
    // A raster stored for the output channel (the Canvas Resolution dialog's) wins, as when the dialog
    // applies it. The channel's own load when it made its scene finds no channels: the main frame
    // reaches this document's channels only once the canvas is made.
    bool stored = false;
    m_output = MemoryOutput::AddTo(*manager, raster, [&](int32_t number) {
      return stored = LoadStoredChannelRaster(*manager, number);
    });
    if (m_output && stored) manager->TakeNewResolution();
  }
  ShowPreviewClone(m_hosts.CanvasViewHost().GetPreviewCloneChoice() != 0);
  m_view->OnInitialUpdate();
  InstallSplineCommands(m_view->SplineCommands());
  m_link = std::make_unique<CanvasViewLink>(*m_view, *m_documentLink, std::move(hooks));
  InstallCanvasFieldHandlers(*this, m_view->Receiver());
  InstallCustomPropertyMessages(*m_view);
  InstallPreloadTimeCommand(*m_view);
  return true;
}

void SceneSession::ShowPreviewClone(bool show) {
  if (!m_view) return;
  if (!show) {
    m_view->SetPreviewClone(nullptr);
    m_clone.reset();
    return;
  }
  if (m_clone) return;
  m_clone = PreviewClone::Create(nullptr);
  if (!m_clone) return;
  m_view->SetPreviewClone(m_clone.get());
  m_clone->ShowWindow();
}

}  // namespace kesto
