/*
 * Shows macro documents as editable text in MDI frames and keeps view and document equal in both
 * directions. TextEdited writes each edit into the document, and TakeDocumentText brings the
 * document's text back when the view gets focus or is shown again. The view uses bare line feeds
 * where it writes CR LF to the document, so text is converted on each crossing. ShowScriptEditor
 * keeps one frame per document in g_frames, and ForgetScriptEditor deletes it when the document
 * closes. The text limit is shared: a new editor starts with the remembered one.
 */
#include "scripting/ui/ScriptEditorFrame.h"

#include <QCloseEvent>
#include <QDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

#include <map>

#include "platform/Prompt.h"
#include "scripting/MacroLibrary.h"
#include "scripting/MacroShotBox.h"
#include "scripting/ScriptEditorDoc.h"

namespace kesto {
namespace {

// A negative value means no limit. Each editor copies this when it is built, so lifting it does
// not reach editors that are already open.
int g_rememberedLimit = 65536;
bool g_shuttingDown = false;
// Turns null when the area is destroyed; new frames then open as windows of their own.
QPointer<QMdiArea> g_area;
// Keyed by address, so an entry must go when its document does, or a later document at the same
// address would be given the old frame.
std::map<const CScriptEditorDoc*, QPointer<CScriptEditorFrame>> g_frames;

std::string ToCrlf(const QString& text) {
  std::string out;
  const std::string plain = text.toStdString();
  out.reserve(plain.size() + plain.size() / 16);
  for (char c : plain) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// CR LF and a lone CR both become one line feed, and a lone line feed stays: "a\r\nb\rc" gives
// "a\nb\nc".
QString FromSource(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      continue;
    }
    out += text[i];
  }
  return QString::fromStdString(out);
}

}  // namespace

int RememberedScriptEditorLimit() { return g_rememberedLimit; }
void SetRememberedScriptEditorLimit(int limit) { g_rememberedLimit = limit; }

CScriptEditorViewWidget::CScriptEditorViewWidget(CScriptEditorDoc& document, QWidget* parent)
    : QPlainTextEdit(parent), m_document(document), m_limit(g_rememberedLimit) {
  QFont font("Courier New");
  font.setPixelSize(14);
  font.setWeight(QFont::Normal);
  font.setStyleHint(QFont::Monospace);
  setFont(font);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  TakeDocumentText();
  connect(this, &QPlainTextEdit::textChanged, this, &CScriptEditorViewWidget::TextEdited);
}

void CScriptEditorViewWidget::TakeDocumentText() {
  const std::string& source = m_document.View().GetText();
  // Compared in the document's form. Equal text is left alone, because setPlainText would throw
  // away the cursor position and the undo history.
  if (ToCrlf(toPlainText()) == source) return;
  // setPlainText raises textChanged; the flag keeps TextEdited from writing the text straight back
  // and marking the document modified.
  m_taking = true;
  const int first = verticalScrollBar()->value();
  setPlainText(FromSource(source));
  verticalScrollBar()->setValue(first);
  m_taking = false;
}

void CScriptEditorViewWidget::TextEdited() {
  if (m_taking) return;
  std::string text = ToCrlf(toPlainText());
  // The size counts the CR of each line end: with a limit of 4, "ab\nc" becomes 5 bytes and passes
  // it. A negative limit skips the check.
  if (m_limit >= 0 && text.size() > size_t(m_limit)) {
    // The first edit past the limit lifts it for this and every later editor.
    if (showBox) showBox(kLimitMessage);
    else AskUser(kLimitMessage, "Kesto", MB_OK | MB_ICONINFORMATION);
    m_limit = -1;
    g_rememberedLimit = -1;
  }
  CScriptEditorView& source = m_document.View();
  // The document has a limit of its own, which must be raised before Replace is given a longer
  // text.
  if (text.size() > source.GetLimit()) source.SetLimit(text.size());
  source.Replace(0, source.GetLength(), text);
  m_document.SetModified(true);
}

void CScriptEditorViewWidget::GoToLine(int line) {
  // The frame is the view's parent, so this also brings back a hidden or minimised one, even when
  // the line asks for no move.
  if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) frame->showNormal();
  if (line <= 0) return;
  QTextCursor cursor(document()->findBlockByNumber(line - 1));
  setTextCursor(cursor);
  ensureCursorVisible();
  setFocus();
}

