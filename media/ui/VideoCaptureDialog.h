#pragma once
// The "Video Capture" tool window on screen: the source list and live view, the sample slot and
// interval, the image offsets and the capture operations, over CDialogVideoCapture.

#include <QDialog>

#include "media/DialogVideoCapture.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kesto {

class CSpinEdit;

class VideoCaptureDialog : public QDialog {
public:
  VideoCaptureDialog(IVideoCaptureHost& host, QWidget* parent = nullptr);
  CDialogVideoCapture& Model() { return m_model; }
  void ShowModel();

  QComboBox* sourceBox = nullptr;     // 3503
  QCheckBox* viewBox = nullptr;       // 3504
  QPushButton* configureButton = nullptr;  // 3502
  QComboBox* sampleBox = nullptr;     // 3500
  QLineEdit* intervalEdit = nullptr;  // 3506
  CSpinEdit* xOffsetEdit = nullptr;   // 4912
  CSpinEdit* yOffsetEdit = nullptr;   // 4913
  QPushButton* captureButton = nullptr;  // 3501
  QCheckBox* deInterlaceBox = nullptr;   // 3763
  QCheckBox* thumbnailsBox = nullptr;    // 3507
  QPushButton* displayButton = nullptr;  // 3747
  QPushButton* clearButton = nullptr;    // 3715
  QPushButton* timelineButton = nullptr;    // 3608
  QPushButton* backgroundButton = nullptr;  // 3508
  QPushButton* saveButton = nullptr;        // 3697

protected:
  void showEvent(QShowEvent* event) override;

private:
  // Reads the controls into the model (the class library's UpdateData(TRUE)).
  void ReadControls();

  CDialogVideoCapture m_model;
};

}  // namespace kesto
