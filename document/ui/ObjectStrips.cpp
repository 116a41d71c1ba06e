/*
 * Wraps the 3D object models in Qt windows: two tool strips, the dialogs for a database link and
 * for pasting attributes, a rendered preview and a file chooser that shows it. A strip gives its
 * model hooks to show and move the window; user actions go to the model, and ShowData copies the
 * model's state back into the widgets. The two dialogs edit in their own widgets and hand the
 * values over on OK. The preview draws through an off-screen surface, repainted from a timer, and
 * the chooser passes it the highlighted file.
 */
#include "document/ui/ObjectStrips.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "gl_resources/contexts/GLSurface.h"

namespace kesto {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// RECT's right and bottom lie one past the last pixel, while QRect::right() is left + width - 1,
// so the edges are summed here. A QRect at 10, 20 sized 300 x 100 becomes 10, 20, 310, 120, and
// ToQRect turns that back into 300 x 100.
RECT ToRect(const QRect& r) { return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
QRect ToQRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

}  // namespace

// ---------------------------------------------------------------------------------------------------
// The 3D object strip

ObjectPropertiesStrip::ObjectPropertiesStrip(C3DObjectDialog::Services services, QWidget* parent)
    : QWidget(parent, Qt::Tool) {
  setObjectName("C3DObjectDialog");
  setWindowTitle(C3DObjectDialog::kTitle);
  // The flag is up while setVisible runs, so that a resize event sent by the showing itself is not
  // reported to the model as the user's resizing; resizeEvent checks it.
  services.showWindow = [this](bool show) {
    m_showing = true;
    setVisible(show);
    m_showing = false;
  };
  // geometry() leaves out the window frame, and so does the setGeometry call in moveWindow, so a
  // rectangle read here and given back later does not drift by the frame's size.
  services.windowRect = [this] { return ToRect(geometry()); };
  services.moveWindow = [this](const RECT& rect) {
    const QRect r = ToQRect(rect);
    // An empty or inverted rectangle is ignored and the strip keeps its place.
    if (r.width() > 0 && r.height() > 0) setGeometry(r);
  };
  // The hooks must be filled in before this line, because services is moved into the model and
  // must not be used afterwards.
  m_model.SetServices(std::move(services));

  auto* layout = new QHBoxLayout(this);
  auto* nameGroup = new QGroupBox("Name", this);
  auto* nameLayout = new QVBoxLayout(nameGroup);
  m_name = new QLineEdit(nameGroup);
  m_name->setObjectName("name");
  m_name->setReadOnly(true);
  nameLayout->addWidget(m_name);
  layout->addWidget(nameGroup);

  auto* dataGroup = new QGroupBox("Data", this);
  auto* dataLayout = new QVBoxLayout(dataGroup);
  m_triangles = new QLabel("0123456789 Triangles", dataGroup);
  m_size = new QLabel("Size on Disk:  0123456789 MB", dataGroup);
  dataLayout->addWidget(m_triangles);
  dataLayout->addWidget(m_size);
  layout->addWidget(dataGroup);

  auto* geometryGroup = new QGroupBox("Geometry", this);
  auto* geometryLayout = new QGridLayout(geometryGroup);
  geometryLayout->addWidget(new QLabel("Filename:", geometryGroup), 0, 0);
  m_file = new QLineEdit(geometryGroup);
  m_file->setObjectName("fileName");
  // Lets eventFilter see Escape and the loss of focus before the edit itself does.
  m_file->installEventFilter(this);
  geometryLayout->addWidget(m_file, 0, 1);
  m_browse = new QPushButton("...", geometryGroup);
  geometryLayout->addWidget(m_browse, 0, 2);
  m_embedGeometry = new QCheckBox("Embed on Save", geometryGroup);
  geometryLayout->addWidget(m_embedGeometry, 1, 0, 1, 2);
  m_maintain = new QCheckBox("Maintain Surfaces on Replace", geometryGroup);
  geometryLayout->addWidget(m_maintain, 2, 0, 1, 3);
  layout->addWidget(geometryGroup);

  auto* materialsGroup = new QGroupBox("Materials", this);
  auto* materialsLayout = new QVBoxLayout(materialsGroup);
  m_embedMaterials = new QCheckBox("Embed on Save", materialsGroup);
  materialsLayout->addWidget(m_embedMaterials);
  layout->addWidget(materialsGroup);
  // An explicitly hidden child stays hidden when the strip is shown. Its check box is still
  // connected below and kept current by ShowData.
  materialsGroup->hide();

  auto* texturesGroup = new QGroupBox("Textures", this);
  auto* texturesLayout = new QVBoxLayout(texturesGroup);
  m_embedTextures = new QCheckBox("Embed on Save", texturesGroup);
  texturesLayout->addWidget(m_embedTextures);
  layout->addWidget(texturesGroup);

  // Connects one embed box to its control number in the model. The clicked signal comes from the
  // user and not from setChecked, so the ShowData that follows can set the boxes again without
  // coming back here.
  auto embed = [this](QCheckBox* box, int32_t control) {
    connect(box, &QCheckBox::clicked, this, [this, control](bool checked) {
      m_model.OnEmbedCheck(control, checked);
      ShowData();
    });
  };
  embed(m_embedGeometry, C3DObjectDialog::kEmbedGeometry);
  embed(m_embedMaterials, C3DObjectDialog::kEmbedMaterials);
  embed(m_embedTextures, C3DObjectDialog::kEmbedTextures);
  connect(m_maintain, &QCheckBox::clicked, this, [this](bool checked) { m_model.OnMaintainSurfaces(checked); });
  connect(m_browse, &QPushButton::clicked, this, [this] {
    m_model.OnBrowse();
    ShowData();
  });
  connect(m_file, &QLineEdit::returnPressed, this, [this] { LeaveFileEdit(); });
}

// Copies the model's state into the widgets; nothing flows the other way. A file name being typed
// is left alone: the edit is skipped while it has the focus and holds changes.
void ObjectPropertiesStrip::ShowData() {
  m_name->setText(Q(m_model.NameText()));
  m_triangles->setText(Q(m_model.TrianglesText()));
  m_size->setText(Q(m_model.SizeOnDiskText()));
  if (!m_file->hasFocus() || !m_file->isModified()) {
    m_file->setText(Q(m_model.FileText()));
    // setText clears the modified flag, so the model's own flag has to be set after it.
    m_file->setModified(m_model.IsFileModified());
  }
  m_embedGeometry->setChecked(m_model.EmbedGeometry());
  m_embedMaterials->setChecked(m_model.EmbedMaterials());
  m_embedTextures->setChecked(m_model.EmbedTextures());
  m_maintain->setChecked(m_model.MaintainSurfaces());
}

// Hands a changed file name to the model, on Return or when the focus leaves. Unmodified text is
// skipped, so merely tabbing through the field does not reach the model.
void ObjectPropertiesStrip::LeaveFileEdit() {
  if (!m_file->isModified()) return;
  m_model.OnFileEditLeave(m_file->text().toStdString(), true);
  // Written here and not left to ShowData: after Return the edit still has the focus and its
  // modified flag, and ShowData would then keep the typed text instead of the name the model
  // settled on.
  m_file->setText(Q(m_model.FileText()));
  m_file->setModified(m_model.IsFileModified());
  ShowData();
}

bool ObjectPropertiesStrip::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_file) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      // Seen before the edit: the half-typed name is not applied when the strip goes.
      m_model.OnEscapeKey();
      m_model.OnCancel();
      m_file->setText(Q(m_model.FileText()));
      m_file->setModified(false);
      // Returning true ends the key here, so it does not travel on to keyPressEvent and cancel a
      // second time.
      return true;
    }
    // Not swallowed: the event still goes on to the edit, which needs it to drop its cursor.
    if (event->type() == QEvent::FocusOut) LeaveFileEdit();
  }
  return QWidget::eventFilter(watched, event);
}

