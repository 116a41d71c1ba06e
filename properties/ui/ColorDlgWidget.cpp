/*
 * Shows and edits the state of a colour dialog: a solid colour, or a ramp blended between anchors,
 * plus a paged palette. The state object holds the values, and the small painted views and the
 * fields only read it and call its edit methods. After an edit, Refresh copies the state into the
 * controls and repaints the views, with m_refreshing set so that those writes are not taken for
 * user input. Results reach the opener through callbacks that are tested before use. The state is
 * held by reference throughout and must outlive the dialog.
 */
#include "properties/ui/ColorDlgWidget.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "properties/ColorDlg.h"
#include "properties/ColorModel.h"
#include "properties/PaletteStore.h"
#include "properties/ui/RampPreviewWidget.h"

namespace kesto {

namespace {

QColor QtColour(COLORREF c, int alpha = 255) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c), alpha); }

// The hue-by-saturation square with the cross at the current hue and saturation.
class HueSquareView : public QWidget {
public:
  HueSquareView(CColorDlg& state, std::function<void()> changed) : m_state(state), m_changed(std::move(changed)) {
    const std::vector<uint8_t> pixels = HueSquarePicture();
    // The QImage made from the buffer does not own it. The copy is needed because the vector is
    // gone when the constructor returns.
    m_picture = QImage(pixels.data(), 120, 121, 120 * 3, QImage::Format_RGB888).copy();
    setFixedSize(120, 121);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawImage(rect(), m_picture);
    const int w = width(), h = height();
    // Hue runs left to right and saturation bottom to top. In the 120 by 121 square, hue 239 gives
    // x 119 and saturation 240 gives y 1; the cross is centred one row higher, on row 0.
    const int x = (w - 1) * m_state.hue / 239, y = h - (h - 1) * m_state.saturation / 240;
    p.setPen(Qt::black);
    p.drawLine(x - 8, y - 1, x + 8, y - 1);
    p.drawLine(x, y - 9, x, y + 7);
  }
  void mousePressEvent(QMouseEvent* e) override {
    grabMouse();  // keeps the drag on the square, as confining the cursor would
    Pick(e);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (e->buttons() & Qt::LeftButton) Pick(e);
  }
  void mouseReleaseEvent(QMouseEvent*) override { releaseMouse(); }

private:
  // The widget's size goes along with the point so the state can scale it. The callback then
  // refreshes the whole dialog, this square included.
  void Pick(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    m_state.PickOnSquare(at.x(), at.y(), width(), height());
    m_changed();
  }
  CColorDlg& m_state;
  std::function<void()> m_changed;
  QImage m_picture;
};

// The luminance strip at the current hue and saturation with its marker.
class LuminanceStripView : public QWidget {
public:
  LuminanceStripView(CColorDlg& state, std::function<void()> changed) : m_state(state), m_changed(std::move(changed)) {
    setFixedSize(28, 121);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const int h = height();
    // Row i counts from the bottom. At a height of 121, i = 0 draws luminance 0 on the last row
    // and i = 120 draws 240 on the top one. The test on h avoids a division by zero for a single
    // row.
    for (int i = 0; i < h; ++i) {
      int r, g, b;
      HSLtoRGB(m_state.hue, m_state.saturation, h > 1 ? 240 * i / (h - 1) : 0, r, g, b);
      p.setPen(QColor(r, g, b));
      p.drawLine(0, h - i - 1, 14, h - i - 1);
    }
    p.fillRect(14, 0, 14, h, palette().button());
    p.setPen(Qt::black);
    // Matches the rows of the strip: luminance 120 puts the marker at 121 - 60 - 1 = 60, the
    // middle.
    const int y = h - (h - 1) * m_state.luminance / 240 - 1;
    p.drawLine(16, y, 27, y);
  }
  void mousePressEvent(QMouseEvent* e) override {
    grabMouse();
    Pick(e);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (e->buttons() & Qt::LeftButton) Pick(e);
  }
  void mouseReleaseEvent(QMouseEvent*) override { releaseMouse(); }

private:
  void Pick(QMouseEvent* e) {
    m_state.PickOnStrip(e->position().toPoint().y(), height());
    m_changed();
  }
  CColorDlg& m_state;
  std::function<void()> m_changed;
};

