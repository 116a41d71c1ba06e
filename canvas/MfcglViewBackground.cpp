// Backgrounds of the scene and of text windows (imported pictures, Delete Background, the Background
// menu), the replacement of a 3D object's geometry from a file, and the private messages with which the
// text windows' engine asks the canvas for picture and background objects.

#include <strings.h>

#include <cstdio>
#include <memory>
#include <string>

#include "canvas/CanvasInsertHost.h"
#include "canvas/CanvasOverlayHost.h"
#include "canvas/MfcglView.h"
#include "canvas/MfcglViewHost.h"
#include "document/TimelineDoc.h"
#include "document/UndoList.h"
#include "document/UndoSetBkg.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/3DObjectPrimitive.h"
#include "elements/Background.h"
#include "elements/FlipbookPrimitive.h"
#include "elements/ImageElementHost.h"
#include "outside/velmar2dcg/TaviskFile.h"
#include "platform/Paths.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/ObjectTable.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

// Writes to the macro only while a recording is running, so callers can pass their line without
// checking first. A host with no macro object is accepted too.
void RecordBackgroundLine(const std::string& line) {
  if (ICanvasMacros* macros = canvas::ViewHost().GetMacros(); macros && macros->IsMacroRecording())
    macros->RecordMacroLine(line);
}

// The warning of a failed load or restore, with the load's own error text after it.
void ShowLoadFailure(CTimelineDoc* document, const char* heading, const std::string& error) {
  // The heading comes first and the load's error text follows directly, so any separator has to be
  // part of the heading. With a document the warning goes through its host, otherwise through the
  // view host's plain message.
  const std::string message = std::string(heading) + error;
  if (document)
    document->Host().ShowTopMostWarning(message, "Kesto");
  else
    canvas::ViewHost().ShowMessage(message);
}

// The window gives up its ownership of a background read from its record, which an undo event takes.
CPrimitive* ReleaseOwnedBackground(CWindow2D& window, CPrimitive* object) {
  // Finds the entry by pointer identity. A background the window does not own falls through and is
  // returned unchanged, so callers can use the result either way.
  for (auto it = window.m_OwnedBackgrounds.begin(); it != window.m_OwnedBackgrounds.end(); ++it) {
    if (it->get() != object) continue;
    // release() has to come before erase(): erasing an entry that still held the pointer would
    // destroy the object the caller is about to hand on.
    CPrimitive* released = it->release();
    window.m_OwnedBackgrounds.erase(it);
    return released;
  }
  return object;
}

// Answers null for every kind but a picture. Callers can therefore pass one object and its kind
// through both ImageOf and ColourOf, and at most one of the two results is set.
C2DObjectPrimitive* ImageOf(CPrimitive* object, int32_t kind) {
  return kind == CVelmar2dCGWnd::bkgImage ? dynamic_cast<C2DObjectPrimitive*>(object) : nullptr;
}

// The counterpart of ImageOf: plain colours and ramps share the CBackground type, so both kinds
// pass here.
CBackground* ColourOf(CPrimitive* object, int32_t kind) {
  return kind == CVelmar2dCGWnd::bkgColour || kind == CVelmar2dCGWnd::bkgRamp ? dynamic_cast<CBackground*>(object)
                                                                               : nullptr;
}

// The background kind of the template being edited, or bkgNone when there is no active one. Read
// it before SetBKG, because an undo event needs the kind that was there before the change.
int32_t ActiveTemplateKind(CVelmar2dCGWnd& engine) {
  CLegacyRowBased* field = engine.DLObject().ActiveTemplate();
  return field ? field->m_nBkgMode : CVelmar2dCGWnd::bkgNone;
}

}  // namespace

// Hooks the two commands to this view. The menu command only opens the menu; what is picked there
// travels on as a command of its own, see OnBackgroundMenu.
void CMfcglView::InstallBackgroundCommands() {
  CCmdTarget::OnCommand(kCmdBackgroundMenu, [this](UINT) { OnBackgroundMenu(); });
  CCmdTarget::OnCommand(kCmdDeleteBackground, [this](UINT) { DeleteBackground(); });
}

// ---- pictures as backgrounds ----

