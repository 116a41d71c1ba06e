/*
 * Shows a button filled with a colour (fill type 2), a file's picture (1) or a ramp (3).
 * FillButtonState holds the rules that need no widget, such as the file kind, the click action and
 * the tooltip. The button reads files into m_preview, which paintEvent draws. Dialogs, movies,
 * clips and ramp pictures come through IFillButtonServices, so the program can replace them.
 * Browsing and dropping both go through SetFile and then emit fileChanged.
 */
#include "widgets/FillButton.h"

#include <QApplication>
#include <QColorDialog>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "widgets/BrowserDropTarget.h"

namespace kesto {
namespace {

// Not owned: the object must outlive its use here or be replaced by null, which brings back the
// plain services.
IFillButtonServices* g_services = nullptr;

// The minimum asks for more than the bare extension: ".avi" has 4 characters but needs 5, so a
// path of just ".avi" counts as a picture.
bool EndsWithNoCase(const std::string& text, const char* tail, size_t minimum) {
  const size_t n = std::strlen(tail);
  return text.size() >= minimum && text.size() >= n && strcasecmp(text.c_str() + text.size() - n, tail) == 0;
}

QColor Colour(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
COLORREF ColourRef(const QColor& c) { return RGB(BYTE(c.red()), BYTE(c.green()), BYTE(c.blue())); }

constexpr std::array<COLORREF, 16> kDefaultCustom = {
    RGB(0, 0, 0),       RGB(255, 255, 255), RGB(128, 0, 0),     RGB(0, 128, 0),     RGB(128, 128, 0), RGB(0, 0, 128),
    RGB(128, 0, 128),   RGB(0, 128, 128),   RGB(192, 192, 192), RGB(128, 128, 128), RGB(255, 0, 0),   RGB(0, 255, 0),
    RGB(255, 255, 0),   RGB(0, 0, 255),     RGB(255, 0, 255),   RGB(0, 255, 255)};

// Previews of movies and clips are kept at 80 × 80.
QImage Thumbnail(const QImage& image) {
  // Proportions are dropped: 1920 by 1080 becomes 80 by 80. A null image stays null, so callers
  // can still test for it.
  return image.isNull() ? image : image.scaled(80, 80, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

// ---- the rules ----

FillButtonState::FillButtonState() {
  // Alpha 255 is set on every anchor, colours only on anchors 0 and 9.
  for (int i = 0; i < kAnchorCount; ++i) Anchors.m_Anchors[i].m_Alpha = 255;
  Anchors.m_Anchors[0].m_Color = 0xFEFEFE;
  Anchors.m_Anchors[9].m_Color = 0xFEFEFE;
}

// Judges by the ending alone and opens nothing. An unknown ending counts as a picture, and loading
// it then decides.
FillFileKind FillButtonState::KindOf(const std::string& path) {
  if (path.empty()) return FillFileKind::None;
  if (EndsWithNoCase(path, ".Tavisk", 8)) return FillFileKind::Tavisk;
  if (EndsWithNoCase(path, ".avi", 5)) return FillFileKind::Avi;
  if (EndsWithNoCase(path, ".mov", 5)) return FillFileKind::QuickTime;
  if (EndsWithNoCase(path, ".kqn", 5)) return FillFileKind::NodeObject;
  return FillFileKind::Picture;
}

std::string FillButtonState::TooltipText() const {
  if (FillType == 2) {
    char text[48];
    std::snprintf(text, sizeof text, "RGB(%d, %d, %d)", GetRValue(Color), GetGValue(Color), GetBValue(Color));
    return text;
  }
  return FillType == 1 ? Path : std::string();
}

FillClickAction FillButtonState::ClickAction(bool enabled, bool sceneOpen) const {
  // These conditions come before any fill type, so a blocked button opens no dialog.
  if (!enabled || ClickDisabled || !sceneOpen) return FillClickAction::None;
  switch (FillType) {
    case 2:
      // After this and the tests below, roles 0 and 1 are what remains for the palette dialog.
      if (ColorRole == -1 || ColorRole > 4) return FillClickAction::SystemColor;
      if (ColorRole == 2) return FillClickAction::SystemColorCancelIsOne;
      if (ColorRole == 3) return FillClickAction::BackgroundRamp;
      if (ColorRole == 4) return FillClickAction::None;
      return FillClickAction::PaletteDialog;  // 0 face, 1 edge
    case 1:
      // Role 3 takes a different route here too: the request goes to the services and no file
      // dialog opens from this button.
      return ColorRole == 3 ? FillClickAction::SheetFileRequest : FillClickAction::BrowseFile;
    case 3:
      return FillClickAction::RampDialog;
    default:
      return FillClickAction::None;
  }
}

void FillButtonState::TakeAnchors(const AnchorInformation& anchors) {
  for (int i = 0; i < kAnchorCount; ++i) {
    if (anchors.m_Anchors[i].m_Enabled) Anchors.m_Anchors[i] = anchors.m_Anchors[i];
    else Anchors.m_Anchors[i].m_Enabled = 0;
  }
}

std::string FillButtonState::DropPath(const std::string& name, const std::string& location) {
  // A clip has no file path, so "intro" at "Tavisk" becomes "intro.Tavisk", an ending KindOf
  // recognises. Other locations are used as the path.
  return location == "Tavisk" ? name + ".Tavisk" : location;
}

// ---- services ----

bool IFillButtonServices::LoadPicture(const std::string& path, QImage& picture, std::string& error) {
  picture = QImage(QString::fromStdString(path));
  // QImage reports failure by being null; the error text is written only then.
  if (picture.isNull()) {
    error = "Cannot read " + path;
    return false;
  }
  return true;
}

std::array<COLORREF, 16> IFillButtonServices::CustomColors(int which) {
  (void)which;
  // The plain services offer the same 16 colours for every number.
  return kDefaultCustom;
}

std::string IFillButtonServices::ChooseFile(QWidget* parent, const std::string& current) {
  // Cancelling gives an empty string, which BrowseFile takes as no choice.
  return QFileDialog::getOpenFileName(parent, QString(), QString::fromStdString(current)).toStdString();
}

bool IFillButtonServices::ChooseColor(QWidget* parent, COLORREF start, const std::array<COLORREF, 16>& custom,
                                      COLORREF& chosen) {
  // Qt keeps one set of custom colours for all its colour dialogs, so this button's set is written
  // before each opening.
  for (int i = 0; i < 16; ++i) QColorDialog::setCustomColor(i, Colour(custom[size_t(i)]));
  const QColor colour = QColorDialog::getColor(Colour(start), parent);
  // A cancelled dialog returns an invalid colour; chosen is then left alone.
  if (!colour.isValid()) return false;
  chosen = ColourRef(colour);
  return true;
}

void IFillButtonServices::ShowMessage(QWidget* parent, const std::string& text, const std::string& title) {
  QMessageBox::warning(parent, QString::fromStdString(title), QString::fromStdString(text));
}

void SetFillButtonServices(IFillButtonServices* services) { g_services = services; }

IFillButtonServices& FillButtonServices() {
  // Made at the first call and kept, so the returned reference is valid even when no services were
  // set.
  static IFillButtonServices plain;
  return g_services ? *g_services : plain;
}

// ---- the button ----

CFillButton::CFillButton(QWidget* parent) : QPushButton(parent) {
  // Without tracking, Qt sends moves only while a button is held, and mouseMoveEvent couldn't
  // refresh the tooltip on hover.
  setMouseTracking(true);
  connect(this, &QPushButton::clicked, this, [this] { Click(); });
  setToolTip(QString::fromStdString(m_state.TooltipText()));
}

CFillButton::~CFillButton() = default;

// Drops the picture and its depth together, so GetPictureInfo can't report an old depth. The movie
// stays open, and the caller asks for the repaint.
void CFillButton::ReleasePreview() {
  m_preview = QImage();
  m_pictureBits = 0;
}

void CFillButton::ShowButtonFace() { ReleasePreview(); }

// Path is kept, so SetFillType(1) can read the file again later.
void CFillButton::SetColor(COLORREF colour) {
  m_state.FillType = 2;
  m_state.Color = colour & 0xFFFFFF;
  ReleasePreview();
  update();
  setToolTip(QString::fromStdString(m_state.TooltipText()));
}

// Takes one of three ways: the same file again, a file while a ramp is shown (mode 3), or a new
// file to read. True means the path was taken, not that it could be read; m_error holds a reported
// read error.
bool CFillButton::SetFile(const std::string& path, int frameIndex, bool keepAspect) {
  FillButtonState& s = m_state;
  // The same path with the same aspect setting isn't read again. Mode 3 is left out because the
  // ramp covers the file there.
  if (s.FillType == 1 && s.FileMode != 3 && keepAspect == s.KeepAspect && strcasecmp(path.c_str(), s.Path.c_str()) == 0) {
    if (s.FileMode == 1) {
      ShowButtonFace();
      update();
    }
    return true;
  }
  if (s.FillType == 1 && s.FileMode == 3) {
    ShowButtonFace();
    // In mode 3 the ramp stays in view and the path is only recorded; the file isn't opened.
    ShowRampPicture(m_background.anchors, m_background.drawingCase);
    s.KeepAspect = keepAspect;
    s.Path = path;
    s.FrameIndex = frameIndex;
    s.FrameCount = 0;
    update();
    setToolTip(QString::fromStdString(s.Path));
    return true;
  }
  s.FillType = 1;
  s.KeepAspect = keepAspect;
  s.Path = path;
  // Reset before reading, as ReadFile sets a count only for movies and a still would keep the last
  // movie's.
  s.FrameCount = 0;
  ReadFile();
  // Only stored: for a movie, ReadFile has already put frame 0 in the preview.
  s.FrameIndex = frameIndex;
  update();
  setToolTip(QString::fromStdString(s.Path));
  return !s.Path.empty();
}

// Loads Path by its kind. Each case drops or replaces the old movie and preview, so a failed read
// can't leave the previous file's picture on the button.
void CFillButton::ReadFile() {
  FillButtonState& s = m_state;
  IFillButtonServices& services = FillButtonServices();
  // Cleared first, or an old error would be shown after the next good drop.
  m_error.clear();
  switch (FillButtonState::KindOf(s.Path)) {
    case FillFileKind::Tavisk: {
      m_movie.reset();
      QImage clip;
      ReleasePreview();
      if (services.LoadTaviskClip(s.Path, clip)) {
        m_preview = Thumbnail(clip);
        m_pictureBits = 32;
      }
      break;
    }
    case FillFileKind::Avi:
    case FillFileKind::QuickTime: {
      const bool quickTime = FillButtonState::KindOf(s.Path) == FillFileKind::QuickTime;
      m_movie = services.OpenMovie(s.Path, quickTime);
      ReleasePreview();
      if (!m_movie) {
        if (quickTime) {
          services.ShowMessage(this, kPreviewNotAvailableText, "Kesto");
          // One black pixel, which paintEvent scales up, so the button turns black instead of
          // showing its plain face.
          m_preview = QImage(1, 1, QImage::Format_RGB32);
          m_preview.fill(Qt::black);
        }
        break;
      }
      s.FrameCount = m_movie->FrameCount();
      s.FrameRate = m_movie->FrameRate();
      // A negative count or rate is treated like a movie that didn't open.
      if (quickTime && (s.FrameCount < 0 || s.FrameRate < 0)) {
        m_movie.reset();
        services.ShowMessage(this, kPreviewNotAvailableText, "Kesto");
        m_preview = QImage(1, 1, QImage::Format_RGB32);
        m_preview.fill(Qt::black);
        break;
      }
      // Must follow the frame count, which ShowFrame checks the index against.
      ShowFrame(0);
      break;
    }
    case FillFileKind::NodeObject: {
      // A thumbnail of 256 × 256 32-bit pixels; a shorter file is refused.
      m_movie.reset();
      ReleasePreview();
      QFile file(QString::fromStdString(s.Path));
      // 256 * 256 * 4 = 262144 bytes. No more than that is read, so a longer file is accepted and
      // its rest ignored.
      const qint64 bytes = qint64(kNodeObjectSide) * kNodeObjectSide * 4;
      if (!file.open(QIODevice::ReadOnly)) break;
      const QByteArray data = file.read(bytes);
      if (data.size() < bytes) {
        m_error = "Thumbnail too short: " + s.Path;
        break;
      }
      QImage image(reinterpret_cast<const uchar*>(data.constData()), kNodeObjectSide, kNodeObjectSide,
                   kNodeObjectSide * 4, QImage::Format_RGBA8888);
      // The image only borrows the bytes of data, which ends with this block, so the preview needs
      // pixels of its own. The swap exchanges red and blue.
      m_preview = image.rgbSwapped().copy();
      m_pictureBits = 32;
      break;
    }
    case FillFileKind::Picture: {
      m_movie.reset();
      ReleasePreview();
      QImage picture;
      std::string error;
      if (services.LoadPicture(s.Path, picture, error)) {
        // Taken from the loaded picture, so an 8-bit image is reported as 8.
        m_pictureBits = picture.hasAlphaChannel() ? 32 : picture.depth();
        if (picture.hasAlphaChannel()) {
          // Blended over the button face.
          QImage composed(picture.size(), QImage::Format_RGB32);
          // The face colour is fixed at this moment; a later palette change shows only after the
          // file is read again.
          composed.fill(palette().button().color());
          QPainter painter(&composed);
          painter.drawImage(0, 0, picture);
          // Ends the painting before the image is shared with m_preview.
          painter.end();
          m_preview = composed;
        } else {
          m_preview = picture;
        }
      } else {
        m_error = error;
      }
      break;
    }
    case FillFileKind::None:
      m_movie.reset();
      ShowButtonFace();
      break;
  }
}

// An open movie answers with its own size, other files with the preview's, so a clip reports its
// 80 by 80 thumbnail. On false the arguments are untouched.
bool CFillButton::GetPictureInfo(int& width, int& height, int& bitsPerPixel) const {
  if (m_state.FillType != 1) return false;
  if (m_movie) {
    width = m_movie->Width();
    height = m_movie->Height();
    bitsPerPixel = m_movie->BitsPerPixel();
    return true;
  }
  if (m_preview.isNull()) return false;
  width = m_preview.width();
  height = m_preview.height();
  bitsPerPixel = m_pictureBits ? m_pictureBits : m_preview.depth();
  return true;
}

// The old preview goes first, so a frame that can't be had leaves the plain face. Valid indexes
// run from 0 to FrameCount - 1; FrameIndex isn't changed.
bool CFillButton::ShowFrame(int index) {
  ReleasePreview();
  if (!m_movie) return true;
  if (index < 0 || index >= m_state.FrameCount) {
    update();
    return false;
  }
  const QImage frame = m_movie->Frame(index);
  if (frame.isNull()) {
    update();
    // An empty frame counts as failure for AVI only.
    return FillButtonState::KindOf(m_state.Path) != FillFileKind::Avi;
  }
  m_preview = Thumbnail(frame);
  m_pictureBits = m_movie->BitsPerPixel();
  update();
  return true;
}

void CFillButton::SetFillType(int type) {
  // Type 2 passes even when already set, so the colour is applied again; other types do nothing on
  // a repeat.
  if ((type != 2 && type == m_state.FillType) || !FillButtonServices().HasSceneDocument()) return;
  m_state.FillType = type;
  if (type == 1) {
    ReadFile();
    update();
  } else if (type == 2) {
    // SetColor is virtual, so a colour sphere also takes its brightness from the colour here.
    SetColor(m_state.Color);
  } else if (type == 3) {
    // Only repaints; the ramp's picture is made by SetRamp.
    update();
  }
}

void CFillButton::SetRamp(const AnchorInformation& anchors, int drawingCase) {
  m_state.TakeAnchors(anchors);
  m_state.FillType = 3;
  ReleasePreview();
  // Before layout the button can have no area, so a 32 by 32 picture is asked for instead.
  const QSize size = contentsRect().size().isEmpty() ? QSize(32, 32) : contentsRect().size();
  const QImage picture = FillButtonServices().RampPicture(m_state.Anchors, drawingCase, size);
  if (!picture.isNull()) m_preview = picture;
  update();
}

// Unlike SetRamp, this leaves the fill type alone, keeps the present preview when no picture comes
// back, and leaves the repaint to the caller.
void CFillButton::ShowRampPicture(const AnchorInformation& anchors, int drawingCase) {
  m_state.TakeAnchors(anchors);
  const QSize size = contentsRect().size().isEmpty() ? QSize(32, 32) : contentsRect().size();
  const QImage picture = FillButtonServices().RampPicture(m_state.Anchors, drawingCase, size);
  if (picture.isNull()) return;
  ReleasePreview();
  m_preview = picture;
}

bool CFillButton::EditBackgroundRamp() {
  IFillButtonServices& services = FillButtonServices();
  if (!services.HasMainWindow()) return false;
  return services.EditBackgroundRamp(*this);
}

bool CFillButton::TakeGradientPreset(bool fromPalette) {
  // Filled as a local, so a failed request leaves m_background as it was.
  FillBackground taken;
  if (!FillButtonServices().GradientPreset(fromPalette, taken)) return false;
  taken.mode = 1;
  taken.alpha = 1.0f;
  m_background = taken;
  // From now on SetFile shows the ramp in place of the file.
  if (m_state.FillType == 1) m_state.FileMode = 3;
  return true;
}

void CFillButton::FinishGradientEdit() {
  // ClickAction answers None for a disabled button, so clicks work again only after this.
  setEnabled(true);
  FillButtonServices().FinishGradientEdit(*this);
}

void CFillButton::SetBackgroundGradient(const AnchorInformation& anchors, int drawingCase) {
  if (!FillButtonServices().HasMainWindow()) return;
  m_background.anchors = anchors;
  // Cases 0 to 8 are kept and others become 0: 9 gives 0, as does -1. The values are drawn when
  // SetFile next runs in mode 3.
  m_background.drawingCase = drawingCase < 0 || drawingCase > 8 ? 0 : drawingCase;
}

// Answers 0 except in two cases: 1 for a cancelled colour dialog of role 2, and 1 when BrowseFile
// took a file. Click turns 0 into true.
int CFillButton::OnClicked() {
  IFillButtonServices& services = FillButtonServices();
  const FillClickAction action = m_state.ClickAction(isEnabled(), services.HasSceneDocument());
  switch (action) {
    case FillClickAction::None:
      return 0;
    case FillClickAction::SystemColor:
    case FillClickAction::SystemColorCancelIsOne: {
      COLORREF chosen = m_state.Color;
      if (services.ChooseColor(this, m_state.Color, services.CustomColors(m_state.CustomColors), chosen)) {
        SetColor(chosen);
        return 0;
      }
      return action == FillClickAction::SystemColorCancelIsOne ? 1 : 0;
    }
    case FillClickAction::BackgroundRamp:
    case FillClickAction::PaletteDialog:
    case FillClickAction::RampDialog:
      services.OpenPaletteDialog(*this, action);
      return 0;
    case FillClickAction::SheetFileRequest:
      services.SendSheetFileRequest(*this);
      return 0;
    case FillClickAction::BrowseFile:
      return BrowseFile() ? 1 : 0;
  }
  return 0;
}

bool CFillButton::Click() { return OnClicked() == 0; }

bool CFillButton::BrowseFile() {
  IFillButtonServices& services = FillButtonServices();
  // Only one file dialog may be open at a time; a second request just beeps.
  if (services.FileDialogOpen()) {
    services.Beep();
    return false;
  }
  // In mode 3 the ramp is on show, so the dialog starts without a path.
  const std::string current = m_state.FillType == 1 && m_state.FileMode != 3 ? m_state.Path : std::string();
  const std::string chosen = services.ChooseFile(this, current);
  if (chosen.empty()) return false;
  // Must come before SetFile: mode 3 would make it keep the ramp and leave the chosen file unread.
  if (m_state.FileMode != 0 && m_state.FillType == 1) m_state.FileMode = 2;
  SetFile(chosen, m_state.FrameIndex, false);
  emit fileChanged();
  return true;
}

void CFillButton::OnAssetDropped(const AssetDropRecord& record) {
  const std::string path = FillButtonState::DropPath(record.name, record.location);
  const int before = m_state.FileMode;
  if (m_state.FileMode != 0 && m_state.FillType == 1) m_state.FileMode = 2;
  // Read before SetFile, which sets the fill type to 1 and would make this true every time.
  const bool wasFile = m_state.FillType == 1;
  SetFile(path, m_state.FrameIndex, false);
  if (!m_error.empty()) {
    FillButtonServices().ShowMessage(this, m_error, kCannotReadTextureTitle);
    // Brings back only the mode; the new path stays.
    if (wasFile) m_state.FileMode = before;
  }
  // Sent after a failed read as well, since the path has changed.
  emit fileChanged();
}

void CFillButton::paintEvent(QPaintEvent*) {
  // Made at the first paint that finds AcceptDrops set, so the flag may be set after construction.
  // Clearing it later doesn't remove the target.
  if (!m_drop && m_state.AcceptDrops) {
    m_drop = std::make_unique<CBrowserDropTarget>();
    m_drop->AddFormat(1);
    m_drop->AddFormat(4);
    m_drop->Register(this, [this](const AssetDropRecord& record) { OnAssetDropped(record); });
  }
  QPainter painter(this);
  QRect area = rect();
  if (m_state.DrawFrame) {
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, this);
    area = area.adjusted(3, 3, -3, -3);
  }
  // Type 2 ignores any preview; other types without one get the plain face colour.
  if (m_preview.isNull() || m_state.FillType == 2) {
    painter.fillRect(area, m_state.FillType == 2 ? Colour(m_state.Color) : palette().button().color());
    return;
  }
  if (m_state.KeepAspect) {
    // An 80 by 80 preview in a 58 by 26 area is fitted to 26 by 26 and centred.
    const QSize fitted = m_preview.size().scaled(area.size(), Qt::KeepAspectRatio);
    const QRect target(area.center() - QPoint(fitted.width() / 2, fitted.height() / 2), fitted);
    painter.drawImage(target, m_preview);
  } else {
    painter.drawImage(area, m_preview);
  }
}

void CFillButton::mouseMoveEvent(QMouseEvent* event) {
  // State() lets other classes change the fields directly, so the text is made anew on each move.
  setToolTip(QString::fromStdString(m_state.TooltipText()));
  QPushButton::mouseMoveEvent(event);
}

}  // namespace kesto
