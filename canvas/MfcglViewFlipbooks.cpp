// Flipbooks on the canvas: "Flipbook" makes one from the flipbook region dialog, "Show Flipbook
// Properties" edits the current one, and automation adds one without a dialog. A new flipbook's node
// is named after its first file; a reload that fails leaves the flipbook as it was. A new movie or
// flipbook may go into the selected text window instead, as a picture that flows with its text.

#include <cstdio>
#include <memory>
#include <string>

#include "canvas/CanvasInsertHost.h"
#include "canvas/MfcglView.h"
#include "canvas/MfcglViewHost.h"
#include "document/TimelineDoc.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/FlipbookPrimitive.h"
#include "outside/velmar2dcg/MyElementObj.h"
#include "outside/velmar2dcg/Velmar2dCGDLObject.h"
#include "platform/Paths.h"
#include "platform/Prompt.h"
#include "playout/FrameBuffer.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/ObjectTable.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

// The engine numbers its elements below this key.
constexpr uint32_t kLargestEmbeddedKey = 0xFFFE;

// The dialog's loop and embed choices carry over to the next flipbook while the program runs.
bool g_flipbookLoop = true;
bool g_flipbookEmbed = true;

// Sets the options that need no reload. FieldBased is left to the callers because it also decides
// the length of the node.
void ApplyRegionOptions(const CanvasFlipbookRegion& region, CFlipbookPrimitive& flipbook) {
  flipbook.Loop = region.loop ? 1 : 0;
  flipbook.EmbedImageData = region.embed ? 1 : 0;
  flipbook.SetCompressImageData(region.compress);
  flipbook.IgnorePauses = region.ignorePauses;
  flipbook.SetPlayToEnd(region.playToEnd);
}

// The rendering context must be current here, as loading creates the images' textures. Both
// callers see to that.
bool LoadRegion(CFlipbookPrimitive& flipbook, const CanvasFlipbookRegion& region) {
  return flipbook.LoadSequence(region.prefix, region.extension, region.firstNumber, region.lastNumber, region.digits);
}

// Writes nothing when the host offers no macros or no recording is running.
void RecordLine(const std::string& line) {
  if (ICanvasMacros* macros = canvas::ViewHost().GetMacros(); macros && macros->IsMacroRecording())
    macros->RecordMacroLine(line);
}

}  // namespace

// Uses the file name without its folder. The prefix matters later: OnFlipbookProperties renames a
// node only if its name contains it.
std::string CMfcglView::FlipbookNodeName(const std::string& firstFile) {
  return kFlipbookNamePrefix + Paths::FileName(firstFile);
}

// The out frame is inclusive, hence the -1. From frame 100, 30 images end at 129, or at 114 when
// field based, as two images then share a frame. The division drops an odd image: 31 images also
// give 15 frames.
int32_t CMfcglView::FlipbookOutFrame(int32_t in, int32_t images, bool fieldBased) {
  return in + (fieldBased ? images / 2 : images) - 1;
}

// A preview worker that is still running counts as playback, even when the preview itself is not
// playing.
void CMfcglView::StopPlaybackForLoad() {
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  if (channel && (channel->IsPreviewPlaying() || channel->IsPreviewWorkerRunning())) StopPlayback(false);
}

// When given, discardOnFailure must be the owner of this same flipbook. After a failed load it is
// empty and the reference is dead, so the caller must not touch the flipbook again.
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

// Loads the full sequence into a throwaway flipbook to learn whether it can be read, so an
// accepted change of files reads them twice.
bool CMfcglView::TryFlipbookFiles(const CanvasFlipbookRegion& region) {
  auto trial = std::make_unique<CFlipbookPrimitive>();
  const bool wasCurrent = IsContextCurrent();
  if (!wasCurrent && !MakeCurrent()) return false;
  const bool loaded = LoadRegion(*trial, region);
  // Freed before the context is released, because its textures need the context.
  trial.reset();
  ReleaseCurrent(wasCurrent);
  return loaded;
}