std::unique_ptr<C2DObjectPrimitive> CMfcglView::LoadDroppedPicture(const std::string& path, bool fromTavisk,
                                                                   std::string* failure) {
  // Builds an image element from one of two sources: pixels of a Tavisk still, or a picture file
  // read through LoadImage. On failure it returns null and sets *failure, which must not be null.
  // The callers make the GL context current before they call it.
  auto image = std::make_unique<C2DObjectPrimitive>();
  if (fromTavisk) {
    CTaviskFile still(path, 1);
    // The file holds the top row first; the picture takes the bottom row first.
    const std::vector<uint32_t> rows = still.IsValid() ? still.GetImageRowsFromBottom(1) : std::vector<uint32_t>();
    // An invalid still and one without rows both end up as a null pointer here, so they share the
    // failure path below with pixels the element refuses.
    const uint32_t* pixels = rows.empty() ? nullptr : rows.data();
    if (!pixels || !image->SetImagePixels(pixels, int32_t(still.Width()), int32_t(still.Height()), true)) {
      *failure = kTaviskFailedText;
      return nullptr;
    }
    // A still is named by its host and path joined with a dot: host "srv" and path "a/b" give
    // "srv.a/b".
    const std::string name = canvas::InsertHost().GetTaviskHost() + "." + path;
    image->SetImageName(name.c_str());
    return image;
  }
  ReadNoPreMultiplySetting();
  // The last error text is emptied first, so that what is read after a failed load cannot be left
  // over from an earlier one.
  SetLastErrorText({});
  // The texture pool reads only picture files; anything else fails the load.
  if (!image->LoadImage(path, true)) {
    *failure = LastErrorText();
    return nullptr;
  }
  return image;
}

// Loads the picture, adjusts how it is drawn, then places it in the current text window (its
// template when that is being edited) or, without a text window, in the document. It returns false
// for a missing document, an empty path, no context or a failed load.
bool CMfcglView::ImportBackgroundImage(const std::string& path, int32_t mode, bool fromTavisk) {
  CTimelineDoc* document = GetDocument();
  if (document == nullptr || path.empty()) return false;
  // Remembers whether the context was already current; ReleaseCurrent gets this value on both
  // later exits, so a caller that had made it current is respected.
  const bool wasCurrent = IsContextCurrent();
  if (!wasCurrent && !MakeCurrent()) return false;
  CWindow2D* window = GetCurrentTextWindow();
  std::string failure;
  std::unique_ptr<C2DObjectPrimitive> image = LoadDroppedPicture(path, fromTavisk, &failure);
  if (!image) {
    // The context is given back before the warning appears, so it is not held while the message is
    // on screen.
    ReleaseCurrent(wasCurrent);
    ShowLoadFailure(document, kCreateFailedText, failure);
    return false;
  }
  // Centred pictures keep their own pixel aspect; a fitted one fills the area exactly.
  if (mode != kBackgroundCentred) image->SetPixelAspect(1.0);
  image->SetDrawMode(mode == kBackgroundCentred ? 1 : 0);
  // An imported background reaches two texels further into its texture, so that its edge rows are drawn
  // whole rather than blended with the texture's padding.
  float pictureW = float(image->imageWidth), pictureH = float(image->imageHeight);
  int32_t textureW = 0, textureH = 0;
  C2DObjectPrimitive::FitTextureSize(textureW, textureH, pictureW, pictureH, false);
  // Guards the divisions below against a texture size of zero. For a texture of 1024 by 512,
  // extentS grows by 2/1024 = 0.00195 and extentT by 2/512 = 0.0039.
  if (textureW > 0 && textureH > 0) {
    image->extentS += 2.0 / textureW;
    image->extentT += 2.0 / textureH;
  }

  if (window != nullptr) {
    CVelmar2dCGWnd& engine = window->Engine();
    const bool templateEditing = engine.m_bTemplateBkg;
    // The old kind and the objects shown are collected before SetBKG, which changes what the
    // window shows. Only one of shown and fieldShown is filled, depending on whether the template
    // is being edited.
    const int32_t oldKind = engine.m_nBkgMode;
    CPrimitive* shown = templateEditing ? nullptr : window->GetBackgroundObject();
    CPrimitive* fieldShown = templateEditing ? window->GetActiveTemplateBackground() : nullptr;
    const int32_t fieldKind = ActiveTemplateKind(engine);
    // A plain pointer is kept because image is moved into the window's list below, while the undo
    // event still has to name the picture.
    C2DObjectPrimitive* placed = image.get();
    if (engine.SetBKG(placed, CVelmar2dCGWnd::bkgImage)) {
      // The window owns what it shows, so the picture goes with the window; the undo event holds
      // whichever side is out.
      window->m_OwnedBackgrounds.push_back(std::move(image));
      // Ownership of the replaced background leaves the window here, otherwise the window and the
      // undo event would both hold it.
      CPrimitive* old = shown ? ReleaseOwnedBackground(*window, shown) : nullptr;
      if (templateEditing) {
        RecordTemplateBackground(*window, fieldShown, fieldKind, placed, CVelmar2dCGWnd::bkgImage, path);
      } else if (CUndoList* undo = document->GetUndoList()) {
        // Old and new sides come in pairs, colour first and then picture. If a ramp is replaced by
        // a picture, the old colour and the new picture are set and the other two are null.
        undo->Push(new CUndoSetBkg(ColourOf(old, oldKind), nullptr, ImageOf(old, oldKind), placed,
                                   CUndoSetBkg::kTargetTextWindow, oldKind, CVelmar2dCGWnd::bkgImage, path,
                                   window->GetNode()));
      }
    }
  } else {
    // Without a text window the picture is the scene's background, and release() hands the element
    // over to the document.
    document->SetBackground2DObject(image.release(), false);
  }
  ReleaseCurrent(wasCurrent);
  char line[1200];
  std::snprintf(line, sizeof line, "ActiveCanvas.Scene.ImportFile %s, \"%s\"\r\n",
                mode == kBackgroundCentred ? "otBkgCentered" : "otBkgSizeToFit", MacroNameText(path).c_str());
  RecordBackgroundLine(line);
  Invalidate();
  return true;
}

