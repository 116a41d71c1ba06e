/*
 * Puts a playlist dialog model on screen and connects the two in both directions. Clicks on the
 * buttons, keys of the grid and clicks in the marker strip go to the model as commands, key codes
 * and row numbers. The model answers through the View interface and three timecode hooks, which
 * the constructor installs once the widgets they touch exist. Refresh rereads the button states,
 * the Take colours and the status text from the model. The model is held by reference and must
 * outlive the view, except in a window made by Open, which owns its model.
 */
#include "playlist/ui/PlayListDialogView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "effects/ui/CutEffectView.h"
#include "playlist/ui/PlayListConfigView.h"
#include "playlist/ui/PlayListGridWidget.h"
#include "widgets/ColorButton.h"

namespace kesto {
namespace {

// A COLORREF keeps red in its lowest byte, the reverse of Qt's packed colours, so the parts are
// taken out one by one: 0x0000FF is pure red.
QColor QtColour(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// The column beside the grid with the take marker (red) and the air marker (green). A click in it
// makes the row at that height the take line.
class MarkerColumn : public QWidget {
public:
  MarkerColumn(CPlayListDialog& dialog, PlayListGridWidget& grid, QWidget* parent)
      : QWidget(parent), m_dialog(dialog), m_grid(grid) {
    // As wide as a row is high, with the standard line height as the least width.
    setFixedWidth(std::max(CPlayListDialog::kStandardLineHeight, grid.ItemHeight()));
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    // The air marker comes second, so it covers the take marker when both stand on the same row.
    for (const PlayListMarker* marker : {&m_dialog.TakeMarker(), &m_dialog.AirMarker()}) {
      if (!marker->visible) continue;
      const RECT& r = marker->rect;
      // Marker rectangles count from the first row, not from the top of the widget. The header
      // height brings them level with the rows of the grid beside: a top of 40 is painted from 60.
      QRect box(r.left, r.top + PlayListGridWidget::kHeaderHeight, r.right - r.left, r.bottom - r.top);
      box = box.adjusted(2, 2, -2, -2);
      const COLORREF base = PlayListDisplayColour(marker->kind == 0 ? 3 : 4);
      painter.fillRect(box, QtColour(base));
      // Two 3D frames, lightened and darkened by 64 and then once more.
      COLORREF light = LightenColour(base, 64), dark = DarkenColour(base, 64);
      // A marker of 20 by 20 is 16 by 16 after the margin above; the frames take the edges of 16
      // and 14 and leave 12 by 12 in the plain colour. The size test stops the loop when the box
      // is too small for another frame.
      for (int i = 0; i < 2 && box.width() > 1 && box.height() > 1; ++i) {
        painter.setPen(QtColour(light));
        painter.drawLine(box.topLeft(), box.topRight());
        painter.drawLine(box.topLeft(), box.bottomLeft());
        painter.setPen(QtColour(dark));
        painter.drawLine(box.bottomLeft(), box.bottomRight());
        painter.drawLine(box.topRight(), box.bottomRight());
        box = box.adjusted(1, 1, -1, -1);
        light = LightenColour(light, 64);
        dark = DarkenColour(dark, 64);
      }
    }
  }
  void mousePressEvent(QMouseEvent* event) override {
    const int y = event->position().toPoint().y() - PlayListGridWidget::kHeaderHeight;
    const int h = std::max(m_grid.ItemHeight(), 1);
    // Tested before the division, because integer division rounds towards zero and a click just
    // above the rows would count as the top row. With top row 10, rows 16 high and a click 40
    // below the header, the result is row 12.
    if (y < 0) return;
    m_dialog.OnClickBeside(m_grid.TopIndex() + y / h);
  }

private:
  CPlayListDialog& m_dialog;
  PlayListGridWidget& m_grid;
};

}  // namespace

PlayListDialogView::PlayListDialogView(CPlayListDialog& dialog, QWidget* parent) : QWidget(parent), m_dialog(dialog) {
  setWindowTitle("Playlist");
  m_grid = new PlayListGridWidget(dialog.Grid(), this);
  // With this hook set, the keys the grid knows come here instead of going to the grid model's own
  // OnKey.
  m_grid->onKey = [this](int vk, Qt::KeyboardModifiers modifiers) { OnGridKey(vk, modifiers); };
  m_grid->acceptsFileAt = [this](POINT at) { return m_dialog.IsFileCellAt(at); };
  m_grid->onDropFile = [this](POINT at, const std::string& path) { m_dialog.OnDropFile(at, path); };
  m_markers = new MarkerColumn(dialog, *m_grid, this);
  m_play = new QPushButton("Play", this);
  m_take = new CColorButton("Take", this);
  m_stop = new QPushButton("Stop", this);
  m_configuration = new QPushButton("Configuration", this);
  m_current = new QLabel(this);
  m_relative = new QCheckBox("TC Relative To", this);
  m_relativeTo = new QLabel(this);
  m_relativeTo->setAlignment(Qt::AlignCenter);
  m_status = new QLabel(this);
  // Without a focus policy a click on these buttons leaves the keyboard with the grid. The casts
  // give the list one element type, as Take is a CColorButton.
  for (QPushButton* button : {static_cast<QPushButton*>(m_play), static_cast<QPushButton*>(m_take), m_stop, m_configuration})
    button->setFocusPolicy(Qt::NoFocus);

  auto* side = new QVBoxLayout;
  side->addWidget(m_play);
  side->addWidget(m_take);
  side->addWidget(m_stop);
  side->addSpacing(8);
  side->addWidget(m_current);
  side->addWidget(m_relative);
  side->addWidget(m_relativeTo);
  side->addStretch(1);
  side->addWidget(m_status);
  side->addWidget(m_configuration);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(2, 2, 2, 2);
  row->setSpacing(2);
  row->addWidget(m_markers);
  row->addWidget(m_grid, 1);
  row->addLayout(side);

  connect(m_play, &QPushButton::clicked, this, [this] { m_dialog.OnCommand(CPlayListDialog::kPlayButton); });
  connect(m_take, &QPushButton::clicked, this, [this] { m_dialog.OnCommand(CPlayListDialog::kTakeButton); });
  connect(m_stop, &QPushButton::clicked, this, [this] { m_dialog.OnCommand(CPlayListDialog::kStopButton); });
  connect(m_configuration, &QPushButton::clicked, this, [this] { m_dialog.OnCommand(CPlayListDialog::kConfigButton); });
  // clicked comes only from the user. The setRelativeCheck hook below calls setChecked, which does
  // not raise it, so a change made by the model is not sent back to it.
  connect(m_relative, &QCheckBox::clicked, this, [this](bool checked) { m_dialog.Timecodes().OnTcRelativeTo(checked); });
  CPlayListTimecodes& timecodes = m_dialog.Timecodes();
  timecodes.showCurrent = [this](const std::string& text) { m_current->setText(QString::fromStdString(text)); };
  timecodes.showRelative = [this](const std::string& text) { m_relativeTo->setText(QString::fromStdString(text)); };
  timecodes.setRelativeCheck = [this](bool on) { m_relative->setChecked(on); };
  // Comes after the widgets and hooks, since from here on the model can call Refresh, which uses
  // nearly all of them.
  m_dialog.SetView(this);
  resize(900, 420);
  Refresh();
}

// The hooks capture this view, so they go first, while the model still exists. The children are
// deleted by hand because QWidget's destructor would do so only after m_owned was gone, and the
// grid widget still calls the grid model as it dies. The marker strip refers to the grid widget
// and therefore goes before it.
PlayListDialogView::~PlayListDialogView() {
  CPlayListTimecodes& timecodes = m_dialog.Timecodes();
  timecodes.showCurrent = nullptr;
  timecodes.showRelative = nullptr;
  timecodes.setRelativeCheck = nullptr;
  m_dialog.SetView(nullptr);
  // The grid widget lets go of the grid before an owned window model goes.
  delete m_markers;
  delete m_grid;
  m_markers = nullptr;
  m_grid = nullptr;
  m_owned.reset();
}

// Returns null when there is no message hub. The window deletes itself on closing, so the returned
// pointer is good only until then.
PlayListDialogView* PlayListDialogView::Open(QWidget* parent) {
  MessageHub* hub = GetMessageHub();
  if (hub == nullptr) return nullptr;
  auto dialog = std::make_unique<CPlayListDialog>(*hub);
  // Done before the view exists, as the view's constructor already reads the model's state through
  // Refresh.
  dialog->OnInitDialog();
  auto* view = new PlayListDialogView(*dialog, parent);
  // Moving the unique_ptr does not move the dialog itself, so the reference the view took stays
  // valid.
  view->m_owned = std::move(dialog);
  view->setWindowFlag(Qt::Window, true);
  view->setAttribute(Qt::WA_DeleteOnClose, true);
  view->m_dialog.ResizeToFit(true);
  view->show();
  view->m_grid->setFocus();
  return view;
}

void PlayListDialogView::Refresh() {
  m_play->setEnabled(m_dialog.IsPlayEnabled());
  m_take->setEnabled(m_dialog.IsTakeEnabled());
  m_stop->setEnabled(m_dialog.IsStopEnabled());
  const COLORREF face = m_dialog.GetTakeFace(), text = m_dialog.GetTakeText();
  m_take->SetColors(text, face, text, face);
  m_take->update();
  m_status->setText(QString::fromStdString(m_dialog.GetStatusText()));
  m_markers->update();
  m_grid->update();
}

void PlayListDialogView::FocusParentView() { m_grid->setFocus(); }

// A positive change widens the frame and a negative one narrows it, but not under 200: a frame 250
// wide with a change of -80 ends at 200.
void PlayListDialogView::ResizeFrameWidth(int32_t change) {
  if (change == 0) return;
  QWidget* frame = window();
  if (QWidget* holder = parentWidget()) frame = holder->parentWidget() ? holder->parentWidget() : holder;
  frame->resize(std::max(frame->width() + change, 200), frame->height());
}

// The kesto:: is needed: inside the class the plain name finds this method, which hides the free
// function.
bool PlayListDialogView::RunCutEffectDialog(CCutEffectDlg& dialog) { return kesto::RunCutEffectDialog(dialog, this); }

bool PlayListDialogView::RunConfiguration(CPlayListConfig& dialog) { return RunPlayListConfig(dialog, this); }

// repaint() paints before it returns, unlike update(), so the row shows its new state when the
// caller goes on.
void PlayListDialogView::RepaintRow(int32_t row) {
  m_dialog.Grid().InvalidateRow(row);
  m_grid->repaint();
}

void PlayListDialogView::ActivateFrame() {
  if (QWidget* top = window(); top != nullptr && top->isVisible()) top->raise();
}

// Letters arrive as upper-case codes and count only with Control; Delete and Insert count only
// without it. Shift and Alt are not looked at.
UINT PlayListDialogView::AcceleratorCommand(int vk, Qt::KeyboardModifiers modifiers) {
  const bool control = (modifiers & Qt::ControlModifier) != 0;
  if (!control) {
    if (vk == plkey::kDelete) return plcmd::kDelete;
    if (vk == plkey::kInsert) return plcmd::kInsert;
    return 0;
  }
  switch (vk) {
    case 'Z': return plcmd::kUndo;
    case 'X': return plcmd::kCut;
    case 'C': return plcmd::kCopy;
    case 'V': return plcmd::kPaste;
    case 'G': return plcmd::kGroup;
    case 'U': return plcmd::kUngroup;
    case 'A': return plcmd::kApply;
    case 'W': return plcmd::kSwap;
    default: return 0;
  }
}

void PlayListDialogView::OnGridKey(int vk, Qt::KeyboardModifiers modifiers) {
  if (const UINT command = AcceleratorCommand(vk, modifiers)) {
    m_dialog.OnCommand(command);
    return;
  }
  // The modifiers are not passed on, so Control+Down reaches the model as a plain Down with a
  // repeat count of 1.
  m_dialog.OnListKeyDown(vk, 1, 0);
}

}  // namespace kesto
