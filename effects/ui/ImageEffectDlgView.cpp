/*
 * Puts image effect settings on screen, as a lasting pane that follows the chosen effect and as a
 * modal dialog with OK and Cancel. Both use the same view, which builds its rows from the model's
 * field list, sends edits to the model and redraws itself when the model reports a change. The
 * view refers to a model it does not own and clears the model's callback when it ends, so it must
 * be deleted before the model.
 */
#include "effects/ui/ImageEffectDlgView.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "effects/ImageEffectDlg.h"
#include "effects/ui/EffectSettingsForm.h"

namespace kesto {

namespace {
// The frames a spin box offers (the model holds its own limits).
constexpr int kFrameSpinMax = 216000;

// The pane that hears of deleted effects (the program has one).
ImageEffectSettingsPane* g_listeningPane = nullptr;
// A plain function, as the hook takes a function pointer; it passes the effect on to the
// registered pane, or does nothing when there is none.
void ForgetDeletedEffect(CImageEffect* effect) {
  if (g_listeningPane) g_listeningPane->Forget(effect);
}
}  // namespace

ImageEffectDlgView::ImageEffectDlgView(CImageEffectDlg& model, QWidget* parent) : QWidget(parent), m_model(model) {
  const ImageEffectDlgInfo& info = model.Info();
  setObjectName(QString::fromUtf8(info.className));
  setWindowTitle(QString::fromUtf8(info.caption));
  auto* form = new QFormLayout(this);
  // The index i ties a row to its field: edits use it in SetValue, and Refresh uses it to read the
  // value back.
  for (size_t i = 0; i < info.fields.size(); ++i) {
    auto* row = new EffectSettingsRow(*form, info.fields[i], QStringLiteral("field%1").arg(i), this);
    row->onEdit = [this, i](double value) { m_model.SetValue(i, value); };
    // The press and release of a slider enclose its edits, so the model can tell one drag from
    // separate changes.
    row->onDragStart = [this] { m_model.BeginGesture(); };
    row->onDragEnd = [this] { m_model.EndGesture(); };
    m_rows.push_back(row);
  }
  auto frameBox = [&](const QString& name, const QString& label) {
    auto* box = new QSpinBox(this);
    box->setObjectName(name);
    box->setRange(0, kFrameSpinMax);
    box->setKeyboardTracking(false);
    form->addRow(label, box);
    return box;
  };
  m_start = frameBox(QStringLiteral("start"), QStringLiteral("Start Frame"));
  m_end = frameBox(QStringLiteral("end"), QStringLiteral("End Frame"));
  connect(m_start, &QSpinBox::valueChanged, this, [this](int frame) { m_model.SetStartFrame(frame); });
  connect(m_end, &QSpinBox::valueChanged, this, [this](int frame) { m_model.SetEndFrame(frame); });
  m_fade = AddEffectCheckRow(*form, QStringLiteral("Fade"), QStringLiteral("fade"), this,
                             [this](bool on) { m_model.SetFade(on); });
  m_ease = new QPushButton(QStringLiteral("&Ease..."), this);
  m_ease->setObjectName(QStringLiteral("ease"));
  connect(m_ease, &QPushButton::clicked, this, [this] { m_model.EditEase(); });
  form->addRow(QString(), m_ease);
  // The callback holds this view's pointer, and the model has room for one such callback, so a
  // model serves one view at a time.
  m_model.onChanged = [this] { Refresh(); };
  Refresh();
}

// Without this the model would call a deleted view on its next change.
ImageEffectDlgView::~ImageEffectDlgView() { m_model.onChanged = nullptr; }

void ImageEffectDlgView::Refresh() {
  for (size_t i = 0; i < m_rows.size(); ++i) m_rows[i]->Show(m_model.Value(i));
  // The spin boxes report values set by code too, which would send them back to the model as
  // edits; the rows above guard themselves in Show.
  const QSignalBlocker a(m_start), b(m_end), c(m_fade);
  m_start->setValue(m_model.StartFrame());
  m_end->setValue(m_model.EndFrame());
  m_fade->setChecked(m_model.Fade());
  // With no effect to edit, the whole view is greyed out.
  setEnabled(m_model.GetEffect() != nullptr);
}

// ---- the pane ----

ImageEffectSettingsPane::ImageEffectSettingsPane(IImageEffectDlgHost* host, QWidget* parent)
    : QDialog(parent), m_host(host) {
  setObjectName(QStringLiteral("ImageEffectSettings"));
  setModal(false);
  new QVBoxLayout(this);
  // The pane created last receives the news of deleted effects.
  g_listeningPane = this;
  SetImageEffectGoneHook(&ForgetDeletedEffect);
}

ImageEffectSettingsPane::~ImageEffectSettingsPane() {
  // The hook is cleared only if it still serves this pane, so a pane registered later keeps it.
  if (g_listeningPane == this) {
    g_listeningPane = nullptr;
    SetImageEffectGoneHook(nullptr);
  }
  // The view is deleted by hand because its destructor still writes to the model, while QDialog
  // would delete its children after the members are gone.
  delete m_view;
  m_view = nullptr;
}

// Shows the settings of an effect and returns false, hiding the pane, for a null effect or a type
// without a dialog. An effect already shown is just brought to the front unless force is set.
bool ImageEffectSettingsPane::ShowEffect(CImageEffect* effect, bool force, bool reload) {
  const ImageEffectDlgInfo* info = effect ? FindImageEffectDlgInfo(effect->GetTypeId()) : nullptr;
  if (!info) {
    hide();
    return false;
  }
  // The same info object means the same set of fields, so model and view can be kept and given
  // another effect.
  const bool sameClass = m_dialog && &m_dialog->Info() == info;
  if (sameClass && m_dialog->GetEffect() == effect && !force) {
    show();
    raise();
    return true;
  }
  if (!sameClass) {
    // The old view goes before its model is replaced, as it still refers to it.
    delete m_view;
    m_view = nullptr;
    m_dialog = MakeImageEffectDlg(info->effectType);
    m_dialog->SetHost(m_host);
  }
  m_dialog->SetEffect(effect);
  if (reload) m_dialog->Load();
  else m_dialog->OnInitDialog();
  // A new view is built after the model has its effect and values. A kept view needs the Refresh
  // below to show them.
  if (!m_view) {
    m_view = new ImageEffectDlgView(*m_dialog, this);
    layout()->addWidget(m_view);
  }
  m_view->Refresh();
  setWindowTitle(QString::fromUtf8(info->caption));
  show();
  raise();
  return true;
}

void ImageEffectSettingsPane::EffectChanged(CImageEffect* effect) {
  // News about an effect other than the shown one is ignored.
  if (m_dialog && effect && m_dialog->GetEffect() == effect) m_dialog->Load();
}

// Called when an effect is deleted. The pointer is compared and dropped here but not followed, and
// the pane hides until another effect is shown.
void ImageEffectSettingsPane::Forget(CImageEffect* effect) {
  if (!m_dialog || m_dialog->GetEffect() != effect) return;
  m_dialog->SetEffect(nullptr);
  if (m_view) m_view->Refresh();
  hide();
}

// ---- a modal parameter dialog ----

ImageEffectParameterDialog::ImageEffectParameterDialog(CImageEffect& effect, QWidget* parent)
    : QDialog(parent), m_effect(effect), m_before(std::make_unique<ImageEffectState>(ImageEffectState::Of(effect))) {
  setObjectName(QStringLiteral("ImageEffectParameters"));
  const ImageEffectDlgInfo* info = FindImageEffectDlgInfo(effect.GetTypeId());
  // A type without a dialog leaves the model null, which RunImageEffectParameterDialog checks
  // before it shows anything.
  if (!info) return;
  m_dialog = MakeImageEffectDlg(info->effectType);
  m_dialog->SetEffect(&effect);
  m_dialog->OnInitDialog();
  setWindowTitle(QString::fromUtf8(info->caption));
  auto* layout = new QVBoxLayout(this);
  auto* view = new ImageEffectDlgView(*m_dialog, this);
  m_view = view;
  layout->addWidget(view);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  view->Refresh();
}

ImageEffectParameterDialog::~ImageEffectParameterDialog() {
  // The view's end lets go of the dialog model, which the members' end frees before QDialog deletes
  // its children.
  delete m_view;
}

// Cancel, Escape and closing the window all come through here. The state saved in the constructor
// is put back, which undoes the edits made while the dialog was open.
void ImageEffectParameterDialog::reject() {
  if (m_dialog) ApplyImageEffectState(m_effect, *m_before, nullptr);
  QDialog::reject();
}

bool RunImageEffectParameterDialog(CImageEffect& effect, QWidget* parent) {
  ImageEffectParameterDialog dialog(effect, parent);
  // Returning early here keeps an empty dialog from appearing, and the caller gets false just as
  // after Cancel.
  if (!dialog.Dialog()) return false;
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace kesto
