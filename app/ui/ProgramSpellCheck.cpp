/*
 * Runs the spelling check over the text windows of a canvas and keeps the path of the operator's
 * word list. RunSpellCheck only sends the command to the canvas, while CheckCanvasSpelling does
 * the work: it gathers the text windows from the scene's nodes, builds a Hunspell checker from the
 * preferences and starts the run. The run reaches the canvas and the operator through the host
 * class defined here.
 */
#include "app/ui/ProgramSpellCheck.h"

#include <QMessageBox>

#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "app/ui/SceneSession.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/SpellCheck.h"
#include "text2d/Window2D.h"
#include "text2d/ui/SpellCorrectionDialog.h"

namespace kesto {

namespace {

constexpr const char* kDefaultSpellPath = "C:\\Kesto\\User.u";
constexpr uint32_t kSpellCheckCommand = 32896;  // "&Spell Check"

// Turns the run's requests into canvas calls and modal boxes. It keeps references to the view and
// the checker, so both must outlive it; CheckCanvasSpelling has them all on one stack frame, the
// checker declared first.
class CanvasSpellHost : public ISpellCheckHost {
public:
  CanvasSpellHost(CMfcglView& view, ISpellChecker& checker, QWidget* parent)
      : m_view(view), m_checker(checker), m_parent(parent) {}
  void RedrawCanvas() override { m_view.Invalidate(); }
  void BeginTextEditUndo(CWindow2D& window) override { m_view.BeginTextEditUndo(&window); }
  CSpellCorrectionDlg::Answer AskCorrection(CSpellCorrectionDlg& dialog) override {
    return CSpellCorrectionDialog::Ask(dialog, m_checker, m_parent);
  }
  void ShowMessage(const std::string& text) override {
    QMessageBox box(QMessageBox::Information, QStringLiteral("Kesto"), QString::fromStdString(text), QMessageBox::Ok,
                    m_parent);
    box.setObjectName(QStringLiteral("SpellCheckMessage"));
    box.exec();
  }

private:
  CMfcglView& m_view;
  ISpellChecker& m_checker;
  QWidget* m_parent;
};

}  // namespace

// The stored path is tried first and the default second. Both need the main frame's paths, so
// without a main frame the result is empty even when a preference is stored.
std::string GetSpellPath() {
  const std::string stored = GetProfileString("Preference", "SPELLPATH", kDefaultSpellPath);
  CKestoApp* app = GetKestoApp();
  CMainFrame* frame = app ? app->GetMainFrame() : nullptr;
  if (frame) {
    if (auto resolved = frame->GetPaths().Resolve(stored)) return resolved->string();
    if (auto fallback = frame->GetPaths().Resolve(kDefaultSpellPath)) return fallback->string();
  }
  return {};
}

void SetSpellPath(const std::string& path) { WriteProfileString("Preference", "SPELLPATH", path); }

bool CheckCanvasSpelling(CMfcglView& view, QWidget* parent) {
  CTimelineDoc* document = view.GetDocument();
  CSceneGraph* scene = document ? document->GetSceneGraph() : nullptr;
  if (!scene) return false;
  std::vector<CWindow2D*> windows;
  for (CNode* node = scene->GetNextNode(nullptr); node; node = scene->GetNextNode(node)) {
    // A node may carry no primitive. The kind is compared first, so the cast is tried on text
    // windows alone.
    CPrimitive* element = node->GetPrimitive();
    if (element && element->GetKind() == KindTextWindow)
      if (auto* window = dynamic_cast<CWindow2D*>(element)) windows.push_back(window);
  }
  const std::string folder = GetProfileString("Spelling", "Dictionary Folder", "/usr/share/hunspell");
  const std::string language = GetProfileString("Spelling", "Language", "en_US");
  CHunspellChecker checker(folder, language, GetSpellPath());
  CanvasSpellHost host(view, checker, parent);
  CSpellCheck run(checker, host);
  run.Run(windows);
  view.Invalidate();
  // True says that there was a scene to check, not that a word was wrong or changed; a scene
  // without text windows gives true as well.
  return true;
}

bool RunSpellCheck(SceneSession* session, QWidget* parent) {
  (void)parent;  // the canvas's text tools own the dialogs' parent
  CMfcglView* view = session ? session->Canvas() : nullptr;
  if (!view || !view->GetDocument() || !view->GetDocument()->GetSceneGraph()) return false;
  // The canvas's command: the run, then its macro line while a macro is recorded.
  Message message{WM_COMMAND, WPARAM(kSpellCheckCommand), 0, {}};
  // The message is declared before the scope that points to it, so it is still there when the
  // scope ends after the command.
  CurrentMessageScope scope(&message);
  return view->OnCmdMsg(kSpellCheckCommand, CN_COMMAND, nullptr);
}

}  // namespace kesto
