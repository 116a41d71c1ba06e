/*
 * Shows the clip control panel and its properties dialog as thin Qt surfaces over their models.
 * Widgets are registered under the model's control ids; operator actions go to the model by id,
 * and the model's onChanged callback runs Refresh, which copies its whole state back into the
 * widgets. The m_refreshing flag stops that copy from returning as operator input. The form also
 * lends the model callbacks for focus, file dialogs and closing, so it must withdraw them before
 * it dies. One form is tracked as open at a time, and opening the panel again replaces it.
 */
#include "media/ui/ClipFileForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include "media/AVIKeyDelay.h"
#include "media/ClipFileView.h"
#include "media/ClipHost.h"
#include "widgets/SpinEdit.h"
#include "widgets/TimeCode.h"

namespace kesto {
namespace {

using V = CClipFileView;

// A QPointer turns null when the form is deleted, so a lookup after closing finds no form rather
// than a dangling one.
QPointer<ClipFileForm> g_openForm;

QString IdName(int id) { return QStringLiteral("Clip%1").arg(id); }

// The transport buttons' faces for their icons.
QString IconText(int icon) {
  switch (icon) {
    case V::IconStop: return QStringLiteral("\u25A0");
    case V::IconPlay: return QStringLiteral("\u25B6");
    case V::IconRewind: return QStringLiteral("\u25C0\u25C0");
    case V::IconFastForward: return QStringLiteral("\u25B6\u25B6");
    case V::IconStepForward: return QStringLiteral("\u25B6|");
    case V::IconStepBack: return QStringLiteral("|\u25C0");
    case V::IconRecordOn: return QStringLiteral("\u25CF");
    case V::IconRecordOff: return QStringLiteral("\u25CB");
    // An unlisted icon gives an empty face.
    default: return {};
  }
}

// "Clip Files (*.ccf)|*.ccf|All Files (*.*)|*.*||" as Qt writes filters.
QString QtFilter(const std::string& filter) {
  // The parts come in label and pattern pairs, and Qt reads the pattern from the label's brackets,
  // so only the labels are kept. The example above splits into 4 parts (the trailing bars leave
  // none) and gives "Clip Files (*.ccf);;All Files (*)". The pattern (*.*) becomes (*) so that
  // names without a dot match too. An unpaired last part is dropped.
  const QStringList parts = QString::fromStdString(filter).split('|', Qt::SkipEmptyParts);
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) out << QString(parts[i]).replace("(*.*)", "(*)");
  return out.join(";;");
}

}  // namespace

