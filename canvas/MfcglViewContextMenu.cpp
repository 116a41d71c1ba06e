// The canvas's right-button menu: which of the menus the current object shows, how its items are
// named, checked, grayed and removed before it opens, the update rules of the context-menu commands,
// and the two commands handled here: renaming the current object and its colour code.

#include <cmath>
#include <cstdio>

#include "canvas/CanvasContextMenus.h"
#include "canvas/CanvasElementHost.h"
#include "canvas/CanvasInsertHost.h"
#include "canvas/MfcglView.h"
#include "canvas/MfcglViewHost.h"
#include "document/TimelineDoc.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/3DObjectPrimitive.h"
#include "elements/FlipbookPrimitive.h"
#include "outside/velmar2dcg/Velmar2dCGDLObject.h"
#include "outside/velmar2dcg/Velmar2dCGWnd.h"
#include "playout/FrameBuffer.h"
#include "scene/EditableMotionPath.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

constexpr uint32_t kHintRename = 13;
// Plug-in items are picked by these numbers when the click is on the main menu, a template field
// or a character; in the other cases the element's own type id is passed.
constexpr int32_t kPluginTypeMainMenu = 7;
constexpr int32_t kPluginTypeTemplateField = 30;
constexpr int32_t kPluginTypeCharacter = 4;
constexpr UINT kMainMenuObjectPopup = 32877;
constexpr UINT kMainMenuMixerPopup = 33250;
constexpr UINT kCmdShowMovieProperties = 33260;
constexpr UINT kCmdShowFlipbookProperties = 33252;
// FindPopup looks a popup up by its text, ampersand included, so these strings must match the
// loaded menus. The text-window and object menus place the ampersand differently.
constexpr const char* kMaskPopupText = "Mask&-To Layer";
constexpr const char* kObjectMaskPopupText = "Mask-To &Layer";

bool IsLockedKind(int kind) { return !CMfcglView::IsEditableKind(kind); }

// Playout levels up to 2 stay editable and 3 is the first that locks. A null node, or a host
// outside playout mode, counts as unlocked.
bool PlayoutLocked(CNode* node) {
  ICanvasViewHost& host = canvas::ViewHost();
  return node && host.IsPlayoutMode() && host.GetPlayoutLevel(node) > 2;
}

bool IsSoftMask(CPrimitive* e) { return e->GetSoftMask(); }

void SetSoftMaskOff(CPrimitive* e) { e->SetSoftMask(false); }

// A flipbook keeps this state in its own MaskObject field; the other elements answer through flag
// G.
bool IsMaskObject(CPrimitive* e) {
  if (auto* flipbook = dynamic_cast<CFlipbookPrimitive*>(e)) return flipbook->MaskObject;
  return e->GetFlagG();
}

// The mask layer items 41001 to 41007 and 41009 of an element.
void CheckMaskLayers(CanvasMenu& menu, CPrimitive* e) {
  // The whole mask value is compared with one bit, so at most one layer item is checked: a value
  // of 8 checks 41003, while 12 has two bits set and checks none.
  for (UINT i = 1; i <= 7; ++i) menu.Check(41000 + i, e->GetMaskBits() == (1u << i));
  menu.Check(41009, e->GetMaskOption());
}

void GrayPopup(CanvasMenu& menu, const char* text) {
  if (CanvasMenuItem* popup = menu.FindPopup(text)) popup->enabled = false;
}

// The document's current node wins, and the view's own pointer serves when there is no document or
// it has no current node. The result can still be null.
CNode* CurrentNodeOf(const CMfcglView& view) {
  CTimelineDoc* document = view.GetDocument();
  CNode* node = document ? document->GetCurrentNode() : nullptr;
  return node ? node : view.GetCurrentNodePtr();
}

}  // namespace

// Puts the object's name and type into the rename item, as in "Logo (type name)", and its
// description into 41019. With no element the rename item goes away and 41019 is left as loaded.
void CMfcglView::SetObjectMenuNames(CanvasMenu& menu, CPrimitive* element) {
  if (!element) {
    menu.Remove(kCmdRenameObject);
    return;
  }
  CNode* node = element->GetNode();
  const std::string name = node ? node->GetName() : std::string();
  menu.SetText(kCmdRenameObject, name + " (" + element->GetTypeName() + ")");
  const std::string description = element->GetDescription();
  if (description.empty())
    menu.Remove(41019);
  else
    menu.SetText(41019, description);
}