// Returns the new scene node. Null does not always mean failure: a flipbook embedded in the text
// window also gives null, as it gets no scene node from here.
CNode* CMfcglView::OnInsertFlipbook() {
  CTimelineDoc* document = GetDocument();
  if (!document || !GetActiveSceneGraph()) return nullptr;
  CanvasFlipbookRegion region;
  region.loop = g_flipbookLoop;
  region.embed = g_flipbookEmbed;
  if (!canvas::InsertHost().RunFlipbookRegionDialog(&region)) return nullptr;
  // Remembered once the dialog is accepted, so a cancelled dialog does not change the next
  // defaults.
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
  CWindow2D* window = GetCurrentTextWindow();
  switch (AskMediaEmbedding(window, kEmbedFlipbookQuestion, placement.name)) {
    case MediaEmbedChoice::Cancel:
      DiscardMediaElement(std::move(flipbook));
      return nullptr;
    case MediaEmbedChoice::Embed: {
      // Taken before the flipbook is moved away. The frame stays valid because the move passes on
      // ownership and leaves the object in place, and its size becomes the size of the embedded
      // picture.
      C2DObjectPrimitive* first = flipbook->GetFrameAt(0);
      if (first)
        EmbedMediaInTextWindow(window, std::move(flipbook), first, CMyElementObj::kFlipbook, placement.name);
      else
        DiscardMediaElement(std::move(flipbook));
      return nullptr;
    }
    case MediaEmbedChoice::AddToScene:
      break;
  }
  // The placement borrows the pointer. Ownership is given up after a node exists, so when creation
  // fails the flipbook is still freed here.
  placement.element = flipbook.get();
  CNode* node = CreateNodeForPrimitive(placement);
  if (!node) return nullptr;
  (void)flipbook.release();
  node->ClearStatic();
  // Reached for a flipbook added to the scene. Embedding and cancelling return earlier and record
  // no line.
  RecordLine("ActiveCanvas.Scene.AddFlipbook \"" + region.firstPath + "\", \"" + region.lastPath + "\", \"" +
             placement.name + "\"\r\n");
  RefreshAfterMediaInsert();
  return node;
}

// Returns false when the current node is no flipbook, the dialog is cancelled or new files fail to
// load.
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
  // Compared before the stored paths are overwritten below. Changing just the first or the last
  // file is enough to cause a reload.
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
    // Must follow the load, since FrameCount then holds the new number of images. With in frame 50
    // and 40 field based images the node ends at 50 + 20 - 1 = 69.
    node->SetOutFrame(FlipbookOutFrame(node->GetInFrame(), flipbook->FrameCount, fieldBased), false, false);
    document->NotifyViews(nullptr, kHintTiming, node);
    // A name the operator gave stays.
    const std::string name = FlipbookNodeName(region.firstPath);
    // A name that contains the prefix counts as generated and follows the new first file. The
    // second test avoids an announcement when the name stays the same.
    if (node->GetName().find(kFlipbookNamePrefix) != std::string::npos && node->GetName() != name) {
      node->SetName(name);
      document->NotifyViews(nullptr, kHintContent, node);
    }
  } else if (fieldBased != (flipbook->FieldBased != 0)) {
    // The files are unchanged, so the images stay and just the length is worked out again: 40
    // images from frame 0 end at 19 instead of 39 once field based.
    flipbook->FieldBased = fieldBased ? 1 : 0;
    node->SetOutFrame(FlipbookOutFrame(node->GetInFrame(), flipbook->FrameCount, fieldBased), false, false);
    document->NotifyViews(nullptr, kHintTiming, node);
  }
  document->SetModifiedFlag(true);
  Invalidate();
  return true;
}