// The current colour with its transparency over a checker.
class ColorSampleView : public QWidget {
public:
  explicit ColorSampleView(CColorDlg& state) : m_state(state) { setFixedSize(70, 50); }

protected:
  void paintEvent(QPaintEvent*) override {
    // Painting has a side effect on the state: the flag that OnSwatch clears is set again when the
    // sample is next painted.
    m_state.bColorEdited = true;
    QPainter p(this);
    // Tiles of 8 pixels, starting white at the top left; they show through in proportion as the
    // alpha falls.
    for (int y = 0; y < height(); y += 8)
      for (int x = 0; x < width(); x += 8) p.fillRect(x, y, 8, 8, ((x + y) / 8) % 2 ? Qt::lightGray : Qt::white);
    p.fillRect(rect(), QtColour(m_state.Color(), m_state.Alpha()));
  }

private:
  CColorDlg& m_state;
};

// The ramp of a grid as a picture of the size: each cell's corners blended across it, multiplied by
// the alpha over black (as the GL preview draws it) or over white (as a swatch shows it).
QImage RampPicture(const RampGrid& grid, QSize size, bool overWhite) {
  // A grid with fewer than two rows or columns has no cell to blend, so the plain background is
  // returned. The ramp editor uses this in solid mode by passing an empty grid.
  QImage image(size, QImage::Format_RGB32);
  image.fill(overWhite ? Qt::white : Qt::black);
  if (grid.ys.size() < 2 || grid.xs.size() < 2) return image;
  const int w = size.width(), h = size.height();
  for (int y = 0; y < h; ++y) {
    // Pixel centres are mapped to a range from 1 at the top to -1 at the bottom: with four rows,
    // row 0 is at 0.75 and row 3 at -0.75. The ys must therefore descend and the xs ascend for the
    // cell searches to work.
    const float fy = 1.f - 2.f * (y + 0.5f) / h;
    // The search stops at the last cell, so i + 1 is a valid row even for a pixel beyond the final
    // grid line.
    size_t i = 0;
    while (i + 2 < grid.ys.size() && fy < grid.ys[i + 1]) ++i;
    // Two grid lines at the same place make a cell of no height; a weight of 0 avoids dividing by
    // zero.
    const float ty = grid.ys[i] == grid.ys[i + 1] ? 0.f : (grid.ys[i] - fy) / (grid.ys[i] - grid.ys[i + 1]);
    for (int x = 0; x < w; ++x) {
      const float fx = 2.f * (x + 0.5f) / w - 1.f;
      size_t j = 0;
      while (j + 2 < grid.xs.size() && fx > grid.xs[j + 1]) ++j;
      const float tx = grid.xs[j] == grid.xs[j + 1] ? 0.f : (fx - grid.xs[j]) / (grid.xs[j + 1] - grid.xs[j]);
      int out[4];
      // Colour and alpha are blended alike: first across the top and bottom edges of the cell,
      // then between the two.
      for (size_t ch = 0; ch < 4; ++ch) {
        const float top = grid.At(i, j)[ch] * (1 - tx) + grid.At(i, j + 1)[ch] * tx;
        const float bottom = grid.At(i + 1, j)[ch] * (1 - tx) + grid.At(i + 1, j + 1)[ch] * tx;
        out[ch] = int(top * (1 - ty) + bottom * ty);
      }
      // The white that shows through the remaining transparency. With alpha 128 it is 127, so a
      // channel of 200 becomes 100 + 127 = 227; with alpha 0 the pixel is pure white.
      const int under = overWhite ? 255 * (255 - out[3]) / 255 : 0;
      image.setPixel(x, y, qRgb(out[0] * out[3] / 255 + under, out[1] * out[3] / 255 + under, out[2] * out[3] / 255 + under));
    }
  }
  return image;
}

