#pragma once
// The "Color Select" window over the colour dialog's state: the hue square, the luminance strip, the
// colour sample over a checker, the sixteen swatches of the current palette page, the HSL and RGB
// fields, the transparency, and the palette and return buttons. The main frame's instance is modeless
// and only hides when closed, so its page, entry, mode and anchors survive between showings.

#include <QDialog>

#include <array>
#include <functional>
#include <string>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;

namespace kesto {

class CColorDlg;

class ColorDlgWidget : public QDialog {
public:
  // The state is not owned; it outlives the window.
  ColorDlgWidget(CColorDlg& state, QWidget* parent = nullptr);

  CColorDlg& State() { return m_state; }
  // Reads the state into the fields and repaints the colour controls.
  void Refresh();

  // Apply, OK and Cancel for whoever opened the dialog; unset ones do nothing. OK returning false
  // keeps the window open (the legal-colour prompt was cancelled).
  std::function<void()> onApply, onCancel;
  std::function<bool()> onOk;
  // A checker edit's mode radios switch the canvas checkerboard.
  std::function<void(bool on)> onCheckerChanged;
  // An entry of a page changed (pasted, added, reset): the font bar's list of pages 0 and 1 follows
  // (item entry + 1), applying it to the style with notify.
  std::function<void(int page, int entry, bool notify)> onPaletteEntryChanged;
  // Recall Palette goes through the font bar, which refills its lists; unset: the store alone.
  std::function<bool(const std::string& path)> recallPalette;

  // The opener's rules for the controls: Ramp, Apply and the transparency; run on every showing.
  void ApplyShowRules();
  // Where the ramp editor shows an anchor (its centre) and the preview's centre, in this window.
  QPoint AnchorPoint(int slot) const;
  QPoint PreviewPoint() const;

  QSpinBox* Field(int index) const { return m_fields[size_t(index)]; }  // hue, sat, lum, red, green, blue
  QPushButton* Button(const QString& text) const;

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;
  void accept() override;

private:
  void Build();
  void OnField(int index, int value);
  void OnModeRadio(bool solid);
  void ShowAnchorMenu(int slot, QPoint at);
  void ShowRampMenu(QPoint at);
  int CurrentEntry() const;
  void OnSwatch(int entry);
  void OnSavePalette();
  void OnRecallPalette();

  CColorDlg& m_state;
  bool m_refreshing = false;
  std::array<QSpinBox*, 6> m_fields{};
  QSpinBox* m_transparency = nullptr;
  QSlider* m_slider = nullptr;
  QSpinBox* m_entry = nullptr;
  QCheckBox* m_hotTest = nullptr;
  QRadioButton* m_ramp = nullptr;
  QRadioButton* m_solid = nullptr;
  QGroupBox* m_palette = nullptr;
  std::array<QWidget*, 16> m_swatches{};
  QWidget* m_square = nullptr;
  QWidget* m_strip = nullptr;
  QWidget* m_sample = nullptr;
  QWidget* m_rampEditor = nullptr;
};

}  // namespace kesto