// Pushes the undo event for a change of the active template's background. It serves both import
// and removal: a removal passes a null placed and bkgNone. Call it after SetBKG, with old and
// oldKind read beforehand.
void CMfcglView::RecordTemplateBackground(CWindow2D& window, CPrimitive* old, int32_t oldKind, CPrimitive* placed,
                                          int32_t newKind, const std::string& name) {
  CTimelineDoc* document = GetDocument();
  CUndoList* undo = document ? document->GetUndoList() : nullptr;
  // This return comes before the old background is released, so without an undo list the window
  // goes on owning it.
  if (undo == nullptr) return;
  CPrimitive* out = old ? ReleaseOwnedBackground(window, old) : nullptr;
  undo->Push(new CUndoSetBkg(ColourOf(out, oldKind), ColourOf(placed, newKind), ImageOf(out, oldKind),
                             ImageOf(placed, newKind), CUndoSetBkg::kTargetTemplate, oldKind, newKind, name,
                             window.GetNode()));
}

// Removes the background of the active template while that is being edited, otherwise the window's
// own. The result is true only if there was a background and the engine accepted its removal; only
// then is an undo event made.
bool CMfcglView::RemoveTextWindowBackground(CWindow2D* window) {
  CTimelineDoc* document = GetDocument();
  if (window == nullptr || document == nullptr) return false;
  CVelmar2dCGWnd& engine = window->Engine();
  bool removed = false;
  if (engine.m_bTemplateBkg) {
    CPrimitive* fieldShown = window->GetActiveTemplateBackground();
    const int32_t fieldKind = ActiveTemplateKind(engine);
    // The null test comes first, so the engine is not called when the template shows no
    // background.
    removed = fieldShown != nullptr && engine.SetBKG(nullptr);
    if (removed) RecordTemplateBackground(*window, fieldShown, fieldKind, nullptr, CVelmar2dCGWnd::bkgNone, {});
  } else if (CPrimitive* shown = window->GetBackgroundObject()) {
    const int32_t oldKind = engine.m_nBkgMode;
    removed = engine.SetBKG(nullptr);
    // The event holds the removed background from now on (the window gives up a record's own).
    if (removed) {
      CPrimitive* old = ReleaseOwnedBackground(*window, shown);
      if (CUndoList* undo = document->GetUndoList())
        undo->Push(new CUndoSetBkg(ColourOf(old, oldKind), nullptr, ImageOf(old, oldKind), nullptr,
                                   CUndoSetBkg::kTargetTextWindow, oldKind, CVelmar2dCGWnd::bkgNone, std::string(),
                                   window->GetNode()));
    }
  }
  Invalidate();
  return removed;
}

