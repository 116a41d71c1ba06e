#pragma once
// The thin Qt dialogs over the board playback dialogs of SabrWaitDialogs.h. Each Run shows its dialog
// modally and leaves the operator's answer in the model.

#include <QDialog>

#include "devices/mixers/SabrWaitDialogs.h"

class QPushButton;

namespace kesto {

class CTimeCode;

class WaitForKeyPauseWidget : public QDialog {
  Q_OBJECT
public:
  WaitForKeyPauseWidget(CDialogWaitForKeyPause& model, QWidget* parent = nullptr);
  // The modal result: 1 resumed, 2 cancelled.
  static int Run(CDialogWaitForKeyPause& model, QWidget* parent = nullptr);

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override;

private:
  void Finish();
  CDialogWaitForKeyPause& m_model;
};

class SabrSwapWidget : public QDialog {
  Q_OBJECT
public:
  SabrSwapWidget(CDlgSabrSwap& model, QWidget* parent = nullptr);
  // The chosen index (-1 when none).
  static int Run(CDlgSabrSwap& model, QWidget* parent = nullptr);
  QPushButton* Button(int k) const { return k >= 1 && k <= 4 ? m_buttons[k - 1] : nullptr; }

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override;

private:
  void Follow();
  CDlgSabrSwap& m_model;
  QPushButton* m_buttons[4] = {};
};

class TarqPreloadWidget : public QDialog {
  Q_OBJECT
public:
  TarqPreloadWidget(CDlgTarqPreload& model, QWidget* parent = nullptr);
  // True after OK, with the frames in the model.
  static bool Run(CDlgTarqPreload& model, QWidget* parent = nullptr);
  CTimeCode* TimeControl() const { return m_time; }

  void accept() override;
  void reject() override;

private:
  CDlgTarqPreload& m_model;
  CTimeCode* m_time = nullptr;
};

}  // namespace kesto
