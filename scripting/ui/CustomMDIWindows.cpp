/*
 * Opens MDI windows that each hold one control from a plug-in module, and finds them again by
 * title or by handle. OpenWindow puts the request into the template's fields, then
 * OpenDocumentFile builds document, frame and view, and the view reads those fields while it is
 * being constructed. The control window creates the control from its class and offers it an
 * application object through "SetKesto". The template owns the documents; a document is dropped
 * when its frame is destroyed, whoever closed it. The size limits are kept in the document and
 * apply to the client area.
 */
#include "scripting/ui/CustomMDIWindows.h"

#include <strings.h>

#include <QMdiArea>
#include <QMoveEvent>
#include <QResizeEvent>

#include <algorithm>
#include <atomic>

#include "automation/KestoObject.h"
#include "scripting/PluginControls.h"
#include "scripting/PluginDispatch.h"

namespace kesto {
namespace {

// Frame handles are unique in the process and never 0.
int32_t NextFrameHandle() {
  // One counter serves all templates and moves in steps of 4: 0x00C10000, then 0x00C10004.
  static std::atomic<int32_t> next{0x00C10000};
  return next.fetch_add(4);
}

bool MovesLeftEdge(int side) { return side == kSizeLeft || side == kSizeTopLeft || side == kSizeBottomLeft; }
bool MovesTopEdge(int side) { return side == kSizeTop || side == kSizeTopLeft || side == kSizeTopRight; }

}  // namespace

// ---- the control window

CCustomControlWnd::CCustomControlWnd(QWidget* parent) : QWidget(parent) {}

CCustomControlWnd::~CCustomControlWnd() {
  // The control's code lives in its module: it goes before the module may be let go.
  m_dispatch = DispatchPtr();
  // Left to the QWidget destructor, the control would be deleted only after the members, m_class
  // among them, are gone. If it has already been destroyed, the pointer is null and the delete
  // does nothing.
  delete m_control.data();
}

// Returns false when the class is unknown or its create function fails. A control that brings no
// widget, or no dispatch, still counts as created.
bool CCustomControlWnd::Create() {
  std::shared_ptr<const PluginControlClass> cls = GetPluginControls().Find(m_classId);
  if (cls == nullptr) return false;
  kesto_control made{nullptr, nullptr};
  if (cls->entry->create(&PluginHostAbi(), static_cast<QWidget*>(this), &made) != KESTO_S_OK) {
    // A failing create may have filled in the dispatch already; that reference is ours to give
    // back.
    if (made.dispatch != nullptr) made.dispatch->vtbl->release(made.dispatch);
    return false;
  }
  m_class = std::move(cls);
  if (made.dispatch != nullptr) m_dispatch = DispatchPtr::Attach(PluginDispatch::Attach(made.dispatch));
  auto* control = static_cast<QWidget*>(made.widget);
  if (control != nullptr) {
    control->setParent(this);
    control->setGeometry(rect());
    control->show();
    m_control = control;
  }
  return true;
}

// Calls the control's "SetKesto" with a new application object that carries the owner's prefix.
// Answers E_FAIL without a dispatch and E_NOTIMPL if the control has no such member. The local
// DispatchPtr holds the control during the call, even if m_dispatch is reset meanwhile.
HRESULT CCustomControlWnd::SetKesto() {
  DispatchPtr control = m_dispatch;
  if (!control) return E_FAIL;
  auto* root = new CKestoObject();
  root->SetPrefix(m_ownerPrefix);
  DISPID id = DISPID_UNKNOWN;
  if (FAILED(control->GetIDsOfNames("SetKesto", id))) {
    root->Release();
    return E_NOTIMPL;
  }
  std::vector<Variant> args{Variant::Dispatch(root)};
  Variant result;
  ExcepInfo exception;
  const HRESULT hr = control->Invoke(id, DISPATCH_METHOD, args, &result, &exception, nullptr);
  args.clear();
  root->Release();
  // The control's own error code is preferred to the general DISP_E_EXCEPTION when it gave one.
  if (hr == DISP_E_EXCEPTION) return exception.code != 0 ? HRESULT(exception.code) : hr;
  if (FAILED(hr)) return hr;
  Variant answer;
  // An answer that cannot be made a long counts as success; otherwise the number is the result, so
  // a control answering 7 makes this return 7.
  if (FAILED(VariantChangeType(answer, result, 0, VT_I4))) return S_OK;
  return HRESULT(answer.I4());
}

void CCustomControlWnd::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (m_control) m_control->setGeometry(rect());
}

// ---- the view

CCustomMDIView::CCustomMDIView(CCustomMDIDoc& document, CCustomDocTemplate& owner, QWidget* parent)
    : QWidget(parent), m_document(document) {
  OnCreate(owner);
}

