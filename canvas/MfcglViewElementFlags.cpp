// The element commands of the canvas's right-button menus and the Edit menu that change one flag or
// one setting of the current element or of the selected nodes: locks, bounding box, masks and mask
// layers, play-out lock levels, the template dialog and template lock, the copy and paste of a node's
// animation state, and switching the scene's remote-update and database-link fields off.

#include <cstdint>

#include "canvas/CanvasElementHost.h"
#include "canvas/MfcglView.h"
#include "canvas/MfcglViewHost.h"
#include "document/TimelineDoc.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/3DObjectPrimitive.h"
#include "elements/3DTemplate.h"
#include "elements/CharacterPrimitive.h"
#include "elements/WavefrontModel.h"
#include "elements/FlipbookPrimitive.h"
#include "outside/velmar2dcg/LegacyRowBased.h"
#include "outside/velmar2dcg/MyElementOL.h"
#include "outside/velmar2dcg/MyElementObj.h"
#include "outside/velmar2dcg/Velmar2dCGDLObject.h"
#include "outside/velmar2dcg/Velmar2dCGWnd.h"
#include "playout/FrameBuffer.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/EmbeddedMedia.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

// Returned by ElementHost() while no host is installed, so the commands can call the host without
// testing for null.
ICanvasElementHost g_neutralElementHost;
ICanvasElementHost* g_elementHost = nullptr;

constexpr UINT kCmdPositionLockWindow = 33235;
constexpr UINT kCmdPositionLockObject = 33236;
constexpr UINT kCmdBoundingBox = 33324;
constexpr UINT kCmdAlphaBorder = 41115;
constexpr UINT kCmdMaskObject = 33511;
constexpr UINT kCmdSoftMask = 41054;
// The layer ids must stay contiguous: one range handler serves them all and works out the layer
// from the id.
constexpr UINT kCmdFirstMaskLayer = 41001;
constexpr UINT kCmdLastMaskLayer = 41007;
constexpr UINT kCmdMaskInside = 41009;
constexpr UINT kCmdAlphaTrim = 41010;
constexpr UINT kCmdDisableInterfaceFields = 33253;
constexpr UINT kCmdDisableDBLinkFields = 33514;
constexpr UINT kCmdMaskCharacter = 33512;
constexpr UINT kCmdTemplateProperties = 33232;
constexpr UINT kCmdTemplateLock = 41148;
constexpr UINT kCmdPlayoutVisible = 41118;
constexpr UINT kCmdCenterOfRotation = 41027;

// The play-out lock levels of the "Play Out Mode" submenu.
struct LockCommand {
  UINT id;
  int32_t level;
};
// Ids and levels run in opposite directions: 41123 sets level 3 and 41126 level 0.
// InstallElementFlagCommands registers a command and a check mark for each row, so a new level
// needs just a row here.
constexpr LockCommand kLockCommands[] = {{41123, 3}, {41124, 2}, {41125, 1}, {41126, 0}};

// The document's current node wins. The view's own pointer serves when there is no document or the
// document has no current node, and the result can still be null.
CNode* CurrentNode(const CMfcglView& view) {
  CTimelineDoc* document = view.GetDocument();
  CNode* node = document ? document->GetCurrentNode() : nullptr;
  return node ? node : view.GetCurrentNodePtr();
}

// Null both when no node is current and when the current node carries no element, so callers need
// a single test.
CPrimitive* CurrentElement(const CMfcglView& view) {
  CNode* node = CurrentNode(view);
  return node ? node->GetPrimitive() : nullptr;
}

// The element of the node's outermost group ancestor; the node's own when no group holds it.
CPrimitive* TopGroupElement(CNode* node) {
  CPrimitive* top = node->GetPrimitive();
  // The walk goes on past the first group, and each group met overwrites the last. For a node in
  // group A inside group B the result is B's element. Parents that are not groups are passed over.
  for (CNode* n = node->GetParent(); n; n = n->GetParent()) {
    CPrimitive* element = n->GetPrimitive();
    if (element && element->GetTypeId() == TypeGroup) top = element;
  }
  return top;
}