// Builds the widgets, then installs the callbacks. It does not call Refresh itself, so ranges,
// enabled states and transport faces stay unset until the model first reports a change.
ClipFileForm::ClipFileForm(CClipFileView& model, QWidget* parent) : QWidget(parent), m_model(model) {
  setObjectName("ClipFileForm");
  setWindowTitle(CClipFileDoc::kTitle);
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(4);

  m_devices = new QComboBox(this);
  m_controls[V::IdDeviceList] = m_devices;
  layout->addWidget(m_devices);
  // activated is emitted for the operator's choice only, not for setCurrentIndex, so this needs no
  // refresh guard.
  connect(m_devices, &QComboBox::activated, this, [this](int index) { m_model.OnSelectDevice(index); });

  auto* boardRow = new QHBoxLayout;
  auto* boardLabel = new QLabel("Channel", this);
  m_controls[V::IdBoardLabel] = boardLabel;
  m_board = new CSpinEdit(this, 1, 1);
  m_controls[V::IdBoard] = m_board;
  // Refresh sets the range and value of this field, and the guard keeps that from being taken for
  // a channel change.
  connect(m_board, &CSpinEdit::changed, this, [this](double v) {
    if (!m_refreshing) m_model.OnBoardChanged(v);
  });
  boardRow->addWidget(boardLabel);
  boardRow->addWidget(m_board);
  boardRow->addWidget(Button(V::IdConfigure, "Con&figure"));
  layout->addLayout(boardRow);

  auto* positionRow = new QHBoxLayout;
  positionRow->addWidget(TimeCode(V::IdPosition));
  positionRow->addWidget(Button(V::IdGoTo, "&GoTo"));
  layout->addLayout(positionRow);

  auto* transport = new QHBoxLayout;
  // These buttons start without text; Refresh gives them a face from the icon in the model's
  // state.
  for (int id : {V::IdRecord, V::IdRewind, V::IdStepBack, V::IdStop, V::IdPlay, V::IdStepForward, V::IdFastForward})
    transport->addWidget(Button(id, QString()));
  layout->addLayout(transport);

  m_slider = new QSlider(Qt::Horizontal, this);
  m_slider->setObjectName(IdName(V::IdSlider));
  m_controls[V::IdSlider] = m_slider;
  // QSlider also emits sliderMoved when setValue is called while the handle is held down. Without
  // the guard, a refresh during a drag would send the model its own position. The flag passed on
  // is true while dragging and false for the final position on release.
  connect(m_slider, &QSlider::sliderMoved, this, [this](int position) {
    if (!m_refreshing) m_model.OnSlider(position, true);
  });
  connect(m_slider, &QSlider::sliderReleased, this, [this] { m_model.OnSlider(m_slider->value(), false); });
  layout->addWidget(m_slider);
  layout->addWidget(Button(V::IdScrub, "Scrub"));

  auto* fileLabel = new QLabel(this);
  m_controls[V::IdFileLabel] = fileLabel;
  layout->addWidget(fileLabel);
  m_file = new QLineEdit(this);
  m_file->setMaxLength(256);
  m_controls[V::IdFile] = m_file;
  fileLabel->setBuddy(m_file);
  // Only typing emits textEdited, so the setText in Refresh does not loop back here. The Load
  // button is looked up when the signal arrives because it is created further down.
  connect(m_file, &QLineEdit::textEdited, this, [this](const QString& text) {
    m_model.OnFileEdited(text.toStdString());
    if (auto* load = qobject_cast<QPushButton*>(Control(V::IdLoad))) load->setDefault(true);
  });
  layout->addWidget(m_file);
  layout->addWidget(Button(V::IdProperties, "AVI Properties"));
  auto* fileButtons = new QHBoxLayout;
  for (auto [id, text] : {std::pair{V::IdLoad, "Loa&d"}, {V::IdBrowse, "&Browse"}, {V::IdClear, "&Clear"}})
    fileButtons->addWidget(Button(id, text));
  layout->addLayout(fileButtons);

  auto* points = new QGridLayout;
  points->addWidget(Button(V::IdMarkIn, "&Mark"), 0, 0);
  points->addWidget(TimeCode(V::IdInPoint), 0, 1);
  points->addWidget(Button(V::IdGoToIn, "Go&To"), 0, 2);
  points->addWidget(Button(V::IdMarkOut, "Mar&k"), 1, 0);
  points->addWidget(TimeCode(V::IdOutPoint), 1, 1);
  points->addWidget(Button(V::IdGoToOut, "G&oTo"), 1, 2);
  layout->addLayout(points);

  auto* playToEnd = new QCheckBox("Play to &End", this);
  m_controls[V::IdPlayToEnd] = playToEnd;
  // clicked is used for both check boxes because setChecked in Refresh would set off toggled.
  connect(playToEnd, &QCheckBox::clicked, this, [this](bool on) { m_model.OnPlayToEndClicked(on); });
  auto* loop = new QCheckBox("&Loop", this);
  m_controls[V::IdLoop] = loop;
  connect(loop, &QCheckBox::clicked, this, [this](bool on) { m_model.OnLoopClicked(on); });
  auto* switches = new QHBoxLayout;
  switches->addWidget(playToEnd);
  switches->addWidget(loop);
  layout->addLayout(switches);

  auto* files = new QHBoxLayout;
  files->addWidget(Button(V::IdSave, "&Save"));
  files->addWidget(Button(V::IdRecall, "&Recall"));
  layout->addLayout(files);
  auto* timeline = new QHBoxLayout;
  timeline->addWidget(Button(V::IdTimelineAdd, "TLine &Add"));
  timeline->addWidget(Button(V::IdTimelineUpdate, "TLine &Update"));
  layout->addLayout(timeline);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(Button(V::IdPlayClip, "&Play Clip"));
  bottom->addWidget(Button(V::IdOK, "OK"));
  layout->addLayout(bottom);

  // This field is never shown; it only carries the model's clip id. Refresh skips its visibility
  // for that reason but still fills its text, and relies on finding it in the map.
  auto* clipId = new QLineEdit(this);
  clipId->hide();
  clipId->setEnabled(false);
  m_controls[V::IdClipId] = clipId;
  // Names the widgets that were registered directly; those made by Button and TimeCode already
  // have a name.
  for (auto& [id, widget] : m_controls)
    if (widget->objectName().isEmpty()) widget->setObjectName(IdName(id));

  // The timer is only prepared here. Refresh starts and stops it to follow the model's
  // TimerRunning.
  m_timer = new QTimer(this);
  m_timer->setInterval(V::kTimerMilliseconds);
  connect(m_timer, &QTimer::timeout, this, [this] { m_model.OnTimer(); });

  m_model.onChanged = [this] { Refresh(); };
  // Focus counts as inside for the form, anything below it, and the top-level window that holds
  // it.
  m_model.focusInPanel = [this] {
    QWidget* focus = QApplication::focusWidget();
    return focus != nullptr && (focus == this || isAncestorOf(focus) || focus == window());
  };
  m_model.fileDialog = [this](const V::FileDialogRequest& request, std::string& path) {
    const QString filter = QtFilter(request.filter);
    QString chosen;
    if (request.save) {
      // Without a folder the dialog starts from the bare file name; otherwise from a path such as
      // "folder/name".
      const QString start = QString::fromStdString(request.folder.empty() ? request.fileName
                                                                            : request.folder + "/" + request.fileName);
      chosen = QFileDialog::getSaveFileName(this, "Save", start, filter);
      // A name without the default extension gets it added: "show" with "ccf" becomes "show.ccf".
      if (!chosen.isEmpty() && !chosen.endsWith("." + QString::fromStdString(request.defaultExtension)))
        chosen += "." + QString::fromStdString(request.defaultExtension);
    } else {
      chosen = QFileDialog::getOpenFileName(this, "Recall", QString::fromStdString(request.folder), filter);
    }
    // An empty result means the operator cancelled; path keeps its old value.
    if (chosen.isEmpty()) return false;
    path = chosen.toStdString();
    return true;
  };
  // The window is a child of the form and deletes itself on close, so no pointer to it is kept.
  // The form's destructor finds any that are left through the child list.
  m_model.openPropertiesDialog = [this](CAVIKeyDelay& dialog) {
    auto* window = new AVIKeyDelayDialog(dialog, m_model, this);
    window->show();
  };
  // Makes the file field the panel's focus widget without taking the keyboard from another window
  // part: if focus was outside the form, it is handed straight back. If nothing had focus, the
  // field keeps it.
  m_model.focusFileField = [this] {
    QWidget* before = QApplication::focusWidget();
    const bool outside = before != nullptr && before != this && !isAncestorOf(before);
    m_file->setFocus();
    if (outside) before->setFocus();
  };
  // The close waits for the event loop because the model may ask for it from inside one of its own
  // commands, and closing can delete the form together with that model. With the frame as the
  // timer's context, the call is dropped if the frame is destroyed first.
  m_model.closePanel = [this] {
    QWidget* frame = parentWidget() != nullptr && qobject_cast<QMdiSubWindow*>(parentWidget()) ? parentWidget() : this;
    QTimer::singleShot(0, frame, [frame] { frame->close(); });
  };
  g_openForm = this;
}

