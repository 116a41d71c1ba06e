#pragma once
// The window of the Leitch channel's advanced settings ("Setup Sorrel Mako Config") and the program's
// settings dialog that runs it modally for the channel.

#include <QDialog>
#include <functional>

#include "boards/leitch/LeitchConfigDlg.h"

class QCheckBox;
class QRadioButton;

namespace kesto {

class CSpinEdit;

class CLeitchConfigDialog : public QDialog {
  Q_OBJECT
public:
  CLeitchConfigDialog(CLeitchConfigDlg& model, QWidget* parent, QWidget* page);
  void accept() override;

  QRadioButton* normal = nullptr;
  QRadioButton* inverted = nullptr;
  QCheckBox* quality = nullptr;
  QCheckBox* pbo = nullptr;
  QCheckBox* shader = nullptr;
  QCheckBox* fill = nullptr;
  QCheckBox* key = nullptr;
  QCheckBox* reverse = nullptr;
  CSpinEdit* verticalAdjust = nullptr;

private:
  CLeitchConfigDlg& m_model;
};

// The dialog as the Leitch channels ask for it; the reverse flag is the main frame's setting.
class LeitchAdvancedSettings : public ILeitchSettingsDialog {
public:
  LeitchAdvancedSettings(std::function<bool()> getReverse, std::function<void(bool)> setReverse)
      : m_get(std::move(getReverse)), m_set(std::move(setReverse)) {}
  bool Run(void* parent, LeitchSettings* settings) override;
  bool GetReverseAssignment() const override { return m_get && m_get(); }
  void SetReverseAssignment(bool on) override {
    if (m_set) m_set(on);
  }

private:
  std::function<bool()> m_get;
  std::function<void(bool)> m_set;
};

}  // namespace kesto
