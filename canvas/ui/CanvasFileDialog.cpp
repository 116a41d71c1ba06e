/*
 * Builds a modal Qt file dialog, adds a picture preview and type-dependent choices to its layout,
 * and copies the result into the caller's choice. That structure works both ways: its filter,
 * start name, placement flag and option set the dialog up, and path, mergeLayers and option are
 * written back only on OK. A process-wide flag refuses a second dialog while one is running.
 */
#include "canvas/ui/CanvasFileDialog.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QRadioButton>

#include <atomic>

namespace kesto {

namespace {

std::atomic<bool> g_open{false};

// Holds the open flag for one scope, so every return from the dialog clears it. Copying is barred
// because a copy's destructor would clear the flag while the dialog is still open.
class OpenMark {
public:
  OpenMark() { g_open.store(true); }
  ~OpenMark() { g_open.store(false); }
  OpenMark(const OpenMark&) = delete;
  OpenMark& operator=(const OpenMark&) = delete;
};

}  // namespace

bool IsCanvasFileDialogOpen() { return g_open.load(); }

std::string CanvasFileFilter(CanvasFileType type) {
  if (type == CanvasFileType::Objects3D) return "3D Objects (*.obj *.3ds *.prj);;All Files (*)";
  return "Graphics (*.png *.jpg *.jpeg *.bmp *.tga *.tif *.tiff *.psd *.gif *.pcx *.dds);;All Files (*)";
}

// Returns false with the choice untouched on a null choice, when a dialog is already open, on
// Cancel and on an empty selection.
bool RunCanvasFileDialog(QWidget* parent, CanvasFileType type, const std::string& title, const std::string& folder,
                         CanvasFileChoice* choice) {
  if (!choice || g_open.load()) return false;
  OpenMark mark;
  const std::string filter = choice->filter.empty() ? CanvasFileFilter(type) : choice->filter;
  QFileDialog dialog(parent, QString::fromStdString(title), QString::fromStdString(folder), QString::fromStdString(filter));
  if (!choice->startName.empty()) dialog.selectFile(QString::fromStdString(choice->startName));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // The preview and the choices sit below the dialog's own controls.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  auto* preview = new QLabel(&dialog);
  preview->setFixedSize(160, 120);
  preview->setAlignment(Qt::AlignCenter);
  auto* option = new QCheckBox(type == CanvasFileType::Objects3D ? "Build triangle strips" : "Merge layers", &dialog);
  QRadioButton* centred = nullptr;
  if (choice->placement) {
    // A background's placement stands in the place of the merge-layers choice.
    option->hide();
    // A non-null pointer here also marks placement mode for the code that reads the result after
    // the dialog closes.
    centred = new QRadioButton("&Centered", &dialog);
    auto* fit = new QRadioButton("&Size to Fit", &dialog);
    (choice->option == 1 ? centred : fit)->setChecked(true);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
      // The new widgets go below the existing rows. With 4 rows, the preview spans rows 4 and 5,
      // Centered sits in row 4 and Size to Fit in row 5.
      const int row = grid->rowCount();
      grid->addWidget(preview, row, 0, 2, 1);
      grid->addWidget(centred, row, 1, 1, -1);
      grid->addWidget(fit, row + 1, 1, 1, -1);
    }
  } else if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
    const int row = grid->rowCount();
    grid->addWidget(preview, row, 0, 1, 1);
    grid->addWidget(option, row, 1, 1, -1);
  }
  if (type == CanvasFileType::Graphics) {
    // The preview label is the connection's context object, so the handler cannot run after the
    // label is gone.
    QObject::connect(&dialog, &QFileDialog::currentChanged, preview, [preview](const QString& path) {
      QImageReader reader(path);
      // The target size must be set before read(), which then delivers the picture already scaled.
      // A 1600 x 900 picture in the 160 x 120 label becomes 160 x 90. A file that cannot be read
      // clears the preview.
      reader.setScaledSize(reader.size().scaled(preview->size(), Qt::KeepAspectRatio));
      const QImage image = reader.read();
      preview->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
    });
  } else {
    preview->hide();
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  choice->path = dialog.selectedFiles().front().toStdString();
  choice->mergeLayers = type == CanvasFileType::Graphics && !centred && option->isChecked();
  // The option's meaning depends on the mode: with placement 1 is Centered and 0 is Size to Fit,
  // for 3D objects 1 asks for triangle strips, and for other pictures it is 0.
  if (centred) choice->option = centred->isChecked() ? 1 : 0;
  else choice->option = type == CanvasFileType::Objects3D && option->isChecked() ? 1 : 0;
  return true;
}

}  // namespace kesto
