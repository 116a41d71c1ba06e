// The style's RGB bitmap font across message reads in the running program: a read over a scene just
// read holds the style's font aside while that scene goes, and gives it back, whether the new message
// reads or not.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/tests/OnAirProgram.h"
#include "document/TimelineDoc.h"
#include "outside/velmar2dcg/BitmapFontRecord.h"
#include "playout/FrameBuffer.h"

namespace kesto::testing {
namespace {

class ReadStyleFontProgram : public OnAirProgramTest {
protected:
  void SetUp() override { StartProgram("kesto-read-style-font"); }

  QAction* FileItem(const QString& text) {
    for (QAction* menu : Window()->menuBar()->actions())
      if (menu->text() == "&File" && menu->menu())
        for (QAction* action : menu->menu()->actions())
          if (action->text() == text) return action;
    return nullptr;
  }
};

TEST_F(ReadStyleFontProgram, ReadsInARowKeepTheStylesBitmapFont) {
  // An empty scene as message 21; message 22 is a scene message by its kind that does not read.
  Document().SetMessageNumber(21);
  QAction* record = FileItem("&Record Message");
  ASSERT_NE(record, nullptr);
  record->trigger();
  QApplication::processEvents();
  ASSERT_TRUE(std::filesystem::is_regular_file(MessagePath(21)));
  {
    std::ofstream broken(MessagePath(22), std::ios::binary);
    const char bytes[] = {0, 0, 0, 0, 'n', 'o', ' ', 's', 'c', 'e', 'n', 'e'};
    broken.write(bytes, sizeof bytes);
  }
  auto* font = new BitmapFontRecord("RGB Read");
  Document().GetStyleEffects().SetBitmapFontPointer(font);

  // Each second read follows the first before the canvas draws again, as a playlist's or a remote's
  // reads do: the scene it replaces is the one just read.
  struct Case {
    const char* name;
    int32_t second;
  };
  const Case cases[] = {{"a read over a read scene", 21}, {"a read that fails over a read scene", 22}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QAction* read = FileItem("Rea&d Message");
    ASSERT_NE(read, nullptr);
    Document().SetMessageNumber(21);
    read->trigger();
    Document().SetMessageNumber(c.second);
    read->trigger();
    EXPECT_EQ(Document().GetStyleEffects().GetBitmapFontPointer(), font) << "the style lost its bitmap font";
    QApplication::processEvents();
  }
  Document().GetStyleEffects().SetBitmapFontPointer(nullptr);
  font->Release();
}

}  // namespace
}  // namespace kesto::testing
