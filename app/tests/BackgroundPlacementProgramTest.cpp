// Tools > Background > Graphic File of the running program: the graphic file dialog offers the picture's
// placement ("Centered" or "Size to Fit"), the background takes the one chosen, and the dialog opens
// the next time on the placement chosen last, kept apart for the time the template bar is shown.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QRadioButton>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <string>

#include "app/tests/RunningProgram.h"
#include "app/ui/ProgramTemplateBar.h"
#include "app/ui/QtShell.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "elements/2DObjectPrimitive.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

constexpr UINT kGraphicFileBackground = 33259;

class BackgroundPlacementProgramTest : public testing::RunningProgramTest {
protected:
  struct Seen {
    bool opened = false;
    bool offered = false;   // both placements stand in the dialog
    bool centredFirst = false;
  };

  // Runs Graphic File, choosing `path` with the placement given; says what the dialog showed.
  Seen ChooseBackground(const std::string& path, bool centred) {
    Seen seen;
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, path, centred, &seen] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      timer->stop();
      timer->deleteLater();
      seen.opened = true;
      QRadioButton* centre = nullptr;
      QRadioButton* fit = nullptr;
      for (QRadioButton* button : dialog->findChildren<QRadioButton*>()) {
        if (button->text() == "&Centered") centre = button;
        if (button->text() == "&Size to Fit") fit = button;
      }
      seen.offered = centre != nullptr && fit != nullptr;
      if (seen.offered) {
        seen.centredFirst = centre->isChecked();
        (centred ? centre : fit)->setChecked(true);
      }
      dialog->selectFile(QString::fromStdString(path));
      static_cast<QDialog*>(dialog)->accept();
    });
    timer->start();
    QAction* action = m_shell->GetMainWindow()->CommandAction(kGraphicFileBackground);
    EXPECT_NE(action, nullptr);
    if (action != nullptr) action->trigger();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!seen.opened && std::chrono::steady_clock::now() < until)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!seen.opened) {
      timer->stop();
      timer->deleteLater();
    }
    return seen;
  }
  int32_t BackgroundDrawMode() {
    C2DObjectPrimitive* image = Document().GetActive2DObject();
    return image != nullptr ? image->drawMode : -2;
  }
};

TEST_F(BackgroundPlacementProgramTest, TheDialogOffersThePlacementAndKeepsItPerTemplateBarContext) {
  StartProgram("kesto_background_placement");
  const fs::path picture = m_folder.Path() / "back.png";
  QImage image(40, 30, QImage::Format_ARGB32);
  image.fill(Qt::blue);
  ASSERT_TRUE(image.save(QString::fromStdString(picture.string()), "PNG"));

  const struct {
    bool templateBar;
    bool choose;          // Centered, else Size to Fit
    bool expectCentredFirst;
    int32_t expectDrawMode;  // 1 centred, 0 sized to fit
  } steps[] = {
      {false, true, false, 1},   // a new program opens on Size to Fit
      {false, false, true, 0},   // Centered was kept
      {false, true, false, 1},
      {true, false, false, 0},   // the template bar's own value is still the first one
      {true, true, false, 1},
      {true, false, true, 0},    // ... and keeps what was chosen while it is shown
      {false, false, true, 0},   // the other context kept Centered meanwhile
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    const auto& step = steps[i];
    if (step.templateBar) ShowTemplateBar();
    else HideTemplateBar();
    ASSERT_EQ(IsTemplateBarShown(), step.templateBar) << "step " << i;
    const Seen seen = ChooseBackground(picture.string(), step.choose);
    ASSERT_TRUE(seen.opened) << "step " << i << ": no graphic file dialog";
    ASSERT_TRUE(seen.offered) << "step " << i << ": the dialog offers no placement";
    EXPECT_EQ(seen.centredFirst, step.expectCentredFirst) << "step " << i;
    EXPECT_EQ(BackgroundDrawMode(), step.expectDrawMode) << "step " << i;
  }
  HideTemplateBar();
}

}  // namespace
}  // namespace kesto