// Loads the text-window menu and adjusts it to the window's state, its template and its playout
// lock. A null window gives no menu, which sends OnRButtonDown to the main menu.
std::optional<CanvasMenu> CMfcglView::BuildTextWindowMenu(CWindow2D* window, bool withMaskItems) {
  if (!window) return std::nullopt;
  ICanvasMenuHost& host = canvas::MenuHost();
  CanvasMenu menu = CanvasMenu::Load(CanvasMenu::kTextWindow);
  SetObjectMenuNames(menu, window);
  // Normal and modified space are two views of one flag, so exactly one of them is checked.
  menu.Check(kCmdNormalSpace, window->m_bNormalSpace != 0);
  menu.Check(kCmdModifiedSpace, window->m_bNormalSpace == 0);
  menu.Check(kCmdUseSceneCamera, window->m_b3DTransform != 0);
  menu.Check(32966, window->m_bFrameShown != 0);
  menu.Enable(32966, m_bTextScrollState);
  menu.Check(33235, window->GetPositionLock());
  menu.Check(41148, window->m_nTemplateLock != 0);
  const int kind = window->GetWindowKind();
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  // This item needs a spline window and an idle channel; having no current channel counts as idle.
  menu.Enable(33155, kind == CWindow2D::kSpline && !(channel && channel->IsBusy()));
  if (withMaskItems) {
    CheckMaskLayers(menu, window);
  } else {
    GrayPopup(menu, kMaskPopupText);
    menu.Enable(41009, false);
  }
  const bool animates = kind == CWindow2D::kText || kind == CWindow2D::kCrawl || kind == CWindow2D::kRoll ||
                        kind == CWindow2D::kTypeOn;
  if (!animates) {
    menu.Enable(33193, false);
    menu.Enable(kCmdAdvancedTextEffects, false);
  } else if (window->m_bAnimatedElements) {
    menu.Check(33193, true);
    ElementPtr element = window->GetElementAtCaret();
    uint8_t in[512] = {}, out[512] = {};
    bool whole = false;
    // Only the return value matters here: the effect data copied into the two buffers is dropped,
    // and the check tells whether the element at the caret has effects to copy.
    menu.Check(kCmdAdvancedTextEffects, element && window->GetTextEffectsCopy(in, out, element.get(), &whole));
  }
  menu.Enable(33494, false);
  menu.Enable(33493, false);
  menu.Enable(kCmdShowEffectProgress, window->IsAnimatedTextKind());
  menu.Check(kCmdShowEffectProgress, window->IsAnimatedTextKind() && window->IsPlaying());
  CVelmar2dCGDLObject& engine = window->Engine().DLObject();
  // A non-null field means the caret is in a template, and this one pointer decides both the row
  // rules below and the plug-in type at the end.
  CLegacyRowBased* field = engine.InTemplate() ? engine.ActiveTemplate() : nullptr;
  if (field) {
    menu.Enable(33232, true);
    menu.Check(33232, host.GetShowTemplateDlg());
    if (m_TemplateBar.HasWindow()) {
      const int rows = engine.GetNumberOfRows();
      // Insertion stops at 999 rows and deletion at one, so at 1 row delete is grayed and at 999
      // rows insert is. The limits are applied only while the template bar has its window.
      if (rows > 998) menu.Enable(kCmdInsertRow, false);
      if (rows < 2) menu.Enable(kCmdDeleteRow, false);
    }
  } else {
    // Outside a template the squeeze and row items share one lock: either the window kind is not
    // editable or playout holds the node.
    const bool locked = IsLockedKind(kind) || PlayoutLocked(window->GetNode());
    for (UINT id : {kCmdSqueezeDialog, kCmdInsertRow, kCmdDeleteRow}) menu.Enable(id, !locked);
    menu.Enable(33232, false);
  }
  const ElementPtr current = window->GetElementAtCaret();
  // The most specific target wins: a template field, then a character at the caret, then the
  // window itself.
  const int32_t pluginType = field ? kPluginTypeTemplateField : current ? kPluginTypeCharacter : window->GetTypeId();
  host.AddPluginItems(menu, pluginType);
  return menu;
}

