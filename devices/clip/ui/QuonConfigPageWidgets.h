/*
 * Declares two Qt pages that show and edit a model owned by someone else. Each constructor wires
 * the controls to the model, and Refresh brings them back in line with it, so code that changes
 * the model directly must call Refresh itself.
 */
#pragma once
// The widgets of the "Device Control" and "Timecode" pages over their models.

#include <QWidget>

#include "devices/clip/QuonConfigPages.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kesto {

class CQuonDeviceWidget : public QWidget {
  Q_OBJECT
public:
  // The model is kept by reference, so it must outlive the widget.
  CQuonDeviceWidget(CQuonDevice& model, QWidget* parent = nullptr);
  void Refresh();

  // The controls are public so that other code can reach them directly; the constructor creates
  // them and Qt's parent ownership deletes them.
  QComboBox *port = nullptr, *protocol = nullptr, *baud = nullptr, *dataBits = nullptr, *stopBits = nullptr,
            *parity = nullptr;
  QLineEdit *interfaceText = nullptr, *preRoll = nullptr, *description = nullptr;
  QRadioButton *master = nullptr, *slave = nullptr;
  QCheckBox* allocated = nullptr;

private:
  CQuonDevice& m_model;
  bool m_refreshing = false;
};

class CQuonTimeCodeWidget : public QWidget {
  Q_OBJECT
public:
  CQuonTimeCodeWidget(CQuonTimeCode& model, QWidget* parent = nullptr);
  void Refresh();

  QLabel* system = nullptr;
  QRadioButton *internal = nullptr, *external = nullptr;
  QPushButton* sync = nullptr;
  QCheckBox* dropFrame = nullptr;

private:
  CQuonTimeCode& m_model;
};

}  // namespace kesto
