#pragma once
// The "Surface" page on screen: the material colours, alpha and shininess, the surface and texture
// unit lists, the source list and texture button, the texture transform, mapping and filters, the
// database link and update flags, the embed flags and the model commands. Every control hands its
// value to the page model; the controls follow the model's state on each reload.

#include <QWidget>

#include <map>
#include <memory>

class QComboBox;
class QLabel;
class QSlider;

namespace kesto {

class CSpinEdit;
class CSurfacePropPage;

class SurfacePropWidget : public QWidget {
  Q_OBJECT
public:
  explicit SurfacePropWidget(CSurfacePropPage& page, QWidget* parent = nullptr);
  ~SurfacePropWidget() override;
  void ShowPage();
  // The control of an id (SurfaceControl), or null.
  QWidget* Control(int id) const;

private:
  void Build();
  CSpinEdit* AddSpin(int id, double low, double high, double step, double large, int decimals);
  QComboBox* AddList(int id, const QStringList& entries);

  CSurfacePropPage& m_page;
  std::weak_ptr<const int> m_pageAlive;
  std::map<int, QWidget*> m_controls;
  bool m_showing = false;
};

}  // namespace kesto