std::optional<CanvasMenu> CMfcglView::BuildObjectMenu(CPrimitive* element, bool withMaskItems) {
  if (!element) return std::nullopt;
  ICanvasMenuHost& host = canvas::MenuHost();
  CanvasMenu menu = CanvasMenu::Load(CanvasMenu::kObject);
  // An element may lack a node, a parent or a parent element; the hidden check then rests on the
  // element's own state alone. Only the direct parent is looked at, not the ancestors above it.
  CNode* parent = element->GetNode() ? element->GetNode()->GetParent() : nullptr;
  CPrimitive* parentElement = parent ? parent->GetPrimitive() : nullptr;
  // Hidden in the output: the element, or its parent's, is switched off.
  menu.Check(41038, !element->IsActive() || (parentElement && !parentElement->IsActive()));
  menu.Check(41027, element->IsCenterOfRotationShown());
  SetObjectMenuNames(menu, element);
  const int32_t type = element->GetTypeId();
  const bool image = element->IsImageElement();
  if (withMaskItems) {
    CheckMaskLayers(menu, element);
    menu.Enable(41010, image);
    menu.Check(41010, IsAlphaTrimmed(element));
  } else {
    GrayPopup(menu, kObjectMaskPopupText);
    menu.Enable(41009, false);
    menu.Enable(41010, false);
  }
  if (element->GetKind() == Kind3DObject) {
    menu.Enable(41114, true);
    menu.Check(41114, host.GetShow3DObjectDlg());
  } else {
    menu.Remove(41114);
  }
  if (type != Type3DTemplate) menu.Remove(41137);
  if (type == Type2DObject) {
    auto* picture = dynamic_cast<C2DObjectPrimitive*>(element);
    menu.Enable(33234, true);
    menu.Check(33234, host.GetShow2DObjectDlg());
    menu.Enable(33324, true);
    menu.Check(33324, IsBoundingBoxOn(element));
    menu.Check(41115, picture && picture->alphaBorderOff != 0);
    menu.Check(33511, IsMaskObject(element));
    menu.Check(41054, IsSoftMask(element));
    // For a 2D object the soft mask item shows its check but is grayed in this builder.
    menu.Enable(41054, false);
  } else {
    menu.Enable(33324, false);
    // Flipbooks and movies are exempt from this graying because their branches below set some of
    // the same items.
    if (type != Type2DObject && type != TypeFlipbook && type != TypeMovie) {
      for (UINT id : {33511u, 41054u, 41115u}) menu.Enable(id, false);
    }
    menu.Remove(33234);
    // The position counts from the menu as it stands after the removals above, so inserting before
    // them could put the item elsewhere.
    const size_t at = 2;  // where the properties items stand
    if (type == TypeMovie) {
      menu.InsertAt(at, CanvasMenuItem::Command(kCmdShowMovieProperties, "Show Movie Properties"));
      menu.Check(33511, IsMaskObject(element));
    } else if (type == TypeFlipbook) {
      menu.InsertAt(at, CanvasMenuItem::Command(kCmdShowFlipbookProperties, "Show Flipbook Properties"));
      menu.Check(33511, IsMaskObject(element));
      menu.Check(41054, IsSoftMask(element));
    }
  }
  // A squeeze-back element leaves the position lock item as the menu loaded it.
  if (type != TypeSqueezeBack) {
    menu.Enable(33236, true);
    menu.Check(33236, element->GetPositionLock());
  }
  CTimelineDoc* document = GetDocument();
  CSceneGraph* graph = document ? document->GetSceneGraph() : nullptr;
  CNode* node = element->GetNode();
  menu.Enable(33240, !(graph && node && graph->GetNextSelected(node)));
  menu.Enable(33241, m_bAnimationStateCopied);
  return menu;
}