// A null node, or one whose element is not a text window, gives false and changes nothing.
bool CMfcglView::DeleteWindowBackground(CNode* node) {
  auto* window = node != nullptr ? dynamic_cast<CWindow2D*>(node->GetPrimitive()) : nullptr;
  return window != nullptr && RemoveTextWindowBackground(window);
}

// Only a show command of 0 has an effect, and only on a visible bar; other values do nothing.
void CMfcglView::ShowTemplateBar(int32_t showCommand) {
  ICanvasViewHost& host = canvas::ViewHost();
  if (showCommand == 0 && host.IsTemplateBarVisible()) host.HideTemplateBar();
}

// A current text window takes precedence, and the scene's background is touched only when there is
// none. The command is recorded for macros in either case, even if nothing was there to delete.
void CMfcglView::DeleteBackground() {
  CTimelineDoc* document = GetDocument();
  if (CWindow2D* window = GetCurrentTextWindow()) {
    RemoveTextWindowBackground(window);
  } else if (document != nullptr) {
    // The document has separate setters for colours and pictures, so the current kind decides
    // which one is cleared.
    const int32_t kind = document->GetBackgroundKind();
    if (kind == CVelmar2dCGWnd::bkgColour || kind == CVelmar2dCGWnd::bkgRamp)
      document->SetBackground(nullptr, false);
    else if (kind == CVelmar2dCGWnd::bkgImage)
      document->SetBackground2DObject(nullptr, false);
    Invalidate();
  }
  RecordMacroCommand(int32_t(kCmdDeleteBackground), 0, 0);
}

// When it returns false neither output is written, so callers must test the result first. Either
// pointer may be null if that value is not wanted.
bool CMfcglView::GetCanvasColour(COLORREF* colour, bool* checker) const {
  if (!m_bDefaultBackground) return false;
  if (colour) *colour = m_BackgroundColor;
  if (checker) *checker = m_bCheckerBackground;
  return true;
}

void CMfcglView::OnBackgroundMenu() {
  const UINT chosen = canvas::OverlayHost().RunBackgroundMenu(*this);
  // The choice is sent as an ordinary command, so it runs through the same handlers as one issued
  // elsewhere. Zero means that there is nothing to run.
  if (chosen != 0) OnCmdMsg(chosen, CN_COMMAND, nullptr);
}

// ---- 3D objects ----

bool CMfcglView::ReplaceObjectFromFile(CNode* node, const std::string& path, bool strips, bool keepTextures) {
  // A null node counts as done: the file is not read and no message appears.
  if (node == nullptr) return true;
  ICanvasInsertHost& host = canvas::InsertHost();
  const std::string title = Paths::FileTitle(path);
  // The list is emptied before the file is read, so that the report at the end covers this load
  // alone.
  if (!keepTextures) host.ClearMissingTextures();
  const bool wasCurrent = IsContextCurrent();
  if (!wasCurrent && !MakeCurrent()) return false;
  // The file is read into a temporary element. The node's own element stays untouched until the
  // read has produced a model, so an unreadable file leaves the old geometry in place.
  std::unique_ptr<CPrimitive> read(Create3DObjectPrimitive(path, strips, keepTextures));
  auto* loaded = dynamic_cast<C3DObjectPrimitive*>(read.get());
  if (loaded == nullptr || !loaded->model) {
    ReleaseCurrent(wasCurrent);
    char text[1100];
    std::snprintf(text, sizeof text, kImportFailedText, path.c_str());
    canvas::ViewHost().ShowMessage(text);
    return false;
  }
  auto* target = dynamic_cast<C3DObjectPrimitive*>(node->GetPrimitive());
  bool replaced = false;
  if (target != nullptr) {
    // The old title is taken now because modelPath is overwritten below, and the renaming test
    // needs it.
    const std::string oldTitle = Paths::FileTitle(target->modelPath);
    try {
      if (!keepTextures) target->ReleaseTextures();
      target->TakeModel(std::move(loaded->model));
      // The path is stored only after TakeModel has returned, so if that throws, modelPath still
      // names the old file.
      target->modelPath = path;
      replaced = true;
    } catch (const std::exception&) {
      ReleaseCurrent(wasCurrent);
      canvas::ViewHost().ShowMessage(kReplaceFailedText);
      return false;
    }
    // A node still named after its old file, ignoring case, follows the new one: "Cube" with the
    // old title "cube" is renamed. A node the user named differently keeps its name.
    if (!oldTitle.empty() && strcasecmp(node->GetName().c_str(), oldTitle.c_str()) == 0) node->SetName(title);
  }
  // The model has been moved out by now; the rest of the temporary element is destroyed while the
  // context is still current.
  read.reset();
  ReleaseCurrent(wasCurrent);
  if (replaced) {
    if (!keepTextures) host.ReportMissingTextures(Paths::FileName(path));
    if (CTimelineDoc* document = GetDocument()) document->NotifyViews(nullptr, kHintContent, node);
    SnapNodeToGrid(node);
  }
  Invalidate();
  return true;
}