// Handles Escape when the focus is outside the file edit; there eventFilter takes the key first.
void ObjectPropertiesStrip::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    m_model.OnEscapeKey();
    m_model.OnCancel();
    return;
  }
  QWidget::keyPressEvent(event);
}

void ObjectPropertiesStrip::closeEvent(QCloseEvent* event) {
  m_model.OnCloseWindow();
  // Ignoring the event stops Qt from hiding the window itself, which leaves that to the model and
  // its showWindow hook.
  event->ignore();  // hidden, never destroyed
  m_model.OnCancel();
}

void ObjectPropertiesStrip::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Reports a resize just when the strip is on screen and is not in the middle of being shown or
  // hidden by the hook.
  if (!m_showing && isVisible()) m_model.OnSize();
}

// ---------------------------------------------------------------------------------------------------
// The 3D template bar

TemplateBarStrip::TemplateBarStrip(C3DTemplateBarDialog::Services services, QWidget* parent)
    : QWidget(parent, Qt::Tool) {
  setObjectName("C3DTemplateBarDialog");
  setWindowTitle(C3DTemplateBarDialog::kTitle);
  services.showWindow = [this](bool show) { setVisible(show); };
  services.windowRect = [this] { return ToRect(geometry()); };
  services.moveWindow = [this](const RECT& rect) {
    const QRect r = ToQRect(rect);
    if (r.width() > 0 && r.height() > 0) setGeometry(r);
  };
  // A runner supplied by the caller is kept; this default opens the dialog over the strip. The
  // link data is overwritten on OK alone, so after Cancel the model gets false and its data as it
  // was.
  if (!services.runDBLink) {
    services.runDBLink = [this](C3DTemplateBarDialog& bar, C3DTemplateBarDialog::LinkData* data) {
      DBLinkDialog dialog(bar, *data, this);
      if (dialog.exec() != QDialog::Accepted) return false;
      *data = dialog.Data();
      return true;
    };
  }
  // Moved last, once the window hooks and the default runner are in place.
  m_model.SetServices(std::move(services));

  auto* layout = new QHBoxLayout(this);
  auto* linkGroup = new QGroupBox("DB Link", this);
  auto* linkLayout = new QHBoxLayout(linkGroup);
  m_dbLink = new QPushButton("DB Link", linkGroup);
  m_enabled = new QCheckBox(linkGroup);
  m_enabled->setObjectName("linkEnabled");
  linkLayout->addWidget(m_dbLink);
  linkLayout->addWidget(m_enabled);
  layout->addWidget(linkGroup);
  m_iiUpdate = new QCheckBox("IIUpdate", this);
  m_external = new QCheckBox("External Update", this);
  m_animate = new QCheckBox("&Animate Elements", this);
  layout->addWidget(m_iiUpdate);
  layout->addWidget(m_external);
  layout->addWidget(m_animate);

  // As in the object strip, ShowData follows the model call so that the boxes show what the model
  // accepted, which may differ from what was clicked.
  connect(m_enabled, &QCheckBox::clicked, this, [this](bool checked) {
    m_model.OnLinkEnabled(checked);
    ShowData();
  });
  connect(m_dbLink, &QPushButton::clicked, this, [this] {
    m_model.OnDBLink();
    ShowData();
  });
  connect(m_iiUpdate, &QCheckBox::clicked, this, [this](bool checked) {
    m_model.OnIIUpdate(checked);
    ShowData();
  });
  connect(m_external, &QCheckBox::clicked, this, [this](bool checked) {
    m_model.OnExternalUpdate(checked);
    ShowData();
  });
  connect(m_animate, &QCheckBox::clicked, this, [this](bool checked) { m_model.OnAnimateElements(checked); });
}

