// The element steps of the scene builder: text windows (crawls and rolls too) with their template
// fields and face colours, and activation events on the scene's events node.

#include "scripting/xml/SceneBuilder.h"

#include "animation/PlaybackEvents.h"
#include "canvas/MfcglView.h"
#include "elements/2DObjectEffect.h"
#include "elements/2DObjectPrimitive.h"
#include "media/MoviePrimitive.h"
#include "document/TimelineDoc.h"
#include "outside/velmar2dcg/Effpar.h"
#include "outside/velmar2dcg/LegacyRowBased.h"
#include "outside/velmar2dcg/MyElementObj.h"
#include "outside/velmar2dcg/Velmar2dCGDLObject.h"
#include "platform/TextCodec.h"
#include "render_device/GL.h"
#include "render_device/ThreadDeviceState.h"
#include "scene/Node.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "scripting/xml/UpdateStatus.h"
#include "text2d/Window2D.h"

#include <utility>

namespace kesto {
namespace {

enum Check {
  kCheckTextScene = 20,
  kCheckEventScene = 21,
  kCheckImageScene = 22,
  kCheckImageElement = 23,
  kCheckImageLoad = 24,
  kCheckMovieScene = 25,
  kCheckMovieElement = 26,
};

// The canvas view's GL context, current while an image element is loaded or deleted or a movie
// changes (the movie's frame texture is made as it loads); a context that was current stays so.
class ViewContext {
 public:
  explicit ViewContext(CMfcglView* view) : m_view(view), m_wasCurrent(view && view->IsContextCurrent()) {
    if (m_view) m_view->MakeContextCurrent(true);
  }
  ~ViewContext() {
    if (m_view && !m_wasCurrent) m_view->MakeContextCurrent(false);
  }
  ViewContext(const ViewContext&) = delete;
  ViewContext& operator=(const ViewContext&) = delete;

 private:
  CMfcglView* m_view;
  bool m_wasCurrent;
};

// The board device's context on this thread is let go before a load, which may take long. The device
// is asked for without changing the thread's device selection, which the load still draws with.
void ReleaseBoardContext() {
  if (CGL* board = render::InstalledDevices().board) board->MakeCurrent(nullptr, nullptr);
}

// Takes a picture's image effect off it while the picture is emptied and reloaded (emptying an element
// deletes an effect still attached), switched off; puts it back afterwards. Put back without Restore
// (a failed load, an exception) it keeps the activity it had.
class EffectAside {
 public:
  explicit EffectAside(C2DObjectPrimitive& picture) : m_picture(picture), m_effect(picture.GetEffect()) {
    if (!m_effect) return;
    m_wasActive = m_effect->IsActive();
    m_effect->SetActive(false);
    m_picture.DetachImageEffect();
    m_effect->Detach();
  }
  ~EffectAside() { Restore(nullptr); }
  EffectAside(const EffectAside&) = delete;
  EffectAside& operator=(const EffectAside&) = delete;

  // Attaches the effect again; with the document, after a completed load, it writes its timing keys
  // onto the node first.
  void Restore(CTimelineDoc* document) {
    if (!m_effect) return;
    C2DObjectEffect* effect = std::exchange(m_effect, nullptr);
    m_picture.AttachImageEffect(effect);
    if (document) effect->SetNodeKeys(document, 0);
    if (m_wasActive) effect->SetActive(true);
  }

 private:
  C2DObjectPrimitive& m_picture;
  C2DObjectEffect* m_effect;
  bool m_wasActive = false;
};

CSceneGraph* GraphOf(const CTempNode& record) {
  CSceneElements* scene = record.parent->parent->scene;
  return scene ? scene->GetSceneGraph() : nullptr;
}

// As the font object's Color does: the face colour alone, without ramp or texture.
void ApplyFont(const CTempFont& font) {
  if (!font.colorGiven || !font.style) return;
  font.style->m_FaceColor = COLORREF(font.color);
  font.style->m_HasRamp[0] = 0;
  font.style->m_HasTexture[0] = 0;
}

// A copy of a style with the font record's colour in it: a style is shared by every character typed
// in it and never changes in place.
StylePtr WithFontColour(CTempFont& font, const CTextStyle& style) {
  EFFPAR copy = style.m_Eff;
  font.style = &copy;
  ApplyFont(font);
  font.style = nullptr;
  return CTextStyle::Make(style.m_Font, copy);
}

// The region's text styles take the colour: its default style, which the text set next is typed in,
// and its current style when that differs.
void ApplyRegionFont(CTempFont& font, CLegacyRowBased& region) {
  if (!font.colorGiven) return;
  if (const StylePtr current = region.CurrentStyle(); current && current != region.DefaultStyle())
    region.SetCurrentStyle(WithFontColour(font, *current));
  if (const StylePtr shared = region.DefaultStyle()) {
    const StylePtr fresh = WithFontColour(font, *shared);
    region.ChangeDefaultFont(fresh->m_Font, fresh->m_Eff);
  }
}

// Opens a batch of document updates for one step; the views hear once when it closes.
class UpdateBatch {
 public:
  explicit UpdateBatch(CTimelineDoc* document) : m_document(document) {
    if (m_document) m_document->SetUpdatesBatched(true, false);
  }
  ~UpdateBatch() {
    if (m_document) m_document->SetUpdatesBatched(false, true);
  }
  UpdateBatch(const UpdateBatch&) = delete;
  UpdateBatch& operator=(const UpdateBatch&) = delete;

