#pragma once
// The "ITV Event Control" window over the interactive-TV event panel: the event target, the two
// transport forms, "Pause", "Lock", "Only Render ITV", "Timeline Add", and a line that says when a send
// failed.

#include <QWidget>

#include <memory>

#include "control/ITVEventView.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QStackedWidget;

namespace kesto {

class ITVEventWindow : public QWidget {
  Q_OBJECT
public:
  explicit ITVEventWindow(IITVEventShell* shell, QWidget* parent = nullptr);
  ~ITVEventWindow() override;

  CITVEventView& Model() { return *m_model; }
  // The members into the controls, and back.
  void ShowModel();
  void TakeControls();
  QLabel* StatusLine() const { return m_status; }

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void ShowTransport(int index);

  std::unique_ptr<CITVEventView> m_model;
  QLineEdit* m_ip = nullptr;
  QLineEdit* m_port = nullptr;
  QRadioButton* m_transportA = nullptr;
  QRadioButton* m_transportB = nullptr;
  QCheckBox* m_pause = nullptr;
  QCheckBox* m_lock = nullptr;
  QCheckBox* m_onlyRender = nullptr;
  QStackedWidget* m_forms = nullptr;
  // Transport A.
  QLineEdit* m_linkUrl = nullptr;
  QComboBox* m_linkType = nullptr;
  QLineEdit* m_displayName = nullptr;
  QLineEdit* m_scriptA = nullptr;
  QRadioButton* m_web = nullptr;
  QRadioButton* m_tv = nullptr;
  QLineEdit* m_expiresDate = nullptr;
  QCheckBox* m_expires = nullptr;
  QCheckBox* m_sendSoap = nullptr;
  // Transport B.
  QLineEdit* m_htmlBase = nullptr;
  QLineEdit* m_imageBase = nullptr;
  QLineEdit* m_basePage = nullptr;
  QLineEdit* m_scriptB = nullptr;
  QRadioButton* m_package = nullptr;
  QRadioButton* m_trigger = nullptr;
  QLabel* m_status = nullptr;
};

}  // namespace kesto
