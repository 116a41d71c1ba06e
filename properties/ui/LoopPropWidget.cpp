/*
 * Keeps a page's loop and pause data in step with a form of check boxes and number fields. A
 * user's change runs through Take, which copies the whole form into the page and then reports one
 * edit code. A reload of the page comes back through ShowPage, which fills the whole form. The
 * flag m_showing separates the two directions, so filling the form is not taken for an edit.
 */
#include "properties/ui/LoopPropWidget.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QSpinBox>
#include <QVBoxLayout>

#include "properties/ObjectPages.h"

namespace kesto {
namespace {

QSpinBox* FrameEdit(int maximum) {
  auto* edit = new QSpinBox;
  edit->setRange(0, maximum);
  return edit;
}

}  // namespace

LoopPropWidget::LoopPropWidget(CLoopPropPage& page, QWidget* parent) : QWidget(parent), m_page(page) {
  auto* layout = new QVBoxLayout(this);
  auto* loop = new QGroupBox("Loop");
  auto* loopForm = new QFormLayout(loop);
  loopBox = new QCheckBox("Enabled");
  startEdit = FrameEdit(1 << 24);
  endEdit = FrameEdit(1 << 24);
  countEdit = FrameEdit(50);
  endlessBox = new QCheckBox("Endless");
  loopForm->addRow(loopBox);
  loopForm->addRow("Start", startEdit);
  loopForm->addRow("End", endEdit);
  loopForm->addRow("Repeat", countEdit);
  loopForm->addRow(endlessBox);
  auto* pause = new QGroupBox("Pause");
  auto* pauseForm = new QFormLayout(pause);
  pauseBox = new QCheckBox("Enabled");
  typeEdit = FrameEdit(3);
  timeoutEdit = FrameEdit(1 << 24);
  pauseForm->addRow(pauseBox);
  pauseForm->addRow("Type", typeEdit);
  pauseForm->addRow("Time-out", timeoutEdit);
  layout->addWidget(loop);
  layout->addWidget(pause);
  layout->addStretch();
  // The code tells the page which setting changed: start and end share 19, the repeat count and
  // the endless mark share 20.
  connect(loopBox, &QCheckBox::toggled, this, [this] { Take(15); });
  connect(startEdit, &QSpinBox::valueChanged, this, [this] { Take(19); });
  connect(endEdit, &QSpinBox::valueChanged, this, [this] { Take(19); });
  connect(countEdit, &QSpinBox::valueChanged, this, [this] { Take(20); });
  connect(endlessBox, &QCheckBox::toggled, this, [this] { Take(20); });
  connect(pauseBox, &QCheckBox::toggled, this, [this] { Take(21); });
  connect(typeEdit, &QSpinBox::valueChanged, this, [this] { Take(22); });
  connect(timeoutEdit, &QSpinBox::valueChanged, this, [this] { Take(23); });
  m_pageAlive = m_page.Liveness();
  m_page.SetReloadListener([this] { ShowPage(); });
  ShowPage();
}

LoopPropWidget::~LoopPropWidget() {
  // The listener captures this, so it must come off a page that outlives the widget.
  if (!m_pageAlive.expired()) m_page.SetReloadListener({});
}

void LoopPropWidget::Take(int code) {
  if (m_showing) return;
  m_page.loopEnabled = loopBox->isChecked();
  m_page.start = startEdit->value();
  m_page.end = endEdit->value();
  m_page.count = countEdit->value();
  m_page.endless = endlessBox->isChecked();
  m_page.pauseEnabled = pauseBox->isChecked();
  m_page.pauseType = typeEdit->value();
  m_page.pauseTimeout = timeoutEdit->value();
  m_page.Edit(code);
}

void LoopPropWidget::ShowPage() {
  // setValue and setChecked emit the signals that lead to Take. With start 10 and end 50 in the
  // page and a form still at 0, setting start would otherwise make Take write the form's end, 0,
  // over the 50.
  m_showing = true;
  loopBox->setChecked(m_page.loopEnabled);
  startEdit->setValue(m_page.start);
  endEdit->setValue(m_page.end);
  countEdit->setValue(m_page.count);
  endlessBox->setChecked(m_page.endless);
  pauseBox->setChecked(m_page.pauseEnabled);
  typeEdit->setValue(m_page.pauseType);
  timeoutEdit->setValue(m_page.pauseTimeout);
  m_showing = false;
}

}  // namespace kesto
