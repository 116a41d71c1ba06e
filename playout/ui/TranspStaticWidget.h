#pragma once
// The Qt face of CTranspStatic: its text painted over whatever lies behind it, aligned by its style.

#include <QWidget>

#include "playout/TransportCtrl.h"

namespace kesto {

class TranspStaticWidget : public QWidget {
public:
  explicit TranspStaticWidget(CTranspStatic& model, QWidget* parent = nullptr);
  // The Qt alignment of the model's style: right, centred or left, always vertically centred.
  static Qt::Alignment AlignmentOf(const CTranspStatic& model);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  CTranspStatic& m_model;
};

}  // namespace kesto
