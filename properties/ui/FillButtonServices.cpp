#include "properties/ui/FillButtonServices.h"

#include <QApplication>

#include <memory>

#include "gl_resources/textures/ImageFiles.h"
#include "media/Grabber.h"
#include "media/MovieFile.h"
#include "outside/velmar2dcg/Dib.h"
#include "outside/velmar2dcg/TaviskFile.h"
#include "properties/ColorDlg.h"
#include "properties/FontDlgBar.h"
#include "widgets/FillButton.h"

namespace kesto {
namespace {

QImage ImageOf(const CDib& dib) {
  if (!dib.IsValid()) return {};
  return QImage(dib.Pixels(), dib.Width(), dib.Height(), dib.Width() * 4, QImage::Format_RGBA8888).copy();
}

// AVI movies through the AVI frame reader (bottom row first, BGR or BGRA rows padded to 4 bytes).
class AviReader : public IFillMovieReader {
public:
  explicit AviReader(std::unique_ptr<CVFWGrabber> grabber) : m_grabber(std::move(grabber)) {}
  int FrameCount() const override { return m_grabber->GetFrameCount(); }
  float FrameRate() const override { return m_grabber->GetFrameRate(); }
  int Width() const override { return m_grabber->GetWidth(); }
  int Height() const override { return m_grabber->GetHeight(); }
  int BitsPerPixel() const override { return m_grabber->GetBitsPerPixel() ? m_grabber->GetBitsPerPixel() : 24; }
  QImage Frame(int index) override {
    const uint8_t* rows = m_grabber->GetFrameData(index);
    if (!rows) return {};
    const int bits = m_grabber->GetBitsPerPixel();
    const QImage::Format format = bits == 32 ? QImage::Format_ARGB32 : QImage::Format_BGR888;
    QImage image(rows, Width(), Height(), m_grabber->RowStride(), format);
    return image.mirrored(false, !m_grabber->IsTopDown()).copy();
  }

private:
  std::unique_ptr<CVFWGrabber> m_grabber;
};

// QuickTime movies through the movie reader (top row first, RGB or ARGB).
class QuickTimeReader : public IFillMovieReader {
public:
  explicit QuickTimeReader(std::unique_ptr<CQuickTime> movie) : m_movie(std::move(movie)) {}
  int FrameCount() const override { return int(m_movie->FrameCount); }
  float FrameRate() const override {
    if (m_movie->TimeScale > 0 && m_movie->FrameDuration > 0) return float(m_movie->TimeScale) / float(m_movie->FrameDuration);
    return float(m_movie->FramesPerSecond);
  }
  int Width() const override { return m_movie->Width; }
  int Height() const override { return m_movie->Height; }
  int BitsPerPixel() const override { return m_movie->Depth; }
  QImage Frame(int index) override {
    const uint8_t* pixels = m_movie->GetFrame(index);
    if (!pixels) return {};
    if (m_movie->Depth == 32) return QImage(pixels, Width(), Height(), Width() * 4, QImage::Format_ARGB32).copy();
    return QImage(pixels, Width(), Height(), Width() * 3, QImage::Format_RGB888).copy();
  }

private:
  std::unique_ptr<CQuickTime> m_movie;
};

class ProgramFillServices : public IFillButtonServices {
public:
  std::function<bool()> sceneOpen;
  std::function<void(CFillButton&)> sheetFileRequest;

  bool HasSceneDocument() override { return !sceneOpen || sceneOpen(); }

  bool LoadPicture(const std::string& path, QImage& picture, std::string& error) override {
    // Only an existing regular file reaches the picture reader, under the pool's policy.
    gl::InstallImagePolicy();
    const std::string safe = gl::SafeImagePath(path);
    if (safe.empty()) {
      error = "Cannot find " + path;
      return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    CDib dib;
    const bool ok = dib.CreateDibFromFile(safe, 0, 0, nullptr, 0, true);
    QApplication::restoreOverrideCursor();
    if (!ok) {
      error = CDib::M_sLastImageMagickErr.empty() ? "Cannot read " + path : CDib::M_sLastImageMagickErr.substr(0, 339);
      return false;
    }
    picture = ImageOf(dib);
    return !picture.isNull();
  }

  bool LoadTaviskClip(const std::string& path, QImage& picture) override {
    CTaviskFile clip(path, 1);
    if (!clip.IsValid()) return false;
    const uint32_t* pixels = clip.GetImageData(1);
    if (!pixels) return false;
    picture = QImage(reinterpret_cast<const uchar*>(pixels), int(clip.Width()), int(clip.Height()), int(clip.Width()) * 4,
                     QImage::Format_RGBA8888)
                  .copy();
    return true;
  }

  std::unique_ptr<IFillMovieReader> OpenMovie(const std::string& path, bool quickTime) override {
    if (quickTime) {
      auto movie = std::make_unique<CQuickTime>();
      if (!movie->OpenMovie(path)) return nullptr;
      return std::make_unique<QuickTimeReader>(std::move(movie));
    }
    auto grabber = std::make_unique<CVFWGrabber>(path);
    const bool quiet = IsMovieQuiet();
    SetMovieQuiet(true);  // an AVI file that does not open shows no message
    const bool opened = grabber->Open();
    SetMovieQuiet(quiet);
    if (!opened) return nullptr;
    return std::make_unique<AviReader>(std::move(grabber));
  }

  QImage RampPicture(const AnchorInformation& anchors, int drawingCase, QSize size) override {
    CDib dib;
    if (!dib.CreateDibFromAnchor(size.width(), size.height(), anchors, drawingCase)) return {};
    return ImageOf(dib);
  }

  std::array<COLORREF, 16> CustomColors(int which) override {
    CFontDlgBar* bar = GetFontDlgBar();
    if (bar && (which == 0 || which == 1)) return bar->GetPaletteColors(which);
    return IFillButtonServices::CustomColors(which);
  }

  void OpenPaletteDialog(CFillButton& button, FillClickAction action) override {
    CFontDlgBar* bar = GetFontDlgBar();
    if (!bar || !bar->ColorDialog()) return;
    CColorDlg& dialog = *bar->ColorDialog();
    const FillButtonState& state = button.State();
    switch (action) {
      case FillClickAction::PaletteDialog:
        dialog.SetColor(state.Color, true);
        bar->OpenColorDialog(state.ColorRole == 1, 1, true);
        break;
      case FillClickAction::BackgroundRamp:
        dialog.SetColor(state.Color, true);
        dialog.bSolidMode = false;
        dialog.bFillButtonEdit = true;
        dialog.bFaceTarget = true;
        bar->ShowColorDialog();
        break;
      case FillClickAction::RampDialog:
        dialog.SetColorOrRamp(state.Color, 255, &state.Anchors);
        if (state.ColorRole == 0 || state.ColorRole == 1) bar->OpenColorDialog(state.ColorRole == 1, 0, false);
        else bar->ShowColorDialog();
        break;
      default:
        break;
    }
  }

  void SendSheetFileRequest(CFillButton& button) override {
    if (sheetFileRequest) sheetFileRequest(button);
  }
};

std::unique_ptr<ProgramFillServices> g_services;

}  // namespace

void InstallFillButtonServices(bool on, std::function<bool()> sceneOpen, std::function<void(CFillButton&)> sheetFileRequest) {
  if (!on) {
    SetFillButtonServices(nullptr);
    g_services.reset();
    return;
  }
  g_services = std::make_unique<ProgramFillServices>();
  g_services->sceneOpen = std::move(sceneOpen);
  g_services->sheetFileRequest = std::move(sheetFileRequest);
  SetFillButtonServices(g_services.get());
}

}  // namespace kesto
