/*
 * Edits a safe title through spin boxes that hold no state of their own. A changed value or a
 * button press goes to the model first, and Refresh then copies the model's ranges and values back
 * into the boxes. Closing the dialog ends in done, which tells the model to keep or drop the
 * edits. InstallSafeTitleCommands ties the dialog to a main frame command and gives file opening a
 * way to load a safe title without the dialog.
 */
#include "app/ui/SafeTitleAdjustDlg.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "app/FileTypes.h"
#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "app/MessageServices.h"
#include "canvas/MfcglView.h"
#include "platform/Archive.h"

namespace kesto {

namespace {

using Field = CSafeTitleAdjust::Field;

constexpr const char* kSafeTitleFilter = "Safe Title file (*.saf)";

// The field picks the slot in m_spins, the text is the caption with its mnemonic, and the name
// becomes the spin box's object name.
struct SafeTitleSpin {
  Field field;
  const char* text;
  const char* name;
};
// The order here is the row order in the grid. Refresh goes through the slots of all fields, so a
// field without an entry would leave it a null spin box.
constexpr SafeTitleSpin kSafeTitleSpins[] = {
    {CSafeTitleAdjust::kX, "&X", "X"},
    {CSafeTitleAdjust::kY, "&Y", "Y"},
    {CSafeTitleAdjust::kWidth, "&Width", "Width"},
    {CSafeTitleAdjust::kHeight, "&Height", "Height"},
    {CSafeTitleAdjust::kWidthPercent, "W&idth %", "WidthPercent"},
    {CSafeTitleAdjust::kHeightPercent, "H&eight %", "HeightPercent"},
};

}  // namespace

CSafeTitleAdjustDlg::CSafeTitleAdjustDlg(QWidget* parent, CMainFrame* frame)
    : QDialog(parent), m_frame(frame), m_model(frame) {
  setWindowTitle("Safe Title Adjust");
  setObjectName("SafeTitleAdjust");
  m_model.clearCanvasSafeRect = [] {
    if (CMfcglView* view = GetActiveCanvasView()) view->SetSafeTitleRect(RECT{0, 0, 0, 0});
  };
  auto* grid = new QGridLayout(this);
  int row = 0;
  for (const SafeTitleSpin& label : kSafeTitleSpins) {
    auto* spin = new QDoubleSpinBox(this);
    spin->setObjectName(label.name);
    spin->setDecimals(2);
    spin->setSingleStep(1.0);
    // The value is reported when typing is finished, so typing 120 does not send 1 and 12 to the
    // model first.
    spin->setKeyboardTracking(false);
    auto* caption = new QLabel(label.text, this);
    caption->setBuddy(spin);
    grid->addWidget(caption, row, 0);
    grid->addWidget(spin, row, 1);
    ++row;
    m_spins[label.field] = spin;
    const Field field = label.field;
    connect(spin, &QDoubleSpinBox::valueChanged, this, [this, field](double value) {
      // The setters in Refresh emit this signal too; without the test they would feed
      // half-refreshed values back into the model and call Refresh again.
      if (m_refreshing) return;
      m_model.OnValueChanged(field, value);
      Refresh();
    });
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  const std::pair<const char*, std::function<void()>> actions[] = {
      {"&Reset", [this] { m_model.OnReset(); Refresh(); }},
      {"C&enter", [this] { m_model.OnCenter(); Refresh(); }},
      {"&Save", [this] { Save(); }},
      {"Re&call", [this] { Recall(); }},
  };
  for (const auto& [text, action] : actions) {
    QPushButton* button = buttons->addButton(text, QDialogButtonBox::ActionRole);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then press
    // one of these instead of OK.
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, action);
  }
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  grid->addWidget(buttons, row, 0, 1, 2);
  m_model.OnInitDialog();
  Refresh();
}

// The range is set before the value because setValue clamps to the range in force: 150 put into a
// box still limited to 100 would become 100.
void CSafeTitleAdjustDlg::Refresh() {
  m_refreshing = true;
  for (int i = 0; i < CSafeTitleAdjust::kFieldCount; ++i) {
    const CSafeTitleAdjust::Spin& spin = m_model.Control(Field(i));
    m_spins[i]->setRange(spin.minimum, spin.maximum);
    m_spins[i]->setValue(spin.value);
  }
  m_refreshing = false;
}

// OK, Cancel, Escape and the window's close button all arrive here, so the model hears of the
// outcome in one place.
void CSafeTitleAdjustDlg::done(int result) {
  if (result == QDialog::Accepted) {
    m_model.OnOK();
  } else {
    m_model.OnCancel();
    Refresh();
  }
  QDialog::done(result);
}

void CSafeTitleAdjustDlg::ShowError(const QString& text) { QMessageBox::warning(this, "Kesto", text); }

// An empty result means the choice was cancelled, and both callers then do nothing.
QString CSafeTitleAdjustDlg::ChoosePath(bool save) {
  if (choosePath) return choosePath(save);
  const QString folder = m_frame ? QString::fromStdString(m_frame->GetMessagesDirectory()) : QString();
  if (save) return QFileDialog::getSaveFileName(this, "Save Safe Title", folder, kSafeTitleFilter);
  return QFileDialog::getOpenFileName(this, "Recall Safe Title", folder, kSafeTitleFilter);
}

void CSafeTitleAdjustDlg::Save() {
  QString path = ChoosePath(true);
  if (path.isEmpty()) return;
  // The suffix is added only to a path without a dot: "lower" becomes "lower.saf", while
  // "lower.SAF" and "lower.txt" stay as typed.
  if (!path.endsWith(".saf", Qt::CaseInsensitive) && !path.contains('.')) path += ".saf";
  try {
    m_model.SaveFile(path.toStdString());
  } catch (const std::exception& error) {
    ShowError(QString::fromStdString(error.what()));
  }
}

void CSafeTitleAdjustDlg::Recall() {
  const QString path = ChoosePath(false);
  if (path.isEmpty()) return;
  try {
    m_model.RecallFile(path.toStdString());
  } catch (const std::exception& error) {
    ShowError(QString::fromStdString(error.what()));
  }
  // Runs after a failed read too, so the boxes show whatever the model holds by then.
  Refresh();
  if (m_frame != nullptr && m_frame->Messages().recordMacroLine)
    m_frame->Messages().recordMacroLine("Kesto.Open \"" + path.toStdString() + "\"\r\n");
}

// Both handlers keep plain pointers to the frame and the parent, so these must live as long as the
// handlers can be called.
void InstallSafeTitleCommands(CKestoApp& app, CMainFrame& frame, QWidget* parent) {
  CMainFrame* model = &frame;
  frame.OnCommand(kSafeTitleAdjustCommand, [model, parent](UINT) {
    CSafeTitleAdjustDlg dialog(parent, model);
    dialog.exec();
  });
  app.FileServices().loadSafeTitle = [model, parent](const std::string& path) {
    std::string error;
    if (!model->LoadSafeTitleFile(path, error)) QMessageBox::warning(parent, "Kesto", QString::fromStdString(error));
  };
}

}  // namespace kesto