// Loads into the existing flipbook when one is given, otherwise into a new one. The existing
// flipbook stays the caller's property on failure.
bool CMfcglView::AddFlipbook(const std::string& first, const std::string& last, const std::string& name,
                             CFlipbookPrimitive* existing) {
  StopPlaybackForLoad();
  CanvasFlipbookRegion region;
  region.firstPath = first;
  region.lastPath = last;
  // Completes the region from the two paths. A failure here returns before a flipbook is made or
  // touched.
  if (!canvas::InsertHost().FindFlipbookRange(&region)) return false;
  // Owns a new flipbook and stays empty for an existing one, so the resets and the release below
  // cannot affect the caller's object.
  std::unique_ptr<CFlipbookPrimitive> made = existing ? nullptr : std::make_unique<CFlipbookPrimitive>();
  CFlipbookPrimitive* flipbook = existing ? existing : made.get();
  flipbook->Loop = 0;
  if (!LoadFlipbookFiles(*flipbook, region, existing ? nullptr : &made)) {
    canvas::ViewHost().ShowMessage(kFlipbookAutomationNotLoadedText);
    return false;
  }
  flipbook->FirstFile = region.firstPath;
  flipbook->LastFile = region.lastPath;
  // An existing flipbook that already has a node keeps it, with its name and timing. The name
  // argument is used just when a node is made.
  if (!existing || !existing->GetNode()) {
    NodePlacement placement;
    // The prefix is added unless the name has it somewhere, so OnFlipbookProperties can recognise
    // the node later.
    placement.name = name.find(kFlipbookNamePrefix) != std::string::npos ? name : kFlipbookNamePrefix + name;
    placement.element = flipbook;
    CNode* node = CreateNodeForPrimitive(placement);
    if (!node) {
      // The context is made current so that a new flipbook's textures can be freed with it. For an
      // existing flipbook the reset does nothing.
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

CMfcglView::MediaEmbedChoice CMfcglView::AskMediaEmbedding(CWindow2D* window, const char* question,
                                                          const std::string& name) {
  // Without a window, with one of a kind that is not editable, or when the embed test fails, the
  // media goes to the scene without a question.
  if (!window || !IsEditableKind(window->GetWindowKind()) || !EmbedImageTest(window, name, false))
    return MediaEmbedChoice::AddToScene;
  // The preference defaults to 1, which asks. With another value the media is embedded at once.
  if (OutputHost().GetPreference("CONFIRM_EMBEDDED_IMAGES", 1) != 1) return MediaEmbedChoice::Embed;
  char text[600];
  // The question is a format string and must hold exactly one %s, for the window's name. Text
  // beyond 599 characters is cut.
  std::snprintf(text, sizeof text, question, window->GetNode()->GetName().c_str());
  const int answer = AskUser(text, "Kesto", MB_YESNOCANCEL | MB_ICONQUESTION);
  // With the modal suppressor on, the answer does not count and the media is embedded, even if the
  // prompt returned No or Cancel.
  if (answer == IDYES || canvas::InsertHost().IsModalSuppressorOn()) return MediaEmbedChoice::Embed;
  return answer == IDCANCEL ? MediaEmbedChoice::Cancel : MediaEmbedChoice::AddToScene;
}

// Takes over the media on each path, including the failures, so the caller must not use it or the
// picture after a false result.
bool CMfcglView::EmbedMediaInTextWindow(CWindow2D* window, std::unique_ptr<CPrimitive> media,
                                        C2DObjectPrimitive* picture, int32_t kind, const std::string& name) {
  if (!window || !media || !picture) {
    DiscardMediaElement(std::move(media));
    return false;
  }
  const bool wasCurrent = IsContextCurrent();
  if (!wasCurrent && !MakeCurrent()) {
    (void)media.release();  // no context to free its textures in: they go with the share group
    return false;
  }
  CVelmar2dCGDLObject& engine = window->Engine().DLObject();
  // The object table below is keyed by 16 bits, so a next id of 0xFFFE or more is refused before
  // the text changes. 0xFFFD still passes.
  if (engine.Elements().NewElementId() >= kLargestEmbeddedKey) {
    media.reset();
    ReleaseCurrent(wasCurrent);
    return false;
  }
  // Hands the engine a plain pointer. Ownership goes to the object table further down.
  const uint32_t id = engine.AddBmp(kind, media.get(), picture->imageWidth, picture->imageHeight, name);
  BeginTextEditUndo(window);
  // Every picture of the media draws as a text picture from now on (a flipbook's frames, a movie's image).
  C2DTextImage* part = dynamic_cast<C2DTextImage*>(media.get());
  // Media that is not itself a text image, by class, passes the draw mode and name to its picture
  // instead.
  if (!part) part = picture;
  part->SetDrawMode(3);
  part->SetImageName(name.c_str());
  // Has to be read before the release below, after which media is empty. This pointer does not own
  // the element.
  window->m_pLastInserted = media.get();
  auto words = std::make_unique<CEmbeddedObjectWords>();
  // Kinds other than kMovie are stored as a flipbook, so a third kind of media would need its own
  // case here.
  words->kind = kind == CMyElementObj::kMovie ? CEmbeddedObjectWords::kMovie : CEmbeddedObjectWords::kFlipbook;
  words->object = std::shared_ptr<CPrimitive>(media.release());
  // The table entry keeps the element alive from here on, and it is in place before a node is made
  // for the new character.
  window->m_ObjectTable.Add(uint16_t(id), std::move(words), 1);
  // Passing true selects the new character's node instead of returning to the window. For a window
  // without animated elements the call does nothing.
  AddEmbeddedElementNode(window, true);
  ReleaseCurrent(wasCurrent);
  RedrawAfterTyping();
  Invalidate();
  return true;
}

// Accepts null. It serves media that never got a node or a place in a text, and brings the context
// up itself, so callers need not hold it.
void CMfcglView::DiscardMediaElement(std::unique_ptr<CPrimitive> media) {
  if (!media) return;
  const bool wasCurrent = IsContextCurrent();
  if (!wasCurrent && !MakeCurrent()) {
    (void)media.release();  // its textures went with the share group
    return;
  }
  media.reset();
  ReleaseCurrent(wasCurrent);
}

void CMfcglView::OnFlipbookRegion(bool edit) {
  if (edit)
    (void)OnFlipbookProperties();
  else
    (void)OnInsertFlipbook();
}

}  // namespace kesto
