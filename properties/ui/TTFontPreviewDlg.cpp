/*
 * Draws a scrollable grid of a font's characters and wraps it in a dialog that picks the face and
 * the code range. The grid lays codes out row by row from m_first, so painting, clicking and
 * scrolling share the same arithmetic on Columns() and m_top. It reports through plain callbacks,
 * which the dialog fills in to update its label and to add a character. The dialog keeps the face
 * and both codes itself and pushes them to the grid; m_syncing marks the spin changes made in
 * code, so they are not handled as user edits.
 */
#include "properties/ui/TTFontPreviewDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>

#include <algorithm>

#include "properties/FontCatalog.h"

namespace kesto {

CTTFontPreviewWnd::CTTFontPreviewWnd(QWidget* parent) : QWidget(parent) {
  setObjectName("CharacterGrid");
  setMinimumSize(300, 180);
}

void CTTFontPreviewWnd::SetFace(const std::string& face) {
  m_face = face;
  QFont font(QString::fromStdString(face));
  font.setPixelSize(20);
  // The widest glyph is measured at 20 pixels, and paintEvent draws at the cell size less 10, so a
  // 30 pixel cell gets that same 20 pixel font. The floor of 30 also keeps the divisions by m_cell
  // valid.
  m_cell = std::max(30, QFontMetrics(font).maxWidth());
  update();
}

void CTTFontPreviewWnd::SetRange(int first, int last) {
  m_first = first;
  m_last = last;
  m_top = 0;
  // A selection outside the new range, including the -1 of an empty click, falls back to the first
  // code. selectionChanged is not called for this.
  if (m_current < first || m_current > last) m_current = first;
  update();
}

bool CTTFontPreviewWnd::SelectCharacter(int code) {
  if (code < m_first || code > m_last) return false;
  m_current = code;
  const int row = (code - m_first) / Columns();
  const int visible = std::max(1, height() / m_cell);
  if (row < m_top) m_top = row;
  // Scrolls just far enough to make the row the last whole one in view. With 10 columns, 6 visible
  // rows and a first code of 32, code 200 is in row 16, so the top row becomes 11.
  if (row >= m_top + visible) m_top = row - visible + 1;
  if (selectionChanged) selectionChanged(m_current);
  update();
  return true;
}

QString CTTFontPreviewWnd::CodeText(int code) {
  if (code < 0) return QString();
  const QChar character = QChar(char16_t(code));
  // The cast above keeps only 16 bits, so larger codes are shown as bare numbers. 65 gives "65
  // 'A'", while 32 gives just "32" because a space would show nothing between the quotes.
  if (code <= 0xFFFF && character.isPrint() && !character.isSpace())
    return QString("%1 '%2'").arg(code).arg(character);
  return QString::number(code);
}

void CTTFontPreviewWnd::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  const int column = int(event->position().x()) / m_cell, row = int(event->position().y()) / m_cell;
  const int code = (row + m_top) * Columns() + column + m_first;
  // The strip to the right of the last whole column belongs to no cell: at 310 pixels wide with 30
  // pixel cells there are 10 columns, and a click at x 305 gives column 10, hence -1.
  m_current = column < Columns() && code <= m_last ? code : -1;
  if (selectionChanged) selectionChanged(m_current);
  update();
}

void CTTFontPreviewWnd::mouseDoubleClickEvent(QMouseEvent* event) {
  // Qt sends the second press of a double click as this event, so the cell is selected here first
  // and the callback then reads the right code.
  mousePressEvent(event);
  if (event->button() == Qt::LeftButton && doubleClicked) doubleClicked();
}

void CTTFontPreviewWnd::SetTopRow(int row) {
  m_top = std::max(0, row);
  update();
}

int CTTFontPreviewWnd::Columns() const { return std::max(1, width() / m_cell); }

// A last, partly filled row is not counted, yet it can still be reached, because this count is the
// largest top row of the scroll bar. Codes 32 to 255 in 10 columns give 22, and row 22 starts at
// code 252.
int CTTFontPreviewWnd::RowCount() const { return std::max(0, (m_last + 1 - m_first) / Columns()); }

