// Flipbooks on the canvas: "Flipbook" makes one from the flipbook region dialog, "Show Flipbook
// Properties" edits the current one, and automation adds one without a dialog. A new flipbook's node
// is named after its first file; a reload that fails leaves the flipbook as it was.

#include <cstdio>
#include <memory>
#include <string>

#include "canvas/CanvasInsertHost.h"
#include "canvas/MfcglView.h"
#include "canvas/MfcglViewHost.h"
#include "document/TimelineDoc.h"
#include "elements/FlipbookPrimitive.h"
#include "platform/Paths.h"
#include "platform/Prompt.h"
#include "playout/FrameBuffer.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {

namespace {

// The dialog's loop and embed choices carry over to the next flipbook while the program runs.
bool g_flipbookLoop = true;
bool g_flipbookEmbed = true;

void ApplyRegionOptions(const CanvasFlipbookRegion& region, CFlipbookPrimitive& flipbook) {
  flipbook.Loop = region.loop ? 1 : 0;
  flipbook.EmbedImageData = region.embed ? 1 : 0;
  flipbook.SetCompressImageData(region.compress);
  flipbook.IgnorePauses = region.ignorePauses;
  flipbook.SetPlayToEnd(region.playToEnd);
}

bool LoadRegion(CFlipbookPrimitive& flipbook, const CanvasFlipbookRegion& region) {
  return flipbook.LoadSequence(region.prefix, region.extension, region.firstNumber, region.lastNumber, region.digits);
}

void RecordLine(const std::string& line) {
  if (ICanvasMacros* macros = canvas::ViewHost().GetMacros(); macros && macros->IsMacroRecording())
    macros->RecordMacroLine(line);
}

}  // namespace

std::string CMfcglView::FlipbookNodeName(const std::string& firstFile) {
  return kFlipbookNamePrefix + Paths::FileName(firstFile);
}

int32_t CMfcglView::FlipbookOutFrame(int32_t in, int32_t images, bool fieldBased) {
  return in + (fieldBased ? images / 2 : images) - 1;
}

void CMfcglView::StopPlaybackForLoad() {
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  if (channel && (channel->IsPreviewPlaying() || channel->IsPreviewWorkerRunning())) StopPlayback(false);
}

bool CMfcglView::LoadFlipbookFiles(CFlipbookPrimitive& flipbook, const CanvasFlipbookRegion& region,
                                   std::unique_ptr<CFlipbookPrimitive>* discardOnFailure) {
  const bool wasCurrent = IsContextCurrent();
  if (!wasCurrent && !MakeCurrent()) return false;
  const bool loaded = LoadRegion(flipbook, region);
  // A flipbook made for the load goes with its textures while the context is current.
  if (!loaded && discardOnFailure) discardOnFailure->reset();
  ReleaseCurrent(wasCurrent);
  return loaded;
}

bool CMfcglView::TryFlipbookFiles(const CanvasFlipbookRegion& region) {
  auto trial = std::make_unique<CFlipbookPrimitive>();
  const bool wasCurrent = IsContextCurrent();
  if (!wasCurrent && !MakeCurrent()) return false;
  const bool loaded = LoadRegion(*trial, region);
  trial.reset();
  ReleaseCurrent(wasCurrent);
  return loaded;
}

CNode* CMfcglView::OnInsertFlipbook() {
  CTimelineDoc* document = GetDocument();
  if (!document || !GetActiveSceneGraph()) return nullptr;
  CanvasFlipbookRegion region;
  region.loop = g_flipbookLoop;
  region.embed = g_flipbookEmbed;
  if (!canvas::InsertHost().RunFlipbookRegionDialog(&region)) return nullptr;
  g_flipbookLoop = region.loop;
  g_flipbookEmbed = region.embed;
  StopPlaybackForLoad();
  auto flipbook = std::make_unique<CFlipbookPrimitive>();
  ApplyRegionOptions(region, *flipbook);
  flipbook->FieldBased = region.fieldRender ? 1 : 0;
  if (!LoadFlipbookFiles(*flipbook, region, &flipbook)) {
    AskUser(kFlipbookNotLoadedText, "Kesto", MB_OK | MB_ICONWARNING);
    return nullptr;
  }
  flipbook->FirstFile = region.firstPath;
  flipbook->LastFile = region.lastPath;
  NodePlacement placement;
  placement.name = FlipbookNodeName(region.firstPath);
  placement.element = flipbook.get();
  CNode* node = CreateNodeForPrimitive(placement);
  if (!node) return nullptr;
  (void)flipbook.release();
  node->ClearStatic();
  RecordLine("ActiveCanvas.Scene.AddFlipbook \"" + region.firstPath + "\", \"" + region.lastPath + "\", \"" +
             placement.name + "\"\r\n");
  RefreshAfterMediaInsert();
  return node;
}

