/*
 * Gives scripts a movie element's file, frame range, options, update switches and texture
 * stepping, and puts new movies on the canvas. Members that touch the movie first take a hold on
 * the element and cast it; without a movie, getters give false, zero or an empty string and
 * setters do nothing. The options share GetOption and SetOption, the range frames share RangeValue
 * and SetRangeValue, and both ways of changing the file end in ChangeFile. AddMovieToCanvas works
 * apart from the script object and hands the movie over only once it has a node.
 */
#include "automation/MovieProxy.h"

#include <memory>
#include <optional>

#include "automation/ApplicationFiles.h"
#include "automation/AutomationShell.h"
#include "canvas/MfcglView.h"
#include "elements/2DObjectPrimitive.h"
#include "media/Grabber.h"
#include "media/MovieMgr.h"
#include "media/MoviePrimitive.h"
#include "platform/Paths.h"
#include "scene/Node.h"

namespace kesto {

namespace {

// Null for an empty hold or an element that is not a movie. The pointer is borrowed, so the hold
// has to outlive its use.
CMoviePrimitive* MovieOf(const ElementHold& hold) { return dynamic_cast<CMoviePrimitive*>(hold.get()); }

// Only the value 1 switches an option on.
bool IsOne(const Variant& value) { return FollowReferences(value).IntValue() == 1; }

IDispatch* MakeMovieObject(const ElementChoice& choice) { return new CMovieProxy(choice.element, choice.nodeObject); }

}  // namespace

CMovieProxy::CMovieProxy(CPrimitive* element, CNodeProxy* nodeObject)
    : CEmbeddableImageElementProxy(kMovieElementKind, element, nodeObject) {}

CMovieProxy::CMovieProxy() : CMovieProxy(nullptr, nullptr) {}

void CMovieProxy::Install() { SetElementObjectMaker(ElementObjectClass::Movie, &MakeMovieObject); }
void CMovieProxy::Remove() { SetElementObjectMaker(ElementObjectClass::Movie, nullptr); }

Variant CMovieProxy::GetZltUpdateEnable(const DispatchArgs&) {
  ElementHold hold = Hold();
  CMoviePrimitive* movie = MovieOf(hold);
  return Variant::Bool(movie && movie->ZeltrinUpdate != 0);
}

// One call sets both switches, so the external one is passed back with its present value. Any
// value but VARIANT_FALSE is stored as 1.
void CMovieProxy::SetZltUpdateEnable(const DispatchArgs&, const Variant& value) {
  ElementHold hold = Hold();
  if (CMoviePrimitive* movie = MovieOf(hold))
    movie->SetUpdateSwitches(value.BoolValue() != VARIANT_FALSE ? 1 : 0, movie->ExternalUpdate);
}

Variant CMovieProxy::GetExternalUpdateEnable(const DispatchArgs&) {
  ElementHold hold = Hold();
  CMoviePrimitive* movie = MovieOf(hold);
  return Variant::Bool(movie && movie->ExternalUpdate != 0);
}

// The mirror of SetZltUpdateEnable: here the other switch is the one passed back unchanged.
void CMovieProxy::SetExternalUpdateEnable(const DispatchArgs&, const Variant& value) {
  ElementHold hold = Hold();
  if (CMoviePrimitive* movie = MovieOf(hold))
    movie->SetUpdateSwitches(movie->ZeltrinUpdate, value.BoolValue() != VARIANT_FALSE ? 1 : 0);
}

void CMovieProxy::RegisterClass() {
  RegisterDispatchClass(kMovieObjectProgId, []() -> IDispatch* { return new CMovieProxy(); });
}

void CMovieProxy::UnregisterClass() { UnregisterDispatchClass(kMovieObjectProgId); }

Variant CMovieProxy::GetFilename(const DispatchArgs&) {
  ElementHold hold = Hold();
  CMoviePrimitive* movie = MovieOf(hold);
  return Variant(movie ? movie->GetMovieFile() : std::string());
}

bool CMovieProxy::ChangeFile(CMoviePrimitive& movie, const std::string& path) {
  // With a nonzero replace mode the template size is cleared before the new file loads; with mode
  // 0 it stays as it was.
  if (m_replaceMode != 0) movie.ClearTemplateSize();
  // A local, so it lives until ChangeMovie has returned its result.
  CanvasContext context;
  return movie.ChangeMovie(path, true, false, false);
}

void CMovieProxy::SetFilename(const DispatchArgs&, const Variant& value) {
  ElementHold hold = Hold();
  CMoviePrimitive* movie = MovieOf(hold);
  if (movie == nullptr) return;
  std::string path = FollowReferences(value).Str();
  // Runs before the change so that ChangeFile gets the path as the search leaves it. Without a
  // main frame the script's path is used as given.
  if (IAutomationFrame* frame = AutomationMainFrame()) frame->FindAssetFile(path, "MOVIES");
  ChangeFile(*movie, path);
}

Variant CMovieProxy::LoadFromURL(const DispatchArgs& args) {
  const Variant& source = FollowReferences(args[0]);
  // The type and the movie are checked before the path is resolved, so ResolveAssetPath runs only
  // when there is a movie to switch.
  if (source.Type() != VT_BSTR) return Variant::Bool(false);
  ElementHold hold = Hold();
  CMoviePrimitive* movie = MovieOf(hold);
  if (movie == nullptr) return Variant::Bool(false);
  std::optional<std::string> path = GetApplicationFiles().ResolveAssetPath(source.Str());
  if (!path) return Variant::Bool(false);
  ChangeFile(*movie, *path);
  return Variant::Bool(true);
}

Variant CMovieProxy::GetOption(int option) {
  ElementHold hold = Hold();
  CMoviePrimitive* movie = MovieOf(hold);
  bool loop = false, ignorePauses = false, playToEnd = false;
  if (movie == nullptr || !movie->GetMovieOptions(nullptr, &loop, nullptr, &ignorePauses, &playToEnd, nullptr, nullptr, nullptr))
    return Variant::Bool(false);
  // Option 0 picks ignorePauses, 1 playToEnd and any other number loop.
  return Variant::Bool(option == 0 ? ignorePauses : option == 1 ? playToEnd : loop);
}

void CMovieProxy::SetOption(int option, const Variant& value) {
  ElementHold hold = Hold();
  CMoviePrimitive* movie = MovieOf(hold);
  if (movie == nullptr) return;
  const bool on = IsOne(value);
  // Only the chosen option gets a pointer; the null ones are left alone. Option 1, for example,
  // passes &on in the fifth place and null in the other seven. The places must match those in
  // GetOption's call.
  movie->SetMovieOptions(nullptr, option == 2 ? &on : nullptr, nullptr, option == 0 ? &on : nullptr,
                         option == 1 ? &on : nullptr, nullptr, nullptr, nullptr);
}

Variant CMovieProxy::GetIgnorePauses(const DispatchArgs&) { return GetOption(0); }
void CMovieProxy::SetIgnorePauses(const DispatchArgs&, const Variant& value) { SetOption(0, value); }
Variant CMovieProxy::GetPlayToEnd(const DispatchArgs&) { return GetOption(1); }
void CMovieProxy::SetPlayToEnd(const DispatchArgs&, const Variant& value) { SetOption(1, value); }
Variant CMovieProxy::GetLoop(const DispatchArgs&) { return GetOption(2); }
void CMovieProxy::SetLoop(const DispatchArgs&, const Variant& value) { SetOption(2, value); }

namespace {

// The range slot 0 in, 1 out, 2 loop frame.
int32_t RangeValue(CMoviePrimitive* movie, int slot) {
  int first = 0, last = 0, loop = 0;
  // With no movie or no range the answer is 0, which a script cannot tell from a real frame 0.
  if (movie == nullptr || !movie->GetMovieRange(&first, &last, &loop)) return 0;
  return slot == 0 ? first : slot == 1 ? last : loop;
}

void SetRangeValue(CMoviePrimitive* movie, int slot, int value) {
  if (movie == nullptr) return;
  // The address is that of this function's own parameter, good only during the call. Slot 2 with
  // value 40 passes null, null and a pointer to 40, changing the loop frame alone.
  movie->SetMovieRange(slot == 0 ? &value : nullptr, slot == 1 ? &value : nullptr, slot == 2 ? &value : nullptr);
}

}  // namespace

// The temporary hold lasts to the end of the full expression, so the element stays held while
// RangeValue reads it. Storing MovieOf(Hold()) in a pointer first would drop the hold before the
// pointer is used. The same goes for the other range members.
Variant CMovieProxy::GetInPoint(const DispatchArgs&) { return Variant(RangeValue(MovieOf(Hold()), 0)); }
void CMovieProxy::SetInPoint(const DispatchArgs&, const Variant& value) {
  SetRangeValue(MovieOf(Hold()), 0, int(value.IntValue()));
}
Variant CMovieProxy::GetOutPoint(const DispatchArgs&) { return Variant(RangeValue(MovieOf(Hold()), 1)); }
void CMovieProxy::SetOutPoint(const DispatchArgs&, const Variant& value) {
  SetRangeValue(MovieOf(Hold()), 1, int(value.IntValue()));
}
Variant CMovieProxy::GetLoopFrame(const DispatchArgs&) { return Variant(RangeValue(MovieOf(Hold()), 2)); }
void CMovieProxy::SetLoopFrame(const DispatchArgs&, const Variant& value) {
  SetRangeValue(MovieOf(Hold()), 2, int(value.IntValue()));
}

Variant CMovieProxy::GetPreload(const DispatchArgs&) {
  ElementHold hold = Hold();
  CMoviePrimitive* movie = MovieOf(hold);
  return Variant::Bool(movie && movie->IsPreload());
}

void CMovieProxy::SetPreload(const DispatchArgs&, const Variant& value) {
  ElementHold hold = Hold();
  // Only the value 1 turns preloading on; a number such as 2 turns it off.
  if (CMoviePrimitive* movie = MovieOf(hold)) movie->SetPreload(IsOne(value), true);
}

// The mode belongs to this script object, not to the movie, and takes effect at the next
// ChangeFile; another object over the same movie keeps its own.
Variant CMovieProxy::GetReplaceMode(const DispatchArgs&) { return Variant(m_replaceMode); }
void CMovieProxy::SetReplaceMode(const DispatchArgs&, const Variant& value) { m_replaceMode = int32_t(value.IntValue()); }

// Steps the texture: frame 1 when none is pending, else the one after it, back to 0 past the end.
Variant CMovieProxy::RefreshTexture(const DispatchArgs&) {
  ElementHold hold = Hold();
  CMoviePrimitive* movie = MovieOf(hold);
  CMovieMgr* manager = movie ? movie->Movie.get() : nullptr;
  // Stepping needs both the manager and its grabber, whose frame count is read below.
  if (manager == nullptr || manager->Grabber == nullptr) return {};
  const int pending = manager->LastFetchedFrame;
  int next = pending < 0 ? 1 : pending + 1;
  // With 10 frames, pending 8 gives 9, and pending 9 gives 10, which wraps to 0. Frame 1 is never
  // wrapped, whatever the count.
  if (pending >= 0 && next > 1 && next >= manager->Grabber->GetFrameCount()) next = 0;
  CanvasContext context;
  manager->SetFrame(next);
  movie->RefetchFrame();
  // Written last, replacing whatever the two calls above left there with "none pending". Unless
  // another fetch sets it in between, the next refresh starts at frame 1 again.
  manager->LastFetchedFrame = -1;
  return {};
}

const DispatchTable& CMovieProxy::Table() const {
  // Built once, on the first call, and shared by all movie objects; it holds member pointers and
  // no object's state.
  static const DispatchTable table = [] {
    using M = CMovieProxy;
    MemberList<M> list;
    AddCommonMembers(list);
    return list.Property("ZltUpdateEnable", VT_BOOL, &M::GetZltUpdateEnable, &M::SetZltUpdateEnable)
        .Property("Filename", VT_BSTR, &M::GetFilename, &M::SetFilename)
        .Property("IgnorePauses", VT_BOOL, &M::GetIgnorePauses, &M::SetIgnorePauses)
        .Property("InPoint", VT_I4, &M::GetInPoint, &M::SetInPoint)
        .Property("OutPoint", VT_I4, &M::GetOutPoint, &M::SetOutPoint)
        .Property("LoopFrame", VT_I4, &M::GetLoopFrame, &M::SetLoopFrame)
        .Property("PlayToEnd", VT_BOOL, &M::GetPlayToEnd, &M::SetPlayToEnd)
        .Property("Preload", VT_BOOL, &M::GetPreload, &M::SetPreload)
        .Property("Loop", VT_BOOL, &M::GetLoop, &M::SetLoop)
        .Property("ExternalUpdateEnable", VT_BOOL, &M::GetExternalUpdateEnable, &M::SetExternalUpdateEnable)
        .Property("ReplaceMode", VT_I4, &M::GetReplaceMode, &M::SetReplaceMode)
        .Method("RefreshTexture", {}, VT_EMPTY, &M::RefreshTexture)
        .Default("Filename")
        .Build();
  }();
  return table;
}

// ---- putting a movie on the canvas ----

CPrimitive* AddMovieToCanvas(const std::string& path, CMfcglView* view) {
  if (view == nullptr) return nullptr;
  // Owned here until a node exists, so a failed load or placement destroys the movie on return.
  auto movie = std::make_unique<CMoviePrimitive>();
  movie->SetMovieFile(path);
  // Remembered so that a context the caller had already made current is still current afterwards.
  const bool wasCurrent = view->IsContextCurrent();
  if (!wasCurrent) view->MakeContextCurrent(true);
  CNode* node = nullptr;
  if (movie->LoadMovie(0)) {
    CMfcglView::NodePlacement placement;
    placement.element = movie.get();
    // For a path ending in intro.avi the node is named "Movie-intro.avi".
    placement.name = "Movie-" + Paths::FileName(path);
    node = view->CreateNodeForPrimitive(placement);
    if (node != nullptr)
      if (C2DObjectPrimitive* image = movie->GetImageElement()) image->node = node;
  }
  if (!wasCurrent) view->MakeContextCurrent(false);
  // Ownership is given up only when a node was made; the pointer returned is then for use, not for
  // deleting.
  return node != nullptr ? movie.release() : nullptr;
}

// Dropping the pointer leaks nothing, since on success AddMovieToCanvas has already left the movie
// to its node.
bool AddMovieFile(const std::string& path, CMfcglView* view) { return AddMovieToCanvas(path, view) != nullptr; }

}  // namespace kesto
