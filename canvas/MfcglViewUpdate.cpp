// The canvas's answers to the document's updates: each hint refreshes the tool dialogs, the animation
// length and the drawing, and the font and text-effect hints carry the document's style to the selected
// text windows and 3D characters. Nodes are prepared for display after a load (3D fonts shared through
// the view's font data list, the text windows' engine windows, movies), and the status line goes to the
// main frame.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "canvas/CanvasAccessors.h"
#include "canvas/MfcglView.h"
#include "elements/3DTemplate.h"
#include "canvas/MfcglViewHost.h"
#include "document/TimelineDoc.h"
#include "elements/CameraPrimitive.h"
#include "platform/FontFamilies.h"
#include "playout/FrameBuffer.h"
#include "render_device/GL.h"
#include "scene/Node.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"
#include "text_geometry/FontData.h"

namespace kesto {

namespace {

// A hint carries its code in the low 16 bits and a sub-code above them: 0x20000 combined with a
// code has sub-code 2.
constexpr uint32_t kHintSubShift = 16;

// Replaces only "%s": the first one with a, later ones with b. Other percent signs are copied as
// they are, so text in a or b is never read as a pattern.
std::string Format(const char* pattern, const std::string& a, const std::string& b = {}) {
  std::string out;
  const char* p = pattern;
  int arg = 0;
  for (; *p; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      out += arg++ == 0 ? a : b;
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

// True when the font enumeration of a face name finds it: an installed family of that name (case
// ignored) or the one that stands in for it.
bool FontFamilyInstalled(const char* face) { return face && FontFaceInstalled(face); }

// The font data a 3D character or 3D template element holds (its element value), or none.
CFontData* ElementFontData(CPrimitive* element) {
  void* value = nullptr;
  if (!element || !element->GetObjectValue(CMfcglView::kFontDataValue, 0, &value)) return nullptr;
  return static_cast<CFontData*>(value);
}

bool Is3DText(const CPrimitive* element) {
  return element && (element->GetTypeId() == TypeCharacter3D || element->GetTypeId() == Type3DTemplate);
}

// Null means "not a text window", and the callers branch on that. A null element is accepted.
CWindow2D* WindowOfElement(CPrimitive* element) {
  return element && element->GetKind() == KindTextWindow ? dynamic_cast<CWindow2D*>(element) : nullptr;
}

bool IsClockOrTimer(const CWindow2D* window) {
  const int kind = window->GetWindowKind();
  return kind == CWindow2D::kClock || kind == CWindow2D::kTimerUp || kind == CWindow2D::kTimerDown;
}

// Fills the identifier with random bytes, eight at a time, and cuts the last word to what still
// fits. The generator is seeded once and keeps its state between calls.
void NewStyleIdentifier(EFFPAR& effects) {
  static std::mt19937_64 random{std::random_device{}()};
  for (size_t i = 0; i < sizeof effects.m_StyleGuid; i += 8) {
    const uint64_t word = random();
    std::memcpy(effects.m_StyleGuid + i, &word, std::min<size_t>(8, sizeof effects.m_StyleGuid - i));
  }
}

}  // namespace

// ---- OnUpdate ----

void CMfcglView::OnUpdate(ITimelineView* sender, uint32_t hint, void* object) {
  (void)sender;
  // A bare hint redraws at once and then still runs through the switch and the common tail.
  if (hint == 0 && object == nullptr) Invalidate();
  const uint32_t code = hint & 0xFFFF;
  const uint32_t sub = hint >> kHintSubShift;
  CTimelineDoc* document = GetDocument();
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  // The pointer is a node only for some codes. Cases where it is a scene record clear it before
  // the tail, so that the record is not taken for a node.
  auto* node = static_cast<CNode*>(object);
  bool refreshClockList = false;
  switch (code) {
    case kHintSelectNode:
      // Returning rather than breaking also skips the common tail, so the style view stays as it
      // was.
      if (!node || !OnNodeSelectedHint(node)) return;
      refreshClockList = true;
      break;
    case kHintGraphParam:
    case kHintNodeParam: {
      if (!node) return;
      CPrimitive* element = node->GetPrimitive();
      m_bCameraSelected = element && element->GetKind() == KindCamera;
      UpdateAnimationLength(nullptr);
      Invalidate();
      break;
    }
    case kHintTiming:
      // On a busy channel the whole hint is dropped, including the length update and the tail.
      if (channel && channel->IsBusy()) return;
      if (node && node->GetPrimitive() && node->GetPrimitive()->GetKind() == KindClip)
        canvas::ViewHost().ClipTimingChanged(*node);
      UpdateAnimationLength(nullptr);
      Invalidate();
      break;
    case kHintNodeAdded:
      if (node) {
        PrepareNode(node);
        // Adding a text window turns text entry on; adding any other node turns it off.
        m_bTextEntryActive = WindowOfElement(node->GetPrimitive()) != nullptr;
      }
      RefreshLengthOrClear(nullptr);
      Invalidate();
      refreshClockList = true;
      break;
    case kHintNodeDeleted:
      // The view keeps plain pointers to nodes, so both must be dropped here or they would outlive
      // the node.
      if (node && node == m_pTextUndoNode) m_pTextUndoNode = nullptr;
      if (node && node == m_pCurrentNode) m_pCurrentNode = nullptr;
      RefreshLengthOrClear(nullptr);
      Invalidate();
      refreshClockList = true;
      break;
    case kHintCurrentFrame:
      break;
    case kHintCamera: {
      CSceneGraph* graph = document ? document->GetSceneGraph() : nullptr;
      auto* camera = graph ? dynamic_cast<CCameraPrimitive*>(graph->GetCameraElement()) : nullptr;
      if (camera) {
        // The distance is needed again for sub-code 2 and for a hint without a sub-code. It is the
        // distance at which a height of 1 fills the field of view: dividing by 360 halves the
        // angle and converts it to radians, so 90 degrees gives 0.5 and 45 degrees about 1.207.
        if (sub == 2 || hint < 65536)
          m_ProjectionDistance = 0.5 / std::tan(camera->GetFieldOfView() * 3.141592654 / 360.0);
        m_DragDeltaX = m_DragDeltaY = m_DragDeltaZ = 0.0;
        m_bCameraSelected = true;
        Invalidate();
      }
      break;
    }
    case kHintLight:
    case kHintAttributes:
      Invalidate();
      break;
    case kHintStyleFont:
      // A refused font or effect hint leaves without reaching the tail.
      if (!OnFontHint(sub, object)) return;
      break;
    case kHintStyleEffects:
      if (!OnEffectHint(sub, object)) return;
      break;
    case kHintContent:
      Invalidate();
      refreshClockList = true;
      break;
    case kHintSurface:
    case kHintSurface2:
    case kHintFullPageAttribute:
      // Playback is stopped before the redraw, so the changed surface is not drawn while the
      // channel is still busy.
      if (channel && channel->IsBusy()) StopPlayback(false);
      Invalidate();
      break;
    case kHintBatchBegin:
      // The begin hint drops what points into the old scene; the end hint prepares the nodes of
      // the new one.
      OnSceneReplacedHint();
      break;
    case kHintBatchEnd:
      OnSceneLoadedHint(sub, static_cast<CSceneElements*>(object));
      refreshClockList = true;
      node = nullptr;
      break;
    case kHintTracksReplaced:
    case kHintTrackDeleted:
      RefreshLengthOrClear(nullptr);
      Invalidate();
      break;
    case kHintSceneRecord: {
      canvas::ViewHost().RefreshPropertyPage();
      // The channels send this code with their view too: only a record one of them holds is a scene.
      auto* record = static_cast<CSceneElements*>(object);
      CTimelineDoc* document = GetDocument();
      // A record that no channel holds is passed as null, which SelectPlayoutSceneOf replaces with
      // the document's active scene.
      SelectPlayoutSceneOf(document && document->ChannelOf(record) ? record : nullptr);
      refreshClockList = true;
      node = nullptr;
      break;
    }
    case kHintTransitions:
      // Another transition is active: the play button follows whether the scene now moves.
      UpdatePlayButton(node);
      break;
    case kHintSceneTreeChanged:
      canvas::ViewHost().RefreshPropertyPage();
      if (CFBFrame* frame = GetParentFrame()) frame->OnUpdateFrameTitle(true);
      node = nullptr;
      break;
    default:
      break;
  }
  // The common tail: the style view and the clock/timer list follow the hint's node.
  if (code == kHintRefreshAll || code == kHintCurrentFrame) node = nullptr;
  // Reached by each case that did not return early. The node is null for the hints that speak of
  // no single node.
  canvas::ViewHost().ShowStyleObject(document, node, refreshClockList);
}

void CMfcglView::RefreshLengthOrClear(CSceneElements* scene) { UpdateAnimationLength(scene); }

bool CMfcglView::OnNodeSelectedHint(CNode* node) {
  // Set first, because the status text built further down shows this node's name.
  m_pCurrentNode = node;
  // A selected character of a 3D template takes the template's caret: typing goes on after it.
  CNode* parent = node->GetParent();
  // Selecting a character moves typing to its template. Selecting the template itself leaves the
  // typing target alone, and selecting anything else clears it.
  if (auto* templ = parent ? dynamic_cast<C3DTemplate*>(parent->GetPrimitive()) : nullptr) {
    if (templ->SelectCharacter(node)) m_pTypingTemplate = templ;
  } else if (!dynamic_cast<C3DTemplate*>(node->GetPrimitive())) {
    m_pTypingTemplate = nullptr;
  }
  auto* scene = dynamic_cast<CSceneGraph*>(node->GetScene());
  // A node outside a CSceneGraph gives a null record, which is passed on as such.
  UpdateAnimationLength(scene ? scene->GetRecord() : nullptr);
  if (CWindow2D* window = WindowOfElement(node->GetPrimitive())) {
    AttachTemplateBar(window, true);
    m_bTextEntryActive = true;
  } else {
    m_bTextEntryActive = false;
    // A clip is shown in the panel and causes no redraw here; other elements redraw the canvas.
    if (CPrimitive* element = node->GetPrimitive(); element && element->GetKind() == KindClip)
      canvas::ViewHost().ShowClipInPanel(element);
    else
      Invalidate();
  }
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  // A busy channel gets neither a status update nor a context release. When idle the text is
  // refreshed; when playing, or without a channel, only if the preference asks for it.
  if (!channel || !channel->IsBusy()) {
    if ((!channel || channel->IsPlaying()) && !StatusDuringPlay()) {
      ReleaseCurrent(false);
    } else {
      UpdateStatusText();
    }
  }
  return true;
}

// ---- hint 9: font changes ----

bool CMfcglView::OnFontHint(uint32_t sub, void* argument) {
  CTimelineDoc* document = GetDocument();
  if (!document || sub > 5) return false;
  // A whole font is copied through the pointer, so null must be refused here. A null face name is
  // allowed and leaves the name empty.
  if (sub == 0 && !argument) return false;
  LOGFONTA working = document->GetStyleFont();
  const bool wasCurrent = IsContextCurrent();
  MakeCurrent();
  bool fontFound = false;
  // Replacing the whole font or changing the underline does not by itself mark the font as
  // changed.
  const bool skipCompare = sub == 0 || sub == 5;
  auto apply = [&](LOGFONTA& font) {
    switch (sub) {
      case 0: font = *static_cast<const LOGFONTA*>(argument); break;
      case 1: {
        const char* face = static_cast<const char*>(argument);
        // The whole name field is cleared first because fonts are compared byte by byte below;
        // remains of a longer old name would count as a difference. Copying one byte less than the
        // field keeps the terminator.
        std::memset(font.lfFaceName, 0, sizeof font.lfFaceName);
        if (face) std::strncpy(font.lfFaceName, face, LF_FACESIZE - 1);
        // The old character set belonged to the old face and could steer font matching away from
        // the new one.
        font.lfCharSet = DEFAULT_CHARSET;
        break;
      }
      case 2: font.lfHeight = LONG(reinterpret_cast<intptr_t>(argument)); break;
      // Only the value 1 gives bold (700); any other value gives 400.
      case 3: font.lfWeight = reinterpret_cast<intptr_t>(argument) == 1 ? 700 : 400; break;
      case 4: font.lfItalic = BYTE(reinterpret_cast<intptr_t>(argument) != 0); break;
      case 5: font.lfUnderline = BYTE(reinterpret_cast<intptr_t>(argument) != 0); break;
      default: break;
    }
    // Once set, the mark is kept and not compared again until a window with a selection uses it
    // up.
    if (!skipCompare && m_nFontChange == 0)
      m_nFontChange = std::memcmp(&font, &document->GetStyleFont(), sizeof font) != 0;
  };
  CSceneElements* record = document->GetActiveScene();
  for (CNode* node = document->NextSceneNode(nullptr, record); node; node = document->NextSceneNode(node, record)) {
    CPrimitive* element = node->GetPrimitive();
    if (CWindow2D* window = WindowOfElement(element)) {
      // Each window starts from its own font, so a change of one property keeps the rest: after a
      // bold hint, two windows with different faces and heights still differ in both.
      working = window->m_Font;
      apply(working);
      window->m_Font = working;
      document->SetModifiedFlag(true);
      CVelmar2dCGDLObject& engine = window->Engine().DLObject();
      (void)engine.EntryAddedToUndoList();
      // Selected text whose font really changed gets a fresh style identifier. This has to happen
      // before the effects go to the engine, which receives them in the call below.
      if (m_nFontChange != 0 && engine.HasSelection()) {
        NewStyleIdentifier(document->GetStyleEffects());
        m_nFontChange = 0;
      }
      engine.SetFontEffectData(working, document->GetStyleEffects());
      BeginTextEditUndo(window);
      // The style follows each window in turn, so the comparison for the next element is made
      // against this window's result.
      document->GetStyleFont() = working;
      canvas::ViewHost().UpdateTemplateBarStyle(working, nullptr);
      if (IsClockOrTimer(window)) canvas::ViewHost().ApplyStyleToClock(*window);
    } else if (Is3DText(element)) {
      // A 3D element without font data continues from the font left by the element before it, or
      // from the document's style if it is the first.
      CFontData* own = ElementFontData(element);
      if (own) working = own->GetEnumLogFont()->elfLogFont;
      apply(working);
      // A face that is not installed leaves the element's font data untouched; the element is only
      // marked unavailable and the user is told.
      if (FontFamilyInstalled(working.lfFaceName)) {
        auto fresh = std::make_unique<CFontData>();
        ENUMLOGFONTA* font = fresh->GetEnumLogFont();
        font->elfLogFont = working;
        std::strncpy(reinterpret_cast<char*>(font->elfFullName), working.lfFaceName, LF_FACESIZE - 1);
        fresh->SetName(working.lfFaceName);
        CFontData* shared = nullptr;
        // Ownership moves into the view's list. The pointer that comes back is the list's entry,
        // which may be an older equal font rather than the one just built.
        m_nCurrentFontIndex = ShareFontData(std::move(fresh), &shared);
        element->SetObjectValue(kFontDataValue, 0, shared);
        element->SetIntValue(kFontAvailableValue, 0, 1);
        fontFound = true;
      } else {
        element->SetIntValue(kFontAvailableValue, 0, 0);
        canvas::ViewHost().ShowMessage(Format(kFontUnavailableText, working.lfFaceName));
      }
    }
  }
  document->GetStyleFont() = working;
  // Only a 3D element with an installed face sets fontFound. In the other cases the view takes the
  // font over as its own.
  if (!fontFound) {
    m_bInitialised = true;
    m_LogFont = working;
  }
  if (GetCurrentTextWindow()) canvas::ViewHost().UpdateTemplateBarStyle(working, nullptr);
  // Hands back the state noted at the start, so a caller that had the context current can go on
  // drawing.
  ReleaseCurrent(wasCurrent);
  Invalidate();
  return true;
}

bool CMfcglView::IsFontFaceInstalled(const char* face) { return FontFamilyInstalled(face); }

// Returns the index of the first equal entry, or appends the font and returns the new index. When
// an equal entry exists, the font passed in is destroyed on return, so callers must use only the
// shared pointer.
int32_t CMfcglView::ShareFontData(std::unique_ptr<CFontData> font, CFontData** shared) {
  for (size_t i = 0; i < m_FontData.size(); ++i) {
    if (*m_FontData[i] == *font) {
      *shared = m_FontData[i].get();
      return int32_t(i);
    }
  }
  *shared = font.get();
  // The shared pointer is taken before this move, which empties the parameter. It stays valid as
  // the list grows, because the list holds pointers and not the fonts themselves.
  m_FontData.push_back(std::move(font));
  return int32_t(m_FontData.size() - 1);
}

// ---- hint 12: text-effect changes ----

namespace {
// The edge (0-based) an edge colour or ramp goes to: the style's selected edge, else the first.
int SelectedEdge(const CTimelineDoc& document) {
  // Components count from 1 and edges from 0: component 3 gives edge 2, while 0 or a number above
  // kEdgeCount gives edge 0.
  const int32_t component = document.GetStyleComponent();
  return (component >= 1 && component <= kEdgeCount ? component : 1) - 1;
}
}  // namespace

// Unlike the font hint, this changes only the document's current node. Each early return must
// first give the context back. Without a usable element nothing is changed, but the canvas is
// redrawn and the result is true.
bool CMfcglView::OnEffectHint(uint32_t sub, void* argument) {
  CTimelineDoc* document = GetDocument();
  if (!document) return false;
  ICanvasViewHost& host = canvas::ViewHost();
  const bool wasCurrent = IsContextCurrent();
  MakeCurrent();
  CNode* node = document->GetCurrentNode();
  CPrimitive* element = node ? node->GetPrimitive() : nullptr;
  // In playout mode, a node at level 3 or above is treated as if no element were selected, so its
  // effects stay unchanged.
  if (element && host.IsPlayoutMode() && host.GetPlayoutLevel(node) >= 3) element = nullptr;
  CWindow2D* window = WindowOfElement(element);
  if (element) {
    // A reference, not a copy: the cases below write straight into the window's effects or,
    // without a window, into the document's style.
    EFFPAR& target = window ? window->m_Eff : document->GetStyleEffects();
    // The argument packs a colour in the low 24 bits and a transparency in the top 8: 0x80FF0000
    // gives colour 0xFF0000 and transparency 128.
    const auto value = uint32_t(reinterpret_cast<uintptr_t>(argument));
    bool skipCompare = false;
    switch (sub) {
      case 0:
        if (!argument) {
          ReleaseCurrent(wasCurrent);
          return false;
        }
        target = *static_cast<const EFFPAR*>(argument);
        skipCompare = true;
        break;
      case 1:
        target.m_FaceColor = value & 0xFFFFFF;
        target.m_Transparency = int32_t(value >> 24);
        // A plain colour replaces a gradient, so the ramp mark is cleared. Entry 0 belongs to the
        // face, and edge n uses entry n + 1.
        target.m_HasRamp[0] = 0;
        break;
      case 2: {
        const int edge = SelectedEdge(*document);
        target.m_EdgeColor[edge] = value & 0xFFFFFF;
        target.m_EdgeTransparency[edge] = int32_t(value >> 24);
        target.m_HasRamp[edge + 1] = 0;
        break;
      }
      case 4:
        // The width of a space in the face just chosen, which the font bar measured: the layout changes.
        if (window) window->RecacheElements(GL(kWindowDevice));
        target.m_SpaceWidth = int32_t(value);
        break;
      case 5:
      // Both cases share the lookup; 5 writes to the face and 6 to the selected edge.
      case 6: {
        // A gradient picked in the font bar or the colour dialog: the face's, or the selected edge's.
        AnchorInformation anchors{};
        int32_t drawingCase = 0;
        // Without an argument the number is -1, and the host decides what that selects.
        const int32_t number = argument ? *static_cast<const int*>(argument) : -1;
        // The gradient is fetched into local variables first, so a refusal leaves the effects as
        // they were.
        if (!host.GetFontBarGradient(sub == 5, number, &anchors, &drawingCase)) {
          ReleaseCurrent(wasCurrent);
          return false;
        }
        if (sub == 5) {
          target.m_FaceRamp = anchors;
          target.m_FaceDrawingCase = drawingCase;
          target.m_HasRamp[0] = 1;
        } else {
          const int edge = SelectedEdge(*document);
          target.m_EdgeRamp[edge] = anchors;
          target.m_EdgeDrawingCase[edge] = drawingCase;
          target.m_HasRamp[edge + 1] = 1;
        }
        break;
      }
      default:
        ReleaseCurrent(wasCurrent);
        return false;
    }
    // This must run before the style is overwritten further down, or there would be no difference
    // left to find.
    if (!skipCompare) m_nFontChange = !target.IsBasicallyTheSame(document->GetStyleEffects());
    if (window) {
      CVelmar2dCGDLObject& engine = window->Engine().DLObject();
      (void)engine.EntryAddedToUndoList();
      // The new identifier must be in the effects before the next call passes them to the engine.
      if (m_nFontChange != 0 && engine.HasSelection()) NewStyleIdentifier(target);
      engine.SetFontEffectData(window->m_Font, target);
      BeginTextEditUndo(window);
    }
    // The document's style takes over the window's result, so it becomes the base for the next
    // comparison.
    document->GetStyleEffects() = target;
    host.UpdateTemplateBarStyle(window ? window->m_Font : document->GetStyleFont(), &target);
    if (window && IsClockOrTimer(window)) host.ApplyStyleToClock(*window);
  }
  ReleaseCurrent(wasCurrent);
  Invalidate();
  return true;
}

// ---- hints 17 and 18: the scene is replaced ----

void CMfcglView::OnSceneReplacedHint() {
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  // The frame count is left alone during a channel switch or while the channel is busy.
  if (!m_bChannelSwitching.load() && (!channel || !channel->IsBusy())) SetFrameCount(0);
  ReleasePendingEditObjects();
  // The nodes of the old scene are going away, so no pointer to them may remain.
  m_pTextUndoNode = nullptr;
  m_pCurrentNode = nullptr;
  m_MouseSceneZ = -2.0;
  m_bCameraSelected = true;
}

void CMfcglView::OnSceneLoadedHint(uint32_t sub, CSceneElements* scene) {
  CTimelineDoc* document = GetDocument();
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  if (channel && channel->IsBusy()) {
    // On a busy channel, sub-code 1 goes on only if the document has just been loaded, and
    // playback is not stopped; any other sub-code stops playback and goes on.
    if (sub != 1) StopPlayback(false);
    else if (!document || !document->IsJustLoaded()) return;
  }
  ReleasePendingEditObjects();
  m_pTextUndoNode = nullptr;
  m_MouseSceneX = m_MouseSceneY = 0.0;
  m_MouseSceneZ = -2.0;
  ResetView();
  m_bCameraSelected = true;
  // Preparation comes before the length and the drawing, so both work on nodes that already have
  // their fonts and engine windows.
  PrepareAllNodes(scene);
  UpdateAnimationLength(scene);
  if (m_bClipBoxEmpty) RefreshOutput();
  else Invalidate();
  if (sub != 1) canvas::ViewHost().RefreshPropertyPage();
}

// ---- node preparation ----

void CMfcglView::PrepareAllNodes(CSceneElements* scene) {
  CTimelineDoc* document = GetDocument();
  // Without a scene, the document's own graph is prepared.
  CSceneGraph* graph = scene ? scene->GetSceneGraph() : (document ? document->GetSceneGraph() : nullptr);
  if (!graph) return;
  const bool wasCurrent = IsContextCurrent();
  // The count is taken before the walk and limits it, so nodes that appear during preparation do
  // not prolong the loop.
  const size_t count = graph->GetNodeCount();
  size_t done = 0;
  for (CNode* node = graph->GetNextNode(nullptr); node && done < count; node = graph->GetNextNode(node), ++done) {
    // The context is made current again for each node, so one node's preparation cannot leave the
    // next without it.
    MakeCurrent();
    PrepareNode(node);
  }
  ReleaseCurrent(wasCurrent);
  m_bTextScrollState = false;
  // Cleared only after the loop, because PrepareNode tests this mark for clips and movies.
  if (document) document->ClearJustLoaded();
}

// Can run more than once for a node: fonts are looked up in the shared list again, and an engine
// window that exists is not created a second time.
void CMfcglView::PrepareNode(CNode* node) {
  CPrimitive* element = node ? node->GetPrimitive() : nullptr;
  if (!element) return;
  ICanvasViewHost& host = canvas::ViewHost();
  switch (element->GetTypeId()) {
    case TypeCharacter3D:
    case Type3DTemplate: {
      CFontData* own = ElementFontData(element);
      // Without font data there is nothing to share. A single character reports this, naming its
      // first character or a blank; a template returns silently.
      if (!own) {
        if (element->GetTypeId() == TypeCharacter3D) {
          std::string code;
          element->GetTextValue(0, 0, &code);
          char text[64];
          std::snprintf(text, sizeof text, kNoFontDataText, code.empty() ? ' ' : code[0]);
          host.ShowMessage(text);
        }
        return;
      }
      element->SetIntValue(kFontAvailableValue, 0,
                           FontFamilyInstalled(own->GetEnumLogFont()->elfLogFont.lfFaceName) ? 1 : 0);
      // Equal fonts are kept once: the element takes the view's entry.
      auto copy = std::make_unique<CFontData>(*own);
      CFontData* shared = nullptr;
      m_nCurrentFontIndex = ShareFontData(std::move(copy), &shared);
      // The element is rewritten only when the list's entry is a different object from the one it
      // already holds.
      if (shared != own) element->SetObjectValue(kFontDataValue, 0, shared);
      return;
    }
    case TypeWindow2D:
    case TypeClockTimer:
    case TypeSplineWindow: {
      auto* window = dynamic_cast<CWindow2D*>(element);
      if (!window) return;
      CFrameBuffer* channel = GetCurrentFrameBuffer();
      // The values serve only as a test that the node exists at the current frame or, failing
      // that, at its in-frame. If neither gives any, no engine window is made.
      FrameValuesRef values = node->GetFrameValues(channel ? channel->GetCurrentFrame() : 0, 0, false);
      if (!values) values = node->GetFrameValues(node->GetInFrame(), 0, false);
      if (!values) return;
      // The window's size is applied only at creation. Later calls go to the other branch, which
      // merely hides the scroll bars.
      if (!window->Engine().IsCreated()) {
        // A fresh window is asked for in canvas pixels; a loaded one keeps its own size.
        const SIZE shown = window->m_bFresh ? window->CanvasSizeOf(window->m_nWidth, window->m_nHeight)
                                            : SIZE{window->m_nWidth, window->m_nHeight};
        window->CreateEngineWindow(this, int(shown.cx), int(shown.cy));
        // A window that fills the raster sits deeper: its position keys move back along the view.
        if (window->IsFullRasterWindow(false)) window->ShiftPositionKeysInDepth();
      } else if (!m_bTextScrollState) {
        window->HideScrollBars();
      }
      // Runs for new and existing windows alike, so the text is laid out before it is drawn.
      window->Engine().DLObject().Layout();
      return;
    }
    case TypeClip:
      // Clips are handed to the host only right after a load; a clip added later passes through
      // here without effect.
      if (GetDocument() && GetDocument()->IsJustLoaded()) host.PrepareClipNode(*node);
      return;
    case TypeMovie:
      // The message is limited to a fresh load, so a missing movie is not reported again each time
      // the node is prepared.
      if (GetDocument() && GetDocument()->IsJustLoaded() && !element->HasMedia())
        host.ShowMessage(Format(kMovieNotLoadedText, element->GetDescription(), node->GetName()));
      return;
    default:
      return;
  }
}

// ---- the mouse point and the status line ----

bool CMfcglView::StatusDuringPlay() const { return OutputHost().GetPreference(kStatusDuringPlay, 0) != 0; }

// Sends nothing while the channel is busy. While it plays, or when there is no channel, the text
// is sent only if the preference allows it; otherwise the context is released.
void CMfcglView::UpdateStatusText() {
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  if (channel && channel->IsBusy()) return;
  if ((!channel || channel->IsPlaying()) && !StatusDuringPlay()) {
    ReleaseCurrent(false);
    return;
  }
  const RECT client = ClientRect();
  SendStatusText(&client, GetCurrentTextWindow());
}

// Differs from UpdateStatusText in two ways: the caller names the window, and a missing channel
// still gets its text sent.
void CMfcglView::RefreshStatusAfterEdit(CWindow2D* window) {
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  if (channel && channel->IsBusy()) return;
  if (!channel || !channel->IsPlaying() || StatusDuringPlay()) {
    const RECT client = ClientRect();
    SendStatusText(&client, window);
  } else {
    ReleaseCurrent(false);
  }
}

void CMfcglView::SendStatusText(const RECT* client, CWindow2D* window) {
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  // Checked again because callers such as MapMousePoint come here without going through the two
  // methods above.
  if (channel && channel->IsBusy()) return;
  const RECT area = client ? *client : ClientRect();
  canvas::ViewHost().SendStatusLine(BuildStatusText(area, window));
}

// Without a window it reports the mouse's scene point and the current node. With one, it reports a
// position in output pixels, the caret's row and what stands at the caret.
std::string CMfcglView::BuildStatusText(const RECT& client, CWindow2D* window) {
  char text[512];
  if (!window) {
    CNode* node = m_pCurrentNode;
    std::snprintf(text, sizeof text, "X: %-7.3f  Y: %-7.3f Obj: %s", m_MouseSceneX, m_MouseSceneY,
                  node ? node->GetName().c_str() : "");
    return text;
  }
  const VideoFormat format = canvas::MainFrame() ? canvas::MainFrame()->GetVideoFormat() : VideoFormat{720, 486};
  const double outW = format.width > 0 ? format.width : 720, outH = format.height > 0 ? format.height : 486;
  // At least 1, because both sizes are divisors below and a minimised view has an empty client
  // area.
  const double clientW = std::max<LONG>(1, client.right - client.left);
  const double clientH = std::max<LONG>(1, client.bottom - client.top);
  ICanvasViewHost& host = canvas::ViewHost();
  CNode* node = window->GetNode();
  // In this mode the position shown is the mouse's instead of the caret's: for window kinds that
  // cannot be edited, and in playout mode for nodes above level 2.
  const bool pointMode = !IsEditableKind(window->GetWindowKind()) ||
                         (host.IsPlayoutMode() && node && host.GetPlayoutLevel(node) > 2);
  int32_t x = 0, y = 0;
  CVelmar2dCGDLObject& engine = window->Engine().DLObject();
  CLegacyRowBased& region = engine.Active();
  if (pointMode) {
    // Scales from client to output pixels: with an output 1920 wide and a client 960 wide, a mouse
    // x of 100 shows as 200.
    x = int32_t(outW * m_MouseX / clientW);
    y = int32_t(outH * m_MouseY / clientH);
  } else {
    // The caret: the left edge of the element after it, on the caret's row.
    region.UpdateIfNeeded();
    int row = 0, column = 0;
    region.GetCaret(row, column);
    // The row may be missing; its offset, position and height then count as zero.
    const CLegacyRow* laid = region.GetRow(row);
    const double caretX = region.CaretRowX() + (laid ? laid->m_dX : 0.0);
    const double caretY = laid ? laid->m_dY : 0.0;
    const double caretH = laid ? laid->m_dHeight : 0.0;
    const double scale = 1.0;
    const double originX = window->m_rcWindowScreen.left, originY = window->m_rcWindowScreen.top;
    x = int32_t(outW * (caretX + originX) / (clientW * scale));
    // Rows are measured from the opposite edge, so the value is turned over: with an output height
    // of 486, a row at 100 and a height of 20, the result is 366.
    const double t = (outH - caretY) - caretH * scale;
    y = int32_t(outH * (originY + t) / (clientH * scale));
  }
  std::string out;
  std::snprintf(text, sizeof text, "X:%d  Y:%d ", x, y);
  out = text;
  int row = 0, column = 0;
  // Read again because the first reading exists only in the caret branch, and the mouse branch
  // needs the row as well.
  region.GetCaret(row, column);
  const ElementPtr element = region.CurrentElement();
  // With no element at the caret, the line ends after the row.
  if (!element) {
    std::snprintf(text, sizeof text, " Row:%d ", row);
    return out + text;
  }
  const int kind = element->GetKind();
  if (kind == CMyElementObj::kCharacter || kind == CMyElementObj::kTab || kind == CMyElementObj::kMorvent) {
    std::snprintf(text, sizeof text, "  Row: %d  Char: ", row);
    out += text;
    const char16_t ch = element->GetCode();
    // A blank would be invisible in the status line, so it is spelled out, as is a tab below.
    if (ch == 32) return out + "SP";
    if (ch == 9 && kind == CMyElementObj::kTab) return out + "TAB";
    if (ch > 255) {
      std::snprintf(text, sizeof text, "U+%d", int(ch));
      return out + text;
    }
    // Finds the first key from 32 to 125 whose Alt code gives this character. If none does, the
    // character itself is shown.
    for (int32_t key = 32; key <= 125; ++key) {
      if (host.GetAltKeyCode(key) == int32_t(ch)) return out + "ALT " + char(key);
    }
    return out + char(ch);
  }
  std::snprintf(text, sizeof text, "  Row:%d ", row);
  return out + text + window->GetElementName(*element);
}

// Converts the stored mouse point from window to scene coordinates, or back, with the matrices of
// viewport 0. The target fields are written only when the conversion succeeds, so a failure keeps
// the last good point.
void CMfcglView::MapMousePoint(bool toScene) {
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  if (!channel) return;
  const bool wasCurrent = IsContextCurrent();
  if (!MakeCurrent()) return;
  CGL* gl = GL(kWindowDevice);
  const ViewRegion& region = channel->GetViewport(0);
  GLint viewport[4] = {};
  gl->GetIntegerv(GL_VIEWPORT, viewport);
  // Mouse y counts from the top and OpenGL's from the bottom. With a height of 480, 100 becomes
  // 379 on the way in, and 379 becomes 100 on the way out.
  const double clientHeight = double(ClientRect().bottom - ClientRect().top);
  double x = 0, y = 0, z = 0;
  if (toScene) {
    if (gl->UnProject(m_MouseX, clientHeight - m_MouseY - 1, m_MouseDepth, region.modelView.data(),
                      region.projection.data(), viewport, &x, &y, &z)) {
      m_MouseSceneX = x - m_ViewX;
      m_MouseSceneY = y - m_ViewY;
      m_MouseSceneZ = z;
    }
    // The status line is refreshed even when the conversion failed, and then shows the previous
    // scene point.
    if ((!channel->IsBusy()) && (!channel->IsPlaying() || StatusDuringPlay())) {
      const RECT client = ClientRect();
      SendStatusText(&client, GetCurrentTextWindow());
    }
  } else if (gl->Project(m_ViewX + m_MouseSceneX, m_ViewY + m_MouseSceneY, m_ViewZ + m_MouseSceneZ,
                         region.modelView.data(), region.projection.data(), viewport, &x, &y, &z)) {
    m_MouseX = x;
    m_MouseY = clientHeight - y - 1;
    m_MouseDepth = z;
  }
  ReleaseCurrent(wasCurrent);
}

}  // namespace kesto

namespace kesto {

// A hint without a record speaks of the document's current scene.
void CMfcglView::SelectPlayoutSceneOf(CSceneElements* record) {
  // With neither a record nor an active scene, the host is not called and its selection stays.
  CTimelineDoc* document = GetDocument();
  if (!record && document) record = document->GetActiveScene();
  if (record) canvas::ViewHost().SelectPlayoutScene(record->GetSceneGraph());
}

}  // namespace kesto
