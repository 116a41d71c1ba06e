#include "properties/ui/TTFontPreviewDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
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
  m_cell = std::max(30, QFontMetrics(font).maxWidth());
  update();
}

void CTTFontPreviewWnd::SetRange(int first, int last) {
  m_first = first;
  m_last = last;
  m_top = 0;
  update();
}

void CTTFontPreviewWnd::SetTopRow(int row) {
  m_top = std::max(0, row);
  update();
}

int CTTFontPreviewWnd::Columns() const { return std::max(1, width() / m_cell); }

int CTTFontPreviewWnd::RowCount() const { return std::max(0, (m_last + 1 - m_first) / Columns()); }

void CTTFontPreviewWnd::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().base());
  QFont font(QString::fromStdString(m_face));
  font.setPixelSize(std::max(8, m_cell - 10));
  painter.setFont(font);
  const int columns = Columns(), rows = height() / m_cell + 1;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      const QRect cell(c * m_cell, r * m_cell, m_cell, m_cell);
      painter.setPen(QColor(100, 100, 100));
      painter.drawRect(cell);
      const int code = m_first + (m_top + r) * columns + c;
      if (code > m_last) continue;
      painter.fillRect(cell.adjusted(1, 1, 0, 0), QColor(192, 192, 192));
      painter.setPen(Qt::black);
      const QString text = unicode || code < 256 ? QString(QChar(char16_t(code))) : QString();
      painter.drawText(cell.translated(3, 3), Qt::AlignCenter | Qt::TextSingleLine, text);
    }
}

CTTFontPreviewDlg::CTTFontPreviewDlg(const std::string& face, int firstCode, int lastCode, QWidget* parent)
    : QDialog(parent), m_face(face), m_first(firstCode), m_last(lastCode) {
  setWindowTitle("Truetype Font Preview");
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
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  grid->addWidget(buttons, 4, 1);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  m_grid->SetRange(m_first, m_last);
  m_grid->SetFace(m_face);
  // The first family that begins with the face.
  for (int i = 0; i < m_list->count(); ++i)
    if (m_list->item(i)->text().startsWith(QString::fromStdString(face), Qt::CaseInsensitive) && !face.empty()) {
      m_list->setCurrentRow(i);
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

void CTTFontPreviewDlg::SelectFace(const std::string& face) {
  m_face = face;
  m_grid->SetFace(face);
}

void CTTFontPreviewDlg::ResetScroll() { m_scroll->setRange(0, std::max(0, m_grid->RowCount())); }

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
