/*
 * Keeps at most one template update window in the main window's MDI area, with its state in
 * g_update. The form reaches the canvas only through the callbacks MakeServices builds: fields are
 * gathered into the form's model, and edited texts go back by SetTemplateFields. A
 * TemplateUpdateDocView ties the form to the document and to the frame's events, so the model is
 * refreshed on a document hint or when the frame is activated. The window goes either by closing
 * its frame, whose destruction frees the state, or by CloseTemplateUpdateWindow; both save the
 * edit font first.
 */
#include "app/ui/ProgramTemplateUpdate.h"

#include <QEvent>
#include <QFont>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>

#include "app/WindowCommands.h"
#include "app/ui/MainWindow.h"
#include "app/ui/SceneSession.h"
#include "canvas/MfcglView.h"
#include "canvas/MfcglViewHost.h"
#include "document/TimelineDoc.h"
#include "document/TimelineDocHost.h"
#include "platform/KeyboardLayout.h"
#include "platform/Profile.h"
#include "text2d/TemplateData.h"
#include "text2d/ui/TemplateUpdateForm.h"
#include "text2d/ui/VelmarRichEdit.h"

namespace kesto {

namespace {

constexpr int kLanguageEnglish = 0x09;

// The view's side on the document: hint 18 (high word 1) refreshes it while it is visible; the frame's
// activation refreshes it too.
class TemplateUpdateDocView : public QObject, public ITimelineView {
public:
  TemplateUpdateDocView(CTimelineDoc* document, TemplateUpdateForm* form) : m_document(document), m_form(form) {
    if (m_document) m_document->AddView(this);
  }
  ~TemplateUpdateDocView() override {
    if (m_document) m_document->RemoveView(this);
  }
  TimelineViewKind GetViewKind() const override { return TimelineViewKind::Other; }
  void OnUpdate(ITimelineView*, uint32_t hint, void*) override {
    // The hint packs two values: with refresh hint 18, 0x10012 passes, while plain 0x12 is ignored
    // because its high word is 0.
    if ((hint & 0xFFFF) != CTemplateUpdateView::kHintRefresh || (hint >> 16) != 1) return;
    if (m_form && m_form->isVisible()) m_form->Model().Refresh();
  }
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  CTimelineDoc* m_document;
  // Qt owns the form and may delete it first; the pointer then reads null, so each use tests it.
  QPointer<TemplateUpdateForm> m_form;
};

struct UpdateWindow {
  QPointer<QMdiSubWindow> frame;
  QPointer<TemplateUpdateForm> form;
  // The only member owned here; the frame and form belong to Qt, and deleting this struct also
  // takes the view off the document.
  std::unique_ptr<TemplateUpdateDocView> docView;
};

UpdateWindow* g_update = nullptr;

// Only the height is read back.
void SaveEditFont(TemplateUpdateForm* form) {
  if (!form) return;
  WriteProfileInt(CTemplateUpdateView::kSettingsSection, "Font Height", form->Model().FontHeight());
  WriteProfileString(CTemplateUpdateView::kSettingsSection, "Font Name", form->Edit(0)->font().family().toStdString());
}

bool EnglishKeyboard() {
  const std::string language = canvas::ViewHost().GetKeyboardLanguage();
  // An unknown (empty) language counts as English; rfind from position 0 tests only the start, so
  // "en-US" matches.
  return language.empty() || language.rfind("en", 0) == 0;
}

CTemplateUpdateView::Services MakeServices(MainWindow& main) {
  QPointer<MainWindow> window(&main);
  // Session and canvas are looked up on each call, so the callbacks follow a changed canvas and do
  // nothing once the main window is gone.
  auto canvasOf = [window]() -> CMfcglView* {
    SceneSession* session = window ? window->Session() : nullptr;
    return session ? session->Canvas() : nullptr;
  };
  CTemplateUpdateView::Services s;
  s.gatherFields = [canvasOf](CTemplateUpdateView::Fields* fields) {
    CMfcglView* canvas = canvasOf();
    if (!canvas || !canvas->GetDocument()) return false;
    CMfcglView::TemplateFieldLists lists = canvas->GetTemplateFields(0);
    fields->texts = std::move(lists.texts);
    fields->names = std::move(lists.names);
    fields->numbers = std::move(lists.numbers);
    return true;
  };
  s.fillFields = [canvasOf, window](const std::vector<std::u16string>& texts) {
    CMfcglView* canvas = canvasOf();
    if (!canvas) return;
    const std::vector<int32_t> failed = canvas->SetTemplateFields(texts, 0);
    if (!failed.empty() && window)
      window->SetStatusText(QString("%1 template field(s) could not be filled").arg(failed.size()));
    canvas->Invalidate();
  };
  s.recordMacro = [canvasOf] {
    if (CMfcglView* canvas = canvasOf()) (void)canvas->RecordMacroCommand(int32_t(kTemplateUpdateCommand), 0, 0);
  };
  s.translationMode = [canvasOf] {
    CMfcglView* canvas = canvasOf();
    return canvas ? int(canvas->GetInputMode() & 3) : 0;
  };
  s.setTranslationMode = [canvasOf](int mode) {
    CMfcglView* canvas = canvasOf();
    if (!canvas) return;
    // The translation mode is the low two bits and the rest is kept: 0x15 with mode 2 gives 0x14 |
    // 2 = 0x16. The mode is not masked, so it must stay within 0 to 3.
    canvas->SetInputMode((canvas->GetInputMode() & ~3) | mode);
    canvas::ViewHost().ShowTranslationPane(mode != 0);
  };
  s.mapCharacter = [](char16_t ch) { return char16_t(canvas::ViewHost().MapCharToKeyCode(ch)); };
  // Qt keeps one keyboard layout per program: there is none of the view's own to put back.
  s.restoreKeyboardLayout = [] {};
  s.isVisible = [] { return g_update && g_update->form && g_update->form->isVisible(); };
  s.closeFrame = [] {
    if (g_update && g_update->frame) g_update->frame->close();
  };
  return s;
}

bool TemplateUpdateDocView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::WindowActivate && m_form) m_form->Model().Refresh();
  // The font has to be read while the form still exists. The event is passed on, so the close
  // itself goes ahead.
  if (event->type() == QEvent::Close) SaveEditFont(m_form);
  return QObject::eventFilter(watched, event);
}

}  // namespace