// The menu is loaded with the items for every kind of pick and then pared down: a handle, a key
// point, or a segment with its bias handle. The tests run in that order and the first two return
// early.
CanvasMenu CMfcglView::BuildMotionPathMenu() const {
  CanvasMenu menu = CanvasMenu::Load(CanvasMenu::kMotionPathKey);
  menu.Remove(41053);
  CPrimitive* element = m_PathPick.node ? m_PathPick.node->GetPrimitive() : nullptr;
  auto* path = element ? dynamic_cast<CEditableMotionPath*>(element->GetMotionPath(true)) : nullptr;
  CEditableMotionPath::Segment* segment = path ? path->GetSelectedSegment() : nullptr;
  if (path && path->IsHandleSelected()) {
    menu.Remove(41039);
    menu.Remove(41040);
    // The popup is overwritten with a separator instead of being removed, so the items around it
    // keep a divider.
    if (CanvasMenuItem* mode = menu.FindPopup("&Interpolation Mode")) *mode = CanvasMenuItem::Separator();
    if (segment) {
      const PathPoint* handle = path->GetSelectedPoint();
      const bool moved = handle && segment->start && *handle != *segment->start;
      menu.Check(41041, moved ? segment->startBroken : segment->endBroken);
    }
    return menu;
  }
  if (path && path->IsKeyPointSelected()) {
    menu.Remove(41040);
    menu.Remove(41041);
    return menu;
  }
  // The mode items compare one stored value, so no more than one is checked; without a selected
  // segment they keep their loaded state.
  if (segment) {
    menu.Check(41051, segment->mode == CEditableMotionPath::Linear);
    menu.Check(41050, segment->mode == CEditableMotionPath::Spline);
    menu.Check(41052, segment->mode == CEditableMotionPath::Jump);
  }
  // Neither a handle nor a key point is selected from here on, so the items that belong to those
  // picks go.
  for (UINT id : {41039u, 41041u, 41042u, 41043u, 41044u, 41045u, 41046u, 41047u, 41061u}) menu.Remove(id);
  // Item 41053 was removed on entry and comes back here, at the top, for a bias handle alone.
  if (path && path->IsBiasHandleSelected()) {
    menu.Remove(41040);
    menu.InsertAt(0, CanvasMenuItem::Command(41053, "&Reset Acceleration"));
  }
  return menu;
}

CanvasMenu CMfcglView::BuildClipMenu(CPrimitive* clip) {
  CanvasMenu menu = CanvasMenu::Load(CanvasMenu::kClip);
  SetObjectMenuNames(menu, clip);
  ICanvasMenuHost::ClipLoadState state;
  // The load state is read only if the host reports it. Otherwise the three items are unchecked
  // and grayed; a known clip without video shows its checks but stays grayed.
  const bool known = canvas::MenuHost().GetClipLoadState(clip, &state);
  menu.Check(41058, known && state.alwaysLoad);
  menu.Check(41110, known && state.firstFrameOnLoad);
  menu.Check(41111, known && state.blackOnLoad);
  for (UINT id : {41058u, 41110u, 41111u}) menu.Enable(id, known && state.hasVideo);
  return menu;
}

// Chooses the menu from the current node: motion path first, then text window, then element type.
// No value means the caller should open the main menu, and mainWindowOwner turns true for clips
// alone.
std::optional<CanvasMenu> CMfcglView::ChooseContextMenu(bool* mainWindowOwner) {
  *mainWindowOwner = false;
  ICanvasMenuHost& host = canvas::MenuHost();
  CNode* node = CurrentNodeOf(*this);
  CPrimitive* element = node ? node->GetPrimitive() : nullptr;
  // Path editing outranks the element's own menu, both when the picked node is current and when it
  // is the parent of the current node. It is tested before the element, so a node without one
  // still gets the path menu.
  if (m_PathPick.editing && m_PathPick.node && (m_PathPick.node == node || (node && node->GetParent() == m_PathPick.node)))
    return BuildMotionPathMenu();
  if (!element) return std::nullopt;
  const int32_t type = element->GetTypeId();
  std::optional<CanvasMenu> menu;
  if (element->GetKind() == KindTextWindow) {
    auto* window = dynamic_cast<CWindow2D*>(element);
    // While the IME guard is set a null window is passed, which yields no menu. The direct return
    // skips AddPluginItems at the end, because the builder has already added them under a finer
    // type; falling through would add them twice.
    menu = BuildTextWindowMenu(m_bImeGuard ? nullptr : window, true);
    return menu;
  }
  switch (type) {
    case TypeGroup:
    case TypeSDMixer:
      menu = CanvasMenu::Load(CanvasMenu::kGenericObject);
      SetObjectMenuNames(*menu, element);
      menu->Append(CanvasMenuItem::FramePopup(type == TypeGroup ? kMainMenuObjectPopup : kMainMenuMixerPopup));
      break;
    case TypeCharacter3D:
    case TypeWavefront:
    case Type3DStudio:
    case Type2DObject:
    case TypeOrthoCamera:
    case TypePerspectiveCamera:
    case TypePositionalLight:
    case Type2DChar:
    case TypeFlipbook:
    case Type3DTemplate:
    case TypeMovie:
      menu = BuildObjectMenu(element, true);
      break;
    case TypeClip:
      menu = BuildClipMenu(element);
      *mainWindowOwner = true;
      break;
    case TypeProxyBased:
    case TypePluginObject: {
      CanvasMenu plugin = CanvasMenu::Load(CanvasMenu::kPluginObject);
      // The plug-in menu is returned directly, so no items are added under the type id. If the
      // host cannot build it, the main menu opens instead.
      if (!host.BuildPluginObjectMenu(plugin, *this)) return std::nullopt;
      return plugin;
    }
    default:
      return std::nullopt;
  }
  if (menu) host.AddPluginItems(*menu, type);
  return menu;
}

