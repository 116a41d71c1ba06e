/*
 * Puts the export options beside Qt's save dialog and asks for a movie's codec in a second,
 * separate dialog. The constructor opens the model on the channel and fills the controls from it;
 * from then on the chosen filter's position picks a type id, and that id decides which controls
 * are shown, enabled or reset. Save Alpha and Field Render reach the model as soon as they are
 * clicked, the other boxes only in accept, after the model has passed the typed numbers. The codec
 * dialog knows nothing of the model and just reports list positions.
 */
#include "media/ui/AnimationSaveDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

namespace kesto {

namespace {
// Adds one text per model position, even when no type matches, so that list index + 1 stays equal
// to the model's 1-based position. OnFilterChosen depends on that.
QStringList FilterTexts(const CAnimationSaveDlg& model) {
  QStringList filters;
  for (int position = 1; position <= model.FilterCount(); ++position) {
    const ExportFileType* type = nullptr;
    for (const ExportFileType& t : ExportFileTypes())
      if (t.typeId == model.TypeIdAt(position)) type = &t;
    filters << QString::fromLatin1(type ? type->filter : "All Files (*.*)");
  }
  return filters;
}
}  // namespace

AnimationSaveDialog::AnimationSaveDialog(CAnimationSaveDlg& model, const CAnimationSaveDlg::ChannelInfo& channel,
                                         const QString& folder, const QString& documentTitle, QWidget* parent)
    : QFileDialog(parent), m_model(model), m_channel(channel) {
  // The panel goes into the dialog's own grid layout, which a native dialog does not offer.
  setOption(QFileDialog::DontUseNativeDialog, true);
  setAcceptMode(QFileDialog::AcceptSave);
  setFileMode(QFileDialog::AnyFile);
  setWindowTitle("Save Animation");
  setDirectory(folder);
  const QStringList filters = FilterTexts(model);
  setNameFilters(filters);
  // The stored position is 1-based and may lie outside the list: with 5 filters, 9 becomes 5. The
  // inner max keeps the upper bound at 1 for an empty list, since clamp needs low <= high.
  const int position = std::clamp(model.FilterIndex(), 1, std::max(1, int(filters.size())));
  if (!filters.isEmpty()) selectNameFilter(filters[position - 1]);
  setDefaultSuffix(QString::fromStdString(model.DefaultExtension()));
  selectFile(QString::fromStdString(model.DefaultName(documentTitle.toStdString())));
  m_model.Open(channel);

  m_panel = new QWidget(this);
  auto* form = new QFormLayout(m_panel);
  auto number = [this](int value) {
    auto* edit = new QLineEdit(QString::number(value), m_panel);
    // The validator only limits typing, and an emptied field still gets through; accept therefore
    // passes the raw text to Validate.
    edit->setValidator(new QIntValidator(0, 1 << 30, edit));
    return edit;
  };
  m_start = number(m_model.StartFrame);
  m_end = number(m_model.EndFrame);
  m_width = number(m_model.Width);
  m_height = number(m_model.Height);
  form->addRow("Start Fra&me", m_start);
  form->addRow("&End Frame", m_end);
  form->addRow("Image &Width", m_width);
  form->addRow("Image &Height", m_height);
  m_createMatte = AddBox("C&reate Matte File", true);
  m_fieldRender = AddBox("&Field Render", true);
  m_clipSafe = AddBox("&Clip to Safe Title", false);
  m_saveAlpha = AddBox("Save &Alpha", true);
  m_invertFields = AddBox("Invert Fields", false);
  m_shapeVideo = AddBox("Shape &Video", false);
  m_useRle = AddBox("Use RLE", false);
  m_invertAlpha = AddBox("Invert Al&pha", m_model.InvertAlpha);
  for (QCheckBox* box : {m_createMatte, m_fieldRender, m_clipSafe, m_saveAlpha, m_invertFields, m_shapeVideo,
                         m_useRle, m_invertAlpha})
    form->addRow(box);
  m_createMatte->setEnabled(false);
  m_invertFields->hide();
  m_shapeVideo->hide();
  m_useRle->hide();
  m_invertAlpha->hide();
  if (auto* grid = qobject_cast<QGridLayout*>(layout())) grid->addWidget(m_panel, 0, grid->columnCount(), grid->rowCount(), 1);

  // textEdited fires for typing but not for setText, so a range written by UpdateOptionControls
  // does not count as the operator's edit.
  for (QLineEdit* edit : {m_start, m_end})
    connect(edit, &QLineEdit::textEdited, this, [this] { m_rangeEdited = true; });
  // The model gets the invert box's state before that box is touched; the box is then set from the
  // model's InvertAlpha, and cleared when alpha is off.
  connect(m_saveAlpha, &QCheckBox::toggled, this, [this](bool on) {
    m_model.SetSaveAlpha(on, m_invertAlpha->isChecked());
    m_invertAlpha->setEnabled(on);
    m_invertAlpha->setChecked(on && m_model.InvertAlpha);
    UpdateOptionControls();
  });
  // Unlike toggled, clicked is not emitted by setChecked, so the reset in UpdateOptionControls is
  // not sent back to the model.
  connect(m_fieldRender, &QCheckBox::clicked, this, [this](bool on) {
    m_model.SetFieldRender(on);
    m_invertFields->setVisible(on && m_fieldRender->isEnabled());
  });
  connect(this, &QFileDialog::filterSelected, this, &AnimationSaveDialog::OnFilterChosen);
  UpdateOptionControls();
}

QCheckBox* AnimationSaveDialog::AddBox(const char* text, bool on) {
  auto* box = new QCheckBox(QString::fromLatin1(text), m_panel);
  box->setChecked(on);
  return box;
}

// Turns the filter text back into a position: index 2 becomes 3, while an unknown text gives -1 +
// 1 = 0 and is ignored. The model must have the new position before its extension and type id are
// read.
void AnimationSaveDialog::OnFilterChosen(const QString& filter) {
  const int position = int(nameFilters().indexOf(filter)) + 1;
  if (position <= 0) return;
  m_model.SetFilterIndex(position);
  setDefaultSuffix(QString::fromStdString(m_model.DefaultExtension()));
  UpdateOptionControls();
}

// Fits the panel to the current type id. For example, id 3 enables the matte box and hides Shape
// Video, while id 1 disables the size fields and the alpha, field and clip boxes. Invert Fields
// comes last because it depends on the final enabled and checked state of Field Render.
void AnimationSaveDialog::UpdateOptionControls() {
  const int id = m_model.TypeIdAt(m_model.FilterIndex());
  const bool document = id == 1 || id == 10 || id == 11;
  const bool avi = id == 3;
  const bool movie = document || avi || id == 2;
  m_shapeVideo->setVisible(!document && !avi && m_saveAlpha->isChecked());
  m_createMatte->setEnabled(avi);
  m_invertAlpha->setVisible(id == 2);
  if (id == 2) {
    m_invertAlpha->setEnabled(m_saveAlpha->isChecked());
    if (m_saveAlpha->isChecked()) m_invertAlpha->setChecked(m_model.InvertAlpha);
  }
  for (QWidget* w : std::initializer_list<QWidget*>{m_saveAlpha, m_fieldRender, m_clipSafe, m_width, m_height, m_shapeVideo})
    w->setEnabled(!document);
  const CAnimationSaveDlg::RangeText range = m_model.UpdateRange(m_channel);
  // Once the operator has typed in either frame field, both keep their text through later type
  // changes.
  if (!m_rangeEdited) {
    m_start->setText(QString::number(range.start));
    m_end->setText(QString::number(range.end));
  }
  if (!movie) m_fieldRender->setChecked(m_model.FieldRender);
  m_useRle->setVisible(id == 23);
  m_invertFields->setVisible(m_fieldRender->isChecked() && m_fieldRender->isEnabled());
}

// Runs on OK. The folder is remembered even if the entries are then refused; a refusal returns
// before any box is copied, so the dialog stays open and the model's options are left alone.
void AnimationSaveDialog::accept() {
  const CAnimationSaveDlg::Entries entries{m_start->text().toStdString(), m_end->text().toStdString(),
                                           m_width->text().toStdString(), m_height->text().toStdString()};
  const QStringList chosen = selectedFiles();
  if (!chosen.isEmpty()) CAnimationSaveDlg::RememberFolder(chosen.first().toStdString());
  if (const auto refusal = m_model.Validate(entries)) {
    m_lastRefusal = QString::fromStdString(*refusal);
    if (!m_quiet) QMessageBox::warning(this, windowTitle(), m_lastRefusal);
    return;
  }
  m_lastRefusal.clear();
  m_model.CreateMatte = m_createMatte->isChecked();
  m_model.FieldRender = m_fieldRender->isChecked();
  m_model.ClipToSafeTitle = m_clipSafe->isChecked();
  m_model.SaveAlpha = m_saveAlpha->isChecked();
  m_model.InvertFields = m_invertFields->isChecked();
  m_model.ShapeVideo = m_shapeVideo->isChecked();
  m_model.UseRle = m_useRle->isChecked();
  m_model.InvertAlpha = m_invertAlpha->isChecked();
  if (!chosen.isEmpty()) m_model.SetChosenPath(chosen.first().toStdString());
  // Qt may still keep the dialog open here, for instance when overwriting is declined. The model
  // is already filled then, and the next OK fills it again.
  QFileDialog::accept();
}

MovieCompressionDialog::MovieCompressionDialog(const QStringList& codecs, int codecIndex, bool withQuality,
                                               int qualityIndex, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle("Compression Settings");
  auto* form = new QFormLayout(this);
  m_codecs = new QComboBox(this);
  m_codecs->addItems(codecs);
  // An empty list would give an upper bound of -1, so it is raised to 0; the combo box then has no
  // current item and CodecIndex returns -1.
  m_codecs->setCurrentIndex(std::clamp(codecIndex, 0, std::max(0, int(codecs.size()) - 1)));
  form->addRow("Compressor", m_codecs);
  if (withQuality) {
    m_quality = new QComboBox(this);
    m_quality->addItems({"Least", "Low", "Normal", "High", "Best", "Lossless"});
    m_quality->setCurrentIndex(std::clamp(qualityIndex, 0, 5));
    form->addRow("Quality", m_quality);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  form->addRow(buttons);
}

int MovieCompressionDialog::CodecIndex() const { return m_codecs->currentIndex(); }

// Without a quality list the answer is 2, the place of "Normal" in it.
int MovieCompressionDialog::QualityIndex() const { return m_quality ? m_quality->currentIndex() : 2; }

}  // namespace kesto