// ---- the 2D object dialog ----

void CMfcglView::UpdateObjectDialogs(CNode* node, CPrimitive* element) {
  // Points the 2D object dialog at the given node and element, or clears both when the element is
  // null or of another type. OnBrowserItemDropped calls it again after a drop on the dialog's
  // node, since the element may have been swapped.
  if (element != nullptr && element->GetTypeId() == Type2DObject) {
    m_p2DObjectDialogNode = node;
    m_p2DObjectDialogElement = element;
    // The window is created only once, and only if the preference is set; it defaults to 0, which
    // means no dialog.
    if (!m_2DObjectDlg.HasWindow() && OutputHost().GetPreference("SHOW 2DOBJECT DLG", 0)) m_2DObjectDlg.Create(true);
  } else {
    HideObjectDialog();
  }
  // The template bar belongs to text windows, so it goes away as soon as something else, or
  // nothing, is selected.
  if ((element == nullptr || element->GetTypeId() != TypeWindow2D) && canvas::ViewHost().IsTemplateBarVisible())
    canvas::ViewHost().HideTemplateBar();
}

void CMfcglView::HideObjectDialog() {
  m_p2DObjectDialogNode = nullptr;
  m_p2DObjectDialogElement = nullptr;
}

// ---- the engine's messages ----

size_t CMfcglView::EmbeddedImageMemory(const CWindow2D& window) {
  // Adds up the estimates of the table's picture elements. Empty entries and objects of other
  // types add nothing.
  size_t total = 0;
  for (const auto& [key, entry] : window.m_ObjectTable.m_Map)
    if (entry && entry->m_pData)
      if (auto* image = dynamic_cast<C2DObjectPrimitive*>(entry->m_pData->object.get()))
        total += size_t(image->GetMemoryEstimate());
  return total;
}

// Has two modes. With create false, the pictures already held get their resources restored; with
// create true, each picture entry receives a new element. If the context cannot be made current,
// nothing is changed.
void CMfcglView::BindEmbeddedImages(CWindow2D& window, bool create) {
  const bool wasCurrent = IsContextCurrent();
  if (!wasCurrent && !MakeCurrent()) return;
  for (auto& [key, entry] : window.m_ObjectTable.m_Map) {
    if (!entry || !entry->m_pData || entry->m_pData->kind != CEmbeddedObjectWords::kImage) continue;
    CEmbeddedObjectWords& words = *entry->m_pData;
    auto* held = dynamic_cast<C2DObjectPrimitive*>(words.object.get());
    if (!create) {
      if (held) held->RestoreResources();
      continue;
    }
    // An element of the entry's own, showing the picture the entry had (a copied table shares them).
    auto made = std::make_shared<C2DObjectPrimitive>();
    // An entry that held no picture still gets an element, just an empty one. Assigning it below
    // drops only this entry's share of the old element, so other tables sharing it are not
    // disturbed.
    if (held) made->CopyImage(held);
    words.object = std::move(made);
    entry->m_bChanged = true;
  }
  ReleaseCurrent(wasCurrent);
}