// Runs from the constructor. An unknown ProgID returns before any control window is made, and the
// document's limits are not copied either.
void CCustomMDIView::OnCreate(CCustomDocTemplate& owner) {
  GUID classId;
  if (!GetPluginControls().ClassIdFromProgId(owner.m_progId, classId)) return;  // the view stays empty
  m_control = new CCustomControlWnd(this);
  m_control->SetClassId(classId);
  m_control->SetOwnerPrefix(owner.m_ownerPrefix);
  m_control->setGeometry(QRect());
  m_control->Create();
  m_control->show();
  (void)m_control->SetKesto();  // the answer is not used
  // Copied because the template's fields are overwritten by the next OpenWindow, while this frame
  // needs its own limits for later drags.
  m_document.m_maxHeight = owner.m_maxHeight;
  m_document.m_maxWidth = owner.m_maxWidth;
  m_document.m_minHeight = owner.m_minHeight;
  m_document.m_minWidth = owner.m_minWidth;
}

// Gives the control only to a root object with the prefix the window was opened under, compared
// without regard to case. The caller receives a reference of its own and has to release it.
IDispatch* CCustomMDIView::GetControlDispatch(const CKestoObject& root) const {
  if (m_control == nullptr || m_control->Dispatch() == nullptr) return nullptr;
  if (strcasecmp(m_control->OwnerPrefix().c_str(), root.GetPrefix().c_str()) != 0) return nullptr;
  IDispatch* control = m_control->Dispatch();
  control->AddRef();
  return control;
}

void CCustomMDIView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (m_control != nullptr) m_control->setGeometry(rect());
}

// ---- the frame

CCustomMDIFrame::CCustomMDIFrame(CCustomMDIDoc& document, int32_t handle, QWidget* parent)
    : QMdiSubWindow(parent), m_document(&document), m_handle(handle) {
  setWindowFlags(windowFlags() & ~Qt::WindowMaximizeButtonHint);
  // Closing deletes the frame, and its destroyed signal then makes the template forget the
  // document.
  setAttribute(Qt::WA_DeleteOnClose);
  resize(10, 10);
}

QSize CCustomMDIFrame::NonClientSize() const {
  const QMargins margins = contentsMargins();
  return {margins.left() + margins.right(), margins.top() + margins.bottom()};
}

// Limits the client size and moves the edge being dragged, so the opposite one stays. With 8 of
// frame width and a maximum of 400, a rectangle at 100 that is 500 wide has a client width of 492
// and becomes 408 wide: from 192 when the left edge is dragged, from 100 otherwise.
void CCustomMDIFrame::OnSizing(int side, QRect& rect) const {
  const CCustomMDIDoc* doc = ActiveDocument();
  if (doc == nullptr) return;
  const QSize nonClient = NonClientSize();
  const int clientWidth = rect.width() - nonClient.width();
  const int clientHeight = rect.height() - nonClient.height();
  int width = clientWidth;
  if (clientWidth > doc->m_maxWidth) width = doc->m_maxWidth;
  else if (clientWidth < doc->m_minWidth) width = doc->m_minWidth;
  if (width != clientWidth) {
    const int outer = width + nonClient.width();
    // QRect::right() is left + width - 1, hence the + 1.
    if (MovesLeftEdge(side)) rect.setLeft(rect.right() + 1 - outer);
    else rect.setWidth(outer);
  }
  int height = clientHeight;
  if (clientHeight > doc->m_maxHeight) height = doc->m_maxHeight;
  else if (clientHeight < doc->m_minHeight) height = doc->m_minHeight;
  if (height != clientHeight) {
    const int outer = height + nonClient.height();
    if (MovesTopEdge(side)) rect.setTop(rect.bottom() + 1 - outer);
    else rect.setHeight(outer);
  }
}

void CCustomMDIFrame::resizeEvent(QResizeEvent* event) {
  QMdiSubWindow::resizeEvent(event);
  // setGeometry below comes back into this handler, and m_limiting stops the second round. Sizes
  // set while hidden are recorded but not limited.
  if (m_limiting || !isVisible()) {
    m_last = geometry();
    return;
  }
  // A drag of the workspace's own frame: the side is the edge that moved.
  const QRect now = geometry();
  // The left edge was dragged if it moved while the right one stayed; a plain move shifts both.
  const bool left = now.left() != m_last.left() && now.right() == m_last.right();
  const bool top = now.top() != m_last.top() && now.bottom() == m_last.bottom();
  // A bottom-left drag is passed as kSizeLeft, which is enough, as OnSizing asks only whether the
  // left or the top edge moves.
  const int side = left ? (top ? kSizeTopLeft : kSizeLeft) : (top ? kSizeTopRight : kSizeBottomRight);
  QRect limited = now;
  OnSizing(side, limited);
  m_last = now;
  if (limited == now) return;
  m_limiting = true;
  setGeometry(limited);
  m_limiting = false;
  m_last = geometry();
}

