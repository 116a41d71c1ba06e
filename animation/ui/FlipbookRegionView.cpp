/*
 * Runs the flipbook region dialog as a modal Qt window over a model made for one call.
 * RunFlipbookRegionDialog copies the region into the model, the window shows it with Push, and the
 * handlers call Pull before they ask the model for anything, so it works on what the boxes hold
 * now. OK closes only through Validate, after which the model's values and results go back into
 * the region. Loop and embed live in class-wide statics, not in the model object.
 */
#include "animation/ui/FlipbookRegionView.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "animation/ui/FlipbookRegionDlg.h"

namespace kesto {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

class FlipbookRegionWindow : public QDialog {
public:
  FlipbookRegionWindow(QWidget* parent, CFlipbookRegionDlg& model, IFlipbookPictureDialog& pictures)
      : QDialog(parent), m_model(model), m_pictures(pictures) {
    setWindowTitle(CFlipbookRegionDlg::kCaption);
    // These widgets are made without a parent; adding the grid to the window's own layout
    // reparents them, and the window then deletes them.
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("&First File:"), 0, 0, 1, 2);
    m_first = new QLineEdit;
    m_first->setObjectName("first");
    grid->addWidget(m_first, 1, 0);
    auto* browseFirst = new QPushButton("&Browse...");
    grid->addWidget(browseFirst, 1, 1);
    grid->addWidget(new QLabel("&Last File:"), 2, 0, 1, 2);
    m_last = new QLineEdit;
    m_last->setObjectName("last");
    grid->addWidget(m_last, 3, 0);
    auto* browseLast = new QPushButton("Brow&se...");
    grid->addWidget(browseLast, 3, 1);
    m_loop = Box("Loo&p", grid, 4);
    m_embed = Box("&Embed Image Data On Save", grid, 5);
    m_ignorePauses = Box("&Ignore Pauses", grid, 6);
    m_playToEnd = Box("&Play to End", grid, 7);
    m_compress = Box("&Compress Image Data", grid, 8);
    m_fieldRender = Box("Field Based Render", grid, 9);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);

    // Filled before the signals are connected: checking the embed box here would otherwise run
    // Pull while the boxes after it still hold their defaults, and set m_ignorePauses to 0 before
    // Push has read it.
    Push();
    connect(browseFirst, &QPushButton::clicked, this, [this] { OnBrowseFirst(); });
    connect(browseLast, &QPushButton::clicked, this, [this] { OnBrowseLast(); });
    // Fires on Enter or when the box loses focus. The boxes are rewritten only when a last file
    // was found.
    connect(m_first, &QLineEdit::editingFinished, this, [this] {
      Pull();
      if (m_model.m_firstPath.empty()) return;
      m_model.SplitFirst();
      if (m_model.FindLastFile()) Push();
    });
    connect(m_last, &QLineEdit::editingFinished, this, [this] {
      Pull();
      m_model.SplitLast();
    });
    // Pull must come first, since CompressEnabled reads the class-wide embed option that Pull sets
    // from this box.
    connect(m_embed, &QCheckBox::toggled, this, [this] {
      Pull();
      EnableBoxes();
    });
    connect(m_ignorePauses, &QCheckBox::toggled, this, [this] {
      Pull();
      EnableBoxes();
    });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  }

