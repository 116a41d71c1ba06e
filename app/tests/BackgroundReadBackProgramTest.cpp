// A message whose background picture was stored without a path of its own (as older stations wrote a
// picture that came from no file), read back on the canvas: the picture is named after the scene it is
// the background of, "[Background:N]" with the scene's serial number, and when its pixels did not come
// with the message the missing-pictures box names it (before, it stood there nameless and unreported).

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>

#include <filesystem>
#include <string>
#include <vector>

#include "app/tests/OnAirProgram.h"
#include "document/TimelineDoc.h"
#include "elements/2DObjectPrimitive.h"
#include "platform/MainFrameMessages.h"
#include "scene/SceneElements.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

class BackgroundReadBackProgramTest : public testing::OnAirProgramTest {
protected:
  void Record() {
    QAction* record = nullptr;
    for (QAction* action : Window()->findChildren<QAction*>())
      if (action->text() == "&Record Message") record = action;
    ASSERT_NE(record, nullptr);
    record->trigger();
    QApplication::processEvents();
  }
};

TEST_F(BackgroundReadBackProgramTest, APictureWithoutAPathIsNamedAfterItsScene) {
  StartProgram("kesto-background-read-back");
  const fs::path picture = m_folder.Path() / "orange.png";
  QImage image(64, 48, QImage::Format_ARGB32);
  image.fill(QColor(255, 128, 0));
  ASSERT_TRUE(image.save(QString::fromStdString(picture.string()), "PNG"));

  const struct {
    const char* what;
    bool keepPath;  // false: the record stores the picture without its path
    int32_t number;
  } cases[] = {{"a picture from a file", true, 3}, {"a picture without a path", false, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(m_session->Canvas()->ImportBackgroundImage(picture.string(), 0, false));
    C2DObjectPrimitive* background = Document().GetActive2DObject();
    ASSERT_NE(background, nullptr);
    if (!c.keepPath) background->imagePath.clear();
    Document().SetMessageNumber(c.number);
    ASSERT_NO_FATAL_FAILURE(Record());
    ASSERT_TRUE(fs::is_regular_file(MessagePath(c.number)));

    const size_t boxes = m_prompt.Asked().size();
    ASSERT_NE(SendToFrame(msg::kReadMessage, WPARAM(c.number), 0), 0) << "message " << c.number << " does not read";
    C2DObjectPrimitive* read = Document().GetActive2DObject();
    ASSERT_NE(read, nullptr) << "the background did not come back";
    CSceneElements* record = Document().GetSceneGraph()->GetRecord();
    ASSERT_NE(record, nullptr);
    const std::string expected =
        c.keepPath ? picture.string() : "[Background:" + std::to_string(record->GetSerial()) + "]";
    EXPECT_EQ(read->imagePath, expected);
    std::vector<std::string> asked;
    for (size_t i = boxes; i < m_prompt.Asked().size(); ++i) asked.push_back(m_prompt.Asked()[i].text);
    if (c.keepPath) {
      EXPECT_TRUE(asked.empty()) << "a box came up: " << asked.front();
    } else {
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_NE(asked[0].find("could not be located"), std::string::npos) << asked[0];
      EXPECT_NE(asked[0].find(expected), std::string::npos) << asked[0];
    }
  }
}

}  // namespace
}  // namespace kesto
