/*
 * Serves the fill buttons' requests with the program's picture and movie readers, its font bar and
 * its colour dialog. One ProgramFillServices object is installed for all buttons; it finds the
 * sheet, the scene document and the dialog anew at each request, so none of them is kept across
 * calls. Pictures and frames leave as QImages that own their pixels, independent of the reader's
 * buffers. A gradient edit outlasts its request: the dialog is set up and shown, and its OK
 * callback later hands the result to the button that asked.
 */
#include "properties/ui/FillButtonServices.h"
#include <algorithm>

#include <QApplication>
#include <QFileDialog>
#include <QPointer>

#include <memory>

#include "gl_resources/textures/ImageFiles.h"
#include "media/Grabber.h"
#include "media/MovieFile.h"
#include "outside/velmar2dcg/Dib.h"
#include "outside/velmar2dcg/TaviskFile.h"
#include "properties/ColorDlg.h"
#include "document/TimelineDoc.h"
#include "properties/FontDlgBar.h"
#include "properties/PaletteStore.h"
#include "properties/StylePropSheet.h"
#include "scene/Node.h"
#include "widgets/FillButton.h"

namespace kesto {
namespace {

// A QImage built over foreign memory only points at it, so copy() is needed before the dib goes
// away. Rows are tightly packed at 4 bytes a pixel: 100 pixels make 400 bytes. An invalid dib
// gives a null image.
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
  // A reader that reports 0 bits counts as 24, which agrees with Frame, where anything but 32 is
  // read as BGR.
  int BitsPerPixel() const override { return m_grabber->GetBitsPerPixel() ? m_grabber->GetBitsPerPixel() : 24; }
  QImage Frame(int index) override {
    const uint8_t* rows = m_grabber->GetFrameData(index);
    if (!rows) return {};
    const int bits = m_grabber->GetBitsPerPixel();
    const QImage::Format format = bits == 32 ? QImage::Format_ARGB32 : QImage::Format_BGR888;
    QImage image(rows, Width(), Height(), m_grabber->RowStride(), format);
    // Rows stored bottom first are flipped to the top-first order of QImage. When there is nothing
    // to flip, mirrored() may return an image still sharing the grabber's rows, so copy() is
    // needed in both cases.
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
  // The exact ratio is preferred to the stored rate: a time scale of 30000 with a frame duration
  // of 1001 gives about 29.97. The stored rate serves when either value is missing, which also
  // avoids a division by zero.
  float FrameRate() const override {
    if (m_movie->TimeScale > 0 && m_movie->FrameDuration > 0) return float(m_movie->TimeScale) / float(m_movie->FrameDuration);
    return float(m_movie->FramesPerSecond);
  }
  int Width() const override { return m_movie->Width; }
  int Height() const override { return m_movie->Height; }
  int BitsPerPixel() const override { return m_movie->Depth; }
  // The row length is passed explicitly because QImage would otherwise expect rows padded to 4
  // bytes: 101 RGB pixels take 303 bytes here, not 304. An index without pixels gives a null
  // image.
  QImage Frame(int index) override {
    const uint8_t* pixels = m_movie->GetFrame(index);
    if (!pixels) return {};
    if (m_movie->Depth == 32) return QImage(pixels, Width(), Height(), Width() * 4, QImage::Format_ARGB32).copy();
    return QImage(pixels, Width(), Height(), Width() * 3, QImage::Format_RGB888).copy();
  }

private:
  std::unique_ptr<CQuickTime> m_movie;
};

// Each callback may be empty. Without `sceneOpen` a scene counts as open; without `sheet` or
// `sceneDoc` the requests that need them do nothing or go on with a null target.
class ProgramFillServices : public IFillButtonServices {
public:
  std::function<bool()> sceneOpen;
  std::function<CStylePropSheet*()> sheet;
  std::function<CTimelineDoc*()> sceneDoc;

  CStylePropSheet* Sheet() const { return sheet ? sheet() : nullptr; }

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
    // Restored before the result is tested, so a failed read does not leave the wait cursor on.
    QApplication::restoreOverrideCursor();
    if (!ok) {
      // The reader's own message is preferred and cut to 339 characters; the path is named only
      // when the reader left no text.
      error = CDib::M_sLastImageMagickErr.empty() ? "Cannot read " + path : CDib::M_sLastImageMagickErr.substr(0, 339);
      return false;
    }
    picture = ImageOf(dib);
    return !picture.isNull();
  }

  // Takes image 1 of the clip as a still picture. The pixels belong to the local clip object, so
  // they are copied before it ends. `picture` is left alone on failure.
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
    // The quiet setting is shared with other movie code, so the earlier value is kept and put back
    // before the result is tested, on failure too.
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

  // Roles 0 and 1 take the font bar's palettes; another role, or a program without the bar, gets
  // the base class's colours.
  std::array<COLORREF, 16> CustomColors(int which) override {
    CFontDlgBar* bar = GetFontDlgBar();
    if (bar && (which == 0 || which == 1)) return bar->GetPaletteColors(which);
    return IFillButtonServices::CustomColors(which);
  }

