/*
 * Connects a playlist document with the window that edits it. The constructor registers message
 * handlers and joins the document; Create makes the window, which Serialize also does on demand,
 * and OnInitialUpdate sizes it and lets timecodes through. Commands and keys go on to m_window
 * while it exists. Changes reported by message move a counter that sets the document's modified
 * flag.
 */
#include "playlist/PlayListView.h"

#include "platform/Archive.h"
#include "platform/CommandTarget.h"
#include "platform/Dispatch.h"
#include "playlist/PlayListDialog.h"
#include "playlist/PlayListDoc.h"
#include "playlist/PlayListFile.h"

namespace kesto {

CPlayListView::CPlayListView(CPlayListDoc& document, MessageHub& hub, std::string layoutText)
    : m_document(document), m_hub(hub), m_layoutText(std::move(layoutText)) {
  m_receiver = m_hub.AddReceiver("PlayListView");
  m_hub.SetHandler(m_receiver, plmsg::kUndoChanged, [this](Message& m) -> LRESULT {
    OnChangeNotification(m.wParam != 0);
    return 0;
  });
  m_hub.SetHandler(m_receiver, plmsg::kDocumentDispatch, [this](Message& m) -> LRESULT {
    if (auto** out = reinterpret_cast<IDispatch**>(m.lParam)) {
      // The reference belongs to whoever receives the pointer and must be released there.
      m_document.AddRef();
      *out = &m_document;
    }
    return 1;
  });
  m_hub.SetHandler(m_receiver, plmsg::kViewLines, [this](Message& m) -> LRESULT {
    if (!m_window) return 0;
    if (m.wParam == 1) m_window->SetAirLine(int32_t(m.lParam));
    else m_window->SetTakeLineFromView(uint32_t(m.lParam));
    m_window->NotifyChanged();
    return 0;
  });
  m_hub.SetHandler(m_receiver, plmsg::kLayOut, [this](Message& m) -> LRESULT {
    LayOut(m.wParam, m.lParam);
    return 0;
  });
  m_document.AddView(this);
}

CPlayListView::~CPlayListView() {
  // The window goes first, while the view is still joined to the document its callbacks use. The
  // receiver goes last and must not outlive the view, since its handlers capture this object.
  OnDestroy();
  m_document.RemoveView(this);
  m_hub.RemoveReceiver(m_receiver);
}

void CPlayListView::Create() {
  if (m_window) return;
  m_window = std::make_unique<CPlayListDialog>(m_hub, m_layoutText);
  // Both callbacks are set before OnInitDialog, so anything it reports through them reaches the
  // document.
  m_window->onDocumentStatus = [this](const std::string& text) { m_document.SetStatusText(text); };
  m_window->onDocumentLines = [this](uint32_t packed) { m_document.SetLineNumbers(packed); };
  m_window->OnInitDialog();
}

void CPlayListView::OnInitialUpdate() {
  Create();
  m_laidOut = true;
  m_window->ResizeToFit(m_newDocument, m_receiver);
  m_newDocument = false;
  m_window->NotifyChanged();
  // Zeros place the frame without fitting it to the columns; ResizeToFit has just run.
  LayOut(0, 0);
}

void CPlayListView::LayOut(WPARAM wParam, LPARAM lParam) {
  if (m_frame && !m_frame->RestorePlacement()) m_frame->DockBottomLeft();
  if ((wParam != 0 || lParam != 0) && m_window) m_window->FitFrameToColumns();
}

void CPlayListView::OnDestroy() {
  // A second call, such as the destructor's after an earlier OnDestroy, ends here and does not
  // save the placement again.
  if (!m_window) return;
  if (m_frame) m_frame->SavePlacement();
  m_window.reset();
}

void CPlayListView::Serialize(Archive& ar, bool older) {
  (void)older;
  if (!m_window) Create();
  if (ar.IsStoring()) {
    ar << DWORD(plfile::kViewFormat);
    m_window->StoreFile(ar);
    return;
  }
  PlayListFileData data;
  data.older = older;
  // Reading and applying are separate steps, so an exception from ReadFile leaves ApplyFile
  // uncalled.
  ReadFile(ar, data);
  ApplyFile(data);
}

void CPlayListView::ReadFile(Archive& ar, PlayListFileData& data) const {
  // Older files carry no format word. Otherwise four bytes must remain, and a format above the
  // known one is refused while lower ones pass. The window must exist by now, as Serialize
  // ensures.
  if (!data.older) {
    if (ar.Remaining() < 4) throw ArchiveException(ArchiveException::badFormat, "playlist file cut short");
    DWORD format = 0;
    ar >> format;
    if (format > plfile::kViewFormat) throw ArchiveException(ArchiveException::badIndex, "playlist view format unknown");
  }
  m_window->ReadFile(ar, data);
}

void CPlayListView::ApplyFile(PlayListFileData& data) {
  if (!m_window) Create();
  m_window->ApplyFile(data);
}

bool CPlayListView::IsViewCommand(UINT id) {
  // 32784 lies in neither range, while 32790, the "Add Offset" command, falls in the second.
  return id == plcmd::kUndo || (id >= 32774 && id <= 32783) || (id >= 32785 && id <= 32792) ||
         id == plcmd::kSetAsDefault || id == plcmd::kEffectProperties;
}

bool CPlayListView::OnCommand(UINT id) {
  if (!m_window || !IsViewCommand(id)) return false;
  m_window->OnViewCommand(id);
  return true;
}

bool CPlayListView::OnUpdateCommand(CCmdUI* cmd) {
  if (!m_window || !cmd || !IsViewCommand(cmd->id)) return false;
  m_window->OnUpdateViewCommand(cmd);
  return true;
}

void CPlayListView::OnKeyDown(int key) {
  if (m_window) m_window->OnListKeyDown(key, 1, 0);
}

void CPlayListView::OnChangeNotification(bool made) {
  // The count may go below zero: undoing a change after ResetChangeCounter gives -1, which still
  // marks the document modified.
  m_changes += made ? 1 : -1;
  m_document.SetModifiedFlag(m_changes != 0);
  if (m_window) m_window->NotifyChanged();
}

void CPlayListView::OnTimecode(const std::string& text) {
  if (!m_laidOut || !m_window) return;
  PlayListTimeCode value;
  value.FromText(text, m_window->Timecodes().GetFrameRate());
  m_window->Timecodes().SetCurrentTimecode(value);
}

}  // namespace kesto
