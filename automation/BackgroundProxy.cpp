/*
 * Lets scripts read and change the background of the scene, or of the text window of the object
 * that owns the proxy. Colours and palette entries become a CBackground that Apply hands to that
 * window or to the scene document, while a picture goes through Import and ImportSceneBackground
 * to the bound canvas view's document. Reads look up the current image element each time, and
 * m_applyMode remembers the last usable apply mode for when there is no such element. Loading a
 * picture and handing over a background run with the view's rendering context current.
 */
#include "automation/BackgroundProxy.h"

#include <atomic>

#include "automation/AutomationErrors.h"
#include "automation/CanvasProxy.h"
#include "automation/ImageProxy.h"
#include "automation/ValueObjects.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/Background.h"
#include "properties/PaletteStore.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

// Atomic, so that SetBackgroundPalettes can swap the pointer while another thread reads it.
std::atomic<const PaletteStore*> g_palettes{nullptr};

Variant NoObject() { return Variant::Dispatch(nullptr); }

// The canvas view's rendering context, made current for a step unless it already is.
class BackgroundContext {
public:
  explicit BackgroundContext(CMfcglView* view) : m_view(view) {
    // m_made records that this object made the context current, so a use under an already current
    // context leaves it current on exit.
    if (m_view && !m_view->IsContextCurrent()) m_made = m_view->MakeContextCurrent(true);
  }
  ~BackgroundContext() {
    if (m_made) m_view->MakeContextCurrent(false);
  }

private:
  CMfcglView* m_view;
  bool m_made = false;
};

// Both tests count: the cast turns away null and other classes, the type id turns away classes
// derived from C2DObjectPrimitive that report another type.
C2DObjectPrimitive* ImageElementOf(CPrimitive* element) {
  auto* image = dynamic_cast<C2DObjectPrimitive*>(element);
  return image && image->GetTypeId() == Type2DObject ? image : nullptr;
}

CTimelineDoc* CanvasDocument(CMfcglView* view) { return view ? view->GetDocument() : nullptr; }

CImageProxy* ImageObjectOf(const Variant& value) {
  const Variant v = value.IsByRef() ? value.Dereferenced() : value;
  return dynamic_cast<CImageProxy*>(v.DispatchValue());
}

}  // namespace

void SetBackgroundPalettes(const PaletteStore* palettes) { g_palettes.store(palettes); }

bool ImportSceneBackground(const std::string& path, int32_t applyMode) {
  CMfcglView* view = GetBoundCanvasView();
  CTimelineDoc* document = CanvasDocument(view);
  if (document == nullptr || path.empty()) return false;
  // Made before the element, so the load, the delete after a failed load and the hand-over to the
  // document all happen with the context current.
  BackgroundContext context(view);
  auto* element = new C2DObjectPrimitive();
  // Mode 1 keeps the pixel aspect the element was made with; the other modes set 1.0 before the
  // picture is loaded.
  if (applyMode != 1) element->SetPixelAspect(1.0);
  bool loaded = false;
  // An exception from the load counts as a failed load, so the element is still deleted below and
  // the caller gets false.
  try {
    loaded = element->LoadImage(path, true, false, 2, 0);
  } catch (const std::exception&) {
    loaded = false;
  }
  if (!loaded) {
    delete element;
    return false;
  }
  // The element keeps the way its picture is applied as its draw mode.
  element->SetDrawMode(applyMode);
  // From here on the element is the document's and must not be deleted here.
  document->SetBackground2DObject(element, false);
  view->Invalidate();
  return true;
}

CBackgroundProxy::CBackgroundProxy(CElementProxy* owner)
    : CElementProxy(kPlainElementKind, nullptr, nullptr), m_owner(owner) {
  if (m_owner) m_owner->AddRef();
}

CBackgroundProxy::~CBackgroundProxy() {
  if (m_owner) m_owner->Release();
}

// Hold comes after the kind test, so an owner of another kind gives null without its element being
// looked up.
CWindow2D* CBackgroundProxy::OwnerWindow() const {
  if (m_owner == nullptr || m_owner->GetKind() != kTemplateElementKind) return nullptr;
  ElementHold element = m_owner->Hold();
  return dynamic_cast<CWindow2D*>(element.get());
}

C2DObjectPrimitive* CBackgroundProxy::BackgroundElement() const {
  if (CWindow2D* window = OwnerWindow()) return ImageElementOf(window->GetActiveTemplateBackground());
  // The scene's picture is only for a proxy without an owner; an owner without a text window gives
  // null instead.
  if (m_owner != nullptr) return nullptr;
  CTimelineDoc* document = CanvasDocument(GetBoundCanvasView());
  if (document == nullptr) document = CTimelineDoc::GetActiveSceneDoc();
  return document ? ImageElementOf(document->GetActive2DObject()) : nullptr;
}

// Callers give up the background with this call: the early exits delete it, otherwise it passes to
// the window or the document. windowMode matters only with an owner, noUndo only for the scene.
bool CBackgroundProxy::Apply(CBackground* background, int32_t windowMode, bool noUndo) {
  CMfcglView* view = GetBoundCanvasView();
  CTimelineDoc* document = CanvasDocument(view);
  if (view == nullptr || document == nullptr) {
    delete background;
    return false;
  }
  BackgroundContext context(view);
  if (m_owner != nullptr) {
    CWindow2D* window = OwnerWindow();
    if (window == nullptr) {
      delete background;
      return false;
    }
    return window->SetBackground(background, windowMode);
  }
  document->SetBackground(background, noUndo);
  return true;
}