// One swatch of the current page: its solid colour, or its ramp's picture over white. A right click
// in ramp mode offers the ramp commands.
class SwatchView : public QWidget {
public:
  SwatchView(CColorDlg& state, int entry, std::function<void(int)> clicked, std::function<void(QPoint)> rampMenu)
      : m_state(state), m_entry(entry), m_clicked(std::move(clicked)), m_rampMenu(std::move(rampMenu)) {
    // The paint code insets the colour by 3 pixels a side, which leaves a 16 by 16 area inside the
    // frame.
    setFixedSize(22, 22);
    setObjectName(QString("Swatch%1").arg(entry));
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    PaletteStore* store = m_state.Palettes();
    ColorPaletteEntry e;
    const int page = m_state.CurrentPage();
    const QRect inner = rect().adjusted(3, 3, -3, -3);
    // Without a store, or when the entry cannot be read, only the frame is drawn.
    if (store && store->GetEntry(page, m_entry, e)) {
      if (e.bSolidColor) p.fillRect(inner, QtColour(e.RGBcolor));
      else p.drawImage(inner.topLeft(), RampPicture(RampGridOf(e.anchors, e.DrawCase), inner.size(), true));
    }
    const bool current = store && store->CurrentEntry(page) == m_entry;
    p.setPen(current ? Qt::black : palette().button().color());
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  void mousePressEvent(QMouseEvent* e) override {
    // The right button never selects an entry, even in solid mode where no menu opens; any other
    // button does.
    if (e->button() == Qt::RightButton) {
      if (!m_state.bSolidMode) m_rampMenu(e->globalPosition().toPoint());
      return;
    }
    m_clicked(m_entry);
  }

private:
  CColorDlg& m_state;
  int m_entry;
  std::function<void(int)> m_clicked;
  std::function<void(QPoint)> m_rampMenu;
};

// The ramp editor: the preview of the ramp (multiplied by its alpha over black, cell by cell) with
// the anchor handles around it. A click selects an anchor, a drag moves an edge anchor along its edge,
// a right click on an anchor opens its menu, on the preview the ramp menu, and on an edge band adds a
// pair there. The anchors answer in ramp mode only, never in a checker edit.
class RampEditorView : public QWidget {
public:
  RampEditorView(CColorDlg& state, std::function<void()> changed, std::function<void(int, QPoint)> anchorMenu,
                 std::function<void(QPoint)> rampMenu)
      : m_state(state), m_changed(std::move(changed)), m_anchorMenu(std::move(anchorMenu)), m_rampMenu(std::move(rampMenu)) {
    setObjectName("RampEditor");
    setFixedSize(200, 150);
    // The GL preview covers the picture drawn here where the platform can draw with OpenGL.
    if (RampPreviewWidget::Available()) {
      // The grid is handed over as a function, so the preview can fetch the ramp as it is at the
      // time of drawing. In solid mode it gets an empty grid.
      m_gl = new RampPreviewWidget([this] { return m_state.bSolidMode ? RampGrid{} : m_state.Grid(); }, this);
      m_gl->setGeometry(Preview());
    }
  }
  RampPreviewWidget* GlPreview() const { return m_gl; }

  QRect Preview() const { return rect().adjusted(20, 20, -20, -20); }