ClipFileForm::~ClipFileForm() {
  // The properties dialog's window goes before the model it edits.
  qDeleteAll(findChildren<AVIKeyDelayDialog*>());
  // The model is told while its callbacks still work. They are cleared afterwards because they
  // hold this form's address, and a model that the form does not own can outlive it.
  m_model.OnDestroy();
  m_model.onChanged = nullptr;
  m_model.focusInPanel = nullptr;
  m_model.fileDialog = nullptr;
  m_model.openPropertiesDialog = nullptr;
  m_model.closePanel = nullptr;
  m_model.focusFileField = nullptr;
  if (g_openForm == this) g_openForm = nullptr;
}

// Ties the lifetime of the document and the model to the form. The model passed must be the one
// given to the constructor, as m_model goes on referring to it. A form that never gets this call
// leaves both with its creator.
void ClipFileForm::Own(std::unique_ptr<CClipFileDoc> document, std::unique_ptr<CClipFileView> model) {
  m_ownedDocument = std::move(document);
  m_ownedModel = std::move(model);
}

// Makes a button whose click goes to the model as OnCommand with its id, and registers it for
// Refresh and Control. The caller places it in a layout.
QPushButton* ClipFileForm::Button(int id, const QString& text) {
  auto* button = new QPushButton(text, this);
  button->setObjectName(IdName(id));
  button->setAutoDefault(false);
  m_controls[id] = button;
  connect(button, &QPushButton::clicked, this, [this, id] { m_model.OnCommand(id); });
  return button;
}

