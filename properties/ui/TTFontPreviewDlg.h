#pragma once
// "Truetype Font Preview": a TrueType face chosen from the system's families, its characters shown one
// per square cell from the first to the last character code, and the range of codes the font style
// uses. The font page opens it modally and takes back the face and the two codes.

#include <QDialog>
#include <QWidget>

#include <functional>
#include <string>

class QCheckBox;
class QLabel;
class QListWidget;
class QScrollBar;
class QSpinBox;

namespace kesto {

// The character grid: one character per cell, 30 pixels square (or the font's widest character).
class CTTFontPreviewWnd : public QWidget {
  Q_OBJECT
public:
  explicit CTTFontPreviewWnd(QWidget* parent = nullptr);
  void SetFace(const std::string& face);
  void SetRange(int first, int last);
  void SetTopRow(int row);
  int FirstCode() const { return m_first; }
  int LastCode() const { return m_last; }
  int Columns() const;
  // Whole rows of the range: (last + 1 − first) / columns.
  int RowCount() const;
  int CellSize() const { return m_cell; }
  // The selected cell's code; -1 after a click past the last code.
  int CurrentCode() const { return m_current; }
  // Selects the cell of a code, scrolling its row into view; false when the code is outside the range.
  bool SelectCharacter(int code);
  // The selection label's text for a code: "%d '%c'" for a printable character, else "%d".
  static QString CodeText(int code);
  bool unicode = true;
  // The selection changed (the code, or -1) and a double click.
  std::function<void(int code)> selectionChanged;
  // The code selected when the grid is first painted (nothing for 0 and below).
  std::function<int()> startCharacter;
  std::function<void()> doubleClicked;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
  std::string m_face;
  int m_first = 32, m_last = 255;
  int m_cell = 30;
  int m_top = 0;
  int m_current = 32;
  bool m_painted = false;
};

class CTTFontPreviewDlg : public QDialog {
  Q_OBJECT
public:
  // What "&Add" and "A&pply" reach: the owner page applies a face, the canvas view types a character (as a
  // wide character when asked), and the active scene takes the face.
  struct Services {
    std::function<void(const std::string& face)> applyFace;
    std::function<bool(int code, bool wide)> typeCharacter;
    std::function<bool(const std::string& face)> applyToScene;
    // The character the canvas view is on (-1: none), selected when the grid first shows.
    std::function<int()> currentCharacter;
  };

  CTTFontPreviewDlg(const std::string& face, int firstCode, int lastCode, QWidget* parent = nullptr,
                    Services services = {});

  std::string FaceName() const { return m_face; }
  int FirstCode() const { return m_first; }
  int LastCode() const { return m_last; }
  bool Unicode() const;

  // The two codes as their spin edits report them; `focused` tells whether that spin edit holds the
  // keyboard focus (a first code at or past the last one then moves the last one along, and back).
  void OnFirstCode(int value, bool focused);
  void OnLastCode(int value, bool focused);
  void SelectFace(const std::string& face);
  // "&Add": only for a code from 0 to the last code. "A&pply": the face to the active scene.
  bool OnAdd();
  bool OnApply();
  QString KeyboardCodeText() const;

  QListWidget* FontList() const { return m_list; }
  CTTFontPreviewWnd* Grid() const { return m_grid; }

private:
  void ResetScroll();

  std::string m_face;
  int m_first, m_last;
  QListWidget* m_list = nullptr;
  CTTFontPreviewWnd* m_grid = nullptr;
  QScrollBar* m_scroll = nullptr;
  QSpinBox *m_firstSpin = nullptr, *m_lastSpin = nullptr;
  QCheckBox* m_unicode = nullptr;
  QLabel* m_code = nullptr;
  Services m_services;
  bool m_syncing = false;
};

}  // namespace kesto
