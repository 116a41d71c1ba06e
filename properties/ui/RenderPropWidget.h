#pragma once
// The "Rendering" page on screen: its radio groups inside "Primitive" and "Scene". A click hands the
// button to the page model, which sets the render state; the checks follow the model.

#include <QWidget>

#include <memory>

#include <map>

class QRadioButton;

namespace kesto {

class CRenderPropPage;

class RenderPropWidget : public QWidget {
  Q_OBJECT
public:
  explicit RenderPropWidget(CRenderPropPage& page, QWidget* parent = nullptr);
  ~RenderPropWidget() override;
  void ShowPage();
  QRadioButton* Button(int id) const;

private:
  CRenderPropPage& m_page;
  std::weak_ptr<const int> m_pageAlive;  // the sheet's pages may go before their widgets
  std::map<int, QRadioButton*> m_buttons;
};

}  // namespace kesto