// The template fields of a text window (region 0 is the window's own text).
template <class Fn>
void ForEachField(CWindow2D& window, Fn fn) {
  CMyElementOL& regions = window.Engine().DLObject().Elements();
  // Starting at 1 leaves the window's own text alone: with three regions, fn runs on regions 1 and
  // 2, and with one region it does not run. A region pointer may be null, hence the test.
  for (int32_t r = 1; r < regions.GetNumberOfTextRegions(); ++r)
    if (CLegacyRowBased* region = regions.GetTextRegionPtr(r)) fn(*region);
}

}  // namespace

namespace canvas {
// Stores the pointer without taking ownership, so the host must outlive its use here. Passing null
// brings the neutral host back.
void SetElementHost(ICanvasElementHost* host) { g_elementHost = host; }
ICanvasElementHost& ElementHost() { return g_elementHost ? *g_elementHost : g_neutralElementHost; }
}  // namespace canvas

// Images and flipbooks keep this state in fields of different names and types, so each class is
// tried in turn. A null element fails both casts and gives false, as does an element of another
// kind.
bool CMfcglView::IsAlphaTrimmed(const CPrimitive* element) {
  if (auto* image = dynamic_cast<const C2DObjectPrimitive*>(element)) return image->alphaTest != 0;
  if (auto* flipbook = dynamic_cast<const CFlipbookPrimitive*>(element)) return flipbook->AlphaTest;
  return false;
}

bool CMfcglView::IsBoundingBoxOn(const CPrimitive* element) { return element && element->showsSelectionBox; }

// Needs a non-null element, unlike IsBoundingBoxOn. The menu command meets this because its
// wrapper skips the action when there is no current element.
void CMfcglView::ToggleBoundingBox(CPrimitive* element) {
  const bool on = !element->showsSelectionBox;
  // The selection frame is drawn by the same switch.
  element->showsSelectionBox = on;
  (void)RecordMacroCommand(int32_t(kCmdBoundingBox), 1, on ? 1 : 0);
  if (CTimelineDoc* document = GetDocument()) document->NotifyViews(nullptr, kHintNodeParam, element->GetNode());
  Invalidate();
}

// Returns whether the layer changed, which tells the caller whether to redraw. When
// ToggleMaskLevel refuses, the children are not touched either.
bool CMfcglView::SetMaskLayer(CPrimitive* element, int32_t layer) {
  if (!element->ToggleMaskLevel(layer)) return false;
  // A group's children take the layer with it.
  CNode* node = element->GetNode();
  CSceneGraph* graph = GetActiveSceneGraph();
  // The loop does not start without a node. With a null node the parent test below would match the
  // nodes that have no parent and overwrite their masks.
  for (CNode* n = node && graph ? graph->GetNextNode(nullptr) : nullptr; n; n = graph->GetNextNode(n)) {
    // Compares the immediate parent, so this loop reaches direct children and not the nodes nested
    // below them.
    CPrimitive* child = n->GetParent() == node ? n->GetPrimitive() : nullptr;
    // Children receive the element's complete mask bits, not just the toggled layer, so
    // differences they had before are lost.
    if (child) child->SetMaskBits(element->GetMaskBits());
  }
  return true;
}

// Gives one level to the whole selection, whatever level each node had. The menu's check marks, in
// contrast, follow the current node.
void CMfcglView::SetSelectedLockLevel(int32_t level) {
  CTimelineDoc* document = GetDocument();
  CSceneGraph* graph = document ? document->GetSceneGraph() : nullptr;
  if (!graph) return;
  // The scene tree and the play-out page follow each node's new level; the orange and yellow locks
  // show the node on the play-out page, the red lock leaves it as it was.
  for (CNode* n = graph->GetNextSelected(nullptr); n; n = graph->GetNextSelected(n)) {
    n->SetEditLevel(level);
    // Going back to level 0 does not undo this: a node made visible by level 1 or 2 stays visible
    // until its own flag is switched.
    if (level == 1 || level == 2) n->SetPlayoutVisible(true);
    document->NotifyViews(nullptr, kHintNodeParam, n);
  }
}