// With onlyWhenNeeded set, an object that still has its data is left alone; otherwise it is
// reloaded regardless. Exceptions derived from std::exception are caught here and shown as a
// warning, so they do not reach the engine.
void CMfcglView::RestoreEngineObject(CPrimitive& object, bool onlyWhenNeeded) {
  const bool wasCurrent = IsContextCurrent();
  if (!wasCurrent && !MakeCurrent()) return;
  try {
    auto* image = dynamic_cast<C2DObjectPrimitive*>(&object);
    if (onlyWhenNeeded) {
      // Pictures are judged by their image data, all other objects by their media, and each is
      // restored through the matching call.
      const bool whole = image ? image->HasImageData() : object.HasMedia();
      if (!whole) {
        if (image)
          image->RestoreResources();
        else
          object.ReloadMedia();
      }
    } else if (image) {
      // A full reload: the picture is given back and read again.
      image->ReleaseResources(true, true);
      image->RestoreResources();
    } else {
      object.UpdateMedia(true, true);
      object.ReloadMedia();
    }
  } catch (const std::exception& error) {
    ReleaseCurrent(wasCurrent);
    ShowLoadFailure(GetDocument(), kRestoreFailedText, error.what());
    return;
  }
  ReleaseCurrent(wasCurrent);
}

