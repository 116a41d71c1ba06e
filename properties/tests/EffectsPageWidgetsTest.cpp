// The face and edge page's window over its model: the component list and the fill button's files (a
// file the page asks for is taken once, a file the button takes by itself becomes the texture).
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>

#include <cstdlib>
#include <string>

#include "properties/EffectsStylePage.h"
#include "properties/StyleDoc.h"
#include "properties/StyleView.h"
#include "properties/ui/EffectsPropPageWidget.h"
#include "properties/ui/EffectsStylePageWidget.h"
#include "widgets/FillButton.h"

namespace kesto {
namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "effects_page_widgets_tests";
  static char* argv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QApplication* app = qApp != nullptr ? qApp : new QApplication(argc, argv);
  return *app;
}

// The file dialog answers with one file and counts how often it was asked.
class OneFile : public IFillButtonServices {
public:
  std::string ChooseFile(QWidget*, const std::string&) override {
    ++asked;
    return file;
  }
  bool LoadPicture(const std::string&, QImage& picture, std::string&) override {
    picture = QImage(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    return true;
  }
  std::string file;
  int asked = 0;
};

// The page's host asks the widget's fill button for a file, as the program's does.
class ButtonHost : public IEffectsStylePageHost {
public:
  std::string PickTexture() override {
    CFillButton* button = widget->FillButton();
    button->State().Path.clear();
    button->SetFillType(1);
    widget->SetPicking(true);
    const bool chosen = button->BrowseFile();
    widget->SetPicking(false);
    return chosen ? button->State().Path : std::string();
  }
  EffectsStylePageWidget* widget = nullptr;
};

TEST(EffectsStylePageWidgetTest, FilesOfTheFillButtonBecomeTheComponentsTexture) {
  App();
  OneFile files;
  files.file = "/textures/wood.png";
  SetFillButtonServices(&files);
  CStyleDoc doc;
  ButtonHost host;
  CEffectsStylePage page(nullptr, &host);
  page.SetStyleDoc(&doc);
  page.CreateWindow();
  EffectsStylePageWidget widget(page);
  host.widget = &widget;
  EXPECT_EQ(widget.Components()->count(), int(page.Rows().size()));
  EXPECT_EQ(widget.Components()->item(0)->text(), "Face");

  // "B&itmap" without a known texture asks once for a file.
  page.OnFillKind(true);
  EXPECT_EQ(files.asked, 1);
  EXPECT_EQ(doc.StyleEffects().FaceTexture(), "/textures/wood.png");
  EXPECT_EQ(doc.StyleEffects().m_HasTexture[0], 1);

  // A file the button takes by itself (a drop) goes straight into the record.
  widget.FillButton()->State().Path = "/textures/stone.png";
  emit widget.FillButton()->fileChanged();
  EXPECT_EQ(files.asked, 1);
  EXPECT_EQ(doc.StyleEffects().FaceTexture(), "/textures/stone.png");
  SetFillButtonServices(nullptr);
}

}  // namespace
}  // namespace kesto
