/*
 * Edits macro source with colouring and re-casing decided by ScriptColouring. A change made
 * through the key or paste handlers runs inside Tracked, which reports to the model before and
 * after it and then passes the ranges the model names to ColourAgain. Changes that bypass the
 * handlers are caught by the document's contentsChanged signal and handled once control returns to
 * the event loop. The flags m_inHandler and m_colouringNow tell that signal whose change it is
 * seeing, so that the view's own rewriting does not start another round.
 */
#include "scripting/ui/ScriptEditView.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

namespace kesto {
namespace {

// Red is in the lowest byte: 0xFF8000 gives red 0, green 128, blue 255.
QColor ColourOf(uint32_t colourRef) {
  return QColor(int(colourRef & 0xFF), int((colourRef >> 8) & 0xFF), int((colourRef >> 16) & 0xFF));
}

// Both types hold UTF-16 units, so an index into the copy is also a position in the Qt text.
std::u16string Utf16Of(const QString& text) { return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())); }

// The script editor's face: Courier New, which fontconfig maps to a monospace face, 10 points.
QFont ScriptFont() {
  QFont font(QStringLiteral("Courier New"));
  font.setPointSize(10);
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setBold(false);
  return font;
}

}  // namespace

ScriptHighlighter::ScriptHighlighter(QTextDocument* document, const ScriptColouring& colouring)
    : QSyntaxHighlighter(document), m_colouring(colouring) {}

// Qt calls this for one block at a time. The model is given just that line, so token offsets
// already count from the block's start, as setFormat expects.
void ScriptHighlighter::highlightBlock(const QString& text) {
  std::u16string line = Utf16Of(text);  // the copy takes the re-casing; the view does it in the document
  for (const ScriptToken& token : m_colouring.Colour(line, 0, line.size())) {
    const ScriptStyleFormat style = ScriptColouring::Format(token.style);
    QTextCharFormat format;
    format.setForeground(ColourOf(style.colour));
    format.setFontWeight(style.bold ? QFont::Bold : QFont::Normal);
    // The style itself is kept with the format for StyleAt to read back, since different styles
    // could share a colour.
    format.setProperty(QTextFormat::UserProperty, int(token.style));
    setFormat(int(token.start), int(token.length), format);
  }
}

ScriptEditView::ScriptEditView(QWidget* parent) : QPlainTextEdit(parent) {
  m_colouring.SetUpForVBScript();
  setFont(ScriptFont());
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setTabChangesFocus(false);
  // Tab stops every 288 twips, a fifth of an inch.
  setTabStopDistance(logicalDpiX() / 5.0);
  m_highlighter = new ScriptHighlighter(document(), m_colouring);
  // Three cases: the view's own rewriting is ignored, a change inside Tracked is only noted for it
  // to act on, and anything else is queued.
  connect(document(), &QTextDocument::contentsChanged, this, [this] {
    if (m_colouringNow) return;
    if (m_inHandler) {
      m_changed = true;
      return;
    }
    // A change no handler saw (undo from the menu, a drop): the whole text once control returns.
    if (m_untrackedQueued) return;
    m_untrackedQueued = true;
    // The flag above folds several changes into one pass. With the view as context, the call is
    // dropped if the view is destroyed first.
    QTimer::singleShot(0, this, [this] { AfterUntrackedChange(); });
  });
}

void ScriptEditView::SetScriptText(const QString& text) {
  m_colouringNow = true;
  setPlainText(text);
  m_colouringNow = false;
  // characterCount() includes the final paragraph mark, so for "ab" the range ends at 3, one past
  // the text; ColourAgain limits its scan to the text's length.
  ColourAgain({{0, size_t(document()->characterCount())}});
}

// Reads the formats the highlighter left in the block's layout, so a block must have been
// highlighted first. The position must lie in the document. With a block starting at 10, position
// 12 is offset 2, which a range of start 2 and length 3 covers.
ScriptStyle ScriptEditView::StyleAt(int position) const {
  const QTextBlock block = document()->findBlock(position);
  const int inBlock = position - block.position();
  for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
    if (inBlock >= range.start && inBlock < range.start + range.length) {
      return ScriptStyle(range.format.property(QTextFormat::UserProperty).toInt());
    }
  }
  return ScriptStyle::Other;
}

