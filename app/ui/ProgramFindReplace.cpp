/*
 * Connects one long-lived search to whatever scene is open at the moment. ShowFindReplace stores a
 * session lookup and a parent widget in the host, then makes the search over that host and the
 * dialog over that search. Each host call starts again from the session lookup, so a scene that
 * opens, closes or changes is picked up without rebuilding the search. The host, search and dialog
 * live in one static owner, which GetFindReplace and ResetFindReplace also go through.
 */
#include "app/ui/ProgramFindReplace.h"

#include <QMessageBox>
#include <QPointer>

#include <memory>

#include "app/ui/SceneSession.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/FindReplace.h"
#include "text2d/Window2D.h"
#include "text2d/ui/FindReplaceDialog.h"

namespace kesto {

namespace {

class SessionFindHost : public IFindReplaceHost {
public:
  std::function<SceneSession*()> session;
  // Becomes null by itself when the widget is destroyed, so a later message box simply opens
  // without a parent.
  QPointer<QWidget> parent;

  CMfcglView* View() const {
    // An unset lookup and a missing session both end as a null view, which the methods below treat
    // as nothing to do.
    SceneSession* s = session ? session() : nullptr;
    return s ? s->Canvas() : nullptr;
  }
  bool HasCanvas() const override {
    CMfcglView* view = View();
    return view && view->GetDocument() && view->GetDocument()->GetSceneGraph();
  }
  std::vector<CWindow2D*> TextWindows() const override {
    std::vector<CWindow2D*> out;
    CMfcglView* view = View();
    CSceneGraph* scene = view && view->GetDocument() ? view->GetDocument()->GetSceneGraph() : nullptr;
    if (!scene) return out;
    // A null argument starts the walk; each node then leads to the next until null ends it.
    for (CNode* node = scene->GetNextNode(nullptr); node; node = scene->GetNextNode(node)) {
      CPrimitive* element = node->GetPrimitive();
      if (element && element->GetKind() == KindTextWindow)
        if (auto* window = dynamic_cast<CWindow2D*>(element)) out.push_back(window);
    }
    return out;
  }
  void RedrawWindow(CWindow2D&) override {
    if (CMfcglView* view = View()) view->Invalidate();
  }
  void SelectWindowNode(CWindow2D& window) override {
    CMfcglView* view = View();
    CTimelineDoc* document = view ? view->GetDocument() : nullptr;
    if (document && window.GetNode()) document->SelectNode(window.GetNode(), true, false, false, nullptr);
  }
  void RedrawCanvas() override {
    if (CMfcglView* view = View()) view->Invalidate();
  }
  void BeginTextEditUndo(CWindow2D& window) override {
    if (CMfcglView* view = View()) view->BeginTextEditUndo(&window);
  }
  void ShowMessage(const std::string& text, bool information) override {
    QMessageBox box(information ? QMessageBox::Information : QMessageBox::Warning, QStringLiteral("Kesto"),
                    QString::fromStdString(text), QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("FindReplaceMessage"));
    box.setTextFormat(Qt::PlainText);  // the find text is shown as it is, never as markup
    box.exec();
  }
};

// Member order matters: the search holds a pointer to the host, and members are destroyed in
// reverse, so the host goes last.
struct FindReplaceOwner {
  SessionFindHost host;
  std::unique_ptr<CFindReplace> search;
  QPointer<CFindReplaceDialog> dialog;
};

FindReplaceOwner& Owner() {
  static FindReplaceOwner owner;
  return owner;
}

}  // namespace

CFindReplaceDialog* ShowFindReplace(std::function<SceneSession*()> session, QWidget* parent) {
  FindReplaceOwner& owner = Owner();
  owner.host.session = std::move(session);
  owner.host.parent = parent;
  if (!owner.search) owner.search = std::make_unique<CFindReplace>(&owner.host);
  // The pointer clears when the dialog is destroyed, so the next call builds a new dialog over the
  // same search and its state.
  if (!owner.dialog) owner.dialog = new CFindReplaceDialog(*owner.search, parent);
  owner.dialog->show();
  owner.dialog->raise();
  owner.dialog->activateWindow();
  return owner.dialog;
}

CFindReplace* GetFindReplace() { return Owner().search.get(); }

void ResetFindReplace() {
  if (CFindReplace* search = Owner().search.get()) search->ResetSearch();
}

}  // namespace kesto
