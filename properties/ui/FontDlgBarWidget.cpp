/*
 * Shows the state of CFontDlgBar as a toolbar and passes the user's choices back to it. Swatches,
 * font face, size and style switches call the bar directly, while the alignment actions go out as
 * command numbers. The bar's onRefresh hook runs Refresh, which writes its values into the
 * controls under m_syncing. Keys pressed in the boxes and switches pass through eventFilter first,
 * where the bar decides whether the control may have them.
 */
#include "properties/ui/FontDlgBarWidget.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

#include "outside/velmar2dcg/Dib.h"
#include "properties/FontDlgBar.h"
#include "properties/PaletteStore.h"

namespace kesto {
namespace {

// Used both for the icon size and for drawing ramps, so a ramp fills its swatch without scaling.
constexpr int kSwatchWidth = 28, kSwatchHeight = 14;

QColor Colour(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

}  // namespace

// The bar is held by reference and must outlive this widget, whose destructor still writes to it.
FontDlgBarWidget::FontDlgBarWidget(CFontDlgBar& bar, std::function<void(unsigned)> command, QWidget* parent)
    : QToolBar(QString::fromUtf8(kFontDlgBarTitle), parent), m_bar(bar), m_command(std::move(command)) {
  setObjectName("FontDlgBar");
  setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
  auto swatch = [this](int which) {
    auto* box = new QComboBox(this);
    box->setObjectName(which == 0 ? "FaceColor" : "EdgeColor");
    box->setIconSize(QSize(kSwatchWidth, kSwatchHeight));
    box->setToolTip(which == 0 ? "Face Color" : "Edge Color");
    box->installEventFilter(this);
    // The activated signal comes from user choices and also when the current item is picked again,
    // so "More..." works twice in a row.
    connect(box, qOverload<int>(&QComboBox::activated), this, [this, which](int item) {
      if (!m_syncing) m_bar.OnSwatchSelected(which, item);
    });
    addWidget(box);
    return box;
  };
  m_faceSwatch = swatch(0);
  m_edgeSwatch = swatch(1);

  m_face = new QComboBox(this);
  m_face->setObjectName("FontFace");
  m_face->setEditable(true);
  // Typed names must not join the list: Refresh compares its length with the bar's to tell whether
  // it needs refilling.
  m_face->setInsertPolicy(QComboBox::NoInsert);
  m_face->setMinimumContentsLength(18);
  // In an editable box the line edit receives the keys and the focus, so the filter is set there
  // and not on the box.
  m_face->lineEdit()->installEventFilter(this);
  connect(m_face, qOverload<int>(&QComboBox::activated), this, [this](int item) {
    if (!m_syncing) m_bar.OnFaceSelected(m_face->itemText(item).toStdString());
  });
  addWidget(m_face);

  m_size = new QComboBox(this);
  m_size->setObjectName("FontSize");
  m_size->setEditable(true);
  m_size->setInsertPolicy(QComboBox::NoInsert);
  m_size->setMinimumContentsLength(4);
  m_size->lineEdit()->installEventFilter(this);
  connect(m_size, qOverload<int>(&QComboBox::activated), this, [this](int item) {
    if (!m_syncing) m_bar.OnSizeSelected(m_size->itemText(item).toStdString());
  });
  addWidget(m_size);

  // The button flips its own check mark on a click and then tells the bar; the next Refresh sets
  // the mark from the bar's value.
  auto toggle = [this](const char* text, std::function<void()> act) {
    auto* button = new QToolButton(this);
    button->setText(text);
    button->setCheckable(true);
    button->installEventFilter(this);  // characters and Escape on the switches are swallowed
    connect(button, &QToolButton::clicked, this, [this, act] {
      if (!m_syncing) act();
    });
    addWidget(button);
    return button;
  };
  m_bold = toggle("Bld", [this] { m_bar.ToggleBold(); });
  m_italic = toggle("Itl", [this] { m_bar.ToggleItalic(); });
  m_underline = toggle("Und", [this] { m_bar.ToggleUnderline(); });
  const std::pair<unsigned, const char*> justify[] = {{32847, "Left"}, {32848, "Center"}, {32849, "Right"}, {32850, "Vertical"}};
  for (const auto& [id, text] : justify) {
    QAction* action = addAction(QString::fromUtf8(text));
    // The number is copied into the lambda, which runs long after the loop variable is gone.
    connect(action, &QAction::triggered, this, [this, id = id] {
      if (m_command) m_command(id);
    });
  }
  m_bar.onRefresh = [this] { Refresh(); };
  Refresh();
}

// Without this the bar's next refresh would call a deleted widget.
FontDlgBarWidget::~FontDlgBarWidget() { m_bar.onRefresh = nullptr; }

// Draws one swatch, where `item` must be a valid index of the list. A solid entry is filled with
// its colour: data 255 gives pure red, since a COLORREF keeps red in the low byte. A ramp entry,
// or a last entry that is not solid, is drawn from its anchors. Anything else, and a ramp that
// can't be drawn, gets the palette's button colour.
QIcon FontDlgBarWidget::SwatchIcon(int which, int item) const {
  const SwatchList& list = m_bar.Swatches(which);
  QPixmap pixmap(kSwatchWidth, kSwatchHeight);
  const int32_t data = list.data[size_t(item)];
  if (list.solid[size_t(item)] && data >= 0) {
    pixmap.fill(Colour(COLORREF(data)));
  } else if (data == kSwatchRampData || (!list.solid[size_t(item)] && item == list.Count() - 1)) {
    // The swatch of a ramp entry is drawn from its anchors.
    AnchorInformation anchors;
    int drawingCase = 0;
    CDib dib;
    if (m_bar.RampOf(which, item, anchors, drawingCase) && dib.CreateDibFromAnchor(kSwatchWidth, kSwatchHeight, anchors, drawingCase)) {
      const QImage image(dib.Pixels(), dib.Width(), dib.Height(), dib.Width() * 4, QImage::Format_RGBA8888);
      pixmap = QPixmap::fromImage(image.copy());
    } else {
      pixmap.fill(palette().button().color());
    }
  } else {
    pixmap.fill(palette().button().color());
  }
  return QIcon(pixmap);
}

void FontDlgBarWidget::FillSwatches(int which) {
  QComboBox* box = SwatchBox(which);
  const SwatchList& list = m_bar.Swatches(which);
  box->clear();
  for (int item = 0; item < list.Count(); ++item) {
    // The last entry opens further choices and is the only one with a text: in a list of 17 that
    // is item 16.
    const bool more = item == list.Count() - 1;
    box->addItem(SwatchIcon(which, item), more ? QStringLiteral("More...") : QString());
  }
  if (list.selected >= 0 && list.selected < list.Count()) box->setCurrentIndex(list.selected);
}

void FontDlgBarWidget::Refresh() {
  m_syncing = true;
  FillSwatches(0);
  FillSwatches(1);
  if (m_face->count() != int(m_bar.FaceList().size())) {
    m_face->clear();
    for (const std::string& face : m_bar.FaceList()) m_face->addItem(QString::fromStdString(face));
  }
  // This match ignores case, so "arial" selects "Arial". A font that is not in the list is still
  // shown, as plain edit text.
  const int faceItem = m_face->findText(QString::fromStdString(m_bar.FaceName), Qt::MatchFixedString);
  if (faceItem >= 0) m_face->setCurrentIndex(faceItem);
  else m_face->setEditText(QString::fromStdString(m_bar.FaceName));
  if (m_size->count() != int(m_bar.SizeList().size())) {
    m_size->clear();
    for (const std::string& size : m_bar.SizeList()) m_size->addItem(QString::fromStdString(size));
  }
  // With no positive size to show, the box keeps its present text.
  if (m_bar.FontSize > 0) {
    const int sizeItem = m_size->findText(QString::number(m_bar.FontSize));
    if (sizeItem >= 0) m_size->setCurrentIndex(sizeItem);
    else m_size->setEditText(QString::number(m_bar.FontSize));
  }
  m_bold->setChecked(m_bar.Bold);
  m_italic->setChecked(m_bar.Italic);
  m_underline->setChecked(m_bar.Underline);
  m_syncing = false;
}

// Returning true swallows the event, false lets the control have it. Losing the focus commits the
// typed size and is passed on in any case.
bool FontDlgBarWidget::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut && watched == m_size->lineEdit()) {
    m_bar.OnSizeFocusLost(m_size->currentText().toStdString());
    return false;
  }
  if (event->type() != QEvent::KeyPress) return QToolBar::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  // Other stands for the style switches, which are none of the boxes tested below.
  CFontDlgBar::Box box = CFontDlgBar::Box::Other;
  if (watched == m_size->lineEdit()) box = CFontDlgBar::Box::Size;
  else if (watched == m_face->lineEdit()) box = CFontDlgBar::Box::Face;
  else if (watched == m_faceSwatch || watched == m_edgeSwatch) box = CFontDlgBar::Box::Swatch;
  const bool escape = key->key() == Qt::Key_Escape;
  char32_t character = 0;
  // The key becomes the character the bar expects: Backspace is 8, both Enter keys are '\r', and a
  // typed "1" is 49.
  if (key->key() == Qt::Key_Backspace) character = 8;
  else if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) character = '\r';
  else if (!key->text().isEmpty()) character = key->text().toUcs4().value(0);
  else return false;  // arrows, function keys: no character message
  const CFontDlgBar::KeyResult result = m_bar.FilterKey(box, character, escape);
  if (result == CFontDlgBar::KeyResult::Pass) {
    // Enter commits what was typed, then still goes on to the line edit.
    if (character == '\r' && box == CFontDlgBar::Box::Size) m_bar.OnSizeFocusLost(m_size->currentText().toStdString());
    if (character == '\r' && box == CFontDlgBar::Box::Face) m_bar.OnFaceSelected(m_face->currentText().toStdString());
    return false;
  }
  // Escape puts the bar's values back over unfinished typing. Like any other result but Pass, it
  // keeps the key from the control.
  if (result == CFontDlgBar::KeyResult::Escape) Refresh();
  return true;
}

}  // namespace kesto