void CTTFontPreviewWnd::paintEvent(QPaintEvent*) {
  // Done once: SelectCharacter queues another paint through update(), and later paints must not
  // undo the user's own selection.
  if (!m_painted) {
    m_painted = true;
    // The grid has its size now, so the row of the code can be scrolled into view.
    if (const int code = startCharacter ? startCharacter() : 0; code > 0) SelectCharacter(code);
  }
  QPainter painter(this);
  painter.fillRect(rect(), palette().base());
  QFont font(QString::fromStdString(m_face));
  font.setPixelSize(std::max(8, m_cell - 10));
  painter.setFont(font);
  // One row more than fits, so that the cut-off row at the bottom is drawn too.
  const int columns = Columns(), rows = height() / m_cell + 1;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      const QRect cell(c * m_cell, r * m_cell, m_cell, m_cell);
      painter.setPen(QColor(100, 100, 100));
      painter.drawRect(cell);
      const int code = m_first + (m_top + r) * columns + c;
      if (code > m_last) continue;
      const bool selected = code == m_current;
      // drawRect puts the outline of a 30 pixel cell at 0 and 30, so this fill covers 1 to 29 and
      // leaves the lines visible. Cells past the last code keep only their outline.
      painter.fillRect(cell.adjusted(1, 1, 0, 0), selected ? QColor(Qt::white) : QColor(192, 192, 192));
      if (selected) {
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.drawRect(cell.adjusted(2, 2, -2, -2));
      }
      painter.setPen(Qt::black);
      // With Unicode off, codes from 256 up keep their cell but show no character.
      const QString text = unicode || code < 256 ? QString(QChar(char16_t(code))) : QString();
      painter.drawText(cell.translated(3, 3), Qt::AlignCenter | Qt::TextSingleLine, text);
    }
}

CTTFontPreviewDlg::CTTFontPreviewDlg(const std::string& face, int firstCode, int lastCode, QWidget* parent,
                                     Services services)
    : QDialog(parent), m_face(face), m_first(firstCode), m_last(lastCode), m_services(std::move(services)) {
  setWindowTitle("Truetype Font Preview");
  setObjectName("TTFontPreview");
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel("&Sample", this), 0, 0);
  auto* sampleRow = new QHBoxLayout;
  m_grid = new CTTFontPreviewWnd(this);
  m_scroll = new QScrollBar(Qt::Vertical, this);
  sampleRow->addWidget(m_grid, 1);
  sampleRow->addWidget(m_scroll);
  grid->addLayout(sampleRow, 1, 0, 4, 1);
  auto* fontLabel = new QLabel("&Font", this);
  m_list = new QListWidget(this);
  m_list->setObjectName("FontList");
  fontLabel->setBuddy(m_list);
  for (const std::string& family : fonts::TrueTypeFamilies()) m_list->addItem(QString::fromStdString(family));
  grid->addWidget(fontLabel, 0, 1);
  grid->addWidget(m_list, 1, 1);
  auto spin = [this](int value) {
    auto* box = new QSpinBox(this);
    box->setRange(0, 60000);
    box->setSingleStep(1);
    box->setValue(value);
    return box;
  };
  m_firstSpin = spin(m_first);
  m_lastSpin = spin(m_last);
  auto* codes = new QGridLayout;
  codes->addWidget(new QLabel("&Min Char ID", this), 0, 0);
  codes->addWidget(m_firstSpin, 0, 1);
  codes->addWidget(new QLabel("Ma&x Char ID", this), 1, 0);
  codes->addWidget(m_lastSpin, 1, 1);
  grid->addLayout(codes, 2, 1);
  m_unicode = new QCheckBox("&Unicode", this);
  m_unicode->setChecked(true);
  grid->addWidget(m_unicode, 3, 1);
  auto* codeRow = new QHBoxLayout;
  codeRow->addWidget(new QLabel("Keyboard Code:", this));
  m_code = new QLabel(this);
  m_code->setObjectName("KeyboardCode");
  codeRow->addWidget(m_code, 1);
  grid->addLayout(codeRow, 5, 0);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  QPushButton* add = buttons->addButton("&Add", QDialogButtonBox::ActionRole);
  QPushButton* apply = buttons->addButton("A&pply", QDialogButtonBox::ApplyRole);
  // Inside a dialog a push button is auto-default, so with the focus on Add or Apply the Enter key
  // would press it instead of OK.
  add->setAutoDefault(false);
  apply->setAutoDefault(false);
  connect(add, &QPushButton::clicked, this, [this] { OnAdd(); });
  connect(apply, &QPushButton::clicked, this, [this] { OnApply(); });
  grid->addWidget(buttons, 4, 1);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  m_grid->SetRange(m_first, m_last);
  m_grid->SetFace(m_face);
  m_grid->selectionChanged = [this](int code) { m_code->setText(CTTFontPreviewWnd::CodeText(code)); };
  m_grid->doubleClicked = [this] { OnAdd(); };
  m_grid->startCharacter = m_services.currentCharacter;
  // Set by hand because SetRange and SetFace do not report the selection.
  m_code->setText(CTTFontPreviewWnd::CodeText(m_grid->CurrentCode()));
  // The first family that begins with the face.
  for (int i = 0; i < m_list->count(); ++i)
    if (m_list->item(i)->text().startsWith(QString::fromStdString(face), Qt::CaseInsensitive) && !face.empty()) {
      // The row is set before the list is connected, so this does not run SelectFace. m_face takes
      // the full listed name, for example "Arial" for a face given as "Ari"; an empty face would
      // match every family and is therefore excluded.
      m_list->setCurrentRow(i);
      m_face = m_list->item(i)->text().toStdString();
      break;
    }
  connect(m_list, &QListWidget::currentTextChanged, this, [this](const QString& text) {
    if (!text.isEmpty()) SelectFace(text.toStdString());
  });
  connect(m_firstSpin, qOverload<int>(&QSpinBox::valueChanged), this, [this](int value) {
    if (!m_syncing) OnFirstCode(value, m_firstSpin->hasFocus());
  });
  connect(m_lastSpin, qOverload<int>(&QSpinBox::valueChanged), this, [this](int value) {
    if (!m_syncing) OnLastCode(value, m_lastSpin->hasFocus());
  });
  connect(m_unicode, &QCheckBox::toggled, this, [this](bool on) {
    m_grid->unicode = on;
    m_grid->update();
  });
  connect(m_scroll, &QScrollBar::valueChanged, this, [this](int value) { m_grid->SetTopRow(value); });
  ResetScroll();
}

