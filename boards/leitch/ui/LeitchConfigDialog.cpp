/*
 * Builds the settings window from Qt widgets and moves values between them and a CLeitchConfigDlg
 * model. The constructor creates the widgets, runs the model's OnInitDialog and then fills them
 * from its controls; accept copies them back and calls OnOK. Cancel goes to QDialog::reject, which
 * copies nothing. The vertical adjustment takes another path: each change reaches the model at
 * once.
 */
#include "boards/leitch/ui/LeitchConfigDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "widgets/SpinEdit.h"

namespace kesto {

CLeitchConfigDialog::CLeitchConfigDialog(CLeitchConfigDlg& model, QWidget* parent, QWidget* page)
    : QDialog(parent), m_model(model) {
  setWindowTitle("Setup Sorrel Mako Config");
  auto* layout = new QVBoxLayout(this);
  auto* dominance = new QGroupBox("Field Dominance", this);
  auto* d = new QVBoxLayout(dominance);
  d->addWidget(normal = new QRadioButton("Normal", dominance));
  d->addWidget(inverted = new QRadioButton("Inverted", dominance));
  layout->addWidget(dominance);
  auto* transcoding = new QGroupBox("Transcoding", this);
  auto* t = new QVBoxLayout(transcoding);
  t->addWidget(quality = new QCheckBox("Quality", transcoding));
  t->addWidget(pbo = new QCheckBox("PBO", transcoding));
  t->addWidget(shader = new QCheckBox("Shader", transcoding));
  shader->setEnabled(false);
  layout->addWidget(transcoding);
  auto* rle = new QGroupBox("Run Length Encoding", this);
  auto* r = new QVBoxLayout(rle);
  r->addWidget(fill = new QCheckBox("Fill (YUV)", rle));
  r->addWidget(key = new QCheckBox("Key (A)", rle));
  layout->addWidget(rle);
  auto* frameBuffer = new QGroupBox("Frame Buffer", this);
  auto* f = new QVBoxLayout(frameBuffer);
  f->addWidget(new QLabel("Vertical Adjust", frameBuffer));
  f->addWidget(verticalAdjust = new CSpinEdit(frameBuffer));
  f->addWidget(reverse = new QCheckBox("Reverse FB Assignment", frameBuffer));
  layout->addWidget(frameBuffer);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  // Runs before the model's controls are read below. Its answer decides whether the spin edit gets
  // its range and the window its place, or the spin edit only a value.
  const bool fromPage = m_model.OnInitDialog();
  if (fromPage) {
    verticalAdjust->SetRange(CLeitchConfigDlg::kVerticalMin, CLeitchConfigDlg::kVerticalMax, m_model.verticalAdjust,
                             CLeitchConfigDlg::kVerticalStep, CLeitchConfigDlg::kVerticalStep * 5);
    // Its bottom-right corner 3 pixels inside the page's.
    if (page) {
      // Before the first show the size does not yet follow the layout, and move needs it. A page
      // ending at (800, 600) and a window of 300 x 400 give corner (797, 597) and position (497,
      // 197).
      adjustSize();
      const QPoint corner = page->mapToGlobal(QPoint(page->width(), page->height())) - QPoint(3, 3);
      move(corner - QPoint(width(), height()));
    }
  } else {
    verticalAdjust->SetValue(m_model.verticalAdjust);
  }
  const CLeitchConfigDlg::Controls& c = m_model.controls;
  (c.inverted ? inverted : normal)->setChecked(true);
  quality->setChecked(c.quality);
  pbo->setChecked(c.pbo);
  shader->setChecked(c.shader);
  fill->setChecked(c.fill);
  key->setChecked(c.key);
  reverse->setChecked(c.reverse);
  // Connected last, so that setting the initial range or value above does not come back through
  // this handler as a user's change.
  connect(verticalAdjust, &CSpinEdit::changed, this, [this](double value) { m_model.OnVerticalAdjustChange(value); });
}

void CLeitchConfigDialog::accept() {
  // The shader box is disabled, so it is not read back and the model keeps its value.
  CLeitchConfigDlg::Controls& c = m_model.controls;
  c.inverted = inverted->isChecked();
  c.quality = quality->isChecked();
  c.pbo = pbo->isChecked();
  c.fill = fill->isChecked();
  c.key = key->isChecked();
  c.reverse = reverse->isChecked();
  m_model.OnOK();
  // Closes the window with the Accepted result that Run tests, so the model has to be updated
  // before it.
  QDialog::accept();
}

bool LeitchAdvancedSettings::Run(void* parent, LeitchSettings* settings) {
  if (!settings) return false;
  // Declared before the dialog because the dialog keeps a reference to it and must be destroyed
  // first.
  CLeitchConfigDlg model(settings);
  auto* page = static_cast<QWidget*>(settings->pageWindow);
  CLeitchConfigDialog dialog(model, page ? page : static_cast<QWidget*>(parent), page);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace kesto
