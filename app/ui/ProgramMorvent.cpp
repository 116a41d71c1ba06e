/*
 * Connects the Morvent translator and the canvas's Morvent export to the main frame. Handlers on
 * the frame's receiver answer the translator's messages, and static callbacks supply the warning,
 * the palette question and the file dialog. The handlers and the warning callback hold the frame
 * by reference, so it must outlive them.
 */
#include "app/ui/ProgramMorvent.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <string>

#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "app/Preferences.h"
#include "canvas/MfcglView.h"
#include "outside/mvttrans/MvtTransExport.h"
#include "platform/MessageHub.h"
#include "platform/Prompt.h"

namespace kesto {

void InstallProgramMorvent(CMainFrame& frame) {
  MessageHub* hub = GetMessageHub();
  const ReceiverId main = frame.GetReceiver();
  // Without a hub or a receiver nothing at all is installed, the callbacks included.
  if (hub == nullptr || main == 0) return;
  hub->SetHandler(main, kMsgMvtOutputHeight, [&frame](Message& m) {
    CPreferences* preferences = frame.GetPreferences();
    const int lines = preferences ? preferences->GetInt("VIDEORES CY") : 486;
    // A setting of 486 or less, or no preferences, answers 486; a larger one, such as 1080,
    // answers 576.
    if (auto* height = reinterpret_cast<int32_t*>(m.lParam)) *height = lines > 486 ? 576 : 486;
    return LRESULT(1);
  });
  hub->SetHandler(main, kMsgMvtStatusText, [&frame](Message& m) {
    if (const auto* text = m.block.Get<std::string>()) frame.SetStatusText(*text);
    return LRESULT(1);
  });
  hub->SetHandler(main, kMsgMvtWarning, [&frame](Message& m) {
    const auto* text = m.block.Get<std::string>();
    // A missing or empty text shows no box and answers 0 instead of 1.
    if (text == nullptr || text->empty()) return LRESULT(0);
    frame.ShowMessageWarning(*text);
    return LRESULT(1);
  });
  SetMvtMainWindow(main);
  // The canvas's Morvent export asks and warns through the main window.
  CMfcglView::s_onMorventWarning = [&frame](const std::string& text) { frame.ShowMessageWarning(text); };
  CMfcglView::s_askUseMorventPalette = [] {
    return AskUser("Current Kesto palette does not match current Morvent palette\nWould you like to use the "
                   "current Morvent palette for export?",
                   "Kesto", unsigned(MB_YESNO) | MB_ICONWARNING) == IDYES;
  };
  // The translator's dialog: the message file an interactive translation reads.
  CMvtTransDlg::SetRunner([](CMvtTransDlg& dialog) {
    const QString file = QFileDialog::getOpenFileName(QApplication::activeWindow(), CMvtTransDlg::kCaption,
                                                      QString::fromStdString(dialog.folder),
                                                      "Morvent Messages (*.mvt);;All Files (*)");
    // Cancel leaves folder and name untouched. A picked "/msg/a.mvt" is split into "/msg" and
    // "a.mvt", and the next dialog opens in that folder.
    if (file.isEmpty()) return false;
    const QFileInfo info(file);
    dialog.folder = info.absolutePath().toStdString();
    dialog.name = info.fileName().toStdString();
    return true;
  });
  CKestoApp* app = GetKestoApp();
  // The translated characters are typed into the canvas view the translation runs on.
  CMfcglView::InstallMorventCharacterReceivers(app ? app->GetProgramFolder() : std::string());
}

}  // namespace kesto