 private:
  CTimelineDoc* m_document;
};

}  // namespace

CNode* SceneBuilder::ApplyTextWindow(CTempNode& record, CTemp2dText& text) {
  if (!MakeSceneCurrent(record)) {
    Fail(kXmlUpdateNoInternalPointer, DescribeXmlRecord(&text), kCheckTextScene);
    return nullptr;
  }
  CSceneGraph* graph = GraphOf(record);
  CNode* node = graph ? graph->FindNodeByName(record.name.c_str()) : nullptr;
  CWindow2D* window = nullptr;
  if (node) {
    CPrimitive* element = node->GetPrimitive();
    window = element && element->GetType() == 11 ? dynamic_cast<CWindow2D*>(element) : nullptr;
    if (!window) {
      Warn(kXmlUpdateNodeTypeDiffers, DescribeXmlRecord(&text));
      return node;
    }
  }
  const bool autocreate = record.parent->autocreate;
  if (!node && autocreate && m_context.view) {
    UpdateBatch batch(m_context.document);
    node = m_context.view->InsertObject(text.GetTextKind());
    window = node ? dynamic_cast<CWindow2D*>(node->GetPrimitive()) : nullptr;
  }
  if (window && m_context.view) m_context.view->AttachTemplateBar(window, false);
  if (!window) {
    Warn(kXmlUpdateTextWindowUnresolved, DescribeXmlRecord(&text));
    return nullptr;
  }
  text.window = window;
  // The text is typed in the free text's style, which takes the colour first; the window's own style
  // record is read back from that style while the text is read, so it takes the colour afterwards.
  CLegacyRowBased* freeText = window->Engine().DLObject().Elements().GetTextRegionPtr(0);
  if (text.font && freeText) ApplyRegionFont(*text.font, *freeText);
  window->SetRtfText(-1, 1, 1, text.text.c_str());
  if (text.font) {
    text.font->style = &window->WindowEffects();
    ApplyFont(*text.font);
  }
  for (auto& field : text.templates) {
    if (!ApplyTemplate(*field, autocreate)) return nullptr;
  }
  return node;
}

bool SceneBuilder::ApplyTemplate(CTemp2dTemplate& field, bool autocreate) {
  CWindow2D* window = field.owner ? field.owner->window : nullptr;
  CLegacyRowBased* region = nullptr;
  if (window && field.number >= 0) region = window->GetLegacyRowBasedByNumber(field.number);
  if (window && !region && !field.name.empty()) region = window->GetLegacyRowBased(field.name);
  // The canvas command inserts into the view's current text window (else it makes a 3D template): the
  // text window step has just made this window the selection.
  if (window && !region && autocreate && m_context.view && m_context.view->GetCurrentTextWindow() == window) {
    UpdateBatch batch(m_context.document);
    m_context.view->OnInsertTemplate();
    region = window->Engine().DLObject().ActiveTemplate();
  }
  if (!region) {
    Warn(kXmlUpdateTemplateUnresolved, DescribeXmlRecord(&field));
    return false;
  }
  if (field.font) ApplyRegionFont(*field.font, *region);
  region->SetText(Utf8ToUtf16(field.text), 0);
  return true;
}

CNode* SceneBuilder::ApplyEvent(CTempNode& record, CTempEvent& event) {
  if (!MakeSceneCurrent(record)) {
    Fail(kXmlUpdateNoInternalPointer, DescribeXmlRecord(&event), kCheckEventScene);
    return nullptr;
  }
  CSceneGraph* graph = GraphOf(record);
  CNode* events = nullptr;
  {
    UpdateBatch batch(m_context.document);
    bool created = record.parent->autocreate;
    events = graph ? graph->GetEventsNode(&created, graph->GetActiveTransitionName()) : nullptr;
    CPrimitive* element = events ? events->GetPrimitive() : nullptr;
    if (events) record.node = events;
    for (const auto& params : event.params) {
      if (!element) break;
      const int32_t type = params->GetEventType();
      // A scene that had its events node only changes the events it already has.
      CPlaybackEvent* found = created ? AddPlaybackEvent(*element, type, event.frame)
                                      : FindPlaybackEvent(*element, type, event.frame);
      auto* activation = type == kEventActivation ? dynamic_cast<CPBEActivation*>(found) : nullptr;
      if (!activation) continue;
      if (params->replace) activation->ClearTransitions();
      for (const std::string& name : params->params) {
        if (!name.empty()) activation->AddTransition(name);
      }
    }
  }
  if (!events) Warn(kXmlUpdateEventUnresolved, DescribeXmlRecord(&event));
  return events;
}

CNode* SceneBuilder::FindElementNode(CTempNode& record, const CTempPrimitive& element, int type, int check,
                                     bool* usable, bool* failed) {
  *usable = false;
  *failed = true;
  if (!MakeSceneCurrent(record)) {
    Fail(kXmlUpdateNoInternalPointer, DescribeXmlRecord(&element), check);
    return nullptr;
  }
  CSceneGraph* graph = GraphOf(record);
  CNode* node = graph ? graph->FindNodeByName(record.name.c_str()) : nullptr;
  CPrimitive* current = node ? node->GetPrimitive() : nullptr;
  if (node && !current) {
    Fail(kXmlUpdateNoInternalPointer, DescribeXmlRecord(&element), check + 1);
    return nullptr;
  }
  *failed = false;
  if (!node) return nullptr;
  if (current->GetType() != type) {
    Warn(kXmlUpdateNodeTypeDiffers, DescribeXmlRecord(&element));
    return node;
  }
  *usable = true;
  return node;
}

CNode* SceneBuilder::ApplyImage(CTempNode& record, CTempImage& image) {
  bool usable = false;
  bool failed = false;
  CNode* node = FindElementNode(record, image, 4, kCheckImageScene, &usable, &failed);
  if (failed) return nullptr;
  if (node && !usable) return node;
  if (auto* picture = node ? dynamic_cast<C2DObjectPrimitive*>(node->GetPrimitive()) : nullptr) {
    return LoadImageIntoNode(*node, *picture, image) ? node : nullptr;
  }
  if (record.parent->autocreate && m_context.view) {
    CPrimitive* made = m_context.view->ImportImageFile(image.fileName, record.name, 0, false);
    if (made && made->GetNode()) return made->GetNode();
  }
  Warn(kXmlUpdateImageUnresolved, DescribeXmlRecord(&image));
  return nullptr;
}

bool SceneBuilder::LoadImageIntoNode(CNode& node, C2DObjectPrimitive& picture, CTempImage& image) {
  UpdateBatch batch(m_context.document);
  ViewContext context(m_context.view);
  try {
    if (image.sameSize) {
      // The element is emptied and loaded in place, keeping its settings; its effect sits out the load.
      EffectAside effect(picture);
      picture.ReleaseResources(true, true);
      ReleaseBoardContext();
      if (!picture.LoadImage(image.fileName, false)) {
        Fail(kXmlUpdateImageImportFailed, DescribeXmlRecord(&image), kCheckImageLoad);
        return false;
      }
      effect.Restore(m_context.document);
      return true;
    }
    // A new element takes the picture's own size; the image effect moves over to it.
    auto* target = new C2DObjectPrimitive();
    node.SetPrimitive(target);
    if (C2DObjectEffect* effect = picture.GetEffect()) {
      picture.DetachImageEffect();
      target->AttachImageEffect(effect);
    }
    ReleaseBoardContext();
    const bool loaded = target->LoadImage(image.fileName, true);
    if (m_context.view) m_context.view->MakeContextCurrent(true);
    delete &picture;
    ReleaseBoardContext();
    if (!loaded) {
      Fail(kXmlUpdateImageImportFailed, DescribeXmlRecord(&image), kCheckImageLoad);
      return false;
    }
  } catch (const std::exception&) {
    Warn(kXmlUpdateNoInternalPointer, DescribeXmlRecord(&image));
  }
  return true;
}

CNode* SceneBuilder::ApplyMovie(CTempNode& record, CTempMovie& movie) {
  bool usable = false;
  bool failed = false;
  CNode* node = FindElementNode(record, movie, 27, kCheckMovieScene, &usable, &failed);
  if (failed) return nullptr;
  if (node && !usable) return node;
  auto* element = node ? dynamic_cast<CMoviePrimitive*>(node->GetPrimitive()) : nullptr;
  if (element) {
    if (movie.fileName.empty() || movie.fileName == element->GetMovieFile()) return node;
    UpdateBatch batch(m_context.document);
    ViewContext context(m_context.view);
    try {
      if (!movie.sameSize) element->ClearTemplateSize();
      element->ChangeMovie(movie.fileName, true, true, false);
    } catch (const std::exception&) {
      Warn(kXmlUpdateNoInternalPointer, DescribeXmlRecord(&movie));
    }
    return node;
  }
  if (record.parent->autocreate && m_context.addMovie) {
    CPrimitive* made = nullptr;
    {
      UpdateBatch batch(m_context.document);
      made = m_context.addMovie(movie.fileName);
    }
    if (made && made->GetNode()) return made->GetNode();
  }
  Warn(kXmlUpdateMovieUnresolved, DescribeXmlRecord(&movie));
  return nullptr;
}

}  // namespace kesto
