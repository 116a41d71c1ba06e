/*
 * Builds the surface page's controls and ties them to the page model in both directions. Build
 * registers controls in m_controls under the model's ids, and their signals call the model's
 * handlers. The model calls back through the reload listener, and ShowPage then copies its state
 * into the controls and sets which are enabled and visible. During that copy m_showing and signal
 * blockers stop the new values from returning to the model as edits. Build has to run before the
 * first ShowPage, which finds its controls through the map.
 */
#include "properties/ui/SurfacePropWidget.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "properties/SurfacePageData.h"
#include "widgets/SpinEdit.h"

namespace kesto {

namespace {

QString Rgb(uint32_t colour) {
  // Red is the low byte, then green, then blue: 0x00FF8000 gives rgb(0, 128, 255).
  return QString("background-color: rgb(%1, %2, %3)").arg(colour & 0xFF).arg((colour >> 8) & 0xFF).arg((colour >> 16) & 0xFF);
}

}  // namespace

SurfacePropWidget::SurfacePropWidget(CSurfacePropPage& page, QWidget* parent) : QWidget(parent), m_page(page) {
  Build();
  // The page may be destroyed before this widget, so the destructor needs a way to tell without
  // touching m_page.
  m_pageAlive = m_page.Liveness();
  m_page.SetReloadListener([this] { ShowPage(); });
  ShowPage();
}

SurfacePropWidget::~SurfacePropWidget() {
  // The listener captures this widget and must not stay behind in a living page.
  if (!m_pageAlive.expired()) m_page.SetReloadListener({});
}

QWidget* SurfacePropWidget::Control(int id) const {
  auto it = m_controls.find(id);
  // An unknown id gives null. ShowPage can pass that straight to qobject_cast, which returns null
  // for null.
  return it == m_controls.end() ? nullptr : it->second;
}

// Creates a spin box, registers it under its id and connects it, so callers only have to place it
// in a layout.
CSpinEdit* SurfacePropWidget::AddSpin(int id, double low, double high, double step, double large, int decimals) {
  auto* spin = new CSpinEdit(this);
  spin->setObjectName(QString("Spin%1").arg(id));
  spin->SetDecimals(decimals);
  spin->SetRange(low, high, 0.0, step, large);
  m_controls[id] = spin;
  connect(spin, &CSpinEdit::changed, this, [this, id](double value) {
    // Values set by ShowPage are not edits.
    if (m_showing) return;
    // Alpha, shininess and smoothing have handlers of their own in the model; the other spins
    // share one that takes the id.
    switch (id) {
      case kSurfAlphaSpin: m_page.OnAlphaSpin(value); break;
      case kSurfShininessSpin: m_page.OnShininessSpin(value); break;
      case kSurfSmoothingSpin: m_page.OnSmoothingSpin(value); break;
      default: m_page.OnSpin(id, value); break;
    }
  });
  return spin;
}

// Unlike AddSpin this connects nothing, because each list calls a different handler. An empty
// entry list is for lists that are filled later, by ShowPage or by addFilter.
QComboBox* SurfacePropWidget::AddList(int id, const QStringList& entries) {
  auto* list = new QComboBox(this);
  list->setObjectName(QString("List%1").arg(id));
  list->addItems(entries);
  m_controls[id] = list;
  return list;
}

void SurfacePropWidget::Build() {
  auto* layout = new QVBoxLayout(this);
  auto addButton = [this](int id, const QString& caption) {
    auto* button = new QPushButton(caption, this);
    // The caller connects the click, as the buttons have little in common.
    button->setObjectName(QString("Button%1").arg(id));
    m_controls[id] = button;
    return button;
  };
  auto addCheck = [this](int id, const QString& caption) {
    auto* box = new QCheckBox(caption, this);
    box->setObjectName(QString("Check%1").arg(id));
    m_controls[id] = box;
    // All check boxes share one model handler, told apart by id. clicked comes from the user and
    // not from setChecked.
    connect(box, &QCheckBox::clicked, this, [this, id](bool on) {
      if (!m_showing) m_page.OnCheck(id, on);
    });
    return box;
  };
  auto addLabel = [this](int id, const QString& caption) {
    auto* label = new QLabel(caption, this);
    // Labels are registered as well, so ShowPage can grey or hide them along with the control they
    // describe.
    m_controls[id] = label;
    return label;
  };

  // Surface.
  auto* top = new QGridLayout;
  top->addWidget(new QLabel("Surface:", this), 0, 0);
  QComboBox* surfaces = AddList(kSurfSurfaceList, {});
  top->addWidget(surfaces, 0, 1, 1, 2);
  top->addWidget(addCheck(kSurfLockSelection, "Lock Selection"), 1, 0);
  top->addWidget(addCheck(kSurfHighlightSelection, "Highlight Selection"), 1, 1);
  layout->addLayout(top);
  // activated fires for a choice by the user, not for setCurrentIndex, so refilling the list in
  // ShowPage does not select a surface.
  connect(surfaces, qOverload<int>(&QComboBox::activated), this, [this](int i) { m_page.OnSurfaceList(i); });

  // Material.
  auto* material = new QGroupBox("Material", this);
  auto* m = new QGridLayout(material);
  m->addWidget(addLabel(kSurfDiffuseLabel, "Diffuse : "), 0, 0);
  QPushButton* diffuse = addButton(kSurfDiffuseButton, QString());
  m->addWidget(diffuse, 0, 1);
  m->addWidget(addLabel(kSurfSpecularLabel, "Specular"), 0, 2);
  QPushButton* specular = addButton(kSurfSpecularButton, QString());
  m->addWidget(specular, 0, 3);
  connect(diffuse, &QPushButton::clicked, this, [this] { m_page.OnColourButton(kSurfDiffuseButton); });
  connect(specular, &QPushButton::clicked, this, [this] { m_page.OnColourButton(kSurfSpecularButton); });
  m->addWidget(new QLabel("Alpha", this), 1, 0);
  m->addWidget(AddSpin(kSurfAlphaSpin, 0, 100, 1, 5, 0), 1, 1);
  auto* alpha = new QSlider(Qt::Horizontal, this);
  alpha->setRange(0, 100);
  // The slider and the spin beside it show the same alpha under two ids, and each has its own
  // model handler.
  m_controls[kSurfAlphaSlider] = alpha;
  m->addWidget(alpha, 1, 2, 1, 2);
  // sliderMoved is sent while the handle is dragged, so ShowPage can set a slider at rest without
  // calling the model.
  connect(alpha, &QSlider::sliderMoved, this, [this](int v) { m_page.OnAlphaSlider(v); });
  m->addWidget(new QLabel("Shininess", this), 2, 0);
  m->addWidget(AddSpin(kSurfShininessSpin, 0, 128, 1, 5, 0), 2, 1);
  auto* shine = new QSlider(Qt::Horizontal, this);
  shine->setRange(0, 128);
  m_controls[kSurfShininessSlider] = shine;
  m->addWidget(shine, 2, 2, 1, 2);
  connect(shine, &QSlider::sliderMoved, this, [this](int v) { m_page.OnShininessSlider(v); });
  layout->addWidget(material);

  // Texture.
  auto* texture = new QGroupBox("Texture", this);
  // The whole group box is registered under the label's id, so disabling or hiding that id takes
  // every texture control inside with it.
  m_controls[kSurfTextureLabel] = texture;
  auto* t = new QGridLayout(texture);
  QComboBox* units = AddList(kSurfUnitList, {});
  t->addWidget(units, 0, 0, 1, 2);
  connect(units, qOverload<int>(&QComboBox::activated), this, [this](int i) { m_page.OnUnitList(i); });
  QPushButton* textureButton = addButton(kSurfTextureButton, "...");
  t->addWidget(textureButton, 0, 2);
  connect(textureButton, &QPushButton::clicked, this, [this] { m_page.OnTextureButtonClicked(); });
  // The button's menu offers the board's video input as the texture.
  textureButton->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* live = new QAction("Live Video", textureButton);
  textureButton->addAction(live);
  connect(live, &QAction::triggered, this, [this] { m_page.TextureButtonTakesLiveVideo(); });
  QPushButton* refresh = addButton(kSurfRefresh, "Refresh");
  t->addWidget(refresh, 0, 3);
  connect(refresh, &QPushButton::clicked, this, [this] { m_page.RefreshTexture(); });
  t->addWidget(new QLabel("Source", this), 1, 0);
  QComboBox* source = AddList(kSurfSourceList, {});
  t->addWidget(source, 1, 1);
  connect(source, qOverload<int>(&QComboBox::activated), this, [this](int i) { m_page.OnSourceList(i); });
  t->addWidget(addLabel(kSurfModeLabel, "Mode"), 1, 2);
  QComboBox* mode = AddList(kSurfModeList, {"Decal", "Blend", "Fade"});
  t->addWidget(mode, 1, 3);
  connect(mode, qOverload<int>(&QComboBox::activated), this, [this](int i) { m_page.OnModeList(i); });
  // Describes one line of the texture grid: a flat button that names the value and resets it on a
  // click, and the spin box that edits it.
  struct SpinRow {
    int reset, spin;
    const char* caption;
    double low, high, step, large;
    int decimals;
  };
  // After the caption come the lowest and highest value, the small and the large step, and the
  // decimals. X Offset, for example, runs from -10 to 10 in steps of 0.01 or 1.0 with two
  // decimals.
  const SpinRow rows[] = {
      {kSurfXOffsetReset, kSurfXOffsetSpin, "X Offset", -10, 10, 0.01, 1.0, 2},
      {kSurfYOffsetReset, kSurfYOffsetSpin, "Y Offset", -10, 10, 0.01, 1.0, 2},
      {kSurfXScaleReset, kSurfXScaleSpin, "&X Scale", -10, 10, 0.1, 5.0, 2},
      {kSurfYScaleReset, kSurfYScaleSpin, "&Y Scale", -10, 10, 0.1, 5.0, 2},
      {kSurfRotateReset, kSurfRotateSpin, "&Rotate", 0, 360, 1, 5, 0},
      {kSurfTexAlphaReset, kSurfTexAlphaSpin, "Alpha", 0, 100, 1, 5, 0},
      {kSurfBlurReset, kSurfBlurSpin, "Blur", 0, 250, 1, 10, 0},
  };
  // Rows 0 and 1 hold the unit and source lines. The seven spins then fill rows 2 to 8, which
  // leaves row 9 for the mipmap list, so another spin means moving the rows below.
  int row = 2;
  for (const SpinRow& r : rows) {
    QPushButton* reset = addButton(r.reset, r.caption);
    reset->setFlat(true);
    // The id is copied for the click handler, because the table is local and gone by the time of a
    // click.
    const int id = r.reset;
    connect(reset, &QPushButton::clicked, this, [this, id] { m_page.OnReset(id); });
    t->addWidget(reset, row, 0);
    t->addWidget(AddSpin(r.spin, r.low, r.high, r.step, r.large, r.decimals), row, 1);
    ++row;
  }
  t->addWidget(addLabel(kSurfMappingLabel, "Mapping"), 2, 2);
  QComboBox* mapping = AddList(kSurfMappingList, {"Repeat", "Mirrored", "Clamp"});
  t->addWidget(mapping, 2, 3);
  connect(mapping, qOverload<int>(&QComboBox::activated), this, [this](int i) { m_page.OnMappingList(i); });
  t->addWidget(addLabel(kSurfTexGenLabel, "Texture Gen."), 3, 2);
  QComboBox* texGen = AddList(kSurfTexGenList, {"None", "Reflective", "Sphere Map", "Masked"});
  t->addWidget(texGen, 3, 3);
  connect(texGen, qOverload<int>(&QComboBox::activated), this, [this](int i) { m_page.OnTexGenList(i); });
  t->addWidget(addCheck(kSurfWrap, "&Wrap"), 4, 2);
  t->addWidget(addCheck(kSurfFlipH, "Flip H."), 4, 3);
  t->addWidget(addCheck(kSurfFlipV, "Flip V."), 5, 2);
  // Adds a labelled list whose entries carry the filter value as item data, so the order and
  // wording of the entries can change without touching the model.
  auto addFilter = [&](int label, const char* caption, int id, std::initializer_list<std::pair<const char*, int>> items, int at) {
    t->addWidget(addLabel(label, caption), at, 2);
    QComboBox* list = AddList(id, {});
    for (const auto& [text, value] : items) list->addItem(text, value);
    t->addWidget(list, at, 3);
    // The handler sends the entry's data and not its index: choosing 4x, the third entry, passes
    // 4. It captures id and list by value, since addFilter's parameters are gone when it runs.
    connect(list, qOverload<int>(&QComboBox::activated), this, [this, id, list](int i) {
      m_page.OnFilterList(id, list->itemData(i).toInt());
    });
  };
  addFilter(kSurfMinifyLabel, "Minify", kSurfMinifyList,
            {{"None", GL_NEAREST}, {"Bilinear", GL_LINEAR}, {"Pixelate", GL_NEAREST_MIPMAP_NEAREST},
             {"Trilinear", GL_LINEAR_MIPMAP_LINEAR}}, 6);
  addFilter(kSurfMagnifyLabel, "Magnify", kSurfMagnifyList, {{"Nearest", GL_NEAREST}, {"Linear", GL_LINEAR}}, 7);
  addFilter(kSurfAnisotropyLabel, "Anisotropy", kSurfAnisotropyList,
            {{"None", 0}, {"2x", 2}, {"4x", 4}, {"8x", 8}, {"16x", 16}}, 8);
  t->addWidget(new QLabel("Mipmap", this), 9, 0);
  QComboBox* mipmap = AddList(kSurfMipmapList, {"Default"});
  t->addWidget(mipmap, 9, 1);
  connect(mipmap, qOverload<int>(&QComboBox::activated), this, [this](int i) { m_page.OnMipmapList(i); });
  QPushButton* link = addButton(kSurfDBLink, "DB Link");
  t->addWidget(link, 9, 2);
  connect(link, &QPushButton::clicked, this, [this] { m_page.OnDBLink(); });
  t->addWidget(addCheck(kSurfZltUpdate, "Zlt Update"), 10, 2);
  t->addWidget(addCheck(kSurfExternalUpdate, "External Update"), 10, 3);
  layout->addWidget(texture);

  // Model commands and embedding.
  auto* model = new QGroupBox("3D Object", this);
  auto* o = new QGridLayout(model);
  o->addWidget(addLabel(kSurfSmoothingLabel, "Smoothing Angle"), 0, 0);
  o->addWidget(AddSpin(kSurfSmoothingSpin, 0, 90, 1, 5, 0), 0, 1);
  QPushButton* update = addButton(kSurfUpdate, "Update");
  o->addWidget(update, 0, 2);
  connect(update, &QPushButton::clicked, this, [this] { m_page.OnSmoothingUpdate(); });
  QPushButton* strips = addButton(kSurfStripify, "Stripify");
  o->addWidget(strips, 1, 0);
  connect(strips, &QPushButton::clicked, this, [this] { m_page.OnStripify(); });
  QPushButton* split = addButton(kSurfDeconstruct, "Deconstruct");
  o->addWidget(split, 1, 1);
  connect(split, &QPushButton::clicked, this, [this] { m_page.OnDeconstruct(); });
  o->addWidget(addLabel(kSurfTriangleLabel, QString()), 1, 2);
  auto* embed = new QGroupBox("Embed", this);
  auto* e = new QHBoxLayout(embed);
  e->addWidget(addCheck(kSurfEmbedGeometry, "Geometry"));
  e->addWidget(addCheck(kSurfEmbedTextures, "Textures"));
  o->addWidget(embed, 2, 0, 1, 3);
  // Both size labels are hidden here, and ShowPage leaves them out of its visibility pass, so they
  // stay hidden although the size text is kept up to date.
  QLabel* sizeCaption = addLabel(kSurfSizeCaption, "Size on Disk:");
  sizeCaption->hide();
  QLabel* size = addLabel(kSurfSizeLabel, QString());
  size->hide();
  o->addWidget(sizeCaption, 3, 0);
  o->addWidget(size, 3, 1);
  layout->addWidget(model);
  layout->addStretch();
}

void SurfacePropWidget::ShowPage() {
  // Set for the whole copy, because the spin and check handlers test it.
  m_showing = true;
  // The current surface record may be null; the values that come from it are then skipped and keep
  // what they showed before.
  const SurfaceSettings* r = m_page.Current();
  auto spin = [this](int id, double value) {
    if (auto* s = qobject_cast<CSpinEdit*>(Control(id))) {
      QSignalBlocker block(s);
      s->SetValue(value);
    }
  };
  // Refills a list from the model's entries. A selection past the end shows no entry: with three
  // entries, 2 picks the last one and 3 becomes -1.
  auto list = [this](int id, const std::vector<std::string>& entries, int selection) {
    auto* c = qobject_cast<QComboBox*>(Control(id));
    if (c == nullptr) return;
    QSignalBlocker block(c);
    c->clear();
    for (const std::string& entry : entries) c->addItem(QString::fromStdString(entry));
    c->setCurrentIndex(selection < c->count() ? selection : -1);
  };
  // For lists with fixed entries, where the model's selection is already the index.
  auto select = [this](int id, int index) {
    if (auto* c = qobject_cast<QComboBox*>(Control(id))) {
      QSignalBlocker block(c);
      c->setCurrentIndex(index);
    }
  };
  auto selectData = [this](int id, int value) {
    if (auto* c = qobject_cast<QComboBox*>(Control(id))) {
      QSignalBlocker block(c);
      // findData returns -1 for a value the list does not offer, which leaves the list blank and
      // not on a wrong filter.
      c->setCurrentIndex(c->findData(value));
    }
  };
  auto check = [this](int id, bool on) {
    if (auto* b = qobject_cast<QCheckBox*>(Control(id))) {
      QSignalBlocker block(b);
      b->setChecked(on);
    }
  };
  list(kSurfSurfaceList, m_page.surfaceEntries, m_page.surfaceSelection);
  list(kSurfUnitList, m_page.unitEntries, m_page.unitSelection);
  list(kSurfSourceList, m_page.sourceEntries, m_page.sourceChoice);
  select(kSurfModeList, m_page.modeSelection);
  select(kSurfMappingList, m_page.mappingSelection);
  select(kSurfTexGenList, m_page.texGenSelection);
  selectData(kSurfMinifyList, int(m_page.minFilter));
  selectData(kSurfMagnifyList, int(m_page.magFilter));
  // The list stores 0 for None, so 1 and anything lower are mapped to it, while 4 selects 4x.
  selectData(kSurfAnisotropyList, m_page.anisotropy <= 1 ? 0 : m_page.anisotropy);
  if (r != nullptr) {
    spin(kSurfAlphaSpin, r->materialAlpha);
    spin(kSurfShininessSpin, r->shininess);
    // This offset is asked from the page, unlike the others, which are read from the record as
    // stored.
    spin(kSurfXOffsetSpin, m_page.ShownXOffset());
    spin(kSurfYOffsetSpin, r->yOffset);
    spin(kSurfXScaleSpin, r->xScale);
    spin(kSurfYScaleSpin, r->yScale);
    spin(kSurfRotateSpin, r->rotation);
    spin(kSurfTexAlphaSpin, r->textureAlpha);
    spin(kSurfBlurSpin, r->blur);
    // The sliders hold whole numbers, so a fraction is cut off: 62.7 in the spin box puts the
    // slider at 62.
    if (auto* s = qobject_cast<QSlider*>(Control(kSurfAlphaSlider))) s->setValue(int(r->materialAlpha));
    if (auto* s = qobject_cast<QSlider*>(Control(kSurfShininessSlider))) s->setValue(int(r->shininess));
    check(kSurfWrap, r->wrap != 0);
    check(kSurfFlipH, r->flipHorizontal != 0);
    check(kSurfFlipV, r->flipVertical != 0);
    if (QWidget* b = Control(kSurfDiffuseButton)) b->setStyleSheet(Rgb(r->diffuse));
    if (QWidget* b = Control(kSurfSpecularButton)) b->setStyleSheet(Rgb(r->specular));
  }
  if (auto* s = qobject_cast<CSpinEdit*>(Control(kSurfBlurSpin))) {
    QSignalBlocker block(s);
    // The upper limit is asked from the page at every reload and replaces the 250 given in Build;
    // the value now in the spin box is passed along.
    s->SetRange(0, m_page.BlurMaximum(), s->GetValue(), 1, 10);
  }
  // From here on the values belong to the page itself, so they are shown even without a current
  // surface record.
  spin(kSurfSmoothingSpin, m_page.smoothingShown);
  check(kSurfLockSelection, m_page.lockSelection);
  check(kSurfHighlightSelection, m_page.highlightSelection);
  check(kSurfEmbedTextures, m_page.embedTextures);
  check(kSurfEmbedGeometry, m_page.embedGeometry);
  check(kSurfZltUpdate, m_page.zltUpdate);
  check(kSurfExternalUpdate, m_page.externalUpdate);
  if (auto* l = qobject_cast<QLabel*>(Control(kSurfDiffuseLabel))) l->setText(QString::fromStdString(m_page.diffuseLabel));
  if (auto* l = qobject_cast<QLabel*>(Control(kSurfTriangleLabel)))
    l->setText(m_page.triangleLabel.empty() ? QString() : QString::fromStdString(m_page.triangleLabel) + " tris");
  if (auto* l = qobject_cast<QLabel*>(Control(kSurfSizeLabel))) l->setText(QString::fromStdString(m_page.sizeLabel));
  if (auto* b = qobject_cast<QPushButton*>(Control(kSurfTextureButton))) {
    const std::string& file = m_page.textureButton.file;
    b->setToolTip(QString::fromStdString(file));
    // The button shows only the name after the last slash or backslash, the tool tip the full
    // path. textures/wood.png gives wood.png, and a name without a separator is kept whole,
    // because npos + 1 wraps to 0.
    b->setText(file.empty() ? QString("...") : QString::fromStdString(file.substr(file.find_last_of("\\/") + 1)));
  }
  // Enabled and visible states come from the model for each registered id, so a control added in
  // Build under a new id also needs the model's IsEnabled and IsVisible to answer for it.
  for (auto& [id, widget] : m_controls) {
    if (id == kSurfSizeLabel || id == kSurfSizeCaption) continue;
    widget->setEnabled(m_page.IsEnabled(id));
    widget->setVisible(m_page.IsVisible(id));
  }
  // Cleared only at the end; an early return added above would leave the spins and check boxes cut
  // off from the model.
  m_showing = false;
}

}  // namespace kesto
