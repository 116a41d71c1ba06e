/*
 * Gives the surface page what it needs from the running program: the canvas context, GL limits,
 * file and settings dialogs, colour picking and texture movies. Canvas work looks up the active
 * scene document at each call and falls back to false, zero or doing nothing when there is none.
 * The dialog methods edit objects the caller passes in and report whether the user accepted.
 * Colour picking has three routes, tried in order: the hook, the properties window's own dialog,
 * then the system dialog. The first two may finish through callbacks, while the last one changes
 * the page before it returns.
 */
#include "properties/ui/SurfacePageHost.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>

#include "canvas/MfcglView.h"
#include "document/SceneListDlg.h"
#include "document/TimelineDoc.h"
#include "document/ui/SceneListDialog.h"
#include "elements/3DObjectPrimitive.h"
#include "media/MovieMgr.h"
#include "media/MoviePrimitive.h"
#include "media/ui/MovieDialog.h"
#include "media/ui/MovieDialogWidget.h"
#include "properties/ColorDlg.h"
#include "properties/FontDlgBar.h"
#include "properties/SurfacePageData.h"

namespace kesto {

namespace {

CTimelineDoc* ActiveDocument() { return CTimelineDoc::GetActiveSceneDoc(); }

// A texture movie of an element: a movie manager the element owns through its movie slot.
class SurfaceMovie : public IModelMovie {
public:
  explicit SurfaceMovie(CPrimitive* owner) : movie(true) {
    movie.AllowModelOwner = true;
    movie.SetOwner(owner);
  }
  void Serialize(Archive& ar) override { movie.Serialize(ar); }
  bool Open() override { return movie.Open(false, false, true); }
  void AdvanceFrame() override { movie.AdvanceFrame(); }
  bool OpenFile(const std::string& path) override {
    movie.SetFileName(path);
    return movie.Open(false, false, true);
  }
  // The grabber is the sign of an open movie; CreateMovie returns its object even if the file did
  // not open, so callers can ask here.
  bool IsOpen() const override { return movie.Grabber != nullptr; }
  void SetFrame(int32_t frame) override { movie.SetFrame(frame); }
  void SetPlaying(bool playing) override { movie.AdvanceEnabled = playing; }
  uint32_t FrameTexture(int32_t frame, int32_t field, float fraction[2], bool* frameBufferPath) override {
    // The fractions are the movie's S and T extents. The caller must pass room for two floats,
    // while frameBufferPath may be null.
    fraction[0] = movie.SExtent;
    fraction[1] = movie.TExtent;
    if (frameBufferPath) *frameBufferPath = false;
    return movie.UploadFrame(frame, field, 0, false);
  }
  bool GetSettings(ModelMovieSettings* out) const override { return ReadMovieSettings(movie, out); }
  CMovieMgr movie;
};

// Puts a ramp of one colour into the texture button (the fallback without the colour dialog).
void PlainRamp(CSurfacePropPage& page, COLORREF colour) {
  AnchorInformation anchors{};
  // With the same opaque colour at every anchor, blending between neighbours gives one flat
  // colour.
  for (Anchor& a : anchors.m_Anchors) {
    a.m_Color = colour;
    a.m_Alpha = 255;
    a.m_Enabled = 1;
  }
  page.TextureButtonTakesRamp(anchors, dcPlain);
}

}  // namespace

SurfacePageProgramHost& ProgramSurfacePageHost() {
  // One host is made on the first call and shared from then on, so hooks and the parent set on it
  // hold for all callers.
  static SurfacePageProgramHost host;
  return host;
}

bool SurfacePageProgramHost::MakeCanvasCurrent() {
  // A true result means the context is borrowed, and the caller gives it back with ReleaseCanvas.
  CTimelineDoc* doc = ActiveDocument();
  return doc != nullptr && doc->PrepareContext();
}

void SurfacePageProgramHost::ReleaseCanvas() {
  if (CTimelineDoc* doc = ActiveDocument()) doc->RestoreContext();
}

void SurfacePageProgramHost::RedrawCanvas() {
  CTimelineDoc* doc = ActiveDocument();
  if (ITimelineCanvas* canvas = doc != nullptr ? doc->GetCanvas() : nullptr) canvas->InvalidateView();
}

// A movie set or cleared: the channel's frame count follows the scene again, and the canvas redraws.
void SurfacePageProgramHost::RecomputeAnimationLength() {
  if (CMfcglView* canvas = GetActiveCanvasView()) {
    canvas->RefreshAfterMediaInsert();
    return;
  }
  RedrawCanvas();
}

int32_t SurfacePageProgramHost::CanvasFrame() {
  CTimelineDoc* doc = ActiveDocument();
  return doc != nullptr ? doc->GetCurrentFrame() : 0;
}

bool SurfacePageProgramHost::ControlHeld() {
  return (QApplication::keyboardModifiers() & Qt::ControlModifier) != 0;
}

bool SurfacePageProgramHost::ReadLimit(unsigned name, double* value) {
  CTimelineDoc* doc = ActiveDocument();
  // The value is left untouched when there is no document or canvas.
  if (doc == nullptr || doc->GetCanvas() == nullptr) return false;
  const bool made = doc->PrepareContext();
  // glGetFloatv converts integer state to float, so one read serves both the texture unit count
  // and the LOD bias.
  GLfloat read = 0.f;
  glGetFloatv(GLenum(name), &read);
  // Only a context that was really borrowed here is given back.
  if (made) doc->RestoreContext();
  *value = read;
  return glGetError() == GL_NO_ERROR || read != 0.f;
}

int32_t SurfacePageProgramHost::MaxTextureUnits() {
  CTimelineDoc* doc = ActiveDocument();
  const void* context = doc != nullptr ? static_cast<const void*>(doc->GetCanvas()) : nullptr;
  if (context == nullptr) return 0;
  // The limit is read once per canvas and then served from the map. The pointer is only a key and
  // is never followed.
  auto it = m_units.find(context);
  if (it != m_units.end()) return it->second;
  double units = 0.0;
  if (!ReadLimit(GL_MAX_TEXTURE_UNITS, &units)) units = 0.0;
  return m_units[context] = std::max(0, int32_t(units));
}

double SurfacePageProgramHost::MaxLodBias() {
  double bias = 0.0;
  // Without a readable limit the bias range collapses to 0.
  return ReadLimit(GL_MAX_TEXTURE_LOD_BIAS, &bias) ? bias : 0.0;
}

bool SurfacePageProgramHost::ChooseImageFile(const std::string& current, std::string* chosen) {
  const QString file = QFileDialog::getOpenFileName(
      parent, "Open", QString::fromStdString(current),
      "Graphics Files (*.png *.jpg *.jpeg *.bmp *.tga *.tif *.tiff *.gif *.dds);;All Files (*)");
  // Cancel gives an empty name, and the caller's string keeps its old value.
  if (file.isEmpty()) return false;
  *chosen = file.toStdString();
  return true;
}

bool SurfacePageProgramHost::RunMovieDialog(CMovieDialog& dialog) {
  // The window is only the modal face of the dialog object, which the caller owns and reads after
  // an accepted run.
  MovieDialogWidget window(dialog, parent);
  return window.exec() == QDialog::Accepted;
}

bool SurfacePageProgramHost::RunSceneList(CSceneListDlg& dialog) {
  SceneListDialog window(dialog, parent);
  return window.exec() == QDialog::Accepted;
}

bool SurfacePageProgramHost::TransferMovieDBLink(CPrimitive* element, SurfaceDBLink& link, bool store) {
  // The cast gives null for a null element as well as for one that is no movie, so both end in
  // false with nothing transferred.
  auto* movie = dynamic_cast<CMoviePrimitive*>(element);
  if (movie == nullptr) return false;
  // The flag sets the direction: true writes the link into the element, false fills the link from
  // it.
  if (store) {
    movie->LinkSource = link.dataSource;
    movie->LinkTable = link.table;
    movie->LinkField = link.field;
    movie->LinkRecord = link.record;
    movie->LinkSettings = link.settings;
  } else {
    link = {movie->LinkSource, movie->LinkTable, movie->LinkField, movie->LinkRecord, movie->LinkSettings};
  }
  return true;
}

bool SurfacePageProgramHost::TransferMovieUpdateSwitches(CPrimitive* element, bool& zlt, bool& external, bool store) {
  auto* movie = dynamic_cast<CMoviePrimitive*>(element);
  if (movie == nullptr) return false;
  if (store) {
    // Both switches go to the element in one call, so a caller changing one must pass the current
    // state of the other.
    movie->SetUpdateSwitches(zlt ? 1 : 0, external ? 1 : 0);
  } else {
    zlt = movie->ZeltrinUpdate != 0;
    external = movie->ExternalUpdate != 0;
  }
  return true;
}

bool SurfacePageProgramHost::RunDBLinkDialog(SurfaceDBLink& link) {
  // An installed dialog replaces the form below entirely, and its result is passed on.
  if (runDBLink) return runDBLink(link);
  QDialog window(parent);
  window.setWindowTitle("Database Link");
  auto* form = new QFormLayout(&window);
  auto* source = new QLineEdit(QString::fromStdString(link.dataSource));
  auto* table = new QLineEdit(QString::fromStdString(link.table));
  auto* field = new QLineEdit(QString::fromStdString(link.field));
  auto* record = new QSpinBox;
  record->setRange(1, 0x7FFFFFFF);
  // Records count from 1 here: a stored 0 is shown as 1, and OK then writes 1 back.
  record->setValue(std::max(1, link.record));
  auto* enabled = new QCheckBox("Enabled");
  // Only the low byte of the settings says whether the link is enabled; any nonzero value there
  // counts.
  enabled->setChecked((link.settings & 0xFF) != 0);
  form->addRow("Data Source", source);
  form->addRow("Table", table);
  form->addRow("Field", field);
  form->addRow("Record", record);
  form->addRow(enabled);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  form->addRow(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &window, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &window, &QDialog::reject);
  // The link is written only after OK, so Cancel leaves all its members as they were.
  if (window.exec() != QDialog::Accepted) return false;
  link.dataSource = source->text().toStdString();
  link.table = table->text().toStdString();
  link.field = field->text().toStdString();
  link.record = record->value();
  // The higher bits survive while the low byte becomes 0 or 1: 0x0305 turns into 0x0301 when
  // checked and 0x0300 when not.
  link.settings = (link.settings & ~0xFF) | (enabled->isChecked() ? 1 : 0);
  return true;
}

// Target 3 is the texture button's ramp, 2 the specular colour, and any other value the diffuse
// colour. The choice reaches the page as a button ramp or as a changed surface record followed by
// Edit.
void SurfacePageProgramHost::OpenColourDialog(CSurfacePropPage& page, int32_t target) {
  if (openColourDialog) {
    openColourDialog(page, target);
    return;
  }
  // The properties window's colour and palette dialog: its OK hands the colour or ramp to the page.
  CFontDlgBar* bar = GetFontDlgBar();
  if (bar != nullptr && bar->ColorDialog() != nullptr) {
    CColorDlg& dialog = *bar->ColorDialog();
    // OK comes through a callback that may outlive the page, so the callback tests this token
    // before it uses the raw page pointer.
    std::weak_ptr<const int> alive = page.Liveness();
    CSurfacePropPage* owner = &page;
    // The dialog is reused between openings, so its modes are set afresh. A ramp opened after a
    // material colour would otherwise keep that colour's preview element.
    dialog.pPreviewTarget = nullptr;
    dialog.bStandalone = false;
    dialog.bCheckerMode = false;
    dialog.bFillButtonEdit = true;
    if (target == 3) {
      dialog.bSolidMode = false;
      // A button that already holds a ramp opens with its own anchors and drawing case, so the
      // edit continues from them.
      if (page.textureButton.fileKind == 3) {
        dialog.SetColorOrRamp(dialog.Color(), 255, &page.textureButton.anchors);
        dialog.nDrawCase = page.textureButton.drawingCase;
      }
      dialog.onOwnerButtonOk = [alive, owner, &dialog](bool) {
        if (!alive.expired()) owner->TextureButtonTakesRamp(dialog.anchors, dialog.nDrawCase);
      };
    } else {
      dialog.bSolidMode = true;
      if (const SurfaceSettings* r = page.Current()) dialog.SetColor(target == 2 ? r->specular : r->diffuse, true);
      // Every change shows on the element at once; OK turns the last one into the edit.
      dialog.pPreviewTarget = page.element;
      // Previewing starts here and is ended by the OK callback, ahead of its page check, so it
      // ends even if the page has gone.
      BeginSurfaceColourPreview(page);
      dialog.onOwnerButtonOk = [alive, owner, target, &dialog](bool) {
        EndSurfaceColourPreview();
        if (alive.expired() || owner->records.empty()) return;
        // The surface is looked up at OK time and brought into range, as the selection or record
        // count may have changed: -1 gives record 0, and 5 with four records gives record 1.
        SurfaceSettings& r = owner->records[size_t(std::max(0, owner->currentSurface)) % owner->records.size()];
        (target == 2 ? r.specular : r.diffuse) = dialog.Color();
        // The record is changed before Edit is called with the code of the changed colour, 11 for
        // specular and 10 for diffuse.
        owner->Edit(target == 2 ? 11 : 10);
        owner->UpdateData(false);
      };
    }
    bar->ShowColorDialog();
    return;
  }
  const SurfaceSettings* r = page.Current();
  // The picker starts from black without a current record. For the texture button it starts from
  // the diffuse colour.
  const uint32_t start = r == nullptr ? 0 : target == 2 ? r->specular : r->diffuse;
  // A COLORREF keeps red in its low byte, so 0x000080FF opens as red 255, green 128, blue 0.
  const QColor picked = QColorDialog::getColor(QColor(start & 0xFF, (start >> 8) & 0xFF, (start >> 16) & 0xFF), parent);
  // Cancelling the system dialog gives an invalid colour, and nothing on the page changes.
  if (!picked.isValid()) return;
  const COLORREF colour = RGB(BYTE(picked.red()), BYTE(picked.green()), BYTE(picked.blue()));
  // The system dialog yields a single colour, so the texture button gets a flat ramp made of it.
  if (target == 3) {
    PlainRamp(page, colour);
    return;
  }
  if (page.records.empty()) return;
  const int32_t s = page.currentSurface;
  if (target == 2)
    page.records[size_t(s)].specular = colour;
  else
    page.records[size_t(s)].diffuse = colour;
  page.Edit(target == 2 ? 11 : 10);
  page.UpdateData(false);
}

std::unique_ptr<IModelMovie> SurfacePageProgramHost::CreateMovie(CPrimitive* owner, const MovieTextureSettings& s) {
  auto made = std::make_unique<SurfaceMovie>(owner);
  CMovieMgr& m = made->movie;
  // The playback settings are in place before the file is opened.
  m.Loop = s.loop;
  m.IgnorePauses = s.ignorePauses;
  m.PlayToEnd = s.playToEnd;
  m.FirstFrame = s.firstFrame;
  m.LastFrame = s.lastFrame;
  m.LoopToFrame = s.loopToFrame;
  m.InvertAlpha = s.invertAlpha;
  m.SpareOption = false;
  m.Rate = 1.0f;
  // The open result is not passed on; the movie object comes back either way.
  if (m.SetFileName(s.file)) m.Open(false, false, true);
  return made;
}

bool ReadMovieSettings(const CMovieMgr& m, ModelMovieSettings* out) {
  if (out == nullptr) return false;
  // The full path is preferred, with the plain file name standing in while no path is set.
  out->file = m.Path.empty() ? m.FileName : m.Path;
  out->loop = m.Loop;
  out->ignorePauses = m.IgnorePauses;
  out->playToEnd = m.PlayToEnd;
  out->firstFrame = m.FirstFrame;
  out->lastFrame = m.LastFrame;
  out->loopToFrame = m.LoopToFrame;
  out->invertAlpha = m.InvertAlpha;
  out->frameRate = m.GetFrameRate();
  return true;
}

}  // namespace kesto
