#include "app/ui/ProgramFiles.h"
#include "app/ui/ProgramDocuments.h"

#include <strings.h>

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "app/ui/MainWindow.h"
#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "assets_db/BrowserDatabase.h"
#include "assets_db/BrowserLock.h"
#include "browser/BrowserDoc.h"
#include "browser/BrowserFontStyles.h"
#include "browser/RecordDialogs.h"
#include "canvas/MfcglView.h"
#include "outside/mvttrans/MvtTransExport.h"
#include "scripting/MacroRecording.h"

namespace kesto {

ProgramFiles::ProgramFiles(MainWindow& main) : m_main(main) {
  SetApplicationFiles(this);
  SetFileDialogService(this);
}

ProgramFiles::~ProgramFiles() {
  if (&GetApplicationFiles() == this) SetApplicationFiles(nullptr);
  if (GetFileDialogService() == this) SetFileDialogService(nullptr);
}

std::optional<std::string> ProgramFiles::SelectFile(const FileDialogRequest& request) {
  QString filter = QString::fromStdString(request.description);
  // Qt reads the patterns between the brackets of a filter.
  if (!filter.contains('(')) filter += " (" + QString::fromStdString(request.pattern) + ")";
  QFileDialog::Options options;
  if (!request.promptOverwrite) options |= QFileDialog::DontConfirmOverwrite;
  const QString chosen =
      QFileDialog::getOpenFileName(&m_main, QString::fromStdString(request.title), QString(), filter, nullptr, options);
  if (chosen.isEmpty()) return std::nullopt;
  return chosen.toStdString();
}

bool ProgramFiles::IsDialogOpen() { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; }

void ProgramFiles::ShowFileOpenCommand() { m_main.ShowOpenCommand(); }

bool ProgramFiles::OpenDocument(const std::string& path, bool addAsNewScene) {
  (void)addAsNewScene;  // the main frame's read takes it from the open's mark
  QFileInfo info(QString::fromStdString(path));
  if (!info.isFile() || !info.isReadable()) return false;
  return OpenFileInProgram(m_main, info.absoluteFilePath().toStdString(), false, true);
}

void ProgramFiles::CloseChildWindow(const std::string& title) {
  QMdiArea* area = m_main.DocumentArea();
  if (area == nullptr) return;
  const QString wanted = QString::fromStdString(title);
  for (QMdiSubWindow* window : area->subWindowList()) {
    if (window->windowTitle().compare(wanted, Qt::CaseInsensitive) != 0) continue;
    window->close();
    return;
  }
}

bool ProgramFiles::ActivateWindow(const std::string& name) {
  // The layout windows by their record name first, then any window by its title.
  if (CKestoApp* app = GetKestoApp(); app != nullptr && app->ActivateLayoutWindow(name)) return true;
  const QString wanted = QString::fromStdString(name);
  if (QMdiArea* area = m_main.DocumentArea()) {
    for (QMdiSubWindow* window : area->subWindowList()) {
      if (window->windowTitle().compare(wanted, Qt::CaseInsensitive) != 0) continue;
      area->setActiveSubWindow(window);
      return true;
    }
  }
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->windowTitle().compare(wanted, Qt::CaseInsensitive) != 0) continue;
    window->show();
    window->raise();
    window->activateWindow();
    return true;
  }
  return false;
}

namespace {

// The style of that hot key, read from the preferences' font source and applied as the browser would
// apply it; false when no style has the key.
bool ApplyStyleOfHotKey(CMainFrame& frame, const std::string& key) {
  CFontStyleList styles;
  {
    CBrowserLock lock;
    CBrowserFontDatabase fonts;
    if (!fonts.OpenDSN(frame.GetFontDSN()) || !fonts.LoadFontStyles(styles, nullptr, true)) return false;
  }
  FontStyleRecord* style = nullptr;
  for (int i = 0; i < styles.GetSize() && style == nullptr; ++i)
    if (strcasecmp(styles.GetAt(i)->hotKey.c_str(), key.c_str()) == 0) style = styles.GetAt(i);
  if (style == nullptr) return false;
  CBrowserDoc source;
  CBrowserFontStyles(source).ApplyFontStyle(*style, true);
  return true;
}

// A colour key names Ctrl, optionally Shift, and one digit: the quick key of that index, the shifted
// range with Shift. Any other text names none.
std::optional<std::string> HotKeyOfColourKey(const std::string& text) {
  const QString key = QString::fromStdString(text);
  if (!key.contains(QLatin1String("ctrl"), Qt::CaseInsensitive)) return std::nullopt;
  int digit = -1;
  for (const QChar c : key) {
    if (!c.isDigit()) continue;
    if (digit >= 0) return std::nullopt;  // ten keys per range: one digit only
    digit = c.digitValue();
  }
  if (digit < 0 || digit > 9) return std::nullopt;
  return HotKeyChoiceFor(digit, key.contains(QLatin1String("shift"), Qt::CaseInsensitive));
}

}  // namespace

// The font quick key through the main frame (which records it, quoted, when the browser took it).
// Without a browser window the style of that key is read from the preferences' font source and
// applied as the browser would apply it.
void ProgramFiles::FontKey(const std::string& key) {
  CKestoApp* app = GetKestoApp();
  CMainFrame* frame = app != nullptr ? app->GetMainFrame() : nullptr;
  if (frame == nullptr) return;
  if (frame->GetBrowserFrame() != 0) {
    frame->ApplyFontKey(key);
    return;
  }
  if (!ApplyStyleOfHotKey(*frame, key)) return;
  if (frame->Messages().recordMacroLine) frame->Messages().recordMacroLine("Kesto.FontKey \"" + MacroQuoted(key) + "\"\r\n");
}

// The colour keys run the quick key of their index: the style whose hot key sits at that place.
bool ProgramFiles::ColorKey(const std::string& key) {
  CKestoApp* app = GetKestoApp();
  CMainFrame* frame = app != nullptr ? app->GetMainFrame() : nullptr;
  const std::optional<std::string> hotKey = HotKeyOfColourKey(key);
  if (frame == nullptr || !hotKey) return false;
  ApplyStyleOfHotKey(*frame, *hotKey);
  if (frame->Messages().recordMacroLine) frame->Messages().recordMacroLine("Kesto.ColorKey \"" + MacroQuoted(key) + "\"\r\n");
  return true;
}

bool ProgramFiles::ReadMorventMessage(const std::string& name, const std::string& text) {
  (void)text;  // the translator reads the message as its file holds it
  CMfcglView* view = GetActiveCanvasView();
  if (view == nullptr || name.empty()) return false;
  const QFileInfo file(QString::fromStdString(name));
  std::string folder = file.path().toStdString();
  if (file.path() == ".") {
    CKestoApp* app = GetKestoApp();
    CMainFrame* frame = app != nullptr ? app->GetMainFrame() : nullptr;
    if (frame != nullptr) folder = frame->GetMessagesDirectory();
  }
  return CMvtTransExport::ReadMorventMessage(view->Receiver(), folder, file.fileName().toStdString());
}

}  // namespace kesto