QWidget* GetTemplateUpdateFrame() { return g_update ? g_update->frame.data() : nullptr; }
TemplateUpdateForm* GetTemplateUpdateForm() { return g_update ? g_update->form.data() : nullptr; }

QWidget* OpenTemplateUpdateWindow(MainWindow& window) {
  SceneSession* session = window.Session();
  QMdiArea* area = window.DocumentArea();
  if (!session || !area) return nullptr;
  if (g_update && g_update->frame) {
    g_update->frame->show();
    area->setActiveSubWindow(g_update->frame);
    g_update->form->Model().Refresh();
    return g_update->frame;
  }
  CloseTemplateUpdateWindow();
  g_update = new UpdateWindow;
  auto* form = new TemplateUpdateForm(MakeServices(window));
  form->keyboardLanguage = EnglishKeyboard() ? kLanguageEnglish : 0;
  QPointer<MainWindow> main(&window);
  // These hooks are static, shared by all the edits and left in place after the window closes;
  // hence the guarded main window pointer.
  CVelmarRichEdit::s_documentFace = [main] {
    SceneSession* s = main ? main->Session() : nullptr;
    return s ? std::string(s->Document().GetStyleFont().lfFaceName) : std::string();
  };
  CVelmarRichEdit::s_keyTranslation = [](char16_t c) -> char16_t {
    const int32_t typed = CharacterOnKey(LayoutForLanguage(canvas::ViewHost().GetKeyboardLanguage().substr(0, 2)), c);
    // Results outside 1 to 0xFFFF become 0, since the cast would cut 0x10041 down to 0x41, a
    // different character.
    return typed > 0 && typed <= 0xFFFF ? char16_t(typed) : 0;
  };
  form->onTextTooLong = [main] {
    QMessageBox::warning(main, CTemplateUpdateView::kTitle,
                         QString("A field holds at most %1 characters; the text was not taken.")
                             .arg(CVelmarRichEdit::kFieldTextLimit));
  };
  QMdiSubWindow* frame = area->addSubWindow(form);
  frame->setAttribute(Qt::WA_DeleteOnClose);
  frame->setWindowTitle(CTemplateUpdateView::kTitle);
  frame->setWindowIcon(window.windowIcon());
  g_update->frame = frame;
  g_update->form = form;
  g_update->docView = std::make_unique<TemplateUpdateDocView>(&session->Document(), form);
  frame->installEventFilter(g_update->docView.get());
  form->SetFontHeight(CTemplateUpdateView::StartFontHeight(
      GetProfileInt(CTemplateUpdateView::kSettingsSection, "Font Height", 0), EnglishKeyboard()));
  // Runs when a closed frame is deleted. After CloseTemplateUpdateWindow g_update is already null,
  // so the state is not freed twice.
  QObject::connect(frame, &QObject::destroyed, [] {
    if (!g_update) return;
    UpdateWindow* gone = g_update;
    g_update = nullptr;
    delete gone;
  });
  frame->show();
  // Needed after show, as document hints are ignored while the form is hidden.
  form->Model().Refresh();
  form->Edit(0)->setFocus(Qt::OtherFocusReason);
  return frame;
}

void CloseTemplateUpdateWindow() {
  if (!g_update) return;
  UpdateWindow* update = g_update;
  // Cleared before the frame is deleted, so the destroyed handler returns early and the delete
  // below stays the only one. The font is saved here because docView, which saves it on a close
  // event, goes before the frame does.
  g_update = nullptr;
  SaveEditFont(update->form);
  update->docView.reset();
  delete update->frame.data();
  delete update;
}

bool SceneHasTemplateFields(MainWindow& window) {
  SceneSession* session = window.Session();
  CMfcglView* canvas = session ? session->Canvas() : nullptr;
  if (!canvas) return false;
  // The list is thrown away; only the count matters. Without a session or canvas the answer is
  // false.
  CTemplateDataList fields;
  int32_t seen = 0;
  canvas->GatherTemplateFields(fields, &seen, 0);
  return seen > 0;
}

}  // namespace kesto
