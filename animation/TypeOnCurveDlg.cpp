/*
 * Carries a path between a description its caller owns and the path editor control. Opening the
 * dialog copies the description's arcs and nodes into the control, and OK rebuilds the description
 * from the control's shapes, so the control holds the working state in between. The keyboard
 * layout captured at construction is activated again after that fill. The font name and height
 * take a separate route, through two static methods that need no dialog and use the current user's
 * registry.
 */
#include "animation/TypeOnCurveDlg.h"

#include "platform/Prompt.h"
#include "platform/Registry.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

const std::string kSectionKey = "Software\\Velmar\\Kesto\\Spline Editor";
constexpr int kVkEnd = 0x23, kVkHome = 0x24, kVkDelete = 0x2E;

}  // namespace

CTypeOnCurveDlg::CTypeOnCurveDlg(CFxData* description, CPathEditor editor)
    : m_keyboardLayout(CWindow2D::Host().KeyboardLayout()), m_description(description), m_editor(std::move(editor)) {}

void CTypeOnCurveDlg::OnInitDialog() {
  if (m_description && m_editor.HasControl()) {
    for (size_t i = 0; i < m_description->OpCount(); ++i) {
      const CFxOp* op = m_description->FxOpAt(i);
      if (!op) continue;
      if (op->Kind() == CFxOp::kArc)
        m_editor.AddArc(op->p[0], op->p[1], op->p[2], op->p[3], op->p[4], op->start, op->end);
      else if (op->Kind() == CFxOp::kNode)
        m_editor.AddNode(op->start, op->p[0], op->p[2], op->p[3], op->p[1]);
    }
  }
  CWindow2D::ExtrasHost().ActivateKeyboardLayout(m_keyboardLayout);
}

bool CTypeOnCurveDlg::OnKeyDown(int virtualKey) {
  if (virtualKey != kVkEnd && virtualKey != kVkHome && virtualKey != kVkDelete) return false;
  OnInputLanguageChangeRequest(CWindow2D::Host().KeyboardLayout());
  return true;
}

void CTypeOnCurveDlg::OnInputLanguageChangeRequest(unsigned layout) { CWindow2D::ExtrasHost().ActivateKeyboardLayout(layout); }

// Every value other than 1 is taken as 0, the choice that leaves the timecode control enabled.
void CTypeOnCurveDlg::OnOptionChanged(int option) { m_option = option == 1 ? 1 : 0; }

void CTypeOnCurveDlg::SetTextFromControl(const std::u16string& text) {
  // The cut comes first, so the loop visits at most kMaxTextLength units; swapping one code for
  // another leaves the length alone.
  m_text = text.substr(0, size_t(kMaxTextLength));
  for (char16_t& c : m_text)
    if (c == 5) c = 13;
}

CTypeOnCurveDlg::Result CTypeOnCurveDlg::OnOK() {
  m_message.clear();
  if (m_description) {
    m_description->Clear();
    const long count = m_editor.GetShapeCount();
    if (count == 0) {
      m_message = kNoPathText;
      AskUser(kNoPathText, kCaption, MB_OK | MB_ICONWARNING);
      return kStayOpen;
    }
    for (long k = 0; k < count; ++k) {
      // With m_reverse at 1 the shapes are read from last to first: for a count of 3, k = 0, 1, 2
      // gives index 2, 1, 0.
      const long index = m_reverse == 1 ? count - 1 - k : k;
      std::unique_ptr<CPathShapeDriver> shape = m_editor.GetShape(index);
      if (!shape) break;
      const long kind = shape->GetKind();
      if (kind == CFxOp::kArc) {
        m_description->AddArcOp(shape->GetXCenter(), shape->GetYCenter(), shape->GetRadius(), shape->GetAspect(),
                                 shape->GetSpiral(), shape->GetStart(), shape->GetEnd());
      } else if (kind == CFxOp::kNode) {
        m_description->AddNodeOp(shape->GetXCenter(), shape->GetYCenter(), shape->GetHeadExtent(),
                                 shape->GetTailExtent(), shape->GetRotation());
      }
      shape->ReleaseDispatch();
    }
  }
  return kClosedOk;
}

void CTypeOnCurveDlg::SaveFont(const std::string& name, int height) {
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, kSectionKey, &key) != ERROR_SUCCESS) return;
  RegSetString(key, kFontNameValue, name);
  // The casts here and in LoadFont carry a negative height through the unsigned value: -12 is
  // stored as 0xFFFFFFF4 and read back as -12.
  RegSetDword(key, kFontHeightValue, DWORD(height));
  RegCloseKey(key);
}

bool CTypeOnCurveDlg::LoadFont(std::string* name, int* height) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, kSectionKey, &key) != ERROR_SUCCESS) return false;
  std::string face;
  DWORD h = 0;
  const bool ok = RegGetString(key, kFontNameValue, &face) == ERROR_SUCCESS &&
                  RegGetDword(key, kFontHeightValue, &h) == ERROR_SUCCESS;
  // Closing comes before the result is tested, so the handle is released on both paths; the
  // outputs are written only when both values were read.
  RegCloseKey(key);
  if (!ok) return false;
  if (name) *name = face;
  if (height) *height = int(h);
  return true;
}

}  // namespace kesto