void TemplateBarStrip::ShowData() {
  m_enabled->setChecked(m_model.LinkEnabled());
  m_iiUpdate->setChecked(m_model.IIUpdate());
  m_external->setChecked(m_model.ExternalUpdate());
  m_animate->setChecked(m_model.AnimateElements());
}

// Returns true for a written link, and for the next template whether the bar moved. False
// therefore means either an unknown message or no move, and a caller cannot tell the two apart.
bool TemplateBarStrip::HandleMessage(UINT message) {
  if (message == C3DTemplateBarDialog::kMsgWriteLink) {
    m_model.WriteLinkData();
    return true;
  }
  if (message == C3DTemplateBarDialog::kMsgNextTemplate) {
    const bool moved = m_model.NextTemplate();
    ShowData();
    return moved;
  }
  return false;
}

void TemplateBarStrip::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    m_model.OnCancel();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TemplateBarStrip::closeEvent(QCloseEvent* event) {
  // The window is not closed by Qt; the model decides through OnCancel.
  event->ignore();
  m_model.OnCancel();
}

// ---------------------------------------------------------------------------------------------------
// The database-link dialog

DBLinkDialog::DBLinkDialog(C3DTemplateBarDialog& bar, const C3DTemplateBarDialog::LinkData& data, QWidget* parent)
    : QDialog(parent), m_bar(bar) {
  setWindowTitle("DB Link");
  auto* layout = new QFormLayout(this);
  m_source = new QLineEdit(this);
  m_table = new QLineEdit(this);
  m_column = new QLineEdit(this);
  m_record = new QSpinBox(this);
  // Up to 1073741824, which still fits an int. The spin box clamps, so a negative record would
  // show as 0.
  m_record->setRange(0, 1 << 30);
  m_enabled = new QCheckBox("Enabled", this);
  m_position = new QLabel(this);
  m_next = new QPushButton("Next Template", this);
  layout->addRow("Data Source:", m_source);
  layout->addRow("Table:", m_table);
  layout->addRow("Column:", m_column);
  layout->addRow("Record:", m_record);
  layout->addRow(m_enabled);
  layout->addRow(m_position, m_next);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addRow(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // The bar steps at once, without waiting for OK, and Load then replaces whatever was typed with
  // the new template's link. If there is no step, the typed values stay.
  connect(m_next, &QPushButton::clicked, this, [this] {
    if (m_bar.NextTemplate()) Load(m_bar.Link());
  });
  Load(data);
}

void DBLinkDialog::Load(const C3DTemplateBarDialog::LinkData& data) {
  // Kept whole because the dialog shows just one of the four packed settings; Data needs the other
  // three again.
  m_packed = data.packed;
  m_source->setText(Q(data.dataSource));
  m_table->setText(Q(data.tableName));
  m_column->setText(Q(data.columnName));
  m_record->setValue(data.linkInteger);
  uint8_t enabled = 0;
  UnpackDBLinkSettings(data.packed, &enabled, nullptr, nullptr, nullptr);
  m_enabled->setChecked(enabled != 0);
  m_position->setText(QString("Template %1").arg(m_bar.ComputeTemplatePosition()));
}

// Builds a fresh link from the widgets. The three settings without a widget are unpacked from
// m_packed and packed again unchanged: with 1, 5, 6, 7 loaded and the box cleared, the result is
// packed from 0, 5, 6, 7.
C3DTemplateBarDialog::LinkData DBLinkDialog::Data() const {
  C3DTemplateBarDialog::LinkData data;
  data.dataSource = m_source->text().toStdString();
  data.tableName = m_table->text().toStdString();
  data.columnName = m_column->text().toStdString();
  data.linkInteger = m_record->value();
  uint8_t enabled = 0, b = 0, c = 0, d = 0;
  UnpackDBLinkSettings(m_packed, &enabled, &b, &c, &d);
  data.packed = PackDBLinkSettings(m_enabled->isChecked() ? 1 : 0, b, c, d);
  return data;
}

// ---------------------------------------------------------------------------------------------------
// The "Paste Attributes" dialog

AddTimelineOffsetDialog::AddTimelineOffsetDialog(AddTimelineOffset& fields, QWidget* parent,
                                                 std::function<void(const std::string&)> refuse)
    : QDialog(parent), m_fields(fields), m_refuse(std::move(refuse)) {
  setObjectName("AddTimelineOffset");
  setWindowTitle(AddTimelineOffset::kTitle);
  auto* layout = new QFormLayout(this);
  m_offset = new QLineEdit(QString::number(fields.offset), this);
  m_extend = new QCheckBox("&Extend End Time", this);
  m_keep = new QCheckBox("&Keep Relative Position", this);
  m_maintain = new QCheckBox("&Maintain Current Start", this);
  m_extend->setChecked(fields.extendEndTime);
  m_keep->setChecked(fields.keepRelativePosition);
  m_maintain->setChecked(fields.maintainCurrentStart);
  // The starting state comes from the fields; from then on the toggled connection below enables
  // the offset whenever "Maintain Current Start" is off.
  m_offset->setEnabled(fields.IsOffsetEnabled());
  layout->addRow("&Offset:", m_offset);
  layout->addRow(m_extend);
  layout->addRow(m_keep);
  layout->addRow(m_maintain);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addRow(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(m_maintain, &QCheckBox::toggled, this, [this](bool on) { m_offset->setEnabled(!on); });
}

// Checks the offset before it writes to m_fields, so a refused entry leaves the fields untouched
// and the dialog open. The test is on the optional and not on the number, so a parsed 0 is
// accepted.
void AddTimelineOffsetDialog::accept() {
  const std::optional<uint32_t> offset = AddTimelineOffset::ParseOffset(m_offset->text().toStdString());
  if (!offset) {
    const std::string message = AddTimelineOffset::RangeMessage();
    // A given refuse callback takes the place of the modal message box.
    if (m_refuse)
      m_refuse(message);
    else
      QMessageBox::warning(this, windowTitle(), Q(message));
    m_offset->setFocus();
    m_offset->selectAll();
    return;
  }
  m_fields.offset = *offset;
  m_fields.extendEndTime = m_extend->isChecked();
  m_fields.keepRelativePosition = m_keep->isChecked();
  m_fields.maintainCurrentStart = m_maintain->isChecked();
  QDialog::accept();
}

// ---------------------------------------------------------------------------------------------------
// The model preview

ModelPreviewWidget::ModelPreviewWidget(QWidget* parent) : QWidget(parent) {
  setObjectName("C3DOpenGL");
  setFixedSize(C3DOpenGL::kPreviewSize, C3DOpenGL::kPreviewSize);
  m_timer.setInterval(C3DOpenGL::kTimerPeriodMs);
  // A tick does not paint by itself: it hands OnTimer a callback that requests a repaint, and
  // paintEvent does the drawing.
  connect(&m_timer, &QTimer::timeout, this, [this] {
    if (m_preview) m_preview->OnTimer([this] { update(); });
  });
}

// The order matters: no tick may reach a preview that is gone, and the preview was given a raw
// pointer to the surface, so it goes first.
ModelPreviewWidget::~ModelPreviewWidget() {
  m_timer.stop();
  m_preview.reset();
  m_surface.reset();
}

// Replaces the shown model. The timer stops and the old preview goes while its surface still
// exists; the surface is made once, on the first path, and reused for later ones.
void ModelPreviewWidget::SetModelPath(const QString& path) {
  m_timer.stop();
  m_preview.reset();
  if (!m_surface) {
    m_surface = std::make_unique<CPbufferSurface>(C3DOpenGL::kPreviewSize, C3DOpenGL::kPreviewSize);
    m_surface->Resize(C3DOpenGL::kPreviewSize, C3DOpenGL::kPreviewSize);
  }
  m_preview = std::make_unique<C3DOpenGL>(path.toStdString());
  // Every context of the display shares the root context's lists, the canvas's among them.
  const int created = m_preview->OnCreate(m_surface.get(), nullptr, [this](const std::string& text) {
    QMessageBox::warning(this, "Kesto", Q(text));
  });
  // Zero means the preview was created. After another result the timer stays off, but the update
  // below still repaints, so the previous model's picture does not linger.
  if (created == 0) m_timer.start();
  update();
}

QImage ModelPreviewWidget::LastFrame() const {
  if (!m_surface) return {};
  const SurfaceImage image = m_surface->LatestImage();
  if (image.IsEmpty()) return {};
  // This QImage only borrows the pixels of the local image, so copy() must take them before the
  // function returns. A row is four bytes per pixel: 200 pixels make a stride of 800.
  return QImage(image.rgba.data(), image.width, image.height, image.width * 4, QImage::Format_RGBA8888).copy();
}

// Has the preview render first and then fetches the frame. Without a preview, a successful OnPaint
// or a picture, the widget is filled with black.
void ModelPreviewWidget::paintEvent(QPaintEvent* event) {
  (void)event;
  QPainter painter(this);
  if (m_preview && m_preview->OnPaint()) {
    const QImage frame = LastFrame();
    if (!frame.isNull()) {
      painter.drawImage(rect(), frame);
      return;
    }
  }
  painter.fillRect(rect(), Qt::black);
}

// ---------------------------------------------------------------------------------------------------
// The 3D object file dialog

ModelFileDialog::ModelFileDialog(const QString& fileName, QWidget* parent)
    : QFileDialog(parent, "Select a 3D Object", QFileInfo(fileName).absolutePath(),
                  "3D Objects (*.obj *.3ds *.3do);;All Files (*)") {
  // The platform's native dialog has no Qt layout to extend, so Qt's own is needed for the preview
  // to be added below.
  setOption(QFileDialog::DontUseNativeDialog, true);
  setFileMode(QFileDialog::ExistingFile);
  setAcceptMode(QFileDialog::AcceptOpen);
  if (!fileName.isEmpty()) selectFile(fileName);
  m_preview = new ModelPreviewWidget(this);
  // columnCount() is one past the last column: with columns 0 to 2 it is 3, so the preview gets a
  // new column beside the file list.
  if (auto* grid = qobject_cast<QGridLayout*>(layout())) grid->addWidget(m_preview, 1, grid->columnCount(), 1, 1);
  connect(this, &QFileDialog::currentChanged, this, [this](const QString& path) {
    // Folders and paths that do not exist are skipped, so the last previewed model stays in view.
    if (QFileInfo(path).isFile()) m_preview->SetModelPath(path);
  });
}

}  // namespace kesto