// Takes the current node's values at the current frame, or at frame 0 when there is no frame
// buffer. PasteAnimationState later writes them to other nodes.
bool CMfcglView::CopyAnimationState() {
  CNode* node = CurrentNode(*this);
  if (!node) return false;
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  FrameValuesRef values = node->GetFrameValues(channel ? channel->GetCurrentFrame() : 0, 0, false);
  // Leaving here keeps an earlier copy and its flag, so a failed copy does not take away what can
  // be pasted.
  if (!values) return false;
  m_CopiedAnimationState = *values;
  m_bAnimationStateCopied = true;
  (void)RecordMacroCommand(int32_t(kCmdCopyAnimationState), 0, 0);
  return true;
}

// Sets the copied values as keys at the current frame of each selected node, which need not be the
// frame they were copied from. With a copy and a scene it returns true even when nothing is
// selected.
bool CMfcglView::PasteAnimationState() {
  CTimelineDoc* document = GetDocument();
  CSceneGraph* graph = document ? document->GetSceneGraph() : nullptr;
  if (!graph || !m_bAnimationStateCopied) return false;
  // The command records itself; the keys it sets are not echoed once more.
  SceneEchoHold echoHold(graph);
  (void)RecordMacroCommand(int32_t(kCmdPasteAnimationState), 0, 0);
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  const int32_t frame = channel ? channel->GetCurrentFrame() : 0;
  for (CNode* n = graph->GetNextSelected(nullptr); n; n = graph->GetNextSelected(n)) {
    for (int32_t param = 0; param < kAnimParamCount; ++param) {
      // Parameters whose offset is -1 get no key, so the target node keeps its own values for
      // them.
      if (KeyParamOffset(param) == -1) continue;
      (void)n->SetKey(param, frame, m_CopiedAnimationState[param], ModeDefault, true);
    }
    document->NotifyViews(nullptr, kHintNodeParam, n);
  }
  Invalidate();
  return true;
}

// Works on the whole scene, not on the selection. Returns false with nothing changed when there is
// no scene or the operator declines the question.
bool CMfcglView::DisableInterfaceFields() {
  CSceneGraph* graph = GetActiveSceneGraph();
  if (!graph || !canvas::ElementHost().AskYesNo(kDisableInterfaceFieldsQuestion)) return false;
  CTimelineDoc* document = GetDocument();
  for (CNode* n = graph->GetNextNode(nullptr); n; n = graph->GetNextNode(n)) {
    CPrimitive* element = n->GetPrimitive();
    if (!element) continue;
    // The order of the casts decides which storage is cleared: text windows keep the switches per
    // field, movies keep them in several places, and other elements have them on the element
    // itself.
    if (auto* window = dynamic_cast<CWindow2D*>(element)) {
      ForEachField(*window, [](CLegacyRowBased& field) {
        field.m_Settings.m_bAllowRemote = false;
        field.m_Settings.m_bAllowExternal = false;
      });
    } else if (auto* movie = dynamic_cast<IEmbeddedMovie*>(element)) {
      movie->SetUpdateSwitches(0, 0);  // the movie's own, and its picture's
      // The movie's element has its own pair of switches besides those cleared above, and so does
      // its image element, which may be null. Clearing one place would leave the others on.
      element->remoteUpdate = element->externalUpdate = 0;
      if (C2DObjectPrimitive* image = movie->GetImageElement()) image->remoteUpdate = image->externalUpdate = 0;
    } else {
      element->remoteUpdate = 0;
      element->externalUpdate = 0;
    }
    // The element's tool dialog shows it again.
    if (document) document->NotifyViews(nullptr, kHintNodeParam, n);
  }
  // Called once after the loop, with false here where DisableDBLinkFields passes true.
  canvas::ElementHost().ClearTemplateBarChecks(false);
  (void)RecordMacroCommand(int32_t(kCmdDisableInterfaceFields), 0, 0);
  return true;
}