private:
  static QCheckBox* Box(const char* text, QGridLayout* grid, int row) {
    auto* box = new QCheckBox(text);
    grid->addWidget(box, row, 0, 1, 2);
    return box;
  }
  // A disabled box keeps its check mark and Pull still reads it, so play to end can come back true
  // while ignore pauses is false.
  void EnableBoxes() {
    m_playToEnd->setEnabled(m_model.PlayToEndEnabled());
    m_compress->setEnabled(m_model.CompressEnabled());
  }
  void Push() {
    m_first->setText(Q(m_model.m_firstPath));
    m_last->setText(Q(m_model.m_lastPath));
    m_loop->setChecked(CFlipbookRegionDlg::GetLoop() != 0);
    m_embed->setChecked(CFlipbookRegionDlg::GetEmbed() != 0);
    m_ignorePauses->setChecked(m_model.m_ignorePauses != 0);
    m_playToEnd->setChecked(m_model.IsPlayToEnd());
    m_compress->setChecked(m_model.m_compress != 0);
    m_fieldRender->setChecked(m_model.m_fieldRender != 0);
    EnableBoxes();
  }
  void Pull() {
    m_model.m_firstPath = m_first->text().toStdString();
    m_model.m_lastPath = m_last->text().toStdString();
    CFlipbookRegionDlg::SetLoop(m_loop->isChecked() ? 1 : 0);
    CFlipbookRegionDlg::SetEmbed(m_embed->isChecked() ? 1 : 0);
    m_model.m_ignorePauses = m_ignorePauses->isChecked() ? 1 : 0;
    m_model.SetPlayToEnd(m_playToEnd->isChecked() ? 1 : 0);
    m_model.m_compress = m_compress->isChecked() ? 1 : 0;
    m_model.m_fieldRender = m_fieldRender->isChecked() ? 1 : 0;
  }
  // Call after Push, because setText drops the selection.
  void SelectDigits() {
    size_t start = 0, length = 0;
    m_model.DigitSelection(&start, &length);
    m_first->setSelection(int(start), int(length));
  }
  // The program's picture dialog; false on cancel.
  bool ChoosePicture(const char* title, const std::string& start, const std::string& filter, std::string* path) {
    // Splits at the last slash of either kind: "D:\seq\a001.tga" gives folder "D:\seq" and name
    // "a001.tga". Without a slash the whole text is the name and the folder is empty.
    const size_t slash = start.find_last_of("/\\");
    const std::string startName = slash == std::string::npos ? start : start.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? std::string() : start.substr(0, slash);
    return m_pictures.ChoosePicture(title, folder, filter, startName, path);
  }
  void OnBrowseFirst() {
    if (m_pictures.IsFileDialogOpen()) return;
    // Takes in the current entries first; the Push at the end would otherwise put older option
    // values back into the boxes.
    Pull();
    std::string path;
    if (!ChoosePicture(CFlipbookRegionDlg::kFirstTitle, m_model.m_firstPath, {}, &path)) return;
    m_model.ChooseFirst(path);
    Push();
    SelectDigits();
  }
  void OnBrowseLast() {
    if (m_pictures.IsFileDialogOpen()) return;
    Pull();
    // Run for the search pattern; whether a last file was found does not matter here. If the
    // picture dialog is then cancelled the boxes are not rewritten, and the next Pull puts the box
    // text back into m_lastPath.
    m_model.FindLastFile();
    const std::string filter = m_model.LastFileFilter();
    const std::string start = m_model.m_searchPattern.empty() ? m_model.m_lastPath : m_model.m_searchPattern;
    std::string path;
    if (!ChoosePicture(CFlipbookRegionDlg::kLastTitle, start, filter, &path)) return;
    m_model.ChooseLast(path);
    Push();
  }
  void OnOK() {
    Pull();
    std::string reason;
    if (!m_model.Validate(&reason)) {
      QMessageBox::warning(this, "Kesto", Q(reason));
      return;
    }
    accept();
  }

  // Both references must outlive the window.
  CFlipbookRegionDlg& m_model;
  IFlipbookPictureDialog& m_pictures;
  QLineEdit* m_first = nullptr;
  QLineEdit* m_last = nullptr;
  QCheckBox *m_loop = nullptr, *m_embed = nullptr, *m_ignorePauses = nullptr, *m_playToEnd = nullptr,
            *m_compress = nullptr, *m_fieldRender = nullptr;
};

}  // namespace

bool RunFlipbookRegionDialog(QWidget* parent, CanvasFlipbookRegion* region, IFlipbookPictureDialog& pictures) {
  CFlipbookRegionDlg model;
  model.m_firstPath = region->firstPath;
  model.m_lastPath = region->lastPath;
  model.SplitFirst();
  model.SplitLast();
  // These outlive the model: after Cancel the region is untouched, but the statics keep what Pull
  // last stored.
  CFlipbookRegionDlg::SetLoop(region->loop ? 1 : 0);
  CFlipbookRegionDlg::SetEmbed(region->embed ? 1 : 0);
  model.m_ignorePauses = region->ignorePauses ? 1 : 0;
  model.SetPlayToEnd(region->playToEnd ? 1 : 0);
  model.SetFieldRender(region->fieldRender ? 1 : 0);
  model.m_compress = region->compress ? 1 : 0;
  FlipbookRegionWindow window(parent, model, pictures);
  if (window.exec() != QDialog::Accepted) return false;
  region->firstPath = model.m_firstPath;
  region->lastPath = model.m_lastPath;
  region->prefix = model.m_prefix;
  region->extension = model.m_firstExtension;
  region->firstNumber = model.m_firstNumber;
  region->lastNumber = model.m_lastNumber;
  region->digits = model.m_digitCount;
  region->loop = CFlipbookRegionDlg::GetLoop() != 0;
  region->embed = CFlipbookRegionDlg::GetEmbed() != 0;
  region->ignorePauses = model.m_ignorePauses != 0;
  region->playToEnd = model.IsPlayToEnd();
  region->fieldRender = model.m_fieldRender != 0;
  region->compress = model.m_compress != 0;
  return true;
}

}  // namespace kesto
