/*
 * Turns the table of render buttons into radio buttons in group boxes and keeps them in step with
 * the page model. A click goes to the model by id, and ShowPage reads the checks back, at
 * construction and whenever the reload listener fires.
 */
#include "properties/ui/RenderPropWidget.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

#include <string>

#include "properties/RenderPropPage.h"

namespace kesto {

RenderPropWidget::RenderPropWidget(CRenderPropPage& page, QWidget* parent) : QWidget(parent), m_page(page) {
  auto* layout = new QVBoxLayout(this);
  auto* primitive = new QGroupBox("Primitive");
  auto* primitiveLayout = new QVBoxLayout(primitive);
  auto* scene = new QGroupBox("Scene");
  auto* sceneLayout = new QVBoxLayout(scene);
  layout->addWidget(primitive);
  layout->addWidget(scene);
  layout->addStretch();
  std::string current;
  QHBoxLayout* row = nullptr;
  for (const RenderButtonInfo& info : RenderButtonTable()) {
    // A new box starts when the group differs from the row before, so a group's rows must stand
    // together in the table: A, A, B, A would give three boxes.
    if (current != info.group) {
      current = info.group;
      auto* group = new QGroupBox(info.group);
      row = new QHBoxLayout(group);
      (info.id == kTwoPassEnabled ? sceneLayout : primitiveLayout)->addWidget(group);
    }
    auto* button = new QRadioButton(info.caption);
    button->setObjectName(QString("Radio%1").arg(info.id));
    button->setAutoExclusive(false);  // the checks follow the element; none may be on
    button->setVisible(info.visible);
    button->setEnabled(info.visible);
    row->addWidget(button);
    m_buttons[info.id] = button;
    const int id = info.id;
    connect(button, &QRadioButton::clicked, this, [this, id] { m_page.OnButton(id); });
  }
  m_pageAlive = m_page.Liveness();
  m_page.SetReloadListener([this] { ShowPage(); });
  ShowPage();
}

RenderPropWidget::~RenderPropWidget() {
  // The listener captures this widget, so it must be cleared; with the page already gone, m_page
  // dangles and is left alone.
  if (!m_pageAlive.expired()) m_page.SetReloadListener({});
}

QRadioButton* RenderPropWidget::Button(int id) const {
  auto it = m_buttons.find(id);
  return it == m_buttons.end() ? nullptr : it->second;
}

void RenderPropWidget::ShowPage() {
  m_page.DoDataExchange();
  // setChecked does not emit clicked, so showing the model never calls OnButton.
  for (auto& [id, button] : m_buttons) button->setChecked(m_page.IsChecked(id));
}

}  // namespace kesto
