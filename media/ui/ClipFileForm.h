#pragma once
// The clip control panel's window: the controls of the panel's form, shown from its model and handing
// the operator's input to it, with the 100 ms position timer while the model asks for it. Each control
// carries its form id as object name ("Clip1827"). The clip properties dialog's window opens from it.

#include <QDialog>
#include <QWidget>

#include <map>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;
class QTimer;
class QPushButton;
class QCheckBox;
class QRadioButton;
class QMdiArea;

namespace kesto {

class CClipFileView;
class CClipFileDoc;
class CAVIKeyDelay;
class CSpinEdit;
class CTimeCode;

class ClipFileForm : public QWidget {
  Q_OBJECT
public:
  // Opens on the model (not owned; it outlives the form's use of it).
  explicit ClipFileForm(CClipFileView& model, QWidget* parent = nullptr);
  ~ClipFileForm() override;

  CClipFileView& Model() { return m_model; }
  // Shows the model's state in the controls.
  void Refresh();
  QWidget* Control(int id) const;
  bool IsTimerActive() const;
  // The form keeps its document and model and frees them when it goes.
  void Own(std::unique_ptr<CClipFileDoc> document, std::unique_ptr<CClipFileView> model);

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  QPushButton* Button(int id, const QString& text);
  CTimeCode* TimeCode(int id);

  CClipFileView& m_model;
  std::map<int, QWidget*> m_controls;
  QComboBox* m_devices = nullptr;
  CSpinEdit* m_board = nullptr;
  QSlider* m_slider = nullptr;
  QLineEdit* m_file = nullptr;
  QTimer* m_timer = nullptr;
  bool m_refreshing = false;
  std::unique_ptr<CClipFileDoc> m_ownedDocument;
  std::unique_ptr<CClipFileView> m_ownedModel;
};

// The clip properties dialog ("AVI Properties" or "Clip Properties"), modeless over the panel; it
// tells the panel when it goes.
class AVIKeyDelayDialog : public QDialog {
  Q_OBJECT
public:
  AVIKeyDelayDialog(CAVIKeyDelay& model, CClipFileView& panel, QWidget* parent);
  ~AVIKeyDelayDialog() override;
  QWidget* Control(int id) const;

private:
  CAVIKeyDelay& m_model;
  CClipFileView& m_panel;
  std::map<int, QWidget*> m_controls;
};

// Opens the clip control panel window in the program's workspace (the command "Clip Control Panel"
// closes an open one first). The window owns its document and model.
// In an MDI workspace the panel is its child window; otherwise a tool window over `parent`.
QWidget* OpenClipControlPanel(QMdiArea* workspace, QWidget* parent);
// The open panel window, if any.
ClipFileForm* OpenClipControlForm();

}  // namespace kesto