namespace {

// The database link of one element, of any kind that keeps one, switched off (its Enabled byte).
void DisableElementLinks(CPrimitive& element) {
  // Masks out the lowest byte and keeps the rest of the settings word: 0x0301 becomes 0x0300. The
  // other link settings therefore survive being switched off.
  constexpr int32_t kEnabled = 0xFF;
  // The first matching kind ends the chain, so an element that fits several casts is handled as
  // the earliest one listed.
  if (auto* window = dynamic_cast<CWindow2D*>(&element)) {
    ForEachField(*window, [](CLegacyRowBased& field) { field.m_DBLink.settings &= ~kEnabled; });
  } else if (auto* movie = dynamic_cast<IEmbeddedMovie*>(&element)) {
    movie->DisableLink();
  } else if (auto* image = dynamic_cast<C2DObjectPrimitive*>(&element)) {
    image->dbSettings &= ~kEnabled;
  } else if (auto* templ = dynamic_cast<C3DTemplate*>(&element)) {
    templ->linkSettings &= ~kEnabled;
  } else if (auto* model = dynamic_cast<C3DObjectPrimitive*>(&element)) {
    // Each surface layer of the model keeps its link's settings word beside its table, field and record.
    if (WavefrontModel* surfaces = model->GetModel())
      for (const std::unique_ptr<SurfaceLayer>& unit : surfaces->materials)
        for (SurfaceLayer* layer = unit.get(); layer; layer = layer->next.get()) layer->auxInts[1] &= ~kEnabled;
  } else if (auto* character = dynamic_cast<CCharacterPrimitive*>(&element)) {
    // A character element holds one link per layer, so each entry of its map is switched off.
    for (auto& [layer, link] : character->links) link.settings &= ~kEnabled;
  }
}

}  // namespace

// Follows the same course as DisableInterfaceFields: ask, walk the whole scene, tell the views,
// clear the template bar's checks and record the command.
bool CMfcglView::DisableDBLinkFields() {
  CSceneGraph* graph = GetActiveSceneGraph();
  if (!graph || !canvas::ElementHost().AskYesNo(kDisableDBLinkFieldsQuestion)) return false;
  CTimelineDoc* document = GetDocument();
  for (CNode* n = graph->GetNextNode(nullptr); n; n = graph->GetNextNode(n)) {
    CPrimitive* element = n->GetPrimitive();
    if (!element) continue;
    // An element of a kind without a link passes through unchanged, though its node is still
    // announced to the views.
    DisableElementLinks(*element);
    if (document) document->NotifyViews(nullptr, kHintNodeParam, n);
  }
  canvas::ElementHost().ClearTemplateBarChecks(true);
  (void)RecordMacroCommand(int32_t(kCmdDisableDBLinkFields), 0, 0);
  return true;
}

// Flips each selected node from its own state, not to a common one: a selection that is on, off,
// on becomes off, on, off.
void CMfcglView::ToggleSelectedPlayoutVisible() {
  CTimelineDoc* document = GetDocument();
  CSceneGraph* graph = document ? document->GetSceneGraph() : nullptr;
  if (!graph) return;
  for (CNode* n = graph->GetNextSelected(nullptr); n; n = graph->GetNextSelected(n)) {
    n->SetPlayoutVisible(!n->GetPlayoutVisible());
    document->NotifyViews(nullptr, kHintNodeParam, n);
  }
}

