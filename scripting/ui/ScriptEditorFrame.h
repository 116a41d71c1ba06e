#pragma once
// The macro source editor: an MDI child holding one plain-text view of a macro document. The view and
// the document's text stay one source: the operator's edits go into the document, the macro library's
// rewrites come back into the view. Frames of documents the library holds hide instead of closing.

#include <QMdiSubWindow>
#include <QPlainTextEdit>

#include <functional>
#include <string>

class QMdiArea;

namespace kesto {

class CScriptEditorDoc;

// The largest text limit set on an editor so far; -1 once lifted.
int RememberedScriptEditorLimit();
void SetRememberedScriptEditorLimit(int limit);

class CScriptEditorViewWidget : public QPlainTextEdit {
  Q_OBJECT
public:
  static constexpr const char* kLimitMessage =
      "Increasing character limit in Script view\n\n Please redo the paste if one is in progress";

  explicit CScriptEditorViewWidget(CScriptEditorDoc& document, QWidget* parent = nullptr);
  CScriptEditorDoc& Document() const { return m_document; }
  // Takes the document's text when it changed outside the editor (the library's rewrites).
  void TakeDocumentText();
  // One-based; 0 or below only activates.
  void GoToLine(int line);
  void GoToOffset(long offset);
  void BeginUpdate();
  void EndUpdate();
  int TextLimit() const { return m_limit; }
  void FindAndReplace();
  void Print();
  // Tests answer the limit box here; without it the program's box shows it.
  std::function<void(const std::string&)> showBox;

protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

private:
  void TextEdited();

  CScriptEditorDoc& m_document;
  int m_limit;
  int m_updateDepth = 0;
  bool m_taking = false;
};

class CScriptEditorFrame : public QMdiSubWindow {
  Q_OBJECT
public:
  explicit CScriptEditorFrame(CScriptEditorDoc& document, QWidget* parent = nullptr);
  CScriptEditorViewWidget* View() const { return m_view; }
  // While the program shuts down, frames close for good.
  static void SetShuttingDown(bool on);
  // Tests answer the save question here (IDYES, IDNO or IDCANCEL); without it the program's box asks.
  std::function<int(const std::string&)> askSave;

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  CScriptEditorViewWidget* m_view;
};

// The editor frame of a document, made in the area (or as a window of its own without one) when
// none is open; shown and activated.
CScriptEditorFrame* ShowScriptEditor(CScriptEditorDoc& document);
void SetScriptEditorArea(QMdiArea* area);
// Every open frame of a document goes when the document closes.
void ForgetScriptEditor(const CScriptEditorDoc* document);

}  // namespace kesto