// Makes a time field that reports edits with its id, so one model method serves the position, in
// and out fields. The guard is needed because Refresh sets their frames.
CTimeCode* ClipFileForm::TimeCode(int id) {
  auto* field = new CTimeCode(this);
  field->setObjectName(IdName(id));
  m_controls[id] = field;
  connect(field, &CTimeCode::framesChanged, this, [this, id](int frames) {
    if (!m_refreshing) m_model.OnTimeCodeChanged(id, frames);
  });
  return field;
}

QWidget* ClipFileForm::Control(int id) const {
  auto it = m_controls.find(id);
  return it == m_controls.end() ? nullptr : it->second;
}

bool ClipFileForm::IsTimerActive() const { return m_timer->isActive(); }

// Copies the model's state into the widgets and never the other way. It may run at any moment,
// even while the operator is typing or dragging, so several steps write only when something
// differs.
void ClipFileForm::Refresh() {
  m_refreshing = true;
  // The list is filled again only when its entries changed (the timer refreshes the form ten times a
  // second, and an open list must stay open).
  QStringList entries;
  for (const auto& entry : m_model.Entries()) entries << QString::fromStdString(entry.text);
  QStringList shown;
  for (int i = 0; i < m_devices->count(); ++i) shown << m_devices->itemText(i);
  if (shown != entries) {
    m_devices->clear();
    m_devices->addItems(entries);
  }
  // Refilling the list loses its selection, so the model's entry is selected again after that
  // step.
  if (m_devices->currentIndex() != m_model.SelectedEntry()) m_devices->setCurrentIndex(m_model.SelectedEntry());
  for (auto& [id, widget] : m_controls) {
    const V::ControlState& state = m_model.State(id);
    widget->setEnabled(state.enabled);
    if (id != V::IdClipId) widget->setVisible(state.shown);
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
      // Icon 0 means the button keeps the caption it was created with.
      if (state.icon != 0) button->setText(IconText(state.icon));
      // The colour holds red in its lowest byte, then green, then blue: 0x00FF8000 gives red 0,
      // green 128, blue 255. The value -1 stands for the application's normal button text colour.
      QPalette palette = button->palette();
      palette.setColor(QPalette::ButtonText, state.textColour == COLORREF(-1)
                                                 ? QApplication::palette().color(QPalette::ButtonText)
                                                 : QColor(int(state.textColour & 0xFF), int((state.textColour >> 8) & 0xFF),
                                                          int((state.textColour >> 16) & 0xFF)));
      button->setPalette(palette);
    } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
      box->setChecked(state.checked);
    } else if (auto* label = qobject_cast<QLabel*>(widget); label != nullptr && id == V::IdFileLabel) {
      // Only the file label takes its text from the model; the channel label is also registered
      // but keeps its fixed words.
      label->setText(QString::fromStdString(state.text));
    }
  }
  // Setting the text moves the cursor to the end, so equal text is left alone to let the operator
  // edit in the middle.
  if (m_file->text().toStdString() != m_model.FileName) m_file->setText(QString::fromStdString(m_model.FileName));
  static_cast<QLineEdit*>(Control(V::IdClipId))->setText(QString::fromStdString(m_model.ClipId()));
  for (int id : {V::IdPosition, V::IdInPoint, V::IdOutPoint}) {
    auto* field = static_cast<CTimeCode*>(Control(id));
    // The rate goes in first, so that the frame number is set with its own rate already in place.
    field->SetFrameRate(m_model.FieldRate(id));
    field->SetFrames(m_model.FieldValue(id));
  }
  m_board->SetRange(m_model.BoardMinimum(), m_model.BoardMaximum(), m_model.BoardValue(), 1, 1);
  const V::SliderState& slider = m_model.Slider();
  // The range must come before the value because the slider clamps to it: going from 0-100 to
  // 0-500, position 300 set first would end up as 100.
  m_slider->setRange(slider.minimum, slider.maximum);
  m_slider->setValue(slider.position);
  // Starting a running timer begins its interval again, and frequent refreshes could then keep it
  // from ever firing; hence the check.
  if (m_model.TimerRunning && !m_timer->isActive()) m_timer->start();
  if (!m_model.TimerRunning && m_timer->isActive()) m_timer->stop();
  m_refreshing = false;
}

