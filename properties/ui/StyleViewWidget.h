#pragma once
// The properties view on screen: a scroll area over the sheet's tab widget. It shows what the model
// says (pages, enabled tabs, the active tab, the layout) and hands the user's tab changes, scrolling,
// the "Go to:" menu and Ctrl+F6 to it. Each page shows as the widget its maker gives; until a page's
// own widget exists it shows as a placeholder with its caption.

#include <QScrollArea>

#include <functional>
#include <vector>

#include "properties/StylePage.h"

class QTabWidget;

namespace kesto {

class CStyleView;

// Makes the widget of one page kind (empty: the placeholder).
using StylePageWidgetMaker = std::function<QWidget*(IStylePage& page)>;
void SetStylePageWidgetMaker(StylePage page, StylePageWidgetMaker maker);

class StyleViewWidget : public QScrollArea {
  Q_OBJECT
public:
  explicit StyleViewWidget(CStyleView& view, QWidget* parent = nullptr);

  // Builds the tabs from the model's sheet (after OnInitialUpdate).
  void BuildTabs();
  // Shows the model's tab states, active tab and layout again.
  void Refresh();
  QTabWidget* Tabs() const { return m_tabs; }
  CStyleView& Model() const { return m_view; }

protected:
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

private:
  void OnTabChanged(int index);
  void ShowGoToMenu(const QPoint& at);
  void SwitchWindow(bool shift);

  CStyleView& m_view;
  QTabWidget* m_tabs = nullptr;
  bool m_syncing = false;
};

}  // namespace kesto