bool CTTFontPreviewDlg::Unicode() const { return m_unicode->isChecked(); }

QString CTTFontPreviewDlg::KeyboardCodeText() const { return m_code->text(); }

// Applies the face before typing the character. The character is wide only when Unicode is checked
// and the code is 256 or more; the result is that of typeCharacter alone, and false when that
// service is not set.
bool CTTFontPreviewDlg::OnAdd() {
  const int code = m_grid->CurrentCode();
  if (code < 0 || code > m_last) return false;
  if (m_services.applyFace) m_services.applyFace(m_face);
  return m_services.typeCharacter && m_services.typeCharacter(code, Unicode() && code >= 256);
}

bool CTTFontPreviewDlg::OnApply() { return m_services.applyToScene && m_services.applyToScene(m_face); }

void CTTFontPreviewDlg::SelectFace(const std::string& face) {
  m_face = face;
  m_grid->SetFace(face);
}

void CTTFontPreviewDlg::ResetScroll() { m_scroll->setRange(0, std::max(0, m_grid->RowCount())); }

// Without the focus, a first code at or past the last one moves the last one 223 further: 300
// gives 300 to 523, as many codes as 32 to 255. With the focus, the last code stays, so a
// half-typed number does not drag it along, and the grid keeps its old range until the first code
// is below the last. At 60000 both codes are equal and the grid is not changed either.
void CTTFontPreviewDlg::OnFirstCode(int value, bool focused) {
  if (value >= m_last && !focused) {
    m_last = std::min(60000, value + 223);
    m_syncing = true;
    m_lastSpin->setValue(m_last);
    m_syncing = false;
  }
  m_first = value;
  m_syncing = true;
  m_firstSpin->setValue(value);
  m_syncing = false;
  if (value < m_last) {
    m_grid->SetRange(m_first, m_last);
    ResetScroll();
  }
}

// The mirror of OnFirstCode: a last code of 300 under a first code of 400 moves the first to 77,
// and the result is held at 0 for small values.
void CTTFontPreviewDlg::OnLastCode(int value, bool focused) {
  if (m_first >= value && !focused) {
    m_first = std::max(0, value - 223);
    m_syncing = true;
    m_firstSpin->setValue(m_first);
    m_syncing = false;
  }
  m_last = value;
  m_syncing = true;
  m_lastSpin->setValue(value);
  m_syncing = false;
  if (m_first < value) {
    m_grid->SetRange(m_first, m_last);
    ResetScroll();
  }
}

}  // namespace kesto