void ClipFileForm::closeEvent(QCloseEvent* event) {
  // No tick should reach the model once the window closes, even if the form is not deleted with
  // it.
  m_timer->stop();
  QWidget::closeEvent(event);
}

// ---- the clip properties dialog ----------------------------------------------------------------------

AVIKeyDelayDialog::AVIKeyDelayDialog(CAVIKeyDelay& model, CClipFileView& panel, QWidget* parent)
    : QDialog(parent), m_model(model), m_panel(panel) {
  setObjectName("AVIKeyDelayDialog");
  // Closing destroys the dialog, and its destructor then informs the panel. It is not modal, so
  // the panel stays usable meanwhile.
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  setWindowTitle(QString::fromStdString(model.Caption()));
  auto* layout = new QGridLayout(this);
  // Adds one labelled number field and registers it. The range and value are set before the signal
  // is connected, so the starting value is not reported as a change. The label is returned for
  // rows that may have to be hidden.
  auto spin = [this, layout](int id, const char* label, const CAVIKeyDelay::SpinSetup& setup, int row) {
    auto* text = new QLabel(label, this);
    auto* field = new CSpinEdit(this);
    field->setObjectName(QStringLiteral("Clip%1").arg(id));
    field->SetRange(setup.minimum, setup.maximum, setup.value, setup.smallStep, setup.largeStep);
    connect(field, &CSpinEdit::changed, this, [this, id](double v) { m_model.OnFieldChanged(id, v); });
    layout->addWidget(text, row, 0);
    layout->addWidget(field, row, 1);
    m_controls[id] = field;
    return text;
  };
  spin(CAVIKeyDelay::IdKeyDelay, "Key Delay", model.KeyDelaySetup(), 0);
  spin(CAVIKeyDelay::IdAudioDelay, "Audio Delay", model.AudioDelaySetup(), 1);
  auto* loopLabel = new QLabel("Loop Frame:", this);
  auto* loop = new CTimeCode(this);
  loop->setObjectName(QStringLiteral("Clip%1").arg(CAVIKeyDelay::IdLoopFrame));
  loop->SetFrameRate(model.FrameRate());
  loop->SetFrames(model.LoopFrame);
  connect(loop, &CTimeCode::framesChanged, this,
          [this](int frames) { m_model.OnFieldChanged(CAVIKeyDelay::IdLoopFrame, frames); });
  layout->addWidget(loopLabel, 2, 0);
  layout->addWidget(loop, 2, 1);
  m_controls[CAVIKeyDelay::IdLoopFrame] = loop;
  QLabel* latencyLabel = spin(CAVIKeyDelay::IdLatency, "Latency", model.LatencySetup(), 3);
  m_controls[CAVIKeyDelay::IdLatencyLabel] = latencyLabel;
  auto* codec = new QGroupBox(this);
  auto* codecLayout = new QHBoxLayout(codec);
  auto* codecLabel = new QLabel("CODEC:", codec);
  auto* mpeg2 = new QRadioButton("MPEG-2", codec);
  auto* dv = new QRadioButton("DV", codec);
  mpeg2->setChecked(model.Mpeg2Checked != 0);
  dv->setChecked(model.DvChecked != 0);
  // The two radio buttons share a parent and exclude each other, so this one signal covers both:
  // choosing MPEG-2 switches DV off and sends false. It is connected after the initial checks,
  // which therefore do not reach the model.
  connect(dv, &QRadioButton::toggled, this, [this](bool on) { m_model.SetCodec(on); });
  codecLayout->addWidget(codecLabel);
  codecLayout->addWidget(mpeg2);
  codecLayout->addWidget(dv);
  layout->addWidget(codec, 4, 0, 1, 2);
  m_controls[CAVIKeyDelay::IdCodecGroup] = codec;
  m_controls[CAVIKeyDelay::IdCodecLabel] = codecLabel;
  m_controls[CAVIKeyDelay::IdMpeg2] = mpeg2;
  m_controls[CAVIKeyDelay::IdDv] = dv;
  mpeg2->setEnabled(model.IsCodecEnabled());
  dv->setEnabled(model.IsCodecEnabled());
  // This comes after the enabling above and overrides it: a hidden codec group is disabled as
  // well.
  if (!model.IsCodecShown()) {
    for (int id : {CAVIKeyDelay::IdCodecGroup, CAVIKeyDelay::IdCodecLabel, CAVIKeyDelay::IdMpeg2, CAVIKeyDelay::IdDv})
      m_controls[id]->setEnabled(false);
    for (int id : {CAVIKeyDelay::IdCodecGroup, CAVIKeyDelay::IdCodecLabel, CAVIKeyDelay::IdMpeg2, CAVIKeyDelay::IdDv})
      m_controls[id]->hide();
  }
  if (!model.IsLatencyShown()) {
    for (int id : {CAVIKeyDelay::IdLatency, CAVIKeyDelay::IdLatencyLabel}) {
      m_controls[id]->setEnabled(false);
      m_controls[id]->hide();
    }
  }
  auto* ok = new QPushButton("OK", this);
  auto* cancel = new QPushButton("Cancel", this);
  ok->setObjectName("OK");
  cancel->setObjectName("Cancel");
  layout->addWidget(ok, 5, 0);
  layout->addWidget(cancel, 5, 1);
  // The model finishes its work before close, which leads to the dialog's destruction and to the
  // panel dropping it. Cancel keeps the same order.
  connect(ok, &QPushButton::clicked, this, [this] {
    m_model.OnOK();
    close();
  });
  connect(cancel, &QPushButton::clicked, this, [this] {
    m_model.OnCancel();
    close();
  });
}