  // Slots run from the top left corner down the left edge, along the bottom, up the right edge and
  // back along the top, with corners at 0, 3, 6 and 9. A position is the fraction of the edge
  // covered in that direction. The preview is 160 wide from x 20, so slot 4 at 0.25 sits at x 60,
  // while slot 10 at 0.25 sits at 179 - 40 = 139.
  QPoint AnchorCentre(int slot) const {
    const QRect g = Preview();
    const float p = m_state.anchors.m_Anchors[slot].m_Position;
    const int left = g.left() - 10, right = g.right() + 10, top = g.top() - 10, bottom = g.bottom() + 10;
    switch (slot) {
      case 0: return {left, top};
      case 3: return {left, bottom};
      case 6: return {right, bottom};
      case 9: return {right, top};
      case 1: case 2: return {left, g.top() + int(g.height() * p)};
      case 7: case 8: return {right, g.bottom() - int(g.height() * p)};
      case 4: case 5: return {g.left() + int(g.width() * p), bottom};
      default: return {g.right() - int(g.width() * p), top};
    }
  }

  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), palette().button());
    const QRect g = Preview();
    const QImage image = RampPicture(m_state.bSolidMode ? RampGrid{} : m_state.Grid(), g.size(), false);
    p.drawImage(g.topLeft(), image);
    p.setPen(Qt::black);
    p.drawRect(g.adjusted(-1, -1, 0, 0));
    for (int slot = 0; slot < kAnchorCount; ++slot) {
      const Anchor& a = m_state.anchors.m_Anchors[slot];
      if (!a.m_Enabled) continue;
      const QPoint c = AnchorCentre(slot);
      p.setBrush(QtColour(a.m_Color));
      p.drawEllipse(c, 5, 5);
      // A tied anchor carries a line across its handle: vertical on the top and bottom edges,
      // horizontal on the sides and corners.
      if (a.m_Flag) {
        const bool vertical = slot == 4 || slot == 5 || slot == 10 || slot == 11;
        vertical ? p.drawLine(c.x(), c.y() - 5, c.x(), c.y() + 5) : p.drawLine(c.x() - 5, c.y(), c.x() + 5, c.y());
      }
      if (slot == m_state.nAnchor && !m_state.bSolidMode) {
        p.setBrush(Qt::NoBrush);
        p.drawRect(c.x() - 7, c.y() - 7, 13, 13);
      }
    }
  }

  // Tests the anchors first, then the preview, then the edge bands, and the first match ends the
  // search. Where handles overlap, the lowest slot wins.
  void mousePressEvent(QMouseEvent* e) override {
    const QPoint at = e->position().toPoint();
    const bool anchorsOn = !m_state.bSolidMode && !m_state.bCheckerMode;
    for (int slot = 0; anchorsOn && slot < kAnchorCount; ++slot) {
      if (!m_state.anchors.m_Anchors[slot].m_Enabled) continue;
      // Sums the horizontal and vertical distances, so the target is a diamond reaching 7 pixels
      // from the centre.
      if ((AnchorCentre(slot) - at).manhattanLength() > 7) continue;
      m_state.nMenuAnchor = slot;
      if (e->button() == Qt::LeftButton) {
        m_state.SelectAnchor(slot);
        // Every third slot is a corner, which can be selected but not dragged.
        m_dragging = slot % 3 != 0 ? slot : -1;
        m_changed();
      } else if (e->button() == Qt::RightButton) {
        // Refreshed before the menu opens, because the menu blocks until it is closed.
        m_changed();
        m_anchorMenu(slot, e->globalPosition().toPoint());
      }
      return;
    }
    const QRect g = Preview();
    if (e->button() == Qt::RightButton && g.contains(at)) {
      if (!m_state.bSolidMode) m_rampMenu(e->globalPosition().toPoint());
      return;
    }
    if (e->button() == Qt::LeftButton && g.contains(at)) {
      // With Pick Up Color on, the preview's pixel becomes the solid colour; else a click means Ramp.
      if (m_state.bPickUp) {
        // Reads the pixel from the widget as rendered, so what is picked is the blended colour on
        // screen, not an anchor's value.
        const QColor picked = grab(QRect(at, QSize(1, 1))).toImage().pixelColor(0, 0);
        m_state.SetColorOrRamp(RGB(BYTE(picked.red()), BYTE(picked.green()), BYTE(picked.blue())), picked.alpha(), nullptr);
        if (m_state.onPreview) m_state.onPreview();
      } else {
        m_state.bSolidMode = false;
      }
      m_changed();
      return;
    }
    if (e->button() != Qt::RightButton || !anchorsOn) return;
    // Fractions of the preview, below 0 or above 1 outside it. Only the middle 80 percent of an
    // edge takes a new pair, which keeps pairs away from the corners. A click at x 60 in the top
    // band gives 40 / 160 = 0.25.
    const float px = float(at.x() - g.left()) / g.width(), py = float(at.y() - g.top()) / g.height();
    if (px < 0.1f || px > 0.9f) {
      if (py >= 0.1f && py <= 0.9f && at.x() < g.left()) m_state.AddPairOnBand(RampBand::Left, py);
      else if (py >= 0.1f && py <= 0.9f && at.x() > g.right()) m_state.AddPairOnBand(RampBand::Right, py);
    } else if (at.y() < g.top()) {
      m_state.AddPairOnBand(RampBand::Top, px);
    } else if (at.y() > g.bottom()) {
      m_state.AddPairOnBand(RampBand::Bottom, px);
    }
    m_changed();
  }

  void mouseMoveEvent(QMouseEvent* e) override {
    if (m_dragging < 0 || !(e->buttons() & Qt::LeftButton)) return;
    const QRect g = Preview();
    const QPoint at = e->position().toPoint();
    const float fx = float(at.x() - g.left()) / g.width(), fy = float(at.y() - g.top()) / g.height();
    const int s = m_dragging;
    // Turns the pointer into the fraction AnchorCentre uses for that edge. The right and top edges
    // run backwards, so a pointer a quarter of the way down the right edge gives 0.75. Nothing is
    // clamped here: a pointer outside the preview passes a value beyond 0 to 1.
    const float position = s == 1 || s == 2 ? fy : s == 7 || s == 8 ? 1 - fy : s == 4 || s == 5 ? fx : 1 - fx;
    m_state.MoveEdgeAnchor(s, position);
    m_changed();
  }
  void mouseReleaseEvent(QMouseEvent*) override { m_dragging = -1; }

