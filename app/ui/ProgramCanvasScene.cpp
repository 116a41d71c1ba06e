/*
 * Provides the canvas with the colour dialog, an external file chooser, the preload time dialog
 * and the squeezeback panel. A single SceneHost holds the state: a borrowed colour dialog and the
 * function that shows it, both set through SetCanvasSceneColourDialog. The external chooser is a
 * separate process that hands its result back through a file, which is read and then deleted.
 */
#include "app/ui/ProgramCanvasScene.h"

#include <QApplication>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/KestoApp.h"
#include "app/ui/ProgramSqueezeBack.h"
#include "canvas/CanvasSceneHost.h"
#include "canvas/ui/MessagePreloadTimeView.h"
#include "elements/Background.h"
#include "properties/ColorDlg.h"

namespace kesto {

namespace {

constexpr const char* kOutsideDialogProgram = "IMEFileDialog";
constexpr const char* kOutsideDialogAnswer = "IMEImport.dat";
// POSIX keeps only the low 8 bits of an exit code, so -1 arrives as 255.
constexpr int kCancelledExit = 255;  // an exit code of -1

// Runs the outside dialog with the user interface still served; false when it could not run or
// ended with -1 (its cancel) or by a signal.
bool RunOutsideDialog(const std::filesystem::path& program) {
  QProcess process;
  process.setProgram(QString::fromStdString(program.string()));
  process.setArguments({QStringLiteral("GraphicFile")});
  QEventLoop loop;
  // Connected before the start so that an early end of the process is not missed.
  QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
  process.start();
  if (!process.waitForStarted()) return false;
  // If the process has already ended, its finished signal came before the loop ran, and entering
  // the loop now would wait forever.
  if (process.state() != QProcess::NotRunning) loop.exec();
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() != kCancelledExit;
}

class SceneHost : public ICanvasSceneHost {
public:
  bool HasColourDialog() const override { return m_dialog != nullptr && static_cast<bool>(m_show); }
  void SetColourDialogBackgroundMode(bool on) override {
    if (m_dialog) m_dialog->bStandalone = on;
  }
  void PrimeColourDialog(COLORREF colour, int32_t opacity, const CBackground* ramp) override {
    if (!m_dialog) return;
    // Without a ramp the dialog gets a plain colour and opacity, and its drawing case stays as it
    // was.
    m_dialog->SetColorOrRamp(colour, opacity, ramp ? &ramp->anchors : nullptr);
    if (ramp) m_dialog->nDrawCase = ramp->drawingCase;
  }
  void ShowColourDialog() override {
    if (m_show) m_show();
  }
  // Copies the dialog's present values; it does not tell whether the user confirmed them.
  bool GetColourDialogChoice(CanvasColourChoice* choice) const override {
    if (!m_dialog || !choice) return false;
    choice->solid = m_dialog->bSolidMode;
    choice->colour = m_dialog->Color();
    choice->transparency = m_dialog->transparency;
    choice->anchors = m_dialog->anchors;
    choice->drawingCase = m_dialog->nDrawCase;
    return true;
  }

  bool IsBasicLayout() const override {
    const CKestoApp* app = GetKestoApp();
    return app != nullptr && app->IsBasicWindowsOnly();
  }
  // The outside dialog is a program of the program folder; it writes the chosen file's copy as the
  // first line of its answer file in the user's documents folder.
  bool RunOutsideFileDialog(std::string* path, std::string* name) override {
    const CKestoApp* app = GetKestoApp();
    if (!app || !path || !name) return false;
    const std::filesystem::path program = std::filesystem::path(app->GetProgramFolder()) / kOutsideDialogProgram;
    std::error_code error;
    // The error code overload keeps a file system failure from throwing; it simply counts as no
    // program.
    if (!std::filesystem::exists(program, error) || !RunOutsideDialog(program)) return false;
    const std::filesystem::path answer =
        std::filesystem::path(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString()) /
        kOutsideDialogAnswer;
    std::ifstream in(answer);
    if (!in) return false;
    std::string line;
    std::getline(in, line);
    in.close();
    // Deleted once read, so a later run that writes no answer cannot pick up this one again.
    std::filesystem::remove(answer, error);
    if (line.size() > 1024) line.resize(1024);
    // getline removes only the line feed: a file holding "a.png" with a CR LF ending gives "a.png"
    // plus a carriage return, which is cut here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    *path = line;
    *name = "Graphic " + std::to_string(m_outsideCounter++);
    // An empty first line reports failure, but path and name have been overwritten and the counter
    // has moved on by then.
    return !path->empty();
  }

  bool RunPreloadTimeDialog(CMessagePreloadTime& values) override {
    return RunMessagePreloadTimeView(QApplication::activeWindow(), values);
  }

  bool HasSqueezeBackObject() const override { return HasProgramSqueezeBackPanel(); }
  void RunSqueezeBackDialog() override { RunProgramSqueezeBackPanel(); }

  // Not owned: whoever set it must clear it before the dialog state is destroyed.
  CColorDlg* m_dialog = nullptr;
  std::function<void()> m_show;
  int m_outsideCounter = 1;
};

SceneHost& Host() {
  static SceneHost host;
  return host;
}

}  // namespace

ICanvasSceneHost& ProgramCanvasSceneHost() { return Host(); }

void SetCanvasSceneColourDialog(CColorDlg* dialog, std::function<void()> show) {
  Host().m_dialog = dialog;
  Host().m_show = std::move(show);
}

}  // namespace kesto