AVIKeyDelayDialog::~AVIKeyDelayDialog() {
  // The window is gone: the panel's dialog goes with it.
  m_panel.ClosePropertiesDialog();
}

QWidget* AVIKeyDelayDialog::Control(int id) const {
  auto it = m_controls.find(id);
  return it == m_controls.end() ? nullptr : it->second;
}

// ---- opening -------------------------------------------------------------------------------------------

ClipFileForm* OpenClipControlForm() { return g_openForm.data(); }

// Replaces any open panel with a new one and returns the outer window: the MDI child when there is
// a workspace, otherwise the form itself as a tool window over parent.
QWidget* OpenClipControlPanel(QMdiArea* workspace, QWidget* parent) {
  // "Clip Control Panel" closes the open clip documents, then opens a new one.
  if (ClipFileForm* open = g_openForm.data()) {
    QWidget* frame = qobject_cast<QMdiSubWindow*>(open->parentWidget()) ? open->parentWidget() : open;
    // Deleting the frame takes the form inside it along at once, so the old model is gone before
    // the new document is created.
    delete frame;
  }
  auto document = std::make_unique<CClipFileDoc>();
  auto model = std::make_unique<CClipFileView>(document.get());
  // The pointer is moved into the form below, but the object stays where it is, so this reference
  // remains valid for the form and for the later call.
  CClipFileView& view = *model;
  auto* form = new ClipFileForm(view);
  form->setAttribute(Qt::WA_DeleteOnClose);
  form->Own(std::move(document), std::move(model));
  QWidget* frame = form;
  if (workspace != nullptr) {
    QMdiSubWindow* child = workspace->addSubWindow(form);
    // Closing the child window deletes it, and with it the form, the model and the document.
    child->setAttribute(Qt::WA_DeleteOnClose);
    child->setObjectName("ClipFileFrame");
    child->setWindowTitle(CClipFileDoc::kTitle);
    frame = child;
  } else {
    form->setParent(parent, Qt::Tool);
  }
  frame->resize(196, 570);
  // Runs after the form has installed its callbacks and taken ownership, so changes the model
  // reports here already reach the widgets before the window is first shown.
  view.OnInitialUpdate();  // the main frame places the window from its "Clip File" layout here
  frame->show();
  return frame;
}

}  // namespace kesto