private:
  CColorDlg& m_state;
  std::function<void()> m_changed;
  std::function<void(int, QPoint)> m_anchorMenu;
  std::function<void(QPoint)> m_rampMenu;
  // The edge slot being dragged, or -1 when there is none.
  int m_dragging = -1;
  RampPreviewWidget* m_gl = nullptr;
};

}  // namespace

// Build comes first, since Refresh writes to the controls it makes. From then on the state can
// call for a refresh by itself.
ColorDlgWidget::ColorDlgWidget(CColorDlg& state, QWidget* parent) : QDialog(parent), m_state(state) {
  setWindowTitle("Color Select");
  Build();
  m_state.onColorChanged = [this] { Refresh(); };
  Refresh();
}

void ColorDlgWidget::Build() {
  auto* top = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  top->addLayout(left);

  auto* mode = new QGroupBox("Mode");
  auto* modeLayout = new QHBoxLayout(mode);
  m_ramp = new QRadioButton(m_state.bCheckerMode ? "Chec&ker" : "Ra&mp");
  m_solid = new QRadioButton("Solid &Color");
  modeLayout->addWidget(m_ramp);
  modeLayout->addWidget(m_solid);
  left->addWidget(mode);
  // The two radios exclude each other, so listening to one of them reports both directions.
  connect(m_solid, &QRadioButton::toggled, this, [this](bool solid) {
    if (!m_refreshing) OnModeRadio(solid);
  });

  auto* ramp = new QGroupBox("Ramp / Gradient");
  auto* rampLayout = new QVBoxLayout(ramp);
  m_rampEditor = new RampEditorView(
      m_state, [this] { Refresh(); }, [this](int slot, QPoint at) { ShowAnchorMenu(slot, at); },
      [this](QPoint at) { ShowRampMenu(at); });
  rampLayout->addWidget(m_rampEditor);
  left->addWidget(ramp);

  auto* colour = new QGroupBox("Color");
  auto* colourLayout = new QGridLayout(colour);
  auto changed = [this] { Refresh(); };
  m_square = new HueSquareView(m_state, changed);
  m_strip = new LuminanceStripView(m_state, changed);
  m_sample = new ColorSampleView(m_state);
  colourLayout->addWidget(m_square, 0, 0);
  colourLayout->addWidget(m_strip, 0, 1);
  colourLayout->addWidget(m_sample, 1, 0);
  left->addWidget(colour);

  auto* fields = new QGridLayout;
  const char* labels[6] = {"Hu&e:", "&Sat:", "&Lum:", "Re&d:", "&Green:", "Bl&ue:"};
  // Hue is limited to 239 where saturation and luminance reach 240, the same divisors the square
  // and the strip use.
  const int maxima[6] = {239, 240, 240, 255, 255, 255};
  for (int i = 0; i < 6; ++i) {
    auto* spin = new QSpinBox;
    spin->setRange(0, maxima[i]);
    auto* label = new QLabel(labels[i]);
    label->setBuddy(spin);
    // Two blocks of three rows, each a label column and a field column: field 4, green, is in row
    // 1 with its label in column 2 and its box in column 3.
    fields->addWidget(label, i % 3, (i / 3) * 2);
    fields->addWidget(spin, i % 3, (i / 3) * 2 + 1);
    m_fields[size_t(i)] = spin;
    connect(spin, &QSpinBox::valueChanged, this, [this, i](int v) { OnField(i, v); });
  }
  left->addLayout(fields);

  auto* trans = new QGroupBox("&Trans:");
  auto* transLayout = new QHBoxLayout(trans);
  m_transparency = new QSpinBox;
  m_transparency->setObjectName("Transparency");
  m_transparency->setRange(0, 100);
  m_slider = new QSlider(Qt::Horizontal);
  m_slider->setObjectName("TransparencySlider");
  m_slider->setRange(0, 100);
  transLayout->addWidget(m_transparency);
  transLayout->addWidget(m_slider);
  left->addWidget(trans);
  connect(m_transparency, &QSpinBox::valueChanged, this, [this](int v) {
    if (m_refreshing) return;
    m_state.EditTransparency(v);
    Refresh();
  });
  // The slider only drives the spin box, so the edit has one path into the state. Refresh sets the
  // slider in return; by then the box holds the same value and emits nothing.
  connect(m_slider, &QSlider::valueChanged, m_transparency, &QSpinBox::setValue);

  m_hotTest = new QCheckBox("&Hot Color Test");
  left->addWidget(m_hotTest);
  auto* pickUp = new QPushButton("Pic&k Up Color");
  pickUp->setCheckable(true);
  left->addWidget(pickUp);
  connect(pickUp, &QPushButton::toggled, this, [this](bool on) { m_state.bPickUp = on; });
  connect(m_hotTest, &QCheckBox::toggled, this, [this](bool on) { m_state.bHotColorTest = on; });

  auto* right = new QVBoxLayout;
  top->addLayout(right);
  m_palette = new QGroupBox("Palette");
  auto* grid = new QGridLayout(m_palette);
  // Two rows of eight: entry 10 is in row 1, column 2. The page buttons and the entry box share
  // this grid, in row 2.
  for (int i = 0; i < 16; ++i) {
    m_swatches[size_t(i)] =
        new SwatchView(m_state, i, [this](int entry) { OnSwatch(entry); }, [this](QPoint at) { ShowRampMenu(at); });
    grid->addWidget(m_swatches[size_t(i)], i / 8, i % 8);
  }
  auto* pageUp = new QPushButton("<");
  auto* pageDown = new QPushButton(">");
  grid->addWidget(pageUp, 2, 0);
  grid->addWidget(pageDown, 2, 1);
  connect(pageUp, &QPushButton::clicked, this, [this] { if (m_state.StepPage(-1)) Refresh(); });
  connect(pageDown, &QPushButton::clicked, this, [this] { if (m_state.StepPage(+1)) Refresh(); });
  right->addWidget(m_palette);

  // Buttons appear in the right column in the order of these calls.
  auto button = [&](const char* text, auto slot) {
    auto* b = new QPushButton(text);
    connect(b, &QPushButton::clicked, this, slot);
    right->addWidget(b);
    return b;
  };
  auto* entry = new QSpinBox;
  entry->setObjectName("Entry");
  entry->setRange(0, PaletteStore::kEntries - 1);
  grid->addWidget(entry, 2, 2, 1, 2);
  m_entry = entry;
  connect(entry, &QSpinBox::valueChanged, this, [this](int value) {
    if (m_refreshing) return;
    // The state steps by a difference: with entry 3 current, typing 5 asks for a step of 2.
    if (m_state.StepEntry(value - CurrentEntry())) Refresh();  // the entry is not loaded
  });
  button("Add To &Palette", [this] {
    // Page and entry are read before the add, so the callback names the place that was current
    // when the button was pressed.
    const int page = m_state.CurrentPage(), added = CurrentEntry();
    // AddToPalette must stay first in the condition, or the colour would not be added when no
    // callback is set. Only pages 0 and 1 are reported, and not from a standalone dialog.
    if (m_state.AddToPalette() && onPaletteEntryChanged && !m_state.bStandalone && page <= 1)
      onPaletteEntryChanged(page, added, false);
    Refresh();
  });
  button("&Reset Palette", [this] {
    // The last argument tells the opener that the entry was reset; adding and pasting pass false.
    m_state.ResetPalette([this](int page, int reset) {
      if (onPaletteEntryChanged) onPaletteEntryChanged(page, reset, true);
    });
    Refresh();
  });
  button("Sa&ve Palette...", [this] { OnSavePalette(); });
  button("Recall Palette", [this] { OnRecallPalette(); });
  right->addStretch();
  button("&Apply", [this] {
    // Set before the callback, so onApply already sees the flag.
    m_state.bApplied = true;
    if (onApply) onApply();
  });
  auto* ok = button("OK", [this] { accept(); });
  ok->setDefault(true);
  button("Cancel", [this] { reject(); });
}