// The order is fixed: the model needs the selection as it was before the change, then the new text
// and selection. m_inHandler must be set around the change, or the signal handler would queue a
// second pass for it.
template <class Change>
void ScriptEditView::Tracked(ScriptChange kind, Change change) {
  const QTextCursor before = textCursor();
  m_colouring.BeforeChange(kind, size_t(before.selectionStart()), size_t(before.selectionEnd()));
  m_inHandler = true;
  m_changed = false;
  change();
  m_inHandler = false;
  const QTextCursor after = textCursor();
  const std::vector<ScriptRange> ranges =
      m_colouring.AfterChange(Utf16Of(toPlainText()), size_t(after.selectionStart()), size_t(after.selectionEnd()));
  // AfterChange is called even if nothing was edited, so each BeforeChange gets its partner; an
  // arrow key ends here without any colouring.
  if (m_changed) ColourAgain(ranges);
}

void ScriptEditView::keyPressEvent(QKeyEvent* event) {
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  if (event->key() == Qt::Key_Tab && ScriptColouring::TabInsertsCharacter(ctrl)) {
    Tracked(ScriptChange::Typing, [this] { insertPlainText(QStringLiteral("\t")); });
    return;
  }
  ScriptChange kind = ScriptChange::Other;
  // Cut and Paste are tested before the plain keys, so where Shift+Delete is bound to Cut it
  // counts as Cut, not Delete. Enter carries text that is not printable and stays Other.
  if (event == QKeySequence::Cut) kind = ScriptChange::Cut;
  else if (event == QKeySequence::Paste) kind = ScriptChange::Paste;
  else if (event->key() == Qt::Key_Delete) kind = ScriptChange::Delete;
  else if (event->key() == Qt::Key_Backspace) kind = ScriptChange::Backspace;
  else if (!event->text().isEmpty() && event->text().at(0).isPrint()) kind = ScriptChange::Typing;
  Tracked(kind, [this, event] { QPlainTextEdit::keyPressEvent(event); });
}

void ScriptEditView::insertFromMimeData(const QMimeData* source) {
  // A paste by key arrives here from within keyPressEvent's Tracked call. Tracking it again would
  // report it twice and clear m_inHandler too early.
  if (m_inHandler) {
    QPlainTextEdit::insertFromMimeData(source);
    return;
  }
  Tracked(ScriptChange::Paste, [this, source] { QPlainTextEdit::insertFromMimeData(source); });
}

void ScriptEditView::AfterUntrackedChange() {
  // Cleared first, so that a later change can queue a new pass.
  m_untrackedQueued = false;
  // The change is already in the document and its earlier selection is unknown, so the model is
  // told Other with an empty selection at 0.
  m_colouring.BeforeChange(ScriptChange::Other, 0, 0);
  ColourAgain(m_colouring.AfterChange(Utf16Of(toPlainText()), 0, 0));
}

void ScriptEditView::ColourAgain(const std::vector<ScriptRange>& ranges) {
  m_colouringNow = true;
  const std::u16string text = Utf16Of(toPlainText());
  for (const ScriptRange& range : ranges) {
    // Colour writes its re-casing into this copy, and comparing it with the text shows what to
    // replace: "dim x" against "Dim x" differs only at 0, so one character is rewritten. Lengths
    // do not change, so the text read once before the loop keeps valid positions for later ranges.
    std::u16string recased = text;
    m_colouring.Colour(recased, range.start, range.end);
    // Re-cased words keep their length: each run of changed characters is written over in place.
    QTextCursor cursor(document());
    // Groups a range's re-casing into a single undo step.
    cursor.beginEditBlock();
    for (size_t at = range.start; at < std::min(range.end, text.size());) {
      if (recased[at] == text[at]) {
        ++at;
        continue;
      }
      size_t end = at;
      while (end < text.size() && recased[end] != text[end]) ++end;
      cursor.setPosition(int(at));
      cursor.setPosition(int(end), QTextCursor::KeepAnchor);
      cursor.insertText(QString::fromUtf16(recased.data() + at, qsizetype(end - at)));
      at = end;
    }
    cursor.endEditBlock();
    // Highlights every block the range touches, including those where no letter changed but the
    // colours may have.
    for (QTextBlock block = document()->findBlock(int(range.start)); block.isValid() && block.position() <= int(range.end);
         block = block.next()) {
      m_highlighter->rehighlightBlock(block);
    }
  }
  m_colouringNow = false;
}

}  // namespace kesto
