/*
 * Puts a modeless Qt tool window over a C2DObjectDialog model and carries data both ways. A user
 * action calls a handler of m_model, and most of these calls are followed by ShowData, which
 * copies the model's fields back into the controls. The model shows and hides the window through
 * the showWindow service that the constructor supplies. Code that changes the model through
 * Model() has to call ShowData itself, since nothing here watches the model.
 */
#include "properties/ui/2DObjectDialogWidget.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "widgets/FileEdit.h"

namespace kesto {

namespace {
QString Q(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

// Read-only rather than disabled, so the value can still be selected and copied. The parent owns
// the edit, and the object name lets findChild reach it.
QLineEdit* C2DObjectDialogWidget::ReadOnly(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setReadOnly(true);
  return edit;
}

C2DObjectDialogWidget::C2DObjectDialogWidget(C2DObjectDialog::Services services, QWidget* parent)
    : QDialog(parent, Qt::Tool) {
  setObjectName("C2DObjectDialog");
  setWindowTitle(C2DObjectDialog::kTitle);
  setModal(false);
  setAttribute(Qt::WA_ShowWithoutActivating);
  // Has to be set before the services move into the model below. The geometry is taken only while
  // the window is visible, so a second hide keeps the last place. Until the first hide m_placement
  // is an invalid rectangle and Qt picks the position. geometry() and setGeometry() both leave out
  // the window frame, so the window does not creep with each hide and show.
  services.showWindow = [this](bool visible) {
    if (!visible) {
      if (isVisible()) m_placement = geometry();
      hide();
      return;
    }
    if (m_placement.isValid()) setGeometry(m_placement);
    show();
  };
  m_model = C2DObjectDialog(std::move(services));

  auto* layout = new QHBoxLayout(this);
  auto* nameGroup = new QGroupBox(this);
  auto* nameLayout = new QGridLayout(nameGroup);
  nameLayout->addWidget(new QLabel("N&ame", nameGroup), 0, 0);
  m_name = new QLineEdit(nameGroup);
  m_name->setObjectName("name");
  m_name->setMaxLength(int(C2DObjectDialog::kNameLimit));
  nameLayout->addWidget(m_name, 0, 1, 1, 2);
  m_zlt = new QCheckBox("&Zlt Update", nameGroup);
  m_ext = new QCheckBox("&Ext. Update", nameGroup);
  m_dbLink = new QPushButton("&DB Link", nameGroup);
  m_metaData = new QPushButton("&Meta Data", nameGroup);
  m_metaData->hide();
  nameLayout->addWidget(m_zlt, 1, 0);
  nameLayout->addWidget(m_ext, 1, 1);
  nameLayout->addWidget(m_dbLink, 1, 2);
  layout->addWidget(nameGroup);

  auto* sizeGroup = new QGroupBox(this);
  auto* sizeLayout = new QGridLayout(sizeGroup);
  sizeLayout->addWidget(new QLabel("Actual", sizeGroup), 0, 1);
  sizeLayout->addWidget(new QLabel("Scaled", sizeGroup), 0, 2);
  sizeLayout->addWidget(new QLabel("Height", sizeGroup), 1, 0);
  sizeLayout->addWidget(new QLabel("Width", sizeGroup), 2, 0);
  m_actualHeight = ReadOnly(sizeGroup, "actualHeight");
  m_actualWidth = ReadOnly(sizeGroup, "actualWidth");
  m_scaledHeight = ReadOnly(sizeGroup, "scaledHeight");
  m_scaledWidth = ReadOnly(sizeGroup, "scaledWidth");
  sizeLayout->addWidget(m_actualHeight, 1, 1);
  sizeLayout->addWidget(m_actualWidth, 2, 1);
  sizeLayout->addWidget(m_scaledHeight, 1, 2);
  sizeLayout->addWidget(m_scaledWidth, 2, 2);
  sizeLayout->addWidget(new QLabel("Pixel Aspect", sizeGroup), 3, 0);
  m_pixelAspect = ReadOnly(sizeGroup, "pixelAspect");
  sizeLayout->addWidget(m_pixelAspect, 3, 1);
  layout->addWidget(sizeGroup);

  auto* fileGroup = new QGroupBox(this);
  auto* fileLayout = new QGridLayout(fileGroup);
  fileLayout->addWidget(new QLabel("Filename", fileGroup), 0, 0);
  m_file = new CFileEdit(fileGroup);
  m_file->setObjectName("fileName");
  fileLayout->addWidget(m_file, 0, 1, 1, 3);
  m_browse = new QPushButton("...", fileGroup);
  fileLayout->addWidget(m_browse, 0, 4);
  fileLayout->addWidget(new QLabel("Height", fileGroup), 1, 1);
  fileLayout->addWidget(new QLabel("Width", fileGroup), 1, 2);
  fileLayout->addWidget(new QLabel("Type", fileGroup), 1, 3);
  m_bitmapHeight = ReadOnly(fileGroup, "bitmapHeight");
  m_bitmapWidth = ReadOnly(fileGroup, "bitmapWidth");
  m_type = ReadOnly(fileGroup, "type");
  fileLayout->addWidget(m_bitmapHeight, 2, 1);
  fileLayout->addWidget(m_bitmapWidth, 2, 2);
  fileLayout->addWidget(m_type, 2, 3);
  m_missing = new QLabel(C2DObjectDialog::kFileMissingText, fileGroup);
  m_missing->setStyleSheet("color: red");
  m_missing->hide();
  fileLayout->addWidget(m_missing, 3, 1, 1, 2);
  m_embed = new QCheckBox("Embed on Save", fileGroup);
  m_compress = new QCheckBox("Compress", fileGroup);
  m_compress->hide();
  m_refresh = new QPushButton("Refresh", fileGroup);
  fileLayout->addWidget(m_embed, 3, 3);
  fileLayout->addWidget(m_compress, 3, 4);
  fileLayout->addWidget(m_refresh, 2, 4);
  layout->addWidget(fileGroup);

  connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
    m_model.OnRename(text.toStdString());
  });
  // clicked, unlike toggled, is not raised by setChecked, so ShowData can set the boxes without
  // running these handlers again.
  connect(m_zlt, &QCheckBox::clicked, this, [this](bool on) {
    m_model.OnZltUpdateClicked(on);
    ShowData();
  });
  connect(m_ext, &QCheckBox::clicked, this, [this](bool on) {
    m_model.OnExtUpdateClicked(on);
    ShowData();
  });
  connect(m_dbLink, &QPushButton::clicked, this, [this] { m_model.OnDBLink(); });
  connect(m_embed, &QCheckBox::clicked, this, [this](bool on) {
    m_model.OnEmbedClicked(on);
    ShowData();
  });
  connect(m_compress, &QCheckBox::clicked, this, [this](bool on) { m_model.OnCompressClicked(on); });
  connect(m_browse, &QPushButton::clicked, this, [this] {
    m_model.OnBrowse();
    ShowData();
  });
  // editingFinished comes on Enter and on loss of focus, even when nothing was typed. The modified
  // flag goes along so that the model can tell the cases apart.
  connect(m_file, &QLineEdit::editingFinished, this, [this] {
    m_model.OnFileEditDone(m_file->text().toStdString(), m_file->isModified());
    ShowData();
  });
  connect(m_refresh, &QPushButton::clicked, this, [this] {
    m_model.OnRefreshImage();
    ShowData();
  });
}

void C2DObjectDialogWidget::ShowData() {
  const C2DObjectDialog& m = m_model;
  // setText moves the cursor to the end and drops the undo history, so an unchanged name is left
  // alone while the user types.
  if (m_name->text() != Q(m.name)) m_name->setText(Q(m.name));
  m_zlt->setChecked(m.zltUpdate);
  m_ext->setChecked(m.extUpdate);
  m_actualHeight->setText(Q(m.actualHeight));
  m_actualWidth->setText(Q(m.actualWidth));
  m_scaledHeight->setText(Q(m.scaledHeight));
  m_scaledWidth->setText(Q(m.scaledWidth));
  m_pixelAspect->setText(Q(m.pixelAspect));
  // A name being typed survives a refresh caused by another control. Otherwise the model's name
  // replaces the text and counts as unmodified.
  if (!m_file->hasFocus() || !m_file->isModified()) {
    m_file->setText(Q(m.fileName));
    m_file->setModified(false);
  }
  m_bitmapHeight->setText(Q(m.bitmapHeight));
  m_bitmapWidth->setText(Q(m.bitmapWidth));
  m_type->setText(Q(m.type));
  m_missing->setVisible(m.fileMissing);
  m_embed->setChecked(m.embed);
  m_compress->setChecked(m.compress);
  m_compress->setEnabled(m.CompressEnabled());
}

void C2DObjectDialogWidget::keyPressEvent(QKeyEvent* event) {
  // Enter ends an edit of the file name and otherwise does nothing: the window stays open.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Push buttons in a QDialog are auto-default, so the base class would click one of them on
    // Enter. The line edit has already raised editingFinished by the time the key arrives here.
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Esc and the window's close button both end here. The base reject() is not called, so hiding is
// left to the model and its showWindow service, which records the placement.
void C2DObjectDialogWidget::reject() { m_model.OnCancel(); }

}  // namespace kesto