// Binds the menu ids to their handlers. The handlers keep the view's pointer and look up the
// current node or element when the command runs, so a later change of selection needs no new
// registration.
void CMfcglView::InstallElementFlagCommands() {
  // Each acts on the current element; nothing happens without one.
  auto elementCommand = [this](UINT id, auto action) {
    // The action is captured by value because the lambdas passed in are locals of this function,
    // while the handler runs after it has returned.
    CCmdTarget::OnCommand(id, [this, action](UINT) {
      if (CPrimitive* element = CurrentElement(*this)) action(element);
    });
  };
  // One toggle serves both the window and the object command, since the lock belongs to the common
  // element class.
  auto positionLock = [this](CPrimitive* element) {
    element->SetPositionLock(!element->GetPositionLock());
    if (CTimelineDoc* document = GetDocument()) document->NotifyViews(nullptr, kHintNodeParam, element->GetNode());
    Invalidate();
  };
  elementCommand(kCmdPositionLockWindow, positionLock);
  elementCommand(kCmdPositionLockObject, positionLock);
  elementCommand(kCmdBoundingBox, [this](CPrimitive* element) { ToggleBoundingBox(element); });
  elementCommand(kCmdAlphaBorder, [this](CPrimitive* element) {
    // Both tests must hold: an element of an image class with another type id is left alone.
    auto* image = element->GetTypeId() == Type2DObject ? dynamic_cast<C2DObjectPrimitive*>(element) : nullptr;
    if (!image) return;
    // The earlier state is remembered and handed to ReleaseCurrent, so a caller that already held
    // the context is taken into account.
    const bool wasCurrent = IsContextCurrent();
    MakeCurrent();
    image->ToggleAlphaBorder();
    ReleaseCurrent(wasCurrent);
    Invalidate();
  });
  elementCommand(kCmdMaskObject, [this](CPrimitive* element) {
    // Image elements that are neither images nor flipbooks by class reach the last branch, which
    // flips their G flag. Elements that are not image elements do nothing.
    if (!element->IsImageElement()) return;
    const bool wasCurrent = IsContextCurrent();
    MakeCurrent();
    if (auto* image = dynamic_cast<C2DObjectPrimitive*>(element))
      image->ToggleMask();
    else if (auto* flipbook = dynamic_cast<CFlipbookPrimitive*>(element))
      flipbook->ToggleMask();
    else
      element->SetFlagG(!element->GetFlagG());
    ReleaseCurrent(wasCurrent);
    Invalidate();
  });
  elementCommand(kCmdSoftMask, [this](CPrimitive* element) {
    if (auto* image = dynamic_cast<C2DObjectPrimitive*>(element))
      image->SetSoftMask(image->softMask == 0);
    else if (auto* flipbook = dynamic_cast<CFlipbookPrimitive*>(element))
      flipbook->SetSoftMask(!flipbook->SoftMask);
    Invalidate();
  });
  CCmdTarget::OnCommandRange(kCmdFirstMaskLayer, kCmdLastMaskLayer, [this](UINT id) {
    CPrimitive* element = CurrentElement(*this);
    // Command 41001 gives layer 1 and 41007 layer 7. The canvas is redrawn when the layer really
    // changed.
    if (element && SetMaskLayer(element, int32_t(id - 41000))) Invalidate();
  });
  // Switches the same fields that IsAlphaTrimmed reads, so a new kind of element with this setting
  // must be added in both places.
  elementCommand(kCmdAlphaTrim, [this](CPrimitive* element) {
    if (auto* image = dynamic_cast<C2DObjectPrimitive*>(element))
      image->SetAlphaTest(image->alphaTest == 0);
    else if (auto* flipbook = dynamic_cast<CFlipbookPrimitive*>(element))
      flipbook->SetAlphaTest(!flipbook->AlphaTest);
    Invalidate();
  });
  elementCommand(kCmdMaskInside, [this](CPrimitive* element) {
    element->SetMaskOption(!element->GetMaskOption());
    Invalidate();
  });
  for (const LockCommand& c : kLockCommands) {
    CCmdTarget::OnCommand(c.id, [this, c](UINT) { SetSelectedLockLevel(c.level); });
    // The check mark compares the current node's level, so at most one of the four entries is
    // checked, and none when there is no current node.
    CCmdTarget::OnUpdate(c.id, [this, c](CCmdUI* cmd) {
      CNode* node = CurrentNode(*this);
      cmd->SetCheck(node && node->GetEditLevel() == c.level);
      cmd->handled = true;
    });
  }
  CCmdTarget::OnCommand(kCmdPlayoutVisible, [this](UINT) { ToggleSelectedPlayoutVisible(); });
  CCmdTarget::OnUpdate(kCmdPlayoutVisible, [this](CCmdUI* cmd) {
    CNode* node = CurrentNode(*this);
    cmd->SetCheck(node && node->GetPlayoutVisible());
    cmd->handled = true;
  });
  CCmdTarget::OnCommand(kCmdCenterOfRotation, [this](UINT) {
    CNode* node = CurrentNode(*this);
    // The flag goes to the outermost group, so choosing the command on a member acts on the group
    // as a whole.
    CPrimitive* top = node ? TopGroupElement(node) : nullptr;
    if (!top) return;
    // From what the canvas shows, which a group above may already switch on.
    top->SetCenterOfRotationFlag(!top->IsCenterOfRotationShown());
    Invalidate();
  });
  CCmdTarget::OnCommand(kCmdMaskCharacter, [this](UINT) {
    // While the IME guard is set the window is taken as absent, so the command does nothing. The
    // same happens when no character stands at the caret.
    CWindow2D* window = m_bImeGuard ? nullptr : GetCurrentTextWindow();
    ElementPtr character = window ? window->GetElementAtCaret() : nullptr;
    if (!character) return;
    // The flag is written straight to the character, so the engine is then asked for a redraw and
    // given the draw data explicitly.
    character->m_bMasked = !character->m_bMasked;
    window->Engine().m_bRedrawRequest = true;
    window->Engine().PostDrawData();
    (void)RecordMacroCommand(int32_t(kCmdMaskCharacter), 1, character->m_bMasked ? 1 : 0);
    Invalidate();
  });
  CCmdTarget::OnCommand(kCmdTemplateProperties, [this](UINT) {
    ICanvasElementHost& host = canvas::ElementHost();
    // The host's flag decides the direction and is inverted afterwards. Hiding goes through the
    // view host and showing through the element host.
    const bool shown = host.GetShowTemplateDlg();
    if (shown)
      canvas::ViewHost().HideTemplateBar();
    else
      host.ShowTemplateBar();
    host.SetShowTemplateDlg(!shown);
  });
  CCmdTarget::OnCommand(kCmdTemplateLock, [this](UINT) {
    CPrimitive* element = CurrentElement(*this);
    auto* window = element && element->GetKind() == KindTextWindow ? dynamic_cast<CWindow2D*>(element) : nullptr;
    // Any non-zero lock is released to 0, and 0 becomes 1.
    if (window) window->m_nTemplateLock = window->m_nTemplateLock ? 0 : 1;
  });
  CCmdTarget::OnCommand(kCmdShow2DObjectProperties, [](UINT) {
    ICanvasElementHost& host = canvas::ElementHost();
    const bool shown = host.GetShow2DObjectDlg();
    if (shown)
      host.Hide2DObjectDialog();
    else
      host.Show2DObjectDialog();
    host.SetShow2DObjectDlg(!shown);
  });
  // These handlers drop the results: a menu command has no caller to tell about a declined
  // question or an empty copy.
  CCmdTarget::OnCommand(kCmdDisableInterfaceFields, [this](UINT) { (void)DisableInterfaceFields(); });
  CCmdTarget::OnCommand(kCmdDisableDBLinkFields, [this](UINT) { (void)DisableDBLinkFields(); });
  CCmdTarget::OnCommand(kCmdCopyAnimationState, [this](UINT) { (void)CopyAnimationState(); });
  CCmdTarget::OnCommand(kCmdPasteAnimationState, [this](UINT) { (void)PasteAnimationState(); });
  CCmdTarget::OnUpdate(kCmdCopyAnimationState, [this](CCmdUI* cmd) {
    CNode* node = CurrentNode(*this);
    // Makes the same read as CopyAnimationState, at the same frame, so the entry is offered when
    // there are values to copy.
    CFrameBuffer* channel = GetCurrentFrameBuffer();
    // A menu that grayed it (another selected node follows) keeps it gray.
    cmd->Enable(cmd->enabled && node && node->GetFrameValues(channel ? channel->GetCurrentFrame() : 0, 0, false));
    cmd->handled = true;
  });
  CCmdTarget::OnUpdate(kCmdPasteAnimationState, [this](CCmdUI* cmd) {
    // Depends on an earlier copy alone. The selection is not looked at, so with none the command
    // is enabled but sets no keys.
    cmd->Enable(m_bAnimationStateCopied);
    cmd->handled = true;
  });
}

}  // namespace kesto
