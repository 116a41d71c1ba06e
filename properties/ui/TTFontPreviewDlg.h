#pragma once
// "Truetype Font Preview": a TrueType face chosen from the system's families, its characters shown one
// per square cell from the first to the last character code, and the range of codes the font style
// uses. The font page opens it modally and takes back the face and the two codes.

#include <QDialog>
#include <QWidget>

#include <string>

class QCheckBox;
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
  bool unicode = true;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  std::string m_face;
  int m_first = 32, m_last = 255;
  int m_cell = 30;
  int m_top = 0;
};

class CTTFontPreviewDlg : public QDialog {
  Q_OBJECT
public:
  CTTFontPreviewDlg(const std::string& face, int firstCode, int lastCode, QWidget* parent = nullptr);

  std::string FaceName() const { return m_face; }
  int FirstCode() const { return m_first; }
  int LastCode() const { return m_last; }
  bool Unicode() const;

  // The two codes as their spin edits report them; `focused` tells whether that spin edit holds the
  // keyboard focus (a first code at or past the last one then moves the last one along, and back).
  void OnFirstCode(int value, bool focused);
  void OnLastCode(int value, bool focused);
  void SelectFace(const std::string& face);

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
  bool m_syncing = false;
};

}  // namespace kesto
