/*
 * Exposes a flipbook element to scripts, from its pages and playback switches to its window
 * rectangle and the replacement of its image files. Members take a hold on the element and cast it
 * to a flipbook on each call, giving a neutral answer when that fails. Page and GetImage share
 * PageObject, and GetImage adds a wrapping counter that ResetFlipbook and Replace set back to
 * zero. Replace passes two file names through SplitImageSequence to LoadFlipbookSequence, which
 * needs the canvas's GL context. GetRect needs that context as well, to project the node's
 * position into the window.
 */
#include "automation/FlipbookProxy.h"

#include <GL/gl.h>

#include <cctype>
#include <cmath>

#include "automation/CanvasProxy.h"
#include "automation/CustPropsObject.h"
#include "automation/CustomProperties.h"
#include "automation/ImageProxy.h"
#include "automation/SceneProxy.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/FlipbookPrimitive.h"
#include "playout/FrameBuffer.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"

namespace kesto {

namespace {

// GetRect passes this index to GetFlagValue; a flag read as 0 there makes it subtract the node's
// centre from its position.
constexpr int32_t kCentreRelativeSwitch = 31;

// A null object, which scripts see as Nothing. Members that return objects use it in place of an
// error.
Variant NoObject() { return Variant::Dispatch(nullptr); }

IDispatch* MakeFlipbookObject(const ElementChoice& choice) { return new CFlipbookProxy(choice.element, choice.nodeObject); }

// name = stem + digits + "." + extension; false without trailing digits.
bool SplitNumbered(const std::string& path, std::string& stem, std::string& digits, std::string& extension) {
  // A dot counts only after the last slash, so the one in "shots.v2/img001" belongs to the folder.
  // For "clips/a007.png" end is 10 and start walks back to 7, giving "clips/a", "007" and "png".
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of("/\\");
  const size_t end = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dot : path.size();
  size_t start = end;
  while (start > 0 && std::isdigit(static_cast<unsigned char>(path[start - 1]))) --start;
  if (start == end) return false;
  stem = path.substr(0, start);
  digits = path.substr(start, end - start);
  // The dot itself is dropped, so "a01" and "a01." both give an empty extension.
  extension = end < path.size() ? path.substr(end + 1) : std::string();
  return true;
}

// The window point (y down) of a scene point through the current matrices and viewport.
bool WindowPointOf(double x, double y, double z, double& wx, double& wy) {
  // Reads the GL state of the current context, so a context must be current on entry. The matrices
  // are column-major: row r, column c is at index 4 * c + r.
  double mv[16], pr[16];
  GLint vp[4];
  glGetDoublev(GL_MODELVIEW_MATRIX, mv);
  glGetDoublev(GL_PROJECTION_MATRIX, pr);
  glGetIntegerv(GL_VIEWPORT, vp);
  if (vp[2] <= 0 || vp[3] <= 0) return false;
  double eye[4], clip[4];
  for (int r = 0; r < 4; ++r) eye[r] = mv[r] * x + mv[4 + r] * y + mv[8 + r] * z + mv[12 + r];
  for (int r = 0; r < 4; ++r) clip[r] = pr[r] * eye[0] + pr[4 + r] * eye[1] + pr[8 + r] * eye[2] + pr[12 + r] * eye[3];
  // Guards the perspective division below.
  if (clip[3] == 0.0) return false;
  wx = vp[0] + (clip[0] / clip[3] + 1.0) / 2.0 * vp[2];
  // GL counts y upwards and the window counts it downwards. With a viewport of 0, 0, 800, 600, a
  // clip y/w of 1 gives 600 - 600 = 0, the top edge, and 0 gives 300, the middle.
  wy = vp[3] - (vp[1] + (clip[1] / clip[3] + 1.0) / 2.0 * vp[3]);
  return true;
}

}  // namespace

bool SplitImageSequence(const std::string& firstFile, const std::string& lastFile, ImageSequence& out) {
  std::string stem, digits, extension, lastStem, lastDigits, lastExtension;
  if (!SplitNumbered(firstFile, stem, digits, extension) || !SplitNumbered(lastFile, lastStem, lastDigits, lastExtension))
    return false;
  // Nine digits at most keep std::stoi in range, as 999999999 fits in 32 bits; a longer run would
  // make it throw.
  if (stem != lastStem || extension != lastExtension || digits.size() > 9 || lastDigits.size() > 9) return false;
  out.prefix = stem;
  out.extension = extension;
  out.first = std::stoi(digits);
  out.last = std::stoi(lastDigits);
  // The width comes from the first name alone: "a8.png" and "a12.png" give 8, 12 and one digit.
  out.digits = int32_t(digits.size());
  // Equal numbers make a valid sequence of one image. With the numbers reversed the answer is
  // false although out has been filled in, so callers must go by the result.
  return out.first <= out.last;
}

bool LoadFlipbookSequence(CMfcglView* view, CFlipbookPrimitive& flipbook, const std::string& firstFile,
                          const std::string& lastFile) {
  ImageSequence sequence;
  // The names are checked before playback is touched, so a bad pair does not stop a running
  // canvas.
  if (view == nullptr || !SplitImageSequence(firstFile, lastFile, sequence)) return false;
  if (CFrameBuffer* channel = view->GetCurrentFrameBuffer(); channel && channel->IsPlaying()) view->StopPlayback(false);
  // The context is released at the end only if it was made current here; a caller that already had
  // it current keeps it.
  const bool wasCurrent = view->IsContextCurrent();
  if (!wasCurrent) view->MakeContextCurrent(true);
  const bool loaded =
      flipbook.LoadSequence(sequence.prefix, sequence.extension, sequence.first, sequence.last, sequence.digits);
  if (!wasCurrent) view->MakeContextCurrent(false);
  // After a failed load FirstFile and LastFile keep their earlier values.
  if (!loaded) return false;
  flipbook.FirstFile = firstFile;
  flipbook.LastFile = lastFile;
  return true;
}

CFlipbookProxy::CFlipbookProxy(CPrimitive* element, CNodeProxy* nodeObject)
    : CEmbeddableImageElementProxy(kFlipbookElementKind, element, nodeObject) {}

// Until this has run, MakeFlipbookObject is not registered as the maker for flipbook elements;
// Remove puts null in its place.
void CFlipbookProxy::Install() { SetElementObjectMaker(ElementObjectClass::Flipbook, &MakeFlipbookObject); }
void CFlipbookProxy::Remove() { SetElementObjectMaker(ElementObjectClass::Flipbook, nullptr); }

// Gives null both for an empty hold and for an element of another class. The pointer is borrowed
// from the hold, so callers keep the hold in a local variable for as long as they use it.
CFlipbookPrimitive* CFlipbookProxy::Flipbook(const ElementHold& hold) const {
  return dynamic_cast<CFlipbookPrimitive*>(hold.get());
}

Variant CFlipbookProxy::GetLoop(const DispatchArgs&) {
  ElementHold hold = Hold();
  CFlipbookPrimitive* flipbook = Flipbook(hold);
  return Variant::Bool(flipbook && flipbook->Loop != 0);
}

void CFlipbookProxy::SetLoop(const DispatchArgs&, const Variant& value) {
  ElementHold hold = Hold();
  // VARIANT_TRUE is -1, so the value is turned into 1 or 0 rather than stored as it comes.
  if (CFlipbookPrimitive* flipbook = Flipbook(hold)) flipbook->Loop = value.BoolValue() != VARIANT_FALSE ? 1 : 0;
}

// Counts every entry, including those without an image, which PageObject skips. With five entries
// and one of them empty this gives 5, while Page answers for 0 to 3 and gives Nothing for 4.
Variant CFlipbookProxy::GetPageCount(const DispatchArgs&) {
  ElementHold hold = Hold();
  CFlipbookPrimitive* flipbook = Flipbook(hold);
  return Variant(flipbook ? int32_t(flipbook->Pages().size()) : int32_t(0));
}

Variant CFlipbookProxy::PageObject(CFlipbookPrimitive* flipbook, int32_t index) {
  if (flipbook == nullptr || index < 0) return NoObject();
  int32_t position = 0;
  for (const auto& [key, image] : flipbook->Pages()) {
    if (image == nullptr) continue;
    // The position moves on only for entries with an image, so index counts images and not the
    // keys of the page container.
    if (position++ == index) return Variant::AttachDispatch(CImageProxy::ForImageElement(image));
  }
  return NoObject();
}

Variant CFlipbookProxy::Page(const DispatchArgs& args) {
  ElementHold hold = Hold();
  return PageObject(Flipbook(hold), args.I4(0));
}

Variant CFlipbookProxy::GetImage(const DispatchArgs&) {
  ElementHold hold = Hold();
  CFlipbookPrimitive* flipbook = Flipbook(hold);
  const int32_t count = flipbook ? int32_t(flipbook->Pages().size()) : 0;
  // Returns before the counter is touched, so calls on an empty flipbook do not advance it.
  if (count == 0) return NoObject();
  // Wraps after the last page and also catches a counter left too high when the sequence has
  // become shorter. With three pages, successive calls use 0, 1, 2 and then 0 again.
  if (m_counter >= count) m_counter = 0;
  return PageObject(flipbook, m_counter++);
}

Variant CFlipbookProxy::GetRGBAImage(const DispatchArgs&) { return NoObject(); }

Variant CFlipbookProxy::ResetFlipbook(const DispatchArgs&) {
  // The counter belongs to this object and not to the element, so no hold is needed and other
  // objects on the same flipbook keep their own place.
  m_counter = 0;
  return {};
}

Variant CFlipbookProxy::GetEmbedImageData(const DispatchArgs&) {
  ElementHold hold = Hold();
  CFlipbookPrimitive* flipbook = Flipbook(hold);
  // Without a flipbook this getter and the three after it answer true, whereas GetLoop answers
  // false.
  return Variant::Bool(!flipbook || flipbook->EmbedImageData != 0);
}

void CFlipbookProxy::SetEmbedImageData(const DispatchArgs&, const Variant& value) {
  ElementHold hold = Hold();
  if (CFlipbookPrimitive* flipbook = Flipbook(hold)) flipbook->EmbedImageData = value.BoolValue() != VARIANT_FALSE ? 1 : 0;
}

Variant CFlipbookProxy::GetCompressImageData(const DispatchArgs&) {
  ElementHold hold = Hold();
  CFlipbookPrimitive* flipbook = Flipbook(hold);
  return Variant::Bool(!flipbook || flipbook->CompressImageData);
}

void CFlipbookProxy::SetCompressImageData(const DispatchArgs&, const Variant& value) {
  ElementHold hold = Hold();
  if (CFlipbookPrimitive* flipbook = Flipbook(hold)) flipbook->SetCompressImageData(value.BoolValue() != VARIANT_FALSE);
}

Variant CFlipbookProxy::GetIgnorePauses(const DispatchArgs&) {
  ElementHold hold = Hold();
  CFlipbookPrimitive* flipbook = Flipbook(hold);
  return Variant::Bool(!flipbook || flipbook->IgnorePauses);
}

void CFlipbookProxy::SetIgnorePauses(const DispatchArgs&, const Variant& value) {
  ElementHold hold = Hold();
  if (CFlipbookPrimitive* flipbook = Flipbook(hold)) flipbook->IgnorePauses = value.BoolValue() != VARIANT_FALSE;
}

Variant CFlipbookProxy::GetPlayToEnd(const DispatchArgs&) {
  ElementHold hold = Hold();
  CFlipbookPrimitive* flipbook = Flipbook(hold);
  return Variant::Bool(!flipbook || flipbook->GetPlayToEnd());
}

void CFlipbookProxy::SetPlayToEnd(const DispatchArgs&, const Variant& value) {
  ElementHold hold = Hold();
  if (CFlipbookPrimitive* flipbook = Flipbook(hold)) flipbook->SetPlayToEnd(value.BoolValue() != VARIANT_FALSE);
}

Variant CFlipbookProxy::Replace(const DispatchArgs& args) {
  CMfcglView* view = GetBoundCanvasView();
  ElementHold hold = Hold();
  CFlipbookPrimitive* flipbook = Flipbook(hold);
  if (view == nullptr || flipbook == nullptr) return Variant::Bool(false);
  // Reset before the load, so GetImage starts again at the first page even when the load fails.
  m_counter = 0;
  return Variant::Bool(
      LoadFlipbookSequence(view, *flipbook, FollowReferences(args[0]).Str(), FollowReferences(args[1]).Str()));
}

// The first page's size centred on the node's position at the canvas's frame, in window pixels.
Variant CFlipbookProxy::GetRect(const DispatchArgs&) {
  CMfcglView* view = GetBoundCanvasView();
  ElementHold hold = Hold();
  CFlipbookPrimitive* flipbook = Flipbook(hold);
  CNode* node = flipbook ? flipbook->GetNode() : nullptr;
  if (view == nullptr || node == nullptr) return NoObject();
  FrameValuesRef values = node->GetFrameValues(view->GetCurrentFrame(), 0, false);
  if (!values) return NoObject();
  // Both stay 0 when there is no first page or it has no image; the rectangle is then built around
  // the bare position.
  int32_t width = 0, height = 0;
  if (!flipbook->Pages().empty())
    if (C2DObjectPrimitive* first = flipbook->Pages().begin()->second) width = first->imageWidth, height = first->imageHeight;
  double x = values[XPosition], y = values[YPosition], z = values[ZPosition];
  // Starts at 1 so that a flag that cannot be read leaves the position alone. The centre is
  // subtracted only when the read succeeds and gives 0.
  uint8_t relative = 1;
  if (flipbook->GetFlagValue(kCentreRelativeSwitch, 0, &relative) && relative == 0) {
    x -= values[XCenter];
    y -= values[YCenter];
    z -= values[ZCenter];
  }
  double wx = 0, wy = 0;
  {
    // WindowPointOf reads GL state, so the context must exist around that call. The inner block
    // ends its lifetime before the rectangle is worked out.
    CanvasContext context;
    if (!context.Made() || !WindowPointOf(x, y, z, wx, wy)) return NoObject();
  }
  // The extra pixel is split between both sides. For a width of 100 at wx 400, hw is 50.5 and the
  // edges 349.5 and 450.5 are cut to 349 and 450. Truncation goes towards zero, so -0.5 becomes 0.
  const double hw = (width + 1) / 2.0, hh = (height + 1) / 2.0;
  const int32_t rect[4] = {int32_t(std::trunc(wx - hw)), int32_t(std::trunc(wy - hh)), int32_t(std::trunc(wx + hw)),
                           int32_t(std::trunc(wy + hh))};
  return ClippedRect(rect);
}

Variant CFlipbookProxy::Properties(const DispatchArgs& args) {
  ElementHold hold = Hold();
  const CCustomProperties* registry = GetCustomProperties();
  if (!hold || registry == nullptr) return NoObject();
  const std::string ns = QualifyNamespace(args.Str(0));
  // The namespace must already exist for this element; an unknown one gives Nothing and is not
  // created here. The qualified name is used for both the test and the object, so the two agree.
  if (!registry->GetElementNamespace(hold.get(), kFlipbookElementKind, ns)) return NoObject();
  return Variant::AttachDispatch(CCustPropsObject::Create(hold.get(), kFlipbookElementKind, ns));
}

const DispatchTable& CFlipbookProxy::Table() const {
  static const DispatchTable table = [] {
    using F = CFlipbookProxy;
    MemberList<F> list;
    // The shared members go in before the flipbook's own, so their order in the list must stay
    // stable if positions matter to callers.
    AddCommonMembers(list);
    return list.Property("Loop", VT_BOOL, &F::GetLoop, &F::SetLoop)
        .ReadOnly("PageCount", VT_I4, &F::GetPageCount)
        .Method("Page", {VT_I4}, VT_DISPATCH, &F::Page)
        .Method("ResetFlipbook", {}, VT_EMPTY, &F::ResetFlipbook)
        .Property("EmbedImageData", VT_BOOL, &F::GetEmbedImageData, &F::SetEmbedImageData)
        .Property("CompressImageData", VT_BOOL, &F::GetCompressImageData, &F::SetCompressImageData)
        .Property("IgnorePauses", VT_BOOL, &F::GetIgnorePauses, &F::SetIgnorePauses)
        .Property("PlayToEnd", VT_BOOL, &F::GetPlayToEnd, &F::SetPlayToEnd)
        .Method("Replace", {VT_BSTR, VT_BSTR}, VT_BOOL, &F::Replace)
        .Build();
  }();
  return table;
}

}  // namespace kesto
