#pragma once
// The "Template Update" form on screen: six field edits with their name and number labels, a scroll
// bar over all fields, the font height and the buttons "&Apply", "OK" and "Cancel", over
// CTemplateUpdateView. Keys in the edits page and step through the rows as the model says.

#include <QWidget>

#include <array>

#include "text2d/TemplateUpdate.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QScrollBar;
class QSpinBox;

namespace kesto {

class CVelmarRichEdit;

class TemplateUpdateForm : public QWidget {
  Q_OBJECT
public:
  explicit TemplateUpdateForm(CTemplateUpdateView::Services services, QWidget* parent = nullptr);
  CTemplateUpdateView& Model() { return m_model; }
  // The rows show the model's rows and scroll bar.
  void ShowRows();
  // Recreates the edit font at the height (12 to 36) and lays the rows out again.
  void SetFontHeight(int height);
  // The keyboard layout's language id the rows are sized for.
  int keyboardLanguage = 0x09;
  // A field text the edit cannot hand over whole.
  std::function<void()> onTextTooLong;

  CVelmarRichEdit* Edit(int row) const { return m_edits[size_t(row)]; }
  QLabel* NameLabel(int row) const { return m_names[size_t(row)]; }
  QLabel* NumberLabel(int row) const { return m_numbers[size_t(row)]; }
  QScrollBar* ScrollBar() const { return m_scroll; }
  QPushButton* ApplyButton() const { return m_apply; }
  QPushButton* OkButton() const { return m_ok; }
  QPushButton* CancelButton() const { return m_cancel; }
  QSpinBox* FontSpin() const { return m_fontSpin; }
  // The view's own scroll area (its vertical bar shows while the buttons do not fit).
  QScrollArea* ViewArea() const { return m_area; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  int RowOf(QObject* watched) const;
  bool OnEditKey(int row, QKeyEvent* key);
  void OnEditChanged(int row);
  CVelmarRichEdit* FocusedOrLastEdit() const;
  // The buttons shown or hidden for the view's size, with the view's own scroll bar in their place.
  void PlaceButtons();

  CTemplateUpdateView m_model;
  std::array<CVelmarRichEdit*, CTemplateUpdateView::kRows> m_edits{};
  std::array<QLabel*, CTemplateUpdateView::kRows> m_names{};
  std::array<QLabel*, CTemplateUpdateView::kRows> m_numbers{};
  QGroupBox* m_group = nullptr;
  QScrollArea* m_area = nullptr;
  QScrollBar* m_scroll = nullptr;
  QSpinBox* m_fontSpin = nullptr;
  QPushButton* m_apply = nullptr;
  QPushButton* m_ok = nullptr;
  QPushButton* m_cancel = nullptr;
  QFont m_font;
  bool m_showing = false;
  int m_lastEdit = 0;
};

}  // namespace kesto