void CScriptEditorViewWidget::GoToOffset(long offset) {
  if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) frame->showNormal();
  if (offset < 0) return;
  // The source's CR LF pairs are one character in the view.
  const std::string& source = m_document.View().GetText();
  // Counts characters up to the offset, skipping a CR that a line feed follows. In "a\r\nb" offset
  // 3 gives position 2, where b stands in the view.
  long position = 0;
  for (long i = 0; i < offset && size_t(i) < source.size(); ++i)
    if (!(source[size_t(i)] == '\r' && size_t(i + 1) < source.size() && source[size_t(i + 1)] == '\n')) ++position;
  QTextCursor cursor = textCursor();
  // The last valid cursor position is characterCount() - 1, so an offset past the end lands at the
  // end of the text.
  cursor.setPosition(int(std::min<long>(position, document()->characterCount() - 1)));
  setTextCursor(cursor);
  ensureCursorVisible();
  setFocus();
}

// Calls nest: painting stops at the first BeginUpdate and resumes at the matching last EndUpdate.
// An EndUpdate without a partner does nothing.
void CScriptEditorViewWidget::BeginUpdate() {
  if (m_updateDepth++ == 0) setUpdatesEnabled(false);
}

void CScriptEditorViewWidget::EndUpdate() {
  if (m_updateDepth > 0 && --m_updateDepth == 0) setUpdatesEnabled(true);
}

bool CScriptEditorViewWidget::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    // The editing keys belong to the editor, whatever the main window binds them to.
    auto* key = static_cast<QKeyEvent*>(event);
    const bool control = key->modifiers() == Qt::ControlModifier;
    if (control && (key->key() == Qt::Key_A || key->key() == Qt::Key_C || key->key() == Qt::Key_V ||
                    key->key() == Qt::Key_X || key->key() == Qt::Key_Z || key->key() == Qt::Key_F ||
                    key->key() == Qt::Key_P)) {
      // Accepting a ShortcutOverride makes Qt deliver the combination as an ordinary key press
      // instead of firing a shortcut; keyPressEvent or the base class then handles it.
      event->accept();
      return true;
    }
  }
  return QPlainTextEdit::event(event);
}

void CScriptEditorViewWidget::keyPressEvent(QKeyEvent* event) {
  if (event->modifiers() == Qt::ControlModifier) {
    switch (event->key()) {
      case Qt::Key_A: selectAll(); return;
      case Qt::Key_F: FindAndReplace(); return;
      case Qt::Key_P: Print(); return;
      default: break;
    }
  }
  QPlainTextEdit::keyPressEvent(event);
}

void CScriptEditorViewWidget::focusInEvent(QFocusEvent* event) {
  QPlainTextEdit::focusInEvent(event);
  // Painting is off while the text may be replaced and the scroll position put back, so the view
  // does not visibly jump.
  setUpdatesEnabled(false);
  const int first = verticalScrollBar()->value();
  // A document the shot box changed since it was loaded gets the shot box's entries first.
  if (m_document.LastModified() < m_document.LastLoaded())
    if (CMacroShotBox* shotBox = GetMacroShotBoxModel()) shotBox->RefreshDocument(&m_document, true);
  TakeDocumentText();
  verticalScrollBar()->setValue(first);
  // Stays off if focus arrived between BeginUpdate and EndUpdate.
  setUpdatesEnabled(m_updateDepth == 0);
}