void CMfcglView::OnRButtonDown(UINT flags, POINT point) {
  ICanvasViewHost& viewHost = canvas::ViewHost();
  ICanvasMenuHost& host = canvas::MenuHost();
  if (viewHost.IsPlayoutMode()) return;
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  // A playing back-end channel without an output scene manager blocks the menu, and the plug-ins
  // do not see that click either.
  if (channel && IsBackEndChannel(channel) && channel->IsPlaying() && !channel->GetOutputSceneManager()) return;
  if (viewHost.IsHandledByPlugins(kMsgRButtonDown, flags, point)) return;
  // The click is stored before any menu opens, so a command run from the menu can read it. A click
  // refused above leaves the previous position in place.
  m_RightClickX = point.x;
  m_RightClickY = point.y;
  if (!host.HasMainWindow()) return;
  bool mainWindowOwner = false;
  std::optional<CanvasMenu> menu = ChooseContextMenu(&mainWindowOwner);
  if (!menu) {
    host.TrackMainMenu(point, kPluginTypeMainMenu);
    return;
  }
  const bool switched = host.SwitchToEnglishKeyboard(true);
  host.TrackMenu(*this, *menu, point, mainWindowOwner);
  // The keyboard is switched back only if the first call reported a change.
  if (switched) host.SwitchToEnglishKeyboard(false);
}

// ---- the update rules of the context-menu commands ----

void CMfcglView::OnUpdateContextMenuCommand(CCmdUI* cmd) {
  CTimelineDoc* document = GetDocument();
  CNode* node = document ? CurrentNodeOf(*this) : nullptr;
  CPrimitive* e = node ? node->GetPrimitive() : nullptr;
  // With no current element the command is left unmarked, so handled keeps its incoming value.
  if (!e) return;
  cmd->handled = true;
  CSceneGraph* graph = document->GetSceneGraph();
  // A missing graph counts as alternate blending, the mode in which soft masks and mask layers do
  // not exclude each other.
  const bool altBlend = !graph || graph->IsAltBlendMode(false);
  const bool camera = e->GetKind() == KindCamera;
  const bool image = e->IsImageElement();
  const UINT id = cmd->id;
  if (id == 33324) {
    double width = 0.0, height = 0.0;
    e->GetExtent(&width, &height);
    // An element with zero width or height has no box to show, so the item is grayed and unchecked
    // even if the box is on.
    const bool sized = width > 0.0 && height > 0.0;
    cmd->Enable(sized);
    cmd->SetCheck(sized && IsBoundingBoxOn(e) ? 1 : 0);
  } else if (id == 33511 || id == 41010) {
    cmd->Enable(image);
  } else if (id == 33512) {
    auto* window = e->GetKind() == KindTextWindow ? dynamic_cast<CWindow2D*>(e) : nullptr;
    ElementPtr element = window ? window->GetElementAtCaret() : nullptr;
    cmd->Enable(element != nullptr);
    cmd->SetCheck(element && element->m_bMasked ? 1 : 0);
  } else if (id == kCmdAdvancedTextEffects) {
    cmd->Enable(EditableTextWindow() != nullptr);
  } else if (id >= 41001 && id <= 41005) {
    const bool enabled = !camera && (altBlend || !IsSoftMask(e));
    cmd->Enable(enabled);
    // This rule changes the element as well as the item, so it takes effect when the menu state is
    // refreshed, without a click. It applies to a soft-masked element outside alternate blending;
    // cameras are left alone.
    if (!enabled && !camera) e->ToggleMaskLevel(0);
  } else if (id == 41006) {
    // The same condition as for 41001 to 41005, but without touching the element.
    cmd->Enable(!camera && !(IsSoftMask(e) && !altBlend));
  } else if (id == 41007) {
    const bool legacyOff = graph && graph->IsLegacyMaskDisabled();
    cmd->Enable(!camera && !legacyOff && !(IsSoftMask(e) && !altBlend));
  } else if (id == 41009) {
    // The mask option qualifies a chosen layer, so it stays grayed while the mask value is 0.
    cmd->Enable(e->GetMaskBits() != 0);
  } else if (id == 41054) {
    const bool enabled = image && (altBlend || e->GetMaskBits() == 0);
    cmd->Enable(enabled);
    // Another update with a side effect: outside alternate blending an element with a mask layer
    // loses its soft mask, as does one that is not an image.
    if (!enabled) SetSoftMaskOff(e);
  } else if (id == 41108) {
    cmd->Enable(e->GetKind() == Kind3DObject);
  } else if (id == 41115) {
    cmd->Enable(e->GetTypeId() == Type2DObject);
  }
}

