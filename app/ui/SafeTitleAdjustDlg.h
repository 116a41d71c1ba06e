#pragma once
// "Safe Title Adjust": six spin boxes over CSafeTitleAdjust, each change shown on the canvas at once,
// with Reset, Center, Save and Recall of ".saf" files.

#include <QDialog>

#include <array>
#include <functional>

#include "app/SafeTitleAdjust.h"
#include "platform/WinTypes.h"

class QDoubleSpinBox;

namespace kesto {

class CKestoApp;
class CMainFrame;

class CSafeTitleAdjustDlg : public QDialog {
public:
  CSafeTitleAdjustDlg(QWidget* parent, CMainFrame* frame);
  CSafeTitleAdjust& Model() { return m_model; }
  QDoubleSpinBox* Spin(CSafeTitleAdjust::Field field) const { return m_spins[field]; }

  void done(int result) override;
  void Save();
  void Recall();
  // The file dialogs' answers; tests set them to run Save and Recall without a dialog.
  std::function<QString(bool save)> choosePath;

private:
  void Refresh();
  void ShowError(const QString& text);
  QString ChoosePath(bool save);

  CMainFrame* m_frame;
  CSafeTitleAdjust m_model;
  std::array<QDoubleSpinBox*, CSafeTitleAdjust::kFieldCount> m_spins{};
  bool m_refreshing = false;
};

// The "&Safe Title Adjust" command of the main frame and its ".saf" file opening.
constexpr UINT kSafeTitleAdjustCommand = 33601;
void InstallSafeTitleCommands(CKestoApp& app, CMainFrame& frame, QWidget* parent);

}  // namespace kesto