  // Sets the dialog up for the action before showing it, and does nothing without a font bar or
  // dialog.
  void OpenPaletteDialog(CFillButton& button, FillClickAction action) override {
    CFontDlgBar* bar = GetFontDlgBar();
    if (!bar || !bar->ColorDialog()) return;
    CColorDlg& dialog = *bar->ColorDialog();
    dialog.onOwnerButtonOk = nullptr;  // a background edit of another button ends here
    const FillButtonState& state = button.State();
    switch (action) {
      case FillClickAction::PaletteDialog:
        dialog.SetColor(state.Color, true);
        // The transparency of the style's selected component: the face's, else that edge's.
        if (CTimelineDoc* doc = sceneDoc ? sceneDoc() : nullptr) {
          const EFFPAR& style = doc->GetStyleEffects();
          const int32_t component = doc->GetStyleComponent();
          // Components count edges from 1 and the array from 0: component 3 reads entry 2, and one
          // above kEdgeCount reads the last entry. Component 0 also yields index 0, but the face's
          // value is used then.
          const int edge = std::clamp(component, 1, kEdgeCount) - 1;
          dialog.transparency = std::clamp(component <= 0 ? style.m_Transparency : style.m_EdgeTransparency[edge], 0, 100);
        }
        bar->OpenColorDialog(state.ColorRole == 1, 1, true);
        break;
      case FillClickAction::BackgroundRamp:
        // The current element is the dialog's target, in ramp mode, shown for the face.
        dialog.SetColor(state.Color, true);
        dialog.pPreviewTarget = CurrentElement();
        dialog.bSolidMode = false;
        dialog.bCheckerMode = false;
        dialog.bStandalone = false;
        dialog.bFaceTarget = true;
        bar->ShowColorDialog();
        break;
      case FillClickAction::RampDialog:
        dialog.SetColorOrRamp(state.Color, 255, &state.Anchors);
        // Roles 0 and 1 open through the bar, which is told face or edge; other roles just show
        // the dialog as prepared.
        if (state.ColorRole == 0 || state.ColorRole == 1) bar->OpenColorDialog(state.ColorRole == 1, 0, false);
        else bar->ShowColorDialog();
        break;
      default:
        break;
    }
  }

  void SendSheetFileRequest(CFillButton& button) override {
    (void)button;
    if (CStylePropSheet* target = Sheet()) target->SendPageMessage(kFillSheetFileMessage);
  }

  bool HasMainWindow() override { return GetFontDlgBar() != nullptr; }

  // Another file dialog of the program is open: the button refuses with a beep.
  bool FileDialogOpen() override { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; }
  void Beep() override { QApplication::beep(); }

  // The colour and palette dialog becomes the editor of the button's gradient for the current
  // node's element: its owner button takes the result on OK.
  bool EditBackgroundRamp(CFillButton& button) override {
    CFontDlgBar* bar = GetFontDlgBar();
    // False tells the button that no dialog took over the edit.
    if (!bar || !bar->ColorDialog()) return false;
    CColorDlg& dialog = *bar->ColorDialog();
    dialog.pPreviewTarget = CurrentElement();
    dialog.bStandalone = false;
    dialog.bCheckerMode = false;
    dialog.bSolidMode = false;
    dialog.bFillButtonEdit = true;
    // Only in this file mode does the dialog start from the button's own gradient and drawing
    // case; otherwise it keeps the ramp it has.
    if (button.State().FileMode == 3) {
      dialog.SetColorOrRamp(dialog.Color(), 255, &button.Background().anchors);
      dialog.nDrawCase = button.Background().drawingCase;
    }
    // The callback runs after this method has returned, when the button may be gone. The QPointer
    // is null by then and the result is dropped.
    QPointer<CFillButton> owner(&button);
    dialog.onOwnerButtonOk = [owner](bool fromPalette) {
      if (!owner) return;
      owner->TakeGradientPreset(fromPalette);
      owner->FinishGradientEdit();
    };
    dialog.bFaceTarget = true;
    bar->ShowColorDialog();
    return true;
  }

  // Reads the entry picked on the dialog's current page, or the working entry when the result does
  // not come from the palette. `out` is written only on success.
  bool GradientPreset(bool fromPalette, FillBackground& out) override {
    CFontDlgBar* bar = GetFontDlgBar();
    PaletteStore* store = bar && bar->ColorDialog() ? bar->ColorDialog()->Palettes() : nullptr;
    if (!store) return false;
    const int page = bar->ColorDialog()->CurrentPage();
    const int column = fromPalette ? store->CurrentEntry(page) : PaletteStore::kWorkingEntry;
    ColorPaletteEntry entry;
    if (!store->GetEntry(page, column, entry)) return false;
    out.anchors = entry.anchors;
    out.drawingCase = entry.DrawCase;
    return true;
  }

  void FinishGradientEdit(CFillButton& button) override {
    (void)button;
    CStylePropSheet* target = Sheet();
    if (!target) return;
    // The state value is set before the message goes out, so the page that handles it finds the
    // new value.
    target->SetStateValue(4);
    target->SendPageMessage(kFillFileChangedMessage);
  }

private:
  // Goes from the document to its current node to that node's primitive, and gives null as soon as
  // a step has nothing.
  void* CurrentElement() const {
    CTimelineDoc* doc = sceneDoc ? sceneDoc() : nullptr;
    CNode* node = doc ? doc->GetCurrentNode() : nullptr;
    return node ? static_cast<void*>(node->GetPrimitive()) : nullptr;
  }
};

std::unique_ptr<ProgramFillServices> g_services;

}  // namespace

void InstallFillButtonServices(bool on, std::function<bool()> sceneOpen, std::function<CStylePropSheet*()> sheet,
                               std::function<CTimelineDoc*()> sceneDoc) {
  if (!on) {
    // The buttons' pointer is cleared before the object it points to is destroyed.
    SetFillButtonServices(nullptr);
    g_services.reset();
    return;
  }
  g_services = std::make_unique<ProgramFillServices>();
  g_services->sceneOpen = std::move(sceneOpen);
  g_services->sheet = std::move(sheet);
  g_services->sceneDoc = std::move(sceneDoc);
  // Published last, when all three callbacks are in place.
  SetFillButtonServices(g_services.get());
}

}  // namespace kesto
