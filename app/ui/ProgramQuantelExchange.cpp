/*
 * Adds the Quantel commands to the main window's menus and carries out the canvas export. An
 * export asks for the target, writes the current frame to a local ".vpb" file, uploads it if the
 * dialog says so, disconnects and then reports the result. The active canvas is looked up when a
 * command runs, so the actions can be installed before one exists.
 */
#include "app/ui/ProgramQuantelExchange.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>

#include <cstdio>
#include <strings.h>

#include "app/ui/MainWindow.h"
#include "app/ui/ProgramMenus.h"
#include "canvas/MfcglView.h"
#include "interchange/QuantelImport.h"
#include "interchange/QuantelSettings.h"
#include "interchange/ui/QuantelDialogs.h"
#include "interchange/ui/ServerWait.h"
#include "media/AnimationExport.h"
#include "media/AnimationSaveDlg.h"
#include "media/ui/CanvasExport.h"
#include "playout/FrameBuffer.h"
#include "platform/Prompt.h"

namespace kesto {
namespace {

constexpr unsigned kQuantelInterfaceCommand = 33467, kExportToQuantelCommand = 33326, kImportFromQuantelCommand = 33325;
// A type id as TypeIdAt returns it, not a position in the filter list.
constexpr int kVpbType = 24;

// A QPointer turns null when the window is destroyed, hence the test before the status bar is
// used.
QPointer<MainWindow> g_window;

// The canvas's current frame as a Quantel picture at `base` + ".vpb".
bool WriteVpb(CMfcglView& view, const std::string& base, int width, int height) {
  CAnimationSaveDlg model;
  // The last filter used is remembered outside this model, so it is kept here and written back
  // after the export, leaving the user's own choice as it was.
  const int remembered = LastFilterIndex();
  // Filter positions count from 1.
  for (int position = 1; position <= model.FilterCount(); ++position)
    if (model.TypeIdAt(position) == kVpbType) model.SetFilterIndex(position);
  model.Width = width;
  model.Height = height;
  // Equal start and end frames limit the export to one picture.
  model.StartFrame = model.EndFrame = view.GetCurrentFrame();
  model.SetChosenPath(base + ".vpb");
  CanvasExportSource source(view, {});
  AnimationExporter exporter(model, &source);
  // If the type was not on offer, the loop left another filter selected; this test then stops the
  // export instead of writing a different format.
  const bool written = model.TypeIdAt(model.FilterIndex()) == kVpbType && exporter.SaveAnimation();
  LastFilterIndex() = remembered;
  return written;
}

}  // namespace

bool ExportCanvasToQuantel() {
  CMfcglView* view = GetActiveCanvasView();
  if (!view || !view->GetCurrentFrameBuffer()) return false;
  CQuantelExportDlg dialog;
  if (dialog.DoModal() != IDOK || dialog.filePath.empty()) {
    // A connection may have been opened while the dialog was up, so both ways out after DoModal
    // disconnect it.
    dialog.Disconnect();
    return false;
  }
  std::string base = dialog.filePath;
  // An extension is dropped whatever its case, so "Shot.VPB" ends as "Shot.vpb" and not
  // "Shot.VPB.vpb". A name of just ".vpb" is too short for the test and stays whole.
  if (base.size() > 4 && strcasecmp(base.c_str() + base.size() - 4, ".vpb") == 0) base.resize(base.size() - 4);
  dialog.filePath = base + ".vpb";
  dialog.pal = IsPalPreset(view->GetCurrentFrameBuffer()->GetRaster());
  const int width = 720, height = dialog.pal ? 576 : 480;
  bool done = WriteVpb(*view, base, width, height);
  if (done && dialog.ftpSave) {
    // The wait object lives to the end of this block and so spans the upload.
    ServerWait wait(g_window, "Waiting for the Quantel server...");
    done = dialog.Upload();
  }
  dialog.Disconnect();
  if (!done) {
    AskUser("Export to Quantel failed!", kQuantelExportCaption, MB_OK | MB_ICONWARNING);
    return false;
  }
  char text[600];
  std::snprintf(text, sizeof text, "Animation exported to %s\n", dialog.pictureName.c_str());
  if (g_window) g_window->statusBar()->showMessage(QString::fromStdString(text));
  return true;
}

void InstallProgramQuantelExchange(MainWindow& window) {
  g_window = &window;
  InstallQuantelDialogs();
  QAction* settings = AddCommandAction(window, MenuTitled(window, "&Config"), "&Quantel Interface", "QuantelInterface",
                                kQuantelInterfaceCommand);
  QObject::connect(settings, &QAction::triggered, &window, [] {
    CQuantelConfig dialog;
    dialog.DoModal();
  });
  QAction* import = AddCommandAction(window, MenuTitled(window, "&File"), "Import from &Quantel", "ImportFromQuantel",
                              kImportFromQuantelCommand);
  QObject::connect(import, &QAction::triggered, &window, [] {
    // The canvas fetches the picture from the store itself.
    CFTPImportDialog dialog(GetActiveCanvasView() ? [](const std::string& fileId) {
      // Looked up again, since the canvas seen when the dialog opened may be gone when a picture
      // is imported.
      CMfcglView* view = GetActiveCanvasView();
      return view != nullptr && view->ImportImageFile(fileId, "", CMfcglView::kSourceQuantel, false) != nullptr;
    } : CFTPImportDialog::CanvasImport());
    dialog.DoModal();
  });
  QAction* send = AddCommandAction(window, MenuTitled(window, "&File"), "Export to Q&uantel", "ExportToQuantel",
                            kExportToQuantelCommand);
  QObject::connect(send, &QAction::triggered, &window, [] { ExportCanvasToQuantel(); });
}

}  // namespace kesto
