#pragma once
// The "Font Selection" tool bar on screen: the face and edge swatch lists, the face and size boxes, the
// "Bld", "Itl" and "Und" switches and the four justification buttons, over the bar's model. The boxes'
// keys go through the model's keyboard filter.

#include <QToolBar>

#include <functional>

class QComboBox;
class QToolButton;

namespace kesto {

class CFontDlgBar;

class FontDlgBarWidget : public QToolBar {
  Q_OBJECT
public:
  // `command` runs a justification command (32847 left, 32848 centre, 32849 right, 32850 vertical).
  FontDlgBarWidget(CFontDlgBar& bar, std::function<void(unsigned)> command, QWidget* parent = nullptr);
  ~FontDlgBarWidget() override;

  // Shows the model's values again.
  void Refresh();
  QComboBox* SwatchBox(int which) const { return which == 0 ? m_faceSwatch : m_edgeSwatch; }
  QComboBox* FaceBox() const { return m_face; }
  QComboBox* SizeBox() const { return m_size; }
  QToolButton* BoldButton() const { return m_bold; }
  QToolButton* ItalicButton() const { return m_italic; }
  QToolButton* UnderlineButton() const { return m_underline; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void FillSwatches(int which);
  QIcon SwatchIcon(int which, int item) const;

  CFontDlgBar& m_bar;
  std::function<void(unsigned)> m_command;
  QComboBox* m_faceSwatch = nullptr;
  QComboBox* m_edgeSwatch = nullptr;
  QComboBox* m_face = nullptr;
  QComboBox* m_size = nullptr;
  QToolButton* m_bold = nullptr;
  QToolButton* m_italic = nullptr;
  QToolButton* m_underline = nullptr;
  bool m_syncing = false;
};

}  // namespace kesto
