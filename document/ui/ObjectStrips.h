#pragma once
// The windows of the 3D object strip ("3D Object Properties"), the 3D template bar ("3D Text Template")
// with its database-link dialog, the "Paste Attributes" dialog, the spinning 3D model preview and the
// 3D object file dialog that shows it.

#include <QDialog>
#include <QFileDialog>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

#include "document/3DObjectDialog.h"
#include "document/3DOpenGL.h"
#include "document/3DTemplateBarDialog.h"
#include "document/AddTimelineOffset.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace kesto {

class CPbufferSurface;

class ObjectPropertiesStrip : public QWidget {
public:
  // The window services (show, place) are the strip's own; the others come from the program.
  ObjectPropertiesStrip(C3DObjectDialog::Services services, QWidget* parent = nullptr);
  C3DObjectDialog& Model() { return m_model; }
  // The controls from the model.
  void ShowData();

  QLineEdit* NameEdit() const { return m_name; }
  QLineEdit* FileEdit() const { return m_file; }
  QLabel* TrianglesText() const { return m_triangles; }
  QLabel* SizeText() const { return m_size; }
  QCheckBox* EmbedGeometryBox() const { return m_embedGeometry; }
  QCheckBox* EmbedMaterialsBox() const { return m_embedMaterials; }
  QCheckBox* EmbedTexturesBox() const { return m_embedTextures; }
  QCheckBox* MaintainSurfacesBox() const { return m_maintain; }
  QPushButton* BrowseButton() const { return m_browse; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void LeaveFileEdit();

  C3DObjectDialog m_model;
  QLineEdit* m_name = nullptr;
  QLineEdit* m_file = nullptr;
  QLabel* m_triangles = nullptr;
  QLabel* m_size = nullptr;
  QCheckBox* m_embedGeometry = nullptr;
  QCheckBox* m_embedMaterials = nullptr;
  QCheckBox* m_embedTextures = nullptr;
  QCheckBox* m_maintain = nullptr;
  QPushButton* m_browse = nullptr;
  bool m_showing = false;
};

class TemplateBarStrip : public QWidget {
public:
  // Without a database-link service the bar runs its own DBLinkDialog.
  TemplateBarStrip(C3DTemplateBarDialog::Services services, QWidget* parent = nullptr);
  C3DTemplateBarDialog& Model() { return m_model; }
  void ShowData();
  // Window messages 1209 (write the link data) and 1210 (next template).
  bool HandleMessage(UINT message);

  QPushButton* DBLinkButton() const { return m_dbLink; }
  QCheckBox* LinkEnabledBox() const { return m_enabled; }
  QCheckBox* IIUpdateBox() const { return m_iiUpdate; }
  QCheckBox* ExternalUpdateBox() const { return m_external; }
  QCheckBox* AnimateBox() const { return m_animate; }

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  C3DTemplateBarDialog m_model;
  QPushButton* m_dbLink = nullptr;
  QCheckBox* m_enabled = nullptr;
  QCheckBox* m_iiUpdate = nullptr;
  QCheckBox* m_external = nullptr;
  QCheckBox* m_animate = nullptr;
};

// The database link of a template: data source, table, column, record and the Enabled field of the
// packed settings; "Next Template" steps the bar through the scene's templates (message 1210).
class DBLinkDialog : public QDialog {
public:
  DBLinkDialog(C3DTemplateBarDialog& bar, const C3DTemplateBarDialog::LinkData& data, QWidget* parent = nullptr);
  C3DTemplateBarDialog::LinkData Data() const;
  QLineEdit* SourceEdit() const { return m_source; }
  QLineEdit* TableEdit() const { return m_table; }
  QLineEdit* ColumnEdit() const { return m_column; }
  QSpinBox* RecordBox() const { return m_record; }
  QCheckBox* EnabledBox() const { return m_enabled; }
  QLabel* PositionText() const { return m_position; }
  QPushButton* NextButton() const { return m_next; }

private:
  void Load(const C3DTemplateBarDialog::LinkData& data);

  C3DTemplateBarDialog& m_bar;
  int32_t m_packed = 0;
  QLineEdit* m_source = nullptr;
  QLineEdit* m_table = nullptr;
  QLineEdit* m_column = nullptr;
  QSpinBox* m_record = nullptr;
  QCheckBox* m_enabled = nullptr;
  QLabel* m_position = nullptr;
  QPushButton* m_next = nullptr;
};

class AddTimelineOffsetDialog : public QDialog {
public:
  // `refuse` shows the range message (none: a message box).
  AddTimelineOffsetDialog(AddTimelineOffset& fields, QWidget* parent = nullptr,
                          std::function<void(const std::string&)> refuse = {});
  QLineEdit* OffsetEdit() const { return m_offset; }
  QCheckBox* ExtendBox() const { return m_extend; }
  QCheckBox* KeepRelativeBox() const { return m_keep; }
  QCheckBox* MaintainStartBox() const { return m_maintain; }
  void accept() override;

private:
  AddTimelineOffset& m_fields;
  std::function<void(const std::string&)> m_refuse;
  QLineEdit* m_offset = nullptr;
  QCheckBox* m_extend = nullptr;
  QCheckBox* m_keep = nullptr;
  QCheckBox* m_maintain = nullptr;
};

// The spinning preview of a model file on an off-screen drawing surface, shown as an image.
class ModelPreviewWidget : public QWidget {
public:
  explicit ModelPreviewWidget(QWidget* parent = nullptr);
  ~ModelPreviewWidget() override;
  // A new preview for the file (an empty path or a missing file: no model, nothing drawn).
  void SetModelPath(const QString& path);
  C3DOpenGL* Preview() const { return m_preview.get(); }
  QImage LastFrame() const;
  QTimer& Timer() { return m_timer; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  std::unique_ptr<CPbufferSurface> m_surface;
  std::unique_ptr<C3DOpenGL> m_preview;
  QTimer m_timer;
};

// The file dialog for a 3D object ("Select a 3D Object") with the model preview beside the list.
class ModelFileDialog : public QFileDialog {
public:
  ModelFileDialog(const QString& fileName, QWidget* parent = nullptr);
  ModelPreviewWidget* Preview() const { return m_preview; }

private:
  ModelPreviewWidget* m_preview = nullptr;
};

}  // namespace kesto