// Finds a button by its exact caption, ampersand included, or returns null. ApplyShowRules looks
// up "&Apply" this way, so a changed caption must be changed there too.
QPushButton* ColorDlgWidget::Button(const QString& text) const {
  for (QPushButton* b : findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

void ColorDlgWidget::Refresh() {
  // Six fields show one colour, and they are set one after another. Without the flag, the first
  // setValue would count as an edit and change the state before the rest were shown.
  m_refreshing = true;
  const int values[6] = {m_state.hue, m_state.saturation, m_state.luminance, m_state.red, m_state.green, m_state.blue};
  for (int i = 0; i < 6; ++i) m_fields[size_t(i)]->setValue(values[i]);
  m_transparency->setValue(m_state.transparency);
  m_slider->setValue(m_state.transparency);
  m_hotTest->setChecked(m_state.bHotColorTest);
  m_ramp->setText(m_state.bCheckerMode ? "Chec&ker" : "Ra&mp");
  (m_state.bSolidMode ? m_solid : m_ramp)->setChecked(true);
  m_palette->setTitle(QString::fromStdString(PaletteStore::PageName(m_state.CurrentPage())));
  m_entry->setValue(CurrentEntry());
  m_refreshing = false;
  for (QWidget* w : {m_square, m_strip, m_sample, m_rampEditor}) w->update();
  // The OpenGL preview is a child widget of its own, found only where the platform can draw with
  // it, and is asked for its repaint separately.
  if (auto* gl = m_rampEditor->findChild<RampPreviewWidget*>()) gl->update();
  for (QWidget* w : m_swatches) w->update();
}

// Solid Color or Ramp chosen. In a checker edit the radios switch the canvas checkerboard (Checker
// chosen: on) and the anchors stay off.
void ColorDlgWidget::OnModeRadio(bool solid) {
  if (m_state.bCheckerMode) {
    // In a checker edit the callback is told the opposite of solid: choosing Checker passes true.
    m_state.bSolidMode = solid;
    if (onCheckerChanged) onCheckerChanged(!solid);
  } else if (solid != m_state.bSolidMode) {
    m_state.bSolidMode = solid;
  }
  Refresh();
}

// The rules are applied at each showing, because the same dialog can be hidden and shown again
// with a state set up for another edit.
void ColorDlgWidget::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  ApplyShowRules();
}

// What the opener's edit allows: a preview edit (not a fill button's) keeps to a solid colour, a fill
// button takes its result on OK only, and a checker or preview edit has no transparency.
void ColorDlgWidget::ApplyShowRules() {
  const bool previewEdit = m_state.pPreviewTarget != nullptr && !m_state.bFillButtonEdit;
  m_ramp->setEnabled(!previewEdit);
  // A checker edit opens on the saved setting: with the checkerboard saved as on, solid mode is
  // off and the Checker radio is chosen.
  if (m_state.bCheckerMode) m_state.bSolidMode = !m_state.bSavedChecker;
  else if (previewEdit) m_state.bSolidMode = true;
  if (QPushButton* apply = Button("&Apply")) apply->setEnabled(!m_state.bFillButtonEdit);
  const bool transparency = !m_state.bCheckerMode && !previewEdit;
  m_transparency->setEnabled(transparency);
  m_slider->setEnabled(transparency);
  Refresh();
}

// The centre of an anchor's handle in the dialog's own coordinates.
QPoint ColorDlgWidget::AnchorPoint(int slot) const {
  auto* editor = static_cast<RampEditorView*>(m_rampEditor);
  return editor->mapTo(this, editor->AnchorCentre(slot));
}

QPoint ColorDlgWidget::PreviewPoint() const {
  auto* editor = static_cast<RampEditorView*>(m_rampEditor);
  return editor->mapTo(this, editor->Preview().center());
}

// The anchor's menu (33131 tie or untie, 33130 remove for an edge anchor, 33262 and 33263 its colour).
void ColorDlgWidget::ShowAnchorMenu(int slot, QPoint at) {
  // The tie, remove, copy and paste commands take no slot, so the state has to be told which
  // anchor the menu is for.
  m_state.nMenuAnchor = slot;
  QMenu menu(this);
  menu.setObjectName("AnchorMenu");
  const bool tied = m_state.anchors.m_Anchors[slot].m_Flag != 0;
  menu.addAction(tied ? "Don't tie color to buddy" : "Tie color to buddy", this, [this] {
    m_state.ToggleTie();
    Refresh();
  });
  // Corner anchors, slots 0, 3, 6 and 9, get no remove command.
  if (slot % 3 != 0) menu.addAction("Remove anchor", this, [this] {
    m_state.RemoveAnchorPair();
    Refresh();
  });
  menu.addAction("Copy anchor color", this, [this] { m_state.CopyAnchorColor(); });
  menu.addAction("Paste anchor color", this, [this] {
    m_state.PasteAnchorColor();
    Refresh();
  });
  menu.exec(at);
}

// The ramp menu of the preview and the swatches (33266, 33267): the ramp being edited is copied, and
// pasted into the page's current entry.
void ColorDlgWidget::ShowRampMenu(QPoint at) {
  QMenu menu(this);
  menu.setObjectName("RampMenu");
  menu.addAction("Copy ramp", this, [this] { m_state.CopyRamp(); });
  menu.addAction("Paste ramp", this, [this] {
    // A failed paste ends here, with no preview, no report and no refresh.
    if (!m_state.PasteRamp()) return;
    if (m_state.onPreview) m_state.onPreview();
    if (onPaletteEntryChanged && !m_state.bStandalone && m_state.CurrentPage() <= 1)
      onPaletteEntryChanged(m_state.CurrentPage(), CurrentEntry(), false);
    Refresh();
  });
  menu.exec(at);
}

// Falls back to entry 0 when there is no palette store.
int ColorDlgWidget::CurrentEntry() const {
  PaletteStore* store = m_state.Palettes();
  return store ? store->CurrentEntry(m_state.CurrentPage()) : 0;
}

// Called for every change of a field's value, including those made by Refresh, which the first
// test discards. After a real edit all six boxes are reloaded, so the other colour model follows.
void ColorDlgWidget::OnField(int index, int value) {
  if (m_refreshing) return;
  switch (index) {
    case 0: m_state.EditHue(value); break;
    case 1: m_state.EditSaturation(value); break;
    case 2: m_state.EditLuminance(value); break;
    case 3: m_state.EditRed(value); break;
    case 4: m_state.EditGreen(value); break;
    default: m_state.EditBlue(value); break;
  }
  Refresh();
}

// The edited and applied flags are cleared before the entry is loaded, and the preview callback
// comes last, when the state already holds the new colour or ramp.
void ColorDlgWidget::OnSwatch(int entry) {
  m_state.bColorEdited = false;
  m_state.bApplied = false;
  m_state.SelectPaletteEntry(entry, false);
  Refresh();
  if (m_state.onPreview) m_state.onPreview();
}

void ColorDlgWidget::OnSavePalette() {
  PaletteStore* store = m_state.Palettes();
  if (!store) return;
  QFileDialog chooser(this, "Store Palette To:", QString(), "Palette Profile (*.reg)");
  chooser.setAcceptMode(QFileDialog::AcceptSave);
  // A name typed without an extension gets one: "warm" is saved as "warm.reg".
  chooser.setDefaultSuffix("reg");
  if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return;
  store->SavePaletteFile(chooser.selectedFiles().front().toStdString());
}

void ColorDlgWidget::OnRecallPalette() {
  PaletteStore* store = m_state.Palettes();
  if (!store) return;
  QFileDialog chooser(this, "Load Palette From:", QString(), "Palette Profile (*.reg)");
  chooser.setFileMode(QFileDialog::ExistingFile);
  if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return;
  const std::string path = chooser.selectedFiles().front().toStdString();
  // The opener's own loader replaces the store's when it is set. The controls are reloaded only if
  // the recall succeeded.
  const bool recalled = recallPalette ? recallPalette(path) : store->LoadPaletteFile(path).Ok();
  if (recalled) Refresh();
}

void ColorDlgWidget::closeEvent(QCloseEvent* event) {
  // The close box hides the window (the state stays for the next showing) and ends any preview first.
  event->ignore();
  // Cleared before reject, so onCancel already finds no preview target. This is what sets the
  // close box apart from the Cancel button.
  m_state.pPreviewTarget = nullptr;
  reject();
}

// Cancel, the Escape key and the close box all come through here; the callback runs while the
// dialog is still open.
void ColorDlgWidget::reject() {
  if (onCancel) onCancel();
  QDialog::reject();
}

void ColorDlgWidget::accept() {
  // The callback can refuse: when it returns false the dialog stays open. Without a callback OK
  // simply closes it.
  if (onOk && !onOk()) return;
  QDialog::accept();
}

}  // namespace kesto