void CCustomMDIFrame::moveEvent(QMoveEvent* event) {
  QMdiSubWindow::moveEvent(event);
  // Records plain moves, so the next resize is compared with the new place. A move that comes with
  // a new size is left to resizeEvent, which needs the old edges.
  if (!m_limiting && event->oldPos() != pos() && size() == m_last.size()) m_last = geometry();
}

// ---- the template

CCustomDocTemplate::CCustomDocTemplate(QMdiArea* area) : m_area(area) {}

// Deleting a frame calls Forget through its destroyed signal. After the swap Forget searches an
// empty list, not the one being walked, and the documents outlive the frames that point to them.
CCustomDocTemplate::~CCustomDocTemplate() {
  std::vector<std::unique_ptr<CCustomMDIDoc>> documents;
  documents.swap(m_documents);
  for (auto& doc : documents)
    if (doc->m_frame) delete doc->m_frame.data();
}

// The document is stored first, as frame and view both refer to it. The template's fields must
// already be set, because constructing the view creates the control from them.
CCustomMDIDoc* CCustomDocTemplate::OpenDocumentFile() {
  if (!m_area) return nullptr;
  auto owned = std::make_unique<CCustomMDIDoc>();
  CCustomMDIDoc* doc = owned.get();
  m_documents.push_back(std::move(owned));
  auto* frame = new CCustomMDIFrame(*doc, NextFrameHandle());
  auto* view = new CCustomMDIView(*doc, *this);
  frame->setWidget(view);
  doc->m_view = view;
  doc->m_frame = frame;
  // The lambda uses this template, so no frame may outlive it; the destructor sees to that by
  // deleting them.
  QObject::connect(frame, &QObject::destroyed, [this, doc] { Forget(doc); });
  m_area->addSubWindow(frame);
  frame->show();
  return doc;
}

void CCustomDocTemplate::Forget(CCustomMDIDoc* document) {
  std::erase_if(m_documents, [document](const auto& doc) { return doc.get() == document; });
}

std::vector<CCustomMDIDoc*> CCustomDocTemplate::Documents() const {
  std::vector<CCustomMDIDoc*> docs;
  for (const auto& doc : m_documents) docs.push_back(doc.get());
  return docs;
}

CCustomMDIFrame* CCustomDocTemplate::FindFrame(int32_t handle) const {
  for (const auto& doc : m_documents)
    if (doc->m_view && doc->m_frame && doc->m_frame->Handle() == handle) return doc->m_frame;
  return nullptr;
}

// A window with the same title is raised and its handle returned, and the other arguments are then
// ignored. Returns 0 if no window could be made.
int32_t CCustomDocTemplate::OpenWindow(const std::string& name, int32_t x, int32_t y, int32_t width, int32_t height,
                                       int32_t maxWidth, int32_t maxHeight, int32_t minWidth, int32_t minHeight,
                                       const std::string& progId, const std::string& prefix) {
  for (const auto& doc : m_documents) {
    if (doc->m_title != name || !doc->m_view || !doc->m_frame) continue;
    doc->m_frame->raise();
    if (m_area) m_area->setActiveSubWindow(doc->m_frame);
    return doc->m_frame->Handle();
  }
  m_progId = progId;
  m_maxWidth = maxWidth;
  m_maxHeight = maxHeight;
  m_minWidth = minWidth;
  m_minHeight = minHeight;
  m_ownerPrefix = prefix;
  CCustomMDIDoc* doc = OpenDocumentFile();
  if (doc == nullptr) return 0;
  doc->m_title = name;
  CCustomMDIFrame* frame = doc->m_frame;
  if (frame == nullptr) return 0;
  frame->setWindowTitle(QString::fromStdString(name));
  QRect rect(x, y, width, height);
  frame->OnSizing(kSizeLeft, rect);
  // The limits change only the size here: x and y are used as given, even where OnSizing moved the
  // left edge.
  frame->setGeometry(x, y, rect.width(), rect.height());
  return frame->Handle();
}

// Null for an unknown handle or a prefix that does not match; otherwise the caller owns the
// reference returned.
IDispatch* CCustomDocTemplate::ControlOf(int32_t handle, const CKestoObject& root) const {
  CCustomMDIFrame* frame = FindFrame(handle);
  if (frame == nullptr) return nullptr;
  auto* view = dynamic_cast<CCustomMDIView*>(frame->widget());
  return view != nullptr ? view->GetControlDispatch(root) : nullptr;
}

}  // namespace kesto
