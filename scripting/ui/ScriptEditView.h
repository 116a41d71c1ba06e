#pragma once
// The script edit control: a plain-text editor whose lines are coloured by ScriptColouring. The key
// and clipboard handlers tell the model the kind of each change before it is made; afterwards the
// lines the model names are re-cased and coloured again. Tab inserts a tab character unless Ctrl is
// held.

#include <QPlainTextEdit>
#include <QSyntaxHighlighter>

#include "scripting/ScriptColouring.h"

namespace kesto {

class ScriptHighlighter : public QSyntaxHighlighter {
  Q_OBJECT

public:
  ScriptHighlighter(QTextDocument* document, const ScriptColouring& colouring);

protected:
  void highlightBlock(const QString& text) override;

private:
  const ScriptColouring& m_colouring;
};

class ScriptEditView : public QPlainTextEdit {
  Q_OBJECT

public:
  explicit ScriptEditView(QWidget* parent = nullptr);

  ScriptColouring& Colouring() { return m_colouring; }
  // Replaces the whole text and colours all of it.
  void SetScriptText(const QString& text);
  QString ScriptText() const { return toPlainText(); }

  // The style the highlighter gave the character at position (Other outside any token).
  ScriptStyle StyleAt(int position) const;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;

private:
  // Runs change with its kind told to the model first, then colours what the model names.
  template <class Change>
  void Tracked(ScriptChange kind, Change change);
  void ColourAgain(const std::vector<ScriptRange>& ranges);
  void AfterUntrackedChange();

  ScriptColouring m_colouring;
  ScriptHighlighter* m_highlighter = nullptr;
  bool m_inHandler = false;
  bool m_changed = false;
  bool m_colouringNow = false;
  bool m_untrackedQueued = false;
};

}  // namespace kesto
