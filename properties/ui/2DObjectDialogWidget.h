#pragma once
// The "2D Object Template" window over its model: the name, the update flags, the database link, the sizes,
// the bitmap file and the embed switch. Hidden rather than closed; it keeps its place while hidden.

#include <QDialog>

#include "properties/2DObjectDialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kesto {

class CFileEdit;

class C2DObjectDialogWidget : public QDialog {
public:
  // The window's own services (showing it) are set here; the others come from the program.
  explicit C2DObjectDialogWidget(C2DObjectDialog::Services services, QWidget* parent = nullptr);
  C2DObjectDialog& Model() { return m_model; }
  // The controls from the model.
  void ShowData();

  QLineEdit* NameEdit() const { return m_name; }
  CFileEdit* FileEdit() const { return m_file; }
  QCheckBox* ZltUpdateBox() const { return m_zlt; }
  QCheckBox* ExtUpdateBox() const { return m_ext; }
  QCheckBox* EmbedBox() const { return m_embed; }
  QLabel* FileMissingText() const { return m_missing; }
  QLineEdit* ScaledWidthEdit() const { return m_scaledWidth; }
  QLineEdit* TypeEdit() const { return m_type; }

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override;

private:
  QLineEdit* ReadOnly(QWidget* parent, const char* name);

  C2DObjectDialog m_model;
  QRect m_placement;
  QLineEdit* m_name = nullptr;
  QCheckBox* m_zlt = nullptr;
  QCheckBox* m_ext = nullptr;
  QPushButton* m_dbLink = nullptr;
  QPushButton* m_metaData = nullptr;
  QLineEdit* m_actualHeight = nullptr;
  QLineEdit* m_actualWidth = nullptr;
  QLineEdit* m_scaledHeight = nullptr;
  QLineEdit* m_scaledWidth = nullptr;
  QLineEdit* m_pixelAspect = nullptr;
  CFileEdit* m_file = nullptr;
  QPushButton* m_browse = nullptr;
  QLineEdit* m_bitmapHeight = nullptr;
  QLineEdit* m_bitmapWidth = nullptr;
  QLineEdit* m_type = nullptr;
  QLabel* m_missing = nullptr;
  QCheckBox* m_embed = nullptr;
  QCheckBox* m_compress = nullptr;
  QPushButton* m_refresh = nullptr;
};

}  // namespace kesto
