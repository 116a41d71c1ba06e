// The texture pool of the running program: pictures stored under Windows names are found under the
// main frame's root, never above it, and texture work on a thread without a context borrows the
// canvas's.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/MainFrame.h"
#include "app/tests/RunningProgram.h"
#include "app/ui/MemoryOutput.h"
#include "app/ui/SceneSession.h"
#include "canvas/MfcglView.h"
#include "elements/2DObjectPrimitive.h"
#include "gl_resources/textures/PoolServices.h"
#include "platform/PngFile.h"
#include "render_device/GL.h"

namespace kesto {
namespace {

class TexturePoolHost : public testing::RunningProgramTest {
protected:
  void SetUp() override { StartProgram("kesto-texture-pool"); }

  // A green picture at a path under the main frame's root.
  void WritePicture(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    std::vector<uint8_t> pixels(32 * 32 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
      pixels[i + 1] = 255;
      pixels[i + 3] = 255;
    }
    ASSERT_TRUE(WriteRgbaPng(file, pixels.data(), 32, 32));
  }

  bool Open(const std::string& name) {
    CMfcglView* canvas = m_session->Canvas();
    const bool wasCurrent = canvas->GetWindowContext() != nullptr && canvas->GetWindowContext()->IsCurrent();
    canvas->MakeCurrent();
    C2DObjectPrimitive image;
    const bool opened = image.OpenImage(name, true);
    canvas->ReleaseCurrent(wasCurrent);
    return opened;
  }
};

TEST_F(TexturePoolHost, StoredWindowsNamesOpenUnderTheRootOnly) {
  const std::filesystem::path root = m_frame->GetPaths().Root();
  ASSERT_FALSE(root.empty());
  WritePicture(root / "c" / "Pictures" / "green.png");
  // The same picture one folder above the root: a stored name may not reach it.
  WritePicture(root.parent_path() / "outside.png");
  struct Case {
    const char* name;
    bool opens;
  };
  for (const Case& c : {Case{"C:\\Pictures\\green.png", true}, Case{"\\Pictures\\green.png", true},
                        Case{"C:\\..\\outside.png", false}, Case{"C:\\Pictures\\..\\..\\..\\outside.png", false}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Open(c.name), c.opens);
  }
}

TEST_F(TexturePoolHost, AThreadWithoutAContextBorrowsTheCanvasContext) {
  bool borrowed = false, hadContext = true;
  std::thread worker([&] {
    hadContext = GL(-1)->GetCurrentContext() != nullptr;
    gl::BorrowedContext context;
    borrowed = context.Borrowed() && context.Device()->GetCurrentContext() != nullptr;
  });
  worker.join();
  EXPECT_FALSE(hadContext);
  EXPECT_TRUE(borrowed) << "no canvas context to borrow";
}

}  // namespace
}  // namespace kesto
