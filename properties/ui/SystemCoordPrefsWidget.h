#pragma once
// The "Coordinate System" preferences page on screen: the one check box over the page model. The
// program's preferences sheet adds it as a page (MakeCoordinatePreferencePage).

#include <QWidget>

#include <memory>

class QCheckBox;

namespace kesto {

class SystemCoordPrefsPg;

class SystemCoordPrefsWidget : public QWidget {
  Q_OBJECT
public:
  explicit SystemCoordPrefsWidget(std::unique_ptr<SystemCoordPrefsPg> page, QWidget* parent = nullptr);
  ~SystemCoordPrefsWidget() override;
  QCheckBox* CheckBox() const { return m_check; }
  SystemCoordPrefsPg& Page() const { return *m_page; }

protected:
  void showEvent(QShowEvent* event) override;

private:
  void ShowPage();

  std::unique_ptr<SystemCoordPrefsPg> m_page;
  QCheckBox* m_check = nullptr;
};

// The page for a preferences sheet: a widget titled "Coordinate System" over the active scene
// document's channels.
QWidget* MakeCoordinatePreferencePage(QWidget* parent = nullptr);

}  // namespace kesto