Variant CBackgroundProxy::SetColor(const DispatchArgs& args) {
  if (m_owner && m_owner->GetKind() != kTemplateElementKind && m_owner->GetKind() != kWindowElementKind)
    return Variant::Bool(false);
  // The second argument is an opacity from 0 to 255 scaled to 0 to 1, so 51 becomes 0.2.
  auto* background = new CBackground(0, COLORREF(uint32_t(args.I4(0))), float(args.I4(1)) / 255.0f);
  return Variant::Bool(Apply(background, 2, true));
}

Variant CBackgroundProxy::SetPaletteEntry(const DispatchArgs& args) {
  if (m_owner && m_owner->GetKind() != kTemplateElementKind && m_owner->GetKind() != kWindowElementKind)
    return Variant::Bool(false);
  const int32_t palette = args.I4(0), entry = args.I4(1);
  // Scripts count pages and entries from 1, the store from 0: page 1, entry 3 is read as
  // GetEntry(0, 2). Numbers out of range raise an error, while a missing store or entry only
  // answers false.
  if (palette < 1 || palette > PaletteStore::kPages || entry < 1 || entry > PaletteStore::kEntries)
    RaiseAutomationError(kAutoErrInvalidItem, "Invalid palette entry");
  // Loaded once, so the null test and the read use the same pointer even if the palettes are
  // swapped meanwhile.
  const PaletteStore* palettes = g_palettes.load();
  ColorPaletteEntry value;
  if (palettes == nullptr || !palettes->GetEntry(palette - 1, entry - 1, value)) return Variant::Bool(false);
  // An entry not marked solid gives mode 1, whose gradient must be set before Apply passes the
  // background on.
  const int32_t mode = value.bSolidColor == 0 ? 1 : 0;
  auto* background = new CBackground(mode, value.RGBcolor, float(value.alpha) / 255.0f);
  if (mode == 1) background->SetGradient(value.anchors, value.DrawCase);
  return Variant::Bool(Apply(background, background->GetBackgroundKind(), false));
}

Variant CBackgroundProxy::GetFileName(const DispatchArgs&) {
  C2DObjectPrimitive* element = BackgroundElement();
  return Variant(element ? element->imagePath : std::string());
}

// The mode of the present picture is taken over first, so a new file is applied the way the old
// one was. Draw modes other than 0 and 1 leave the remembered mode as it is.
void CBackgroundProxy::Import(const std::string& name) {
  if (GetBoundCanvasView() == nullptr || name.empty()) return;
  if (C2DObjectPrimitive* element = BackgroundElement(); element && (element->drawMode == 0 || element->drawMode == 1))
    m_applyMode = element->drawMode;
  (void)ImportSceneBackground(name, m_applyMode);
}

void CBackgroundProxy::SetFileName(const DispatchArgs&, const Variant& value) { Import(value.Str()); }

Variant CBackgroundProxy::GetApplyMode(const DispatchArgs&) {
  if (C2DObjectPrimitive* element = BackgroundElement(); element && (element->drawMode == 0 || element->drawMode == 1))
    m_applyMode = element->drawMode;
  return Variant(m_applyMode);
}

void CBackgroundProxy::SetApplyMode(const DispatchArgs&, const Variant& value) {
  const int32_t mode = int32_t(value.IntValue());
  if (mode != 0 && mode != 1) return;
  // Remembered even without an image element, so a mode set before the first picture is used by
  // the next import.
  m_applyMode = mode;
  if (C2DObjectPrimitive* element = BackgroundElement()) element->SetDrawMode(mode);
}

// On false the output is left untouched; GetRect therefore starts from zeros.
bool CBackgroundProxy::ComputeScreenRect(int32_t out[4]) {
  CMfcglView* view = GetBoundCanvasView();
  if (view == nullptr || CanvasDocument(view) == nullptr) return false;
  const RECT r = view->ClientRect();
  out[0] = r.left;
  out[1] = r.top;
  out[2] = r.right;
  out[3] = r.bottom;
  return true;
}

Variant CBackgroundProxy::GetRect(const DispatchArgs&) {
  int32_t r[4] = {0, 0, 0, 0};
  (void)ComputeScreenRect(r);
  return ClippedRect(r);
}

// A background has no name: reads give an empty string and writes are dropped.
Variant CBackgroundProxy::GetName(const DispatchArgs&) { return Variant(std::string()); }
void CBackgroundProxy::SetName(const DispatchArgs&, const Variant&) {}

Variant CBackgroundProxy::GetImage(const DispatchArgs&) {
  return Variant::AttachDispatch(CImageProxy::ForBackground(this));
}

void CBackgroundProxy::SetImage(const DispatchArgs&, const Variant& value) {
  // A value that is not an image object changes nothing, and Import ignores an image whose source
  // file name is empty.
  CImageProxy* image = ImageObjectOf(value);
  if (image != nullptr) Import(image->SourceFileName());
}

const DispatchTable& CBackgroundProxy::Table() const {
  // Built once, on the first call, with the common element members added before the background's
  // own.
  static const DispatchTable table = [] {
    using B = CBackgroundProxy;
    MemberList<B> list;
    AddCommonMembers(list);
    return list.Method("SetColor", {VT_I4, VT_I4}, VT_BOOL, &B::SetColor)
        .Method("SetPaletteEntry", {VT_I4, VT_I4}, VT_BOOL, &B::SetPaletteEntry)
        .Property("FileName", VT_BSTR, &B::GetFileName, &B::SetFileName)
        .Property("ApplyMode", VT_I4, &B::GetApplyMode, &B::SetApplyMode)
        .Build();
  }();
  return table;
}

}  // namespace kesto
