// Text typed on the canvas: characters go to the selected text window through its engine, to a picture
// of the document's RGB bitmap font, or to a new 3D character at the 3D caret (inside the selected 3D
// template when there is one). The input method's composition is typed into the same target and
// replaced by backspacing while it changes.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "canvas/CanvasProjection.h"
#include "canvas/MfcglView.h"
#include "canvas/MfcglViewHost.h"
#include "document/TimelineDoc.h"
#include "document/UndoList.h"
#include "document/undo/UndoAddNode.h"
#include "document/undo/UndoDelNode.h"
#include "document/undo/UndoEditText.h"
#include "elements/3DTemplate.h"
#include "elements/CharacterPrimitive.h"
#include "outside/velmar2dcg/LegacyRowBased.h"
#include "outside/velmar2dcg/WordManager.h"
#include "platform/GlyphOutline.h"
#include "playout/FrameBuffer.h"
#include "scene/Node.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"
#include "text_geometry/FontData.h"

namespace kesto {

namespace {

constexpr int32_t kTextViewTop = 1;
constexpr int32_t kTextViewLeft = 3;
// Typed 3D characters are placed on the plane z = -2, except in the top and left views, which have
// planes of their own in ScenePointUnder.
constexpr double kTextDepth = -2.0;
constexpr UINT kBackspace = 8;
constexpr UINT kEnter = 13;
constexpr UINT kEscape = 27;
constexpr UINT kSpace = 32;

// UTF-16 writes code points above 0xFFFF as two units, a high one followed by a low one.
// Type3DCharacter uses these two tests to join them.
bool IsHighSurrogate(UINT ch) { return ch >= 0xD800 && ch <= 0xDBFF; }
bool IsLowSurrogate(UINT ch) { return ch >= 0xDC00 && ch <= 0xDFFF; }

// Encodes one code point as one to four bytes, with the leading byte carrying the length. For
// example 0x20AC takes the three-byte branch and gives E2 82 AC. Surrogates are not rejected, so
// callers should pass joined code points.
std::string Utf8Of(uint32_t code) {
  std::string out;
  if (code < 0x80) {
    out.push_back(char(code));
  } else if (code < 0x800) {
    out.push_back(char(0xC0 | (code >> 6)));
    out.push_back(char(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(char(0xE0 | (code >> 12)));
    out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(char(0x80 | (code & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (code >> 18)));
    out.push_back(char(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(char(0x80 | (code & 0x3F)));
  }
  return out;
}

// The language code a keyboard name starts with, in lower case ("ko" of "ko_KR").
bool LanguageIs(const std::string& name, const char* language) {
  // The language argument must be in lower case, since only the name is lowered before comparing.
  const size_t n = std::strlen(language);
  if (name.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(name[i])) != language[i]) return false;
  // The code must end where the letters end: "ko" and "ko_KR" match "ko", while "kok_IN" does not.
  return name.size() == n || !std::isalpha(static_cast<unsigned char>(name[n]));
}

void NewStyleGuid(EFFPAR& effects) {
  // One generator serves the whole run and is seeded once, on the first call.
  static std::mt19937_64 random{std::random_device{}()};
  for (size_t i = 0; i < sizeof effects.m_StyleGuid; i += 8) {
    const uint64_t word = random();
    // The last copy is cut to the bytes that remain, so a size that is no multiple of 8 is not
    // overrun.
    std::memcpy(effects.m_StyleGuid + i, &word, std::min<size_t>(8, sizeof effects.m_StyleGuid - i));
  }
}

}  // namespace

// ---- pending undo events ----

void CMfcglView::DiscardPendingUndo() {
  m_pPendingKeyframeUndo.reset();
  m_pPendingTextUndo.reset();
  m_pPendingAlignUndo.reset();
  m_pPendingAlignSizeUndo.reset();
  m_pPendingReplaceUndo.reset();
}

// Pushes one undo event for each engine step, so that undoing in the document matches the engine's
// own steps one for one. The events of one call carry the same edit code. A window without a node
// pushes none but still refreshes the status.
void CMfcglView::RecordTextEdits(CWindow2D* window, int32_t count) {
  CTimelineDoc* document = GetDocument();
  if (!window || !document || !document->GetUndoList()) return;
  CNode* node = window->GetNode();
  CVelmar2dCGDLObject& engine = window->Engine().DLObject();
  (void)engine.EntryAddedToUndoList();
  for (int32_t i = 0; node && i < count; ++i) {
    auto* event = new CUndoEditText(node);
    // The edit code is set before Describe, so the event is complete when it is described.
    event->SetEditCode(engine.LastEditCode());
    event->Describe();
    document->GetUndoList()->Push(event);
  }
  RefreshStatusAfterEdit(window);
}

// ---- the keyboard's language ----

bool CMfcglView::IsKoreanKeyboard() const {
  // An unknown keyboard is no Korean one: the Korean rules replace the composition as it is typed.
  return LanguageIs(canvas::ViewHost().GetKeyboardLanguage(), "ko");
}

// ---- WM_CHAR and WM_DEADCHAR ----

void CMfcglView::OnDeadChar() {
  // Units left over from an earlier key are dropped, so OnChar will not take them for the
  // character the dead key produces.
  m_bDeadKeyPending = true;
  m_nUnicodeChars = 0;
}

// Settles which character was really meant, using the input mode and the stored units, and then
// sends it to one of three targets: the current text window, an RGB bitmap font picture, or a 3D
// character. The order matters, since an earlier target keeps the later ones from seeing the
// character.
void CMfcglView::OnChar(UINT ch, UINT repeat, UINT flags) {
  ICanvasViewHost& host = canvas::ViewHost();
  if (!host.HasMainFrame()) return;
  // The numeric-pad Enter reads the typed message number and types nothing.
  if (ch == kEnter && (flags & kKeyDataExtended) && host.IsNumLockOn()) {
    // An exact comparison: a pending mode combined with other mode bits is left as it is.
    if (m_nInputMode == kInputUnicodePending) m_nInputMode = 0;
    host.PostReadTypedNumber();
    return;
  }
  if (m_nInputMode != 0) {
    if (m_nInputMode & kInputUnicodePending) {
      // A unit stored from the key event takes the place of the character in the message. With no
      // stored unit the message's own character is used, which is what OnImeComposition relies on.
      if (m_nUnicodeChars > 0 && m_UnicodeChars[0] != 0) {
        ch = m_UnicodeChars[0];
        // With the word manager enabled, the remaining units move up and wait for the next
        // character message. Without it the first unit is used and the rest are dropped.
        if (CWordManager::Enabled && m_nUnicodeChars > 1) {
          std::memmove(&m_UnicodeChars[0], &m_UnicodeChars[1], sizeof(char16_t) * size_t(m_nUnicodeChars - 1));
          --m_nUnicodeChars;
        } else {
          m_nUnicodeChars = 0;
          m_UnicodeChars[0] = 0;
        }
      }
      if (ch > 255) flags |= kCharTranslated;
    } else {
      // Only codes 33 to 125 go through the keyboard map, so control characters, the space and
      // anything above pass unchanged.
      const UINT mapped = ch >= 33 && ch <= 125 ? host.MapCharToKeyCode(ch) : ch;
      if (mapped != ch) flags |= kCharTranslated;
      ch = mapped;
    }
    // The one-character translation mode ends with this character: the mode is cleared, the pane
    // is hidden, and a running macro recording gets the matching line.
    if (m_nInputMode & kInputTranslateOnce) {
      m_nInputMode = 0;
      host.ShowTranslationPane(false);
      if (ICanvasMacros* macros = host.GetMacros(); macros && macros->IsMacroRecording())
        macros->RecordMacroLine("ActiveCanvas.TranslationMode False\r\n");
    }
  }
  // While m_bImeGuard is set a selected text window is passed over, and the character goes on to
  // the bitmap font or 3D text.
  if (!m_bImeGuard) {
    if (CWindow2D* window = GetCurrentTextWindow()) {
      m_bTextEntryActive = true;
      TypeInTextWindow(window, ch, repeat, flags);
      return;
    }
  }
  m_bTextEntryActive = false;
  CTimelineDoc* document = GetDocument();
  bool hasRgbFont = false;
  const std::string file = host.RgbCharacterFile(document, ch, &hasRgbFont);
  // With an RGB font in use this branch handles the character completely: it either imports the
  // picture or reports it missing, and does not fall through to 3D text.
  if (hasRgbFont) {
    if (!file.empty()) {
      const size_t slash = file.find_last_of("/\\");
      std::string title = slash == std::string::npos ? file : file.substr(slash + 1);
      // Strips the extension for the title, so "fonts/A.png" becomes "A". A name whose only dot
      // comes first, such as ".png", is kept whole.
      if (const size_t dot = title.find_last_of('.'); dot != std::string::npos && dot > 0) title.resize(dot);
      if (ImportImageFile(file, title, kSourceFile, false)) return;
    }
    char text[96];
    std::snprintf(text, sizeof text, kRgbCharacterMissingText, int(ch & 0xFF), int(ch));
    host.SetStatusText(text);
    return;
  }
  if (!host.IsAutomationUi()) Type3DCharacter(ch, repeat, flags);
}

// ---- the input method ----

LRESULT CMfcglView::OnImeStartComposition() {
  if (LanguageIs(canvas::ViewHost().GetKeyboardLanguage(), "ja")) canvas::ViewHost().SetCanvasFocus();
  return 0;
}

LRESULT CMfcglView::OnImeEndComposition() {
  (void)OnImeFinish();
  return 0;
}

// Takes the final string of the input method. Without an input dialog and window the text is typed
// directly as a finished composition; otherwise it is put into the input window and OnImeFinish
// feeds it from there.
LRESULT CMfcglView::OnImeResult(const std::u16string& text) {
  // Composing with an empty string backspaces the provisional text away, so the final text
  // replaces it and is not added after it.
  if (m_bImeComposing) (void)OnImeComposition(0, std::u16string(), false, false);
  if (!m_pImeDialog || !m_hImeWnd) return OnImeComposition(text.empty() ? 0 : text[0], text, true, false);
  canvas::ViewHost().SetImeText(m_hImeWnd, text.substr(0, CVelmar2dCGWnd::kMaxTypedText));
  return OnImeFinish();
}

// Ends a composition. Text still waiting in the dialog is fed to the canvas only if it was not
// already typed as a composition and the keyboard is not Korean, which prevents characters from
// appearing twice.
LRESULT CMfcglView::OnImeFinish() {
  ICanvasViewHost& host = canvas::ViewHost();
  if (!m_pImeDialog) {
    m_bImeComposing = false;
    m_nImeLength = 0;
    return 0;
  }
  if (!m_bImeComposing && !IsKoreanKeyboard()) {
    // Fed to anything but a text window, the characters leave the selection alone.
    const bool guarded = m_bImeGuard;
    if (!m_bImeGuard) m_bImeGuard = GetCurrentTextWindow() == nullptr;
    const std::string language = host.GetKeyboardLanguage();
    host.FeedImeText(m_pImeDialog, LanguageIs(language, "ja") || LanguageIs(language, "zh"));
    // The guard returns to its earlier value, so later keystrokes are routed as before the feed.
    m_bImeGuard = guarded;
  }
  m_bImeComposing = false;
  m_nImeLength = 0;
  host.ClearImeText(m_pImeDialog);
  return 0;
}

// Replaces the previous composition with the new string. If the first call brings one unit and the
// second brings two, the second call sends one backspace and then types both units. With result
// set the text is final and the next call leaves it in place.
LRESULT CMfcglView::OnImeComposition(UINT ch, const std::u16string& composed, bool result, bool insertChar) {
  const std::u16string text = composed.substr(0, CVelmar2dCGWnd::kMaxTypedText);
  if (!m_bImeGuard) {
    CTimelineDoc* document = GetDocument();
    CNode* node = document ? document->GetCurrentNode() : nullptr;
    CPrimitive* element = node ? node->GetPrimitive() : nullptr;
    // Anything but a text window as the current element sets the guard, so the backspaces and the
    // new characters reach the same bitmap or 3D target.
    m_bImeGuard = !element || element->GetKind() != KindTextWindow;
  }
  const size_t n = text.size();
  // The previous composition leaves its target by simulated backspaces, one for each unit it typed
  // (a conversion may change the length, so the new string's length would leave or eat characters).
  (void)insertChar;
  if (m_bImeComposing) {
    for (size_t i = 0; i < m_nImeLength; ++i) {
      // The override surrounds only the simulated key press and is switched off before the
      // character message is handled.
      CLegacyRowBased::M_bShiftOverride = true;
      OnKeyDown(kBackspace, 1, 0);
      CLegacyRowBased::M_bShiftOverride = false;
      OnChar(kBackspace, 1, 0);
      if (m_nInputMode == kInputUnicodePending) m_nInputMode = 0;
    }
  }
  m_bImeComposing = false;
  m_nImeLength = 0;
  (void)ch;
  if (n > 0) {
    const int32_t mode = m_nInputMode;
    for (char16_t unit : text) {
      // The mode is set afresh for each unit because OnChar can change it, and it is set to the
      // pending value alone so that a one-character translation mode is not used up here. Clearing
      // the unit count makes OnChar take the unit passed to it.
      m_nInputMode = kInputUnicodePending;
      m_nUnicodeChars = 0;
      OnChar(unit, 1, 0);
    }
    // The user's own input mode comes back after the loop.
    m_nInputMode = mode;
    m_bImeComposing = true;
    // Counts UTF-16 units, not visible characters, because each unit went through OnChar once and
    // is taken back by one backspace.
    m_nImeLength = n;
  }
  if (result) {
    // Forgetting the length makes the text permanent: the next composition has nothing to
    // backspace.
    m_bImeComposing = false;
    m_nImeLength = 0;
  }
  // Cleared on the way out even if the caller had set it, so a caller that needs it afterwards
  // must restore it, as OnImeFinish does.
  m_bImeGuard = false;
  return 0;
}

// ---- 2D text ----

void CMfcglView::TypeInTextWindow(CWindow2D* window, UINT ch, UINT repeat, UINT flags) {
  // Windows whose kind is not editable ignore typing, and in playout mode so does a window whose
  // node has a level above 2.
  if (!window || !IsEditableKind(window->GetWindowKind())) return;
  ICanvasViewHost& host = canvas::ViewHost();
  if (host.IsPlayoutMode() && window->GetNode() && host.GetPlayoutLevel(window->GetNode()) > 2) return;
  CVelmar2dCGWnd& engine = window->Engine();
  engine.SetInsOvr(host.IsOverstrike() ? 1 : 0);
  // Escape types nothing and leaves the font, the window state and the undo list alone; it only
  // refreshes the status before the redraw.
  if (ch != kEscape) {
    LeaveMomentarySpace(window);
    CTimelineDoc* document = GetDocument();
    if (m_nFontChange != 0 && document) {
      // A pending font change gets a new style GUID, so the text typed from now on has its own
      // style identity and a later replacement by the old GUID does not match it. Clearing
      // m_nFontChange makes this happen once per change.
      NewStyleGuid(document->GetStyleEffects());
      engine.DLObject().SetFontEffectData(window->m_Font, document->GetStyleEffects());
      (void)engine.DLObject().EntryAddedToUndoList();
      m_nFontChange = 0;
    }
    const bool wasCurrent = IsContextCurrent();
    // The context is current from here until the undo step is taken, so the engine can work on its
    // rendering data while it types.
    MakeCurrent();
    engine.OnChar2DCG(char16_t(ch), int(repeat), int(flags));
    // A window that animates its characters gives the typed one its node (templates excepted).
    if (window->m_bAnimatedElements && !engine.DLObject().InTemplate() && ch >= kSpace && ch != 127)
      AnimateTypedElement(window);
    // The engine's new undo record becomes a step of the document's undo list.
    BeginTextEditUndo(window);
    ReleaseCurrent(wasCurrent);
  } else {
    RefreshStatusAfterEdit(window);
  }
  engine.DrawResult(0);
  RedrawAfterTyping();
}

void CMfcglView::LeaveMomentarySpace(CWindow2D* window) {
  if (!window) return;
  // A modified space taken for the moment ends when the window is edited as text again.
  if (!window->m_b3DTransform && !IsMultiView() && window->m_nSpaceSwitch == 1) {
    window->m_bNormalSpace = 1;
    window->m_nSpaceSwitch = 0;
  }
  // Playback of this window stops, so the edit is not made to a moving window.
  if (window->IsPlaying()) window->SetPlaying(false);
}

void CMfcglView::RedrawAfterTyping() {
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  // A busy channel gets no redraw request at all.
  if (channel && channel->IsBusy()) return;
  // Without a channel, with a stopped one, or when the status is shown during play, the canvas is
  // repainted. A playing channel is left to its own drawing and only the context is released.
  if (!channel || !channel->IsPlaying() || StatusDuringPlay()) {
    Invalidate();
  } else {
    ReleaseCurrent(false);
  }
}

// ---- 3D text ----

bool CMfcglView::ScenePointUnder(double wx, double wy, double* x, double* y, double* z) {
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  CanvasProjection projection(*this, channel, channel ? channel->GetCurrentFrame() : 0);
  if (!projection.Ready()) return false;
  // Window rows count from the top and projection rows from the bottom: in a height of 600, row 0
  // becomes 599.
  const double gy = double(projection.Height()) - wy - 1.0;
  double near[3], far[3];
  // Depth 0 and depth 1 give the two ends of the ray through the point. If either fails, false is
  // returned and the outputs stay untouched.
  if (!projection.UnProject(wx, gy, 0.0, &near[0], &near[1], &near[2]) ||
      !projection.UnProject(wx, gy, 1.0, &far[0], &far[1], &far[2]))
    return false;
  // The ray under the point meets the plane the view types on.
  const int32_t view = channel->GetCurrentViewport().kind;
  // The top view types on a plane of constant y, the left view on one of constant x, and the
  // others on one of constant z.
  const int axis = view == kTextViewTop ? 1 : view == kTextViewLeft ? 0 : 2;
  const double plane = view == kTextViewTop ? 0.0 : view == kTextViewLeft ? m_LeftViewDepth : kTextDepth;
  const double d = far[axis] - near[axis];
  // The fraction of the ray at which it meets the plane: with near z 10, far z -90 and the plane
  // at -2, t is -12 / -100 = 0.12. A ray parallel to the plane would divide by zero, so the near
  // point is used instead.
  const double t = std::fabs(d) < 1e-12 ? 0.0 : (plane - near[axis]) / d;
  double p[3];
  for (int i = 0; i < 3; ++i) p[i] = near[i] + t * (far[i] - near[i]);
  // Written exactly, so rounding does not leave characters slightly off the common plane.
  p[axis] = plane;
  *x = p[0];
  *y = p[1];
  *z = p[2];
  return true;
}

// The inverse of ScenePointUnder, with the same flip of the rows. On failure the outputs keep the
// values the caller put there, which Type3DCharacter uses for the caret.
bool CMfcglView::WindowPointOf(double x, double y, double z, double* wx, double* wy) {
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  CanvasProjection projection(*this, channel, channel ? channel->GetCurrentFrame() : 0);
  double gx = 0, gy = 0, gz = 0;
  if (!projection.Project(x, y, z, &gx, &gy, &gz)) return false;
  *wx = gx;
  *wy = double(projection.Height()) - gy - 1.0;
  return true;
}

bool CMfcglView::EnsureCurrentFont() {
  // A set m_bInitialised asks for one font lookup. When it is clear, the answer is just whether an
  // earlier lookup left a usable font index.
  if (!m_bInitialised) return m_nCurrentFontIndex >= 0;
  // Cleared before the lookup, so a missing font shows its message once and not again for every
  // typed character.
  m_bInitialised = false;
  const char* face = m_LogFont.lfFaceName;
  // The face's outline metrics: a face without them is no TrueType face.
  LOGFONTA query = m_LogFont;
  query.lfCharSet = DEFAULT_CHARSET;
  NEWTEXTMETRICA metrics{};
  bool found = false;
  if (HFONT handle = CreateFontIndirectA(&query)) {
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, handle);
    // The first call asks for the size of the metrics. It is 0 for a font without outlines, which
    // leaves the buffer empty and found false.
    std::vector<uint8_t> buffer(GetOutlineTextMetricsA(dc, 0, nullptr));
    if (!buffer.empty()) {
      auto* outline = reinterpret_cast<OUTLINETEXTMETRICA*>(buffer.data());
      if (GetOutlineTextMetricsA(dc, UINT(buffer.size()), outline) && outline->otmEMSquare > 0) {
        metrics.ntmSizeEM = outline->otmEMSquare;
        found = true;
      }
    }
    // The DC goes first, because GDI does not delete a font that is still selected into one.
    DeleteDC(dc);
    DeleteObject(handle);
  }
  if (!found) {
    char text[128];
    std::snprintf(text, sizeof text, kFontUnavailableText, face);
    canvas::ViewHost().ShowMessage(text);
    // After a failed lookup the previous font index stays in use, so typing can go on with the
    // former face.
    return m_nCurrentFontIndex >= 0;
  }
  ENUMLOGFONTA record{};
  record.elfLogFont = query;
  // At most LF_FACESIZE - 1 characters are copied into a zeroed record, so the name stays
  // terminated.
  std::strncpy(reinterpret_cast<char*>(record.elfFullName), face, LF_FACESIZE - 1);
  auto fresh = std::make_unique<CFontData>(&record, &metrics);
  fresh->SetName(face);
  fresh->SetFontType(4);  // TrueType
  CFontData* shared = nullptr;
  m_nCurrentFontIndex = ShareFontData(std::move(fresh), &shared);
  return true;
}

// Handles one character at the 3D caret: backspace removes a node, Enter moves the caret to a new
// line, a space only advances it, and other characters become nodes through Add3DCharacter. Does
// nothing in playout mode.
void CMfcglView::Type3DCharacter(UINT ch, UINT repeat, UINT flags) {
  (void)repeat;
  (void)flags;
  ICanvasViewHost& host = canvas::ViewHost();
  if (host.IsPlayoutMode()) return;
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  if (channel && channel->IsPreviewPlaying()) StopPlayback(false);
  EnsureCurrentFont();
  const bool wasCurrent = IsContextCurrent();
  MakeCurrent();
  CTimelineDoc* document = GetDocument();
  CNode* selected = document ? document->GetCurrentNode() : nullptr;
  C3DTemplate* templ = C3DTemplate::FromNode(selected);
  // The remembered template holds only while it is selected. After a change of selection,
  // backspace no longer relies on its typing position.
  if (templ != m_pTypingTemplate) m_pTypingTemplate = nullptr;
  CSceneGraph* graph = GetActiveSceneGraph();

  if (ch == kBackspace) {
    CNode* victim = nullptr;
    if (templ && templ->GetNode()) {
      // While typing in this template, the character left of its caret is removed. Without one,
      // the loop below runs through the children and ends on the last.
      victim = m_pTypingTemplate == templ ? templ->left : nullptr;
      if (!victim)
        for (CNode* c = templ->GetNode()->GetNextChild(nullptr); c; c = templ->GetNode()->GetNextChild(c)) victim = c;
    } else if (m_pCurrentNode && document && m_pCurrentNode == document->GetCurrentNode() && graph &&
               graph->ContainsNode(m_pCurrentNode)) {
      // Outside a template, only the node last added or selected here is removed, and only if it
      // is still the current node and still in the graph.
      victim = m_pCurrentNode;
    }
    if (victim && document && document->GetUndoList()) {
      double wx = m_CaretX, wy = m_CaretY;
      FrameValuesRef values = victim->GetFrameValues(GetCurrentFrame(), 0, false);
      // The position is read before the node is deleted, so the caret can return to where the
      // character stood. If it cannot be projected, the caret stays put.
      if (values) WindowPointOf(values[XPosition], values[YPosition], values[ZPosition], &wx, &wy);
      if (graph) graph->Deselect(victim);
      // Dropped before the deletion, so the view does not hold on to a node that has left the
      // scene.
      if (victim == m_pCurrentNode) m_pCurrentNode = nullptr;
      auto* event = new CUndoDelNode(victim);
      event->Do();
      document->GetUndoList()->Push(event);
      m_CaretX = wx;
      m_CaretY = wy;
      if (templ) templ->RemoveCharacter();
      if (CSceneElements* scene = document->GetActiveScene()) UpdateAnimationLength(scene);
      UpdatePlayButton(nullptr);
    }
  } else if (ch == kEnter) {
    if (templ) templ->NewLine();
    m_CaretX = 0.0;
    if (channel) {
      const ViewRegion& region = channel->GetCurrentViewport();
      // With several views on the canvas the new line starts at the left edge of the current view,
      // not of the whole canvas.
      if (IsMultiView()) m_CaretX = double(region.viewport.left);
    }
    // The new line is measured down from the mouse position, which then moves to the caret, so
    // repeated Enter keys keep stepping down.
    m_CaretY = m_MouseY + kNewLineDrop;
    m_MouseX = m_CaretX;
    m_MouseY = m_CaretY;
    double x = 0, y = 0, z = 0;
    if (ScenePointUnder(m_CaretX, m_CaretY, &x, &y, &z)) SetMouseScenePoint(x, y, z);
  } else {
    const bool wide = (m_nInputMode & kInputUnicodePending) && ch > 255;
    uint32_t code = ch;
    bool complete = true;
    // A character in two halves (a surrogate pair) waits for its second half and becomes one object.
    if (m_bCharComplete && IsHighSurrogate(ch)) {
      // The first half is only stored. Nothing is drawn and the caret does not move until the next
      // character arrives.
      m_LeadByte = ch;
      m_bCharComplete = false;
      complete = false;
    } else if (!m_bCharComplete) {
      m_TrailByte = ch;
      // Joins the halves: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. If the second
      // unit is no low surrogate, it is used alone and the stored half is dropped.
      code = IsLowSurrogate(ch) ? 0x10000 + ((m_LeadByte - 0xD800) << 10) + (ch - 0xDC00) : ch;
      m_bCharComplete = true;
    } else {
      m_LeadByte = ch;
      m_TrailByte = 0;
    }
    if (complete) {
      if (code == kSpace) {
        // A space creates no node. The caret moves by a fixed number of pixels, and a selected
        // template is told of the space separately.
        m_CaretX += kSpaceAdvance;
        double perUnitX = 0, perUnitY = 0;
        GetPixelScale(kTextDepth, &perUnitX, &perUnitY);
        // The same advance is converted from pixels to scene units for the left view; a scale of 0
        // adds nothing.
        m_LeftViewDepth += perUnitX > 0 ? kSpaceAdvance / perUnitX : 0.0;
        if (templ) templ->InsertSpace();
      } else if (code > kSpace && m_nCurrentFontIndex >= 0) {
        CharacterRequest request{code, uint8_t(wide || code > 0xFFFF ? 1 : 0),
                                 GetFontDataAt(size_t(m_nCurrentFontIndex)), nullptr, 0};
        // Ownership of the new character passes to Add3DCharacter, which deletes it if it cannot
        // be added.
        Add3DCharacter(new CCharacterPrimitive(request));
      }
    }
  }
  ReleaseCurrent(wasCurrent);
  RedrawAfterTyping();
}

// Takes ownership of the character and builds a node for it at the caret, inside the selected 3D
// template if there is one. Then it records the undo step, moves the caret and notifies the views.
// Without a channel, graph or document the character is deleted.
void CMfcglView::Add3DCharacter(CCharacterPrimitive* character) {
  if (!character) return;
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  if (channel && channel->IsPreviewPlaying()) StopPlayback(false);
  CTimelineDoc* document = GetDocument();
  CSceneGraph* graph = GetActiveSceneGraph();
  if (!channel || !graph || !document) {
    delete character;
    return;
  }
  C3DTemplate* templ = C3DTemplate::FromNode(document->GetCurrentNode());
  CNode* templNode = templ ? templ->GetNode() : nullptr;
  if (!templNode) templ = nullptr;
  double width = 0, height = 0;
  character->GetExtent(&width, &height);
  const int32_t savedFrame = channel->GetCurrentFrame();
  auto* node = new CNode(character, graph, true);
  if (templ) {
    // Inside a template the keys are set at the template's first frame, and the character gets the
    // template's in and out frames, so both appear and vanish together.
    channel->SetCurrentFrame(templNode->GetInFrame(), false);
    node->SetInFrame(templNode->GetInFrame(), false);
    node->SetOutFrame(templNode->GetOutFrame(), false, false);
    // The first character of an empty template starts at the template's own caret position and not
    // where the view's caret was left.
    if (templ->codes.empty()) {
      m_CaretX = templ->caretStart[0];
      m_CaretY = templ->caretStart[1];
      m_MouseX = m_CaretX;
      m_MouseY = m_CaretY;
    }
  } else {
    node->SetInFrame(channel->GetCurrentFrame(), false);
  }
  const uint32_t code = character->code;
  char name[32];
  if ((m_nInputMode & kInputUnicodePending) && code > 255)
    std::snprintf(name, sizeof name, "U+%u", unsigned(code));
  else
    std::snprintf(name, sizeof name, "%s", Utf8Of(code).c_str());
  node->SetName(name);

  double x = 0, y = 0, z = kTextDepth;
  // The mouse stands at the caret while the scene point is found, and afterwards gets its real
  // position back.
  const double mouseX = m_MouseX, mouseY = m_MouseY;
  m_MouseX = m_CaretX;
  m_MouseY = m_CaretY;
  // If the caret cannot be projected, x and y come from the last mouse point in the scene and z
  // stays at the text depth.
  if (!ScenePointUnder(m_CaretX, m_CaretY, &x, &y, &z)) {
    x = m_MouseSceneX;
    y = m_MouseSceneY;
  }
  m_MouseX = mouseX;
  m_MouseY = mouseY;
  x += m_DragDeltaX;
  y += m_DragDeltaY;
  z += m_DragDeltaZ;
  // The drag offset is used up by this character, so the next one is not shifted by it again.
  m_DragDeltaX = m_DragDeltaY = m_DragDeltaZ = 0.0;

  if (templ) {
    // The node is made a child of the template before the graph receives it with the same parent.
    templNode->AddChild(node);
    graph->AddNode(node, templNode, -1, false);
  } else {
    graph->AddNode(node, nullptr, -1, true);
  }
  character->ResetTransformKeys();
  const int32_t frame = channel->GetCurrentFrame();
  // One value for each of the node's twelve keys: the position, three zeros, three ones, and half
  // the extent. A character 2 wide and 3 high gets 1.0 and 1.5 there.
  const double keys[12] = {x, y, z, 0, 0, 0, 1.0, 1.0, 1.0, width / 2.0, height / 2.0, 0.0};
  for (int32_t p = 0; p < 12; ++p) node->SetKey(p, frame, keys[p], ModeDefault, true);
  if (templ) {
    // The template learns of the character after its keys are set. Remembering the template lets
    // the next backspace remove the character left of its caret.
    templ->InsertCharacter(character, nullptr);
    m_pTypingTemplate = templ;
  }
  // The channel returns to the frame the user was on, since a template may have moved it to its
  // first frame.
  channel->SetCurrentFrame(savedFrame, false);
  if (CUndoList* undo = document->GetUndoList()) undo->Push(new CUndoAddNode(node));
  m_pCurrentNode = node;
  document->SetModifiedFlag(true);
  // In a template with a justification other than 1 the view's caret is not moved here.
  if (!templ || templ->GetJustification() == 1) {
    // The caret moves by the character's width as the canvas shows it.
    double left = 0, right = 0, wy = 0;
    // Both edges of the character are projected at the same height and depth, and their distance
    // in pixels is the advance. If either fails, the width in scene units is used.
    const bool shown = WindowPointOf(x, y, z, &left, &wy) && WindowPointOf(x + width, y, z, &right, &wy);
    m_CaretX += shown ? right - left : width;
    m_LeftViewDepth += width;
  }
  if (templ) {
    // The views are told to select the template and not the new character, so the next character
    // typed goes into the same template.
    document->NotifyViews(nullptr, kHintSelectNode, templNode);
  } else {
    document->NotifyViews(nullptr, kHintNodeAdded, node);
  }
  if (CSceneElements* scene = document->GetActiveScene()) UpdateAnimationLength(scene);
  UpdatePlayButton(nullptr);
}

}  // namespace kesto