// Registers the handlers under this view's receiver and does nothing while the hub or receiver is
// missing. Pointers travel as plain integers in wParam and lParam, so the sender must pass exactly
// the type that is cast back here: a CPrimitive pointer where a dynamic_cast follows.
void CMfcglView::InstallBackgroundMessages() {
  MessageHub* hub = GetMessageHub();
  if (!hub || !m_receiver) return;
  hub->SetHandler(m_receiver, kMsgImportPendingBackground, [this](Message& m) {
    // The path does not fit in the message, so it waits in m_strPendingBackgroundPath, which a
    // browser drop with Alt held fills. wParam carries the mode and a nonzero lParam marks a
    // Tavisk still.
    ImportBackgroundImage(m_strPendingBackgroundPath, int32_t(m.wParam), m.lParam != 0);
    return LRESULT(0);
  });
  // The grid queries (MfcglViewOverlays.cpp): two ints each, either may be none.
  hub->SetHandler(m_receiver, kMsgGridSpacing, [this](Message& m) {
    return OnGridSpacing(reinterpret_cast<int32_t*>(m.wParam), reinterpret_cast<int32_t*>(m.lParam));
  });
  hub->SetHandler(m_receiver, kMsgGridOrigin, [this](Message& m) {
    return OnGridOrigin(reinterpret_cast<int32_t*>(m.wParam), reinterpret_cast<int32_t*>(m.lParam));
  });
  // A nonzero lParam asks for one picture and wins over wParam; otherwise wParam names a text
  // window whose embedded pictures are added up. Objects of the wrong type give 0.
  hub->SetHandler(m_receiver, kMsgImageMemory, [](Message& m) {
    if (m.lParam) {
      auto* image = dynamic_cast<C2DObjectPrimitive*>(reinterpret_cast<CPrimitive*>(m.lParam));
      return LRESULT(image ? image->GetMemoryEstimate() : 0);
    }
    auto* window = dynamic_cast<CWindow2D*>(reinterpret_cast<CPrimitive*>(m.wParam));
    return LRESULT(window ? EmbeddedImageMemory(*window) : 0);
  });
  hub->SetHandler(m_receiver, kMsgBindImageMap, [this](Message& m) {
    auto* window = dynamic_cast<CWindow2D*>(reinterpret_cast<CPrimitive*>(m.wParam));
    // lParam is the address of a bool, not the flag itself, so zero means it is absent and the
    // request is refused.
    const auto* create = reinterpret_cast<const bool*>(m.lParam);
    if (!window || !create) return LRESULT(0);
    BindEmbeddedImages(*window, *create);
    return LRESULT(1);
  });
  // Returns a new element that nothing here keeps, so it is the receiver's to manage. An unknown
  // code gives null.
  hub->SetHandler(m_receiver, kMsgCreateEmbeddedElement, [](Message& m) {
    CPrimitive* made = nullptr;
    // The engine's codes of embedded pictures: 1 a still, 9 a flipbook, 10 a movie.
    if (m.wParam == CEmbeddedObjectWords::kImage)
      made = new C2DObjectPrimitive();
    else if (m.wParam == CEmbeddedObjectWords::kFlipbook)
      made = new CFlipbookPrimitive();
    else if (m.wParam == CEmbeddedObjectWords::kMovie)
      made = canvas::InsertHost().CreateMovieElement();
    if (made && m.lParam) made->SetObjectValue(13, 0, reinterpret_cast<void*>(m.lParam), 0);
    return LRESULT(made);
  });
  hub->SetHandler(m_receiver, kMsgRestoreEngineObject, [this](Message& m) {
    auto* object = reinterpret_cast<CPrimitive*>(m.lParam);
    if (!object) return LRESULT(0);
    RestoreEngineObject(*object, m.wParam != 0);
    return LRESULT(1);
  });
  hub->SetHandler(m_receiver, kMsgReloadImage, [](Message& m) {
    if (auto* image = dynamic_cast<C2DObjectPrimitive*>(reinterpret_cast<CPrimitive*>(m.wParam)))
      image->SetObjectValue(13, 0, reinterpret_cast<void*>(m.lParam));
    return LRESULT(1);
  });
  // Two pictures are compared by content. If either is null the answer is 1 only when both are, so
  // a picture against nothing gives 0.
  hub->SetHandler(m_receiver, kMsgImagesEqual, [](Message& m) {
    auto* a = dynamic_cast<C2DObjectPrimitive*>(reinterpret_cast<CPrimitive*>(m.wParam));
    auto* b = dynamic_cast<C2DObjectPrimitive*>(reinterpret_cast<CPrimitive*>(m.lParam));
    return LRESULT(a && b ? !a->DiffersFrom(*b) : a == b);
  });
  // Copies into the given target, or into a new background when there is none, and returns
  // whichever was used. A null source leaves the target as it is, and copying an object onto
  // itself is skipped.
  hub->SetHandler(m_receiver, kMsgCopyBackground, [](Message& m) {
    auto* source = reinterpret_cast<CBackground*>(m.wParam);
    auto* target = reinterpret_cast<CBackground*>(m.lParam);
    if (target == nullptr) target = new CBackground(0, 0, 1.0f);
    if (source != nullptr && source != target) target->CopyFrom(*source);
    return LRESULT(target);
  });
  hub->SetHandler(m_receiver, kMsgBackgroundSize,
                  [](Message& m) { return LRESULT(m.lParam != 0 ? sizeof(CBackground) : 0); });
  hub->SetHandler(m_receiver, kMsgBackgroundsEqual, [](Message& m) {
    auto* a = reinterpret_cast<CBackground*>(m.wParam);
    auto* b = reinterpret_cast<CBackground*>(m.lParam);
    return LRESULT(a && b ? !a->Differs(*b) : a == b);
  });
  // Unlike kMsgCopyBackground, this one creates nothing: both sides must exist, and the record is
  // overwritten in place.
  hub->SetHandler(m_receiver, kMsgUpdateBackgroundRecord, [](Message& m) {
    auto* source = reinterpret_cast<CBackground*>(m.wParam);
    auto* record = reinterpret_cast<CBackground*>(m.lParam);
    if (source && record && source != record) record->CopyFrom(*source);
    return LRESULT(1);
  });
  hub->SetHandler(m_receiver, kMsgRemoveNode, [this](Message& m) {
    auto* node = reinterpret_cast<CNode*>(m.lParam);
    CSceneGraph* graph = GetActiveSceneGraph();
    // Nodes outside the active scene graph are refused with 0, so RemoveNode is called only on the
    // graph that holds the node.
    if (node == nullptr || graph == nullptr || !graph->ContainsNode(node)) return LRESULT(0);
    // The views are told before the removal, while the node still exists and they can drop their
    // references to it.
    if (CTimelineDoc* document = GetDocument()) document->NotifyViews(nullptr, kHintNodeDeleted, node);
    graph->RemoveNode(node, true, false);
    return LRESULT(1);
  });
}

}  // namespace kesto
