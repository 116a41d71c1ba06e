/*
 * Keeps one check box in step with the page model it owns: a click goes straight to the model, and
 * the box is refilled from the model at construction and on each show.
 */
#include "properties/ui/SystemCoordPrefsWidget.h"

#include <QCheckBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "properties/SystemCoordPrefsPg.h"

namespace kesto {

SystemCoordPrefsWidget::SystemCoordPrefsWidget(std::unique_ptr<SystemCoordPrefsPg> page, QWidget* parent)
    : QWidget(parent), m_page(std::move(page)) {
  setObjectName("SystemCoordPrefsPg");
  setWindowTitle(kCoordinatePageCaption);
  auto* layout = new QVBoxLayout(this);
  m_check = new QCheckBox(kUseStandardCoordinatesText);
  m_check->setObjectName(QString("Check%1").arg(kUseStandardCoordinatesCheck));
  layout->addWidget(m_check);
  layout->addStretch();
  // clicked, unlike toggled, is not emitted by setChecked, so refilling the box never comes back
  // as an edit.
  connect(m_check, &QCheckBox::clicked, this, [this](bool checked) { m_page->OnUseStandardCoordinates(checked); });
  ShowPage();
}

SystemCoordPrefsWidget::~SystemCoordPrefsWidget() = default;

// The refill on each show picks up a value changed while the page was hidden.
void SystemCoordPrefsWidget::showEvent(QShowEvent* event) {
  ShowPage();
  QWidget::showEvent(event);
}

void SystemCoordPrefsWidget::ShowPage() {
  m_page->DoDataExchange();
  QSignalBlocker blocker(m_check);
  m_check->setChecked(m_page->value != 0);
}

QWidget* MakeCoordinatePreferencePage(QWidget* parent) {
  return new SystemCoordPrefsWidget(std::make_unique<SystemCoordPrefsPg>(), parent);
}

}  // namespace kesto