bool CMfcglView::OnFlipbookProperties() {
  CTimelineDoc* document = GetDocument();
  CNode* node = document ? document->GetCurrentNode() : nullptr;
  auto* flipbook = node ? dynamic_cast<CFlipbookPrimitive*>(node->GetPrimitive()) : nullptr;
  if (!flipbook) return false;
  CanvasFlipbookRegion region;
  region.firstPath = flipbook->FirstFile;
  region.lastPath = flipbook->LastFile;
  region.loop = flipbook->Loop != 0;
  region.embed = flipbook->EmbedImageData != 0;
  region.ignorePauses = flipbook->IgnorePauses;
  region.playToEnd = flipbook->PlayToEnd;
  region.fieldRender = flipbook->FieldBased != 0;
  region.compress = flipbook->CompressImageData;
  if (!canvas::InsertHost().RunFlipbookRegionDialog(&region)) return false;
  ApplyRegionOptions(region, *flipbook);
  const bool filesChanged = region.firstPath != flipbook->FirstFile || region.lastPath != flipbook->LastFile;
  const bool fieldBased = region.fieldRender;
  if (filesChanged) {
    StopPlaybackForLoad();
    // The new files are tried on a flipbook of their own first: a load that fails releases every
    // image of the flipbook it reads into, and this one keeps its pictures and node then.
    if (!TryFlipbookFiles(region) || !LoadFlipbookFiles(*flipbook, region, nullptr)) {
      AskUser(kFlipbookNotLoadedText, "Kesto", MB_OK | MB_ICONWARNING);
      return false;
    }
    flipbook->FirstFile = region.firstPath;
    flipbook->LastFile = region.lastPath;
    flipbook->FieldBased = fieldBased ? 1 : 0;
    node->SetOutFrame(FlipbookOutFrame(node->GetInFrame(), flipbook->FrameCount, fieldBased), false, false);
    document->NotifyViews(nullptr, kHintTiming, node);
    // A name the operator gave stays.
    const std::string name = FlipbookNodeName(region.firstPath);
    if (node->GetName().find(kFlipbookNamePrefix) != std::string::npos && node->GetName() != name) {
      node->SetName(name);
      document->NotifyViews(nullptr, kHintContent, node);
    }
  } else if (fieldBased != (flipbook->FieldBased != 0)) {
    flipbook->FieldBased = fieldBased ? 1 : 0;
    node->SetOutFrame(FlipbookOutFrame(node->GetInFrame(), flipbook->FrameCount, fieldBased), false, false);
    document->NotifyViews(nullptr, kHintTiming, node);
  }
  document->SetModifiedFlag(true);
  Invalidate();
  return true;
}

bool CMfcglView::AddFlipbook(const std::string& first, const std::string& last, const std::string& name,
                             CFlipbookPrimitive* existing) {
  StopPlaybackForLoad();
  CanvasFlipbookRegion region;
  region.firstPath = first;
  region.lastPath = last;
  if (!canvas::InsertHost().FindFlipbookRange(&region)) return false;
  std::unique_ptr<CFlipbookPrimitive> made = existing ? nullptr : std::make_unique<CFlipbookPrimitive>();
  CFlipbookPrimitive* flipbook = existing ? existing : made.get();
  flipbook->Loop = 0;
  if (!LoadFlipbookFiles(*flipbook, region, existing ? nullptr : &made)) {
    canvas::ViewHost().ShowMessage(kFlipbookAutomationNotLoadedText);
    return false;
  }
  flipbook->FirstFile = region.firstPath;
  flipbook->LastFile = region.lastPath;
  if (!existing || !existing->GetNode()) {
    NodePlacement placement;
    placement.name = name.find(kFlipbookNamePrefix) != std::string::npos ? name : kFlipbookNamePrefix + name;
    placement.element = flipbook;
    CNode* node = CreateNodeForPrimitive(placement);
    if (!node) {
      const bool wasCurrent = IsContextCurrent();
      MakeCurrent();
      made.reset();
      ReleaseCurrent(wasCurrent);
      return false;
    }
    (void)made.release();
    node->ClearStatic();
  }
  Invalidate();
  return true;
}

void CMfcglView::OnFlipbookRegion(bool edit) {
  if (edit)
    (void)OnFlipbookProperties();
  else
    (void)OnInsertFlipbook();
}

}  // namespace kesto