void CScriptEditorViewWidget::FindAndReplace() {
  QDialog dialog(this);
  dialog.setWindowTitle("Replace");
  auto* layout = new QVBoxLayout(&dialog);
  auto* find = new QLineEdit(textCursor().selectedText(), &dialog);
  auto* replace = new QLineEdit(&dialog);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel("Fi&nd what:", &dialog));
  row->addWidget(find);
  layout->addLayout(row);
  row = new QHBoxLayout;
  row->addWidget(new QLabel("Re&place with:", &dialog));
  row->addWidget(replace);
  layout->addLayout(row);
  auto* buttons = new QHBoxLayout;
  auto* next = new QPushButton("&Find Next", &dialog);
  auto* one = new QPushButton("&Replace", &dialog);
  auto* all = new QPushButton("Replace &All", &dialog);
  auto* close = new QPushButton("Cancel", &dialog);
  for (QPushButton* button : {next, one, all, close}) buttons->addWidget(button);
  layout->addLayout(buttons);
  connect(next, &QPushButton::clicked, &dialog, [this, find] {
    // With no match after the cursor, the search starts once more from the top.
    if (!QPlainTextEdit::find(find->text())) {
      moveCursor(QTextCursor::Start);
      QPlainTextEdit::find(find->text());
    }
  });
  connect(one, &QPushButton::clicked, &dialog, [this, find, replace] {
    // Replaces only if the selection is exactly the searched text, then moves on; the first click
    // may therefore just find a match.
    if (textCursor().selectedText() == find->text() && !find->text().isEmpty()) textCursor().insertText(replace->text());
    QPlainTextEdit::find(find->text());
  });
  connect(all, &QPushButton::clicked, &dialog, [this, find, replace] {
    // An empty search text is turned away before the loop starts.
    if (find->text().isEmpty()) return;
    moveCursor(QTextCursor::Start);
    QTextCursor edit = textCursor();
    // Edit blocks belong to the document, so the replacements made through other cursors join this
    // one and undo as a single step. Each search continues after the inserted text, so replacing
    // "a" with "aa" still ends.
    edit.beginEditBlock();
    while (QPlainTextEdit::find(find->text())) textCursor().insertText(replace->text());
    edit.endEditBlock();
  });
  connect(close, &QPushButton::clicked, &dialog, &QDialog::reject);
  dialog.exec();
}

void CScriptEditorViewWidget::Print() {
  QPrinter printer;
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() == QDialog::Accepted) print(&printer);
}

// ---- the frame ----

void CScriptEditorFrame::SetShuttingDown(bool on) { g_shuttingDown = on; }

// The view is made a child of the frame, which is what GoToLine and GoToOffset rely on to find it.
CScriptEditorFrame::CScriptEditorFrame(CScriptEditorDoc& document, QWidget* parent) : QMdiSubWindow(parent) {
  m_view = new CScriptEditorViewWidget(document, this);
  setWidget(m_view);
  const std::string& path = document.GetPathName();
  setWindowTitle(path.empty() ? "Macros" : QString::fromStdString(path));
}

void CScriptEditorFrame::closeEvent(QCloseEvent* event) {
  CScriptEditorDoc& document = m_view->Document();
  if (g_shuttingDown || !IsMacroDocument(&document)) {
    QMdiSubWindow::closeEvent(event);
    return;
  }
  // The library still holds the document: its macros stay loaded, the frame only hides.
  event->ignore();
  if (document.IsModified()) {
    // The shot box hears of the save first: its stale documents are read again before this one goes.
    (void)NotifyMacroShotBoxBeforeSave();
    if (document.SaveSilently()) {
      // A nonzero result means the save did not go through, and the frame stays open with the
      // edits.
      if (document.Save() != 0) return;
      hide();
      return;
    }
    const std::string question = "Save changes to " + (document.GetPathName().empty() ? std::string("Untitled") : document.GetPathName()) + "?";
    const int answer = askSave ? askSave(question) : AskUser(question, "Kesto", MB_YESNOCANCEL);
    // Cancel keeps the frame open. No hides it without saving, while the edits remain in the
    // document, since TextEdited has already put them there.
    if (answer == IDCANCEL) return;
    if (answer == IDYES && document.Save() != 0) return;
  }
  hide();
}

CScriptEditorFrame* ShowScriptEditor(CScriptEditorDoc& document) {
  // The static runs its initialiser on the first call only, so the closing hook is set once,
  // before any frame exists.
  static const bool hooked = [] {
    SetMacroDocumentClosingHook([](CScriptEditorDoc* closing) { ForgetScriptEditor(closing); });
    return true;
  }();
  (void)hooked;
  // Adds an empty entry for a new document; the entry is also null if its frame has been
  // destroyed, and both cases build a new frame.
  QPointer<CScriptEditorFrame>& frame = g_frames[&document];
  if (frame == nullptr) {
    frame = new CScriptEditorFrame(document);
    if (g_area) g_area->addSubWindow(frame);
  }
  // A reused frame may have missed rewrites made while it was hidden.
  frame->View()->TakeDocumentText();
  frame->showNormal();
  frame->raise();
  return frame;
}

void SetScriptEditorArea(QMdiArea* area) { g_area = area; }

void ForgetScriptEditor(const CScriptEditorDoc* document) {
  auto found = g_frames.find(document);
  if (found == g_frames.end()) return;
  // The view refers to the document, so the frame is deleted at once rather than closed;
  // closeEvent does not run and no save question appears.
  if (found->second) delete found->second.data();
  g_frames.erase(found);
}

}  // namespace kesto
