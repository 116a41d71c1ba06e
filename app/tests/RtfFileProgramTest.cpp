// A text file of RTF read into a text window in the running program: a file in the messages folder is
// read, one outside the program's folders is refused.

#include <fstream>

#include "app/tests/RunningProgram.h"
#include "text2d/Window2D.h"

namespace kesto::testing {
namespace {

class RtfFileProgramTest : public RunningProgramTest {};

TEST_F(RtfFileProgramTest, TextFilesAreReadOnlyFromTheProgramsFolders) {
  StartProgram("rtf-file");
  const std::filesystem::path inside = m_messages / "headline.rtf";
  const std::filesystem::path outside = m_folder.Path() / "elsewhere.rtf";
  std::ofstream(inside) << "{\\rtf1 Inside}";
  std::ofstream(outside) << "{\\rtf1 Outside}";
  CWindow2D window(CWindow2D::kText);
  ASSERT_EQ(window.SetRtfText(0, 2, 1, inside.string().c_str()), S_OK);
  EXPECT_EQ(window.Engine().DLObject().GetWideText(), u"Inside");
  EXPECT_EQ(window.SetRtfText(0, 2, 1, outside.string().c_str()), E_INVALIDARG);
  EXPECT_EQ(window.Engine().DLObject().GetWideText(), u"Inside") << "a refused file changes nothing";
}

}  // namespace
}  // namespace kesto::testing
