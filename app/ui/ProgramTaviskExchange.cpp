/*
 * Moves pictures between the open scene's canvas and a Tavisk server and puts the menu commands
 * for it into the main window. The dialogs never hold a view: they get two functions, one
 * capturing the canvas as RGBA and one importing a picture, and each looks up the active canvas
 * when it is called. Both import ways, the dialog's and ImportTaviskStillToCanvas, end in
 * ImportPicture, which goes through a temporary Tavisk file.
 */
#include "app/ui/ProgramTaviskExchange.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "app/ui/MainWindow.h"
#include "app/ui/ProgramMenus.h"
#include "canvas/MfcglView.h"
#include "interchange/TaviskConfig.h"
#include "interchange/TaviskExchange.h"
#include "interchange/ui/TaviskDialogs.h"
#include "media/ui/CanvasExport.h"
#include "outside/velmar2dcg/TaviskFile.h"
#include "platform/Prompt.h"

namespace kesto {
namespace {

constexpr unsigned kTaviskInterfaceCommand = 33215, kImportFromTaviskCommand = 33194, kExportToTaviskCommand = 33195;

// The scene of the canvas drawn through its capture frame-buffer object on this (the user-interface)
// thread with the canvas's context; the canvas window keeps its size.
bool CaptureCanvas(CMfcglView& view, int width, int height, std::vector<uint8_t>& rgba) {
  CanvasExportSource source(view, {});
  // The part asked for starts at 0, 0 and has the full width and height, so the whole picture
  // comes in one piece.
  return source.CapturePixels(width, height, kExportRgba, 0, 0, width, height, rgba);
}

// A picture of the server into the canvas: the canvas reads Tavisk pictures from a Tavisk file, so the
// picture goes into one of our own naming in a folder of the user's alone, removed after the import.
bool ImportPicture(CMfcglView& view, const std::string& code, const std::vector<uint8_t>& bgra, int width, int height,
                   bool asObject) {
  // The code becomes the file's name, so it must be 1 to 16 letters or digits: "AB12" passes,
  // while "A/B" is refused because the slash would name another folder.
  const bool plain = !code.empty() && code.size() <= 16 &&
                     std::all_of(code.begin(), code.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
  // The sizes are widened before they are multiplied, so the product is not formed in int. A 720
  // by 576 picture needs 1658880 bytes, and a shorter buffer is refused before the loop reads it.
  if (!plain || width <= 0 || height <= 0 || bgra.size() < size_t(width) * size_t(height) * 4) return false;
  std::error_code error;
  std::string pattern = (std::filesystem::temp_directory_path(error) / "kesto-tavisk-XXXXXX").string();
  // mkdtemp writes the chosen name over the X characters in the string itself, so the folder is
  // taken from the pattern only after this call.
  if (error || ::mkdtemp(pattern.data()) == nullptr) return false;
  const std::filesystem::path folder = pattern;
  const std::string path = (folder / code).string();
  std::vector<uint32_t> pixels(size_t(width) * size_t(height));
  for (size_t i = 0; i < pixels.size(); ++i) {
    const uint8_t* p = &bgra[i * 4];
    // The bytes come as blue, green, red, alpha and red goes into the lowest byte: 10 20 30 FF in
    // hexadecimal becomes 0xFF102030.
    pixels[i] = uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16 | uint32_t(p[3]) << 24;
  }
  bool imported = false;
  if (CTaviskFile::Write(path, uint32_t(width), uint32_t(height), {pixels})) {
    imported = asObject ? view.ImportImageFile(path, code, CMfcglView::kSourceTavisk, false) != nullptr
                        : view.ImportBackgroundImage(path, 0, true);
  }
  // Runs whether or not the import worked, and only after it, since the canvas reads the file
  // during the import. An error here does not change the result.
  std::filesystem::remove_all(folder, error);
  return imported;
}

// The canvas of the open scene document, asked again at each use (the document may close meanwhile).
TaviskCanvas ProgramTaviskCanvas() {
  TaviskCanvas canvas;
  canvas.capture = [](int width, int height, std::vector<uint8_t>& rgba) {
    CMfcglView* view = GetActiveCanvasView();
    return view != nullptr && CaptureCanvas(*view, width, height, rgba);
  };
  canvas.import = [](const std::string& code, const std::vector<uint8_t>& bgra, int width, int height, bool asObject) {
    CMfcglView* view = GetActiveCanvasView();
    return view != nullptr && ImportPicture(*view, code, bgra, width, height, asObject);
  };
  return canvas;
}

}  // namespace

bool ExportCanvasToTavisk(bool needCanvas) {
  const bool hasCanvas = GetActiveCanvasView() != nullptr;
  // With needCanvas false the dialog still opens without a canvas and is given null in its place.
  if (needCanvas && !hasCanvas) return false;
  const TaviskCanvas canvas = ProgramTaviskCanvas();
  TaviskExport dialog(hasCanvas ? &canvas : nullptr);
  return dialog.DoModal() == IDOK;
}

bool ImportTaviskStillToCanvas(const std::string& code, bool asObject) {
  CMfcglView* view = GetActiveCanvasView();
  if (!view) return false;
  CTaviskFile still(code, 0);
  TaviskFileInfo info;
  std::vector<uint8_t> pixels;
  int width = 0, height = 0;
  if (!still.GetFileInfo(info) || !still.GetImageData(pixels, width, height)) return false;
  // The still is closed once its pixels are copied out, before the import writes a Tavisk file of
  // its own.
  still.Close();
  return ImportPicture(*view, code, pixels, width, height, asObject);
}

void ImportFromTavisk() {
  const TaviskCanvas canvas = ProgramTaviskCanvas();
  // The functions are passed by address and live on this stack frame, which lasts until the modal
  // dialog returns.
  TaviskImport dialog(GetActiveCanvasView() ? &canvas : nullptr);
  dialog.DoModal();
}

void InstallProgramTaviskExchange(MainWindow& window) {
  InstallTaviskDialogs();
  QAction* settings = AddCommandAction(window, MenuTitled(window, "&Config"), "&Tavisk Interface", "TaviskInterface",
                                kTaviskInterfaceCommand);
  // The window is the connection's context object, so Qt drops the connection when the window
  // goes.
  QObject::connect(settings, &QAction::triggered, &window, [] { RunTaviskConfig(); });
  QMenu* file = MenuTitled(window, "&File");
  QAction* import = AddCommandAction(window, file, "I&mport from Tavisk", "ImportFromTavisk", kImportFromTaviskCommand);
  QObject::connect(import, &QAction::triggered, &window, [] { ImportFromTavisk(); });
  QAction* send = AddCommandAction(window, file, "&Export to Tavisk", "ExportToTavisk", kExportToTaviskCommand);
  // From the menu no canvas is required, so the export dialog opens in any case.
  QObject::connect(send, &QAction::triggered, &window, [] { ExportCanvasToTavisk(false); });
}

}  // namespace kesto