// ---- rename and colour code ----

void CMfcglView::OnRenameObject() {
  CTimelineDoc* document = GetDocument();
  CNode* node = document ? CurrentNodeOf(*this) : nullptr;
  if (!node) return;
  std::string name = node->GetName();
  if (!canvas::MenuHost().RunStringEntry(kRenamePrompt, name, kMaxObjectName)) return;
  // A node's name is one line: a pasted line break would split the scene tree's item and its macro line.
  std::string typed;
  for (char c : name) {
    if (c != '\r' && c != '\n') typed += c;
  }
  // The name is set before the views are told, so they read the new one. "Lower\r\nThird" arrives
  // as "LowerThird", and an entry that is empty after stripping is stored as it is.
  node->SetName(typed);
  document->NotifyViews(nullptr, kHintRename, node);
  if (ICanvasMacros* macros = canvas::ViewHost().GetMacros(); macros && macros->IsMacroRecording())
    macros->RecordMacroLine("ActiveCanvas.Scene.ActiveObject.Name \"" + MacroNameText(typed) + "\"\r\n");
}

void CMfcglView::OnColourCodeObject() {
  CTimelineDoc* document = GetDocument();
  CSceneGraph* graph = document ? document->GetSceneGraph() : nullptr;
  CNode* node = graph ? CurrentNodeOf(*this) : nullptr;
  if (!node) return;
  // The current node only seeds the dialog. The colour goes to the selected nodes, so the current
  // one changes only if it is among them.
  COLORREF colour = COLORREF(node->GetUITextColor());
  if (!canvas::MenuHost().ChooseColour(colour)) return;
  for (CNode* selected = graph->GetNextSelected(nullptr); selected; selected = graph->GetNextSelected(selected))
    selected->SetUITextColor(int32_t(colour));
  // One notification after the loop covers the whole selection.
  document->NotifyViews(nullptr, 0, nullptr);
}

void CMfcglView::OnSave3DObject() {
  CNode* node = GetDocument() ? CurrentNodeOf(*this) : nullptr;
  // The cast is the type test: any other element, or none, ends the command silently.
  auto* model = node ? dynamic_cast<C3DObjectPrimitive*>(node->GetPrimitive()) : nullptr;
  if (!model || !canvas::ViewHost().HasMainFrame()) return;
  ICanvasInsertHost& files = canvas::InsertHost();
  const CanvasSaveDialog dialog{"Save Velmar 3DObject", files.GetAssetFolder("3D Objects"), node->GetName(),
                                "3D Object files (*.3do)", "3do"};
  std::string path;
  if (!files.RunSaveFileDialog(dialog, &path) || path.empty()) return;
  // Opening the file for reading tests whether it exists. It is closed again before the question
  // and the save.
  if (std::FILE* existing = std::fopen(path.c_str(), "rb")) {
    std::fclose(existing);
    if (!canvas::ElementHost().AskYesNo("Overwrite " + path + "?")) return;
  }
  if (!model->Save3DObjectFile(path)) canvas::ViewHost().ShowMessage("Couldn't create the file!");
}

void CMfcglView::InstallContextMenuCommands() {
  CCmdTarget::OnCommand(kCmdRenameObject, [this](UINT) { OnRenameObject(); });
  CCmdTarget::OnCommand(41108, [this](UINT) { OnSave3DObject(); });
  CCmdTarget::OnCommand(kCmdColourCodeObject, [this](UINT) { OnColourCodeObject(); });
  auto update = [this](CCmdUI* cmd) { OnUpdateContextMenuCommand(cmd); };
  // A new branch in OnUpdateContextMenuCommand has no effect until its id is registered, here or
  // in the range below.
  for (UINT id : {33324u, 33511u, 33512u, 33513u, 41009u, 41010u, 41054u, 41108u, 41115u})
    CCmdTarget::OnUpdate(id, update);
  CCmdTarget::OnUpdateRange(41001, 41007, update);
}

}  // namespace kesto
