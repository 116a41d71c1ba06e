// The canvas object without a canvas view and the helpers of its members: neutral answers, the pixel
// aspect as a fraction, the remote mouse point and the user resolution the canvas format writes.

#include "automation/CanvasProxy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/Registry.h"

namespace kesto {
namespace {

TEST(CanvasProxy, PixelAspectsAsFractions) {
  struct Case {
    double aspect;
    int32_t numerator, denominator;
  };
  // The expected fractions are the aspect rounded to five decimals over a power of ten, with
  // trailing zeros dropped: 0.8888888 becomes 88889/100000, 0.91 becomes 91/100, and 0.999999
  // rounds up to 1/1.
  const Case cases[] = {{0.9, 9, 10},   {1.0667, 10667, 10000}, {1.0, 1, 1},
                        {0.999999, 1, 1}, {1.2121, 12121, 10000}, {0.91, 91, 100},
                        {0.8888888, 88889, 100000}};
  for (const Case& c : cases)
    EXPECT_EQ(PixelAspectFraction(c.aspect), std::make_pair(c.numerator, c.denominator)) << c.aspect;
}

TEST(CanvasProxy, RemoteMousePointsScaleToTheClientArea) {
  // Each coordinate is multiplied by the client size and divided by the remote size: 100 * 1440 /
  // 720 = 200 across and 50 * 972 / 486 = 100 down. As in a Windows mouse message, x is in the low
  // word and y in the high word.
  const LPARAM point = RemoteMousePoint(1440, 972, 100, 50, 720, 486);
  EXPECT_EQ(point & 0xFFFF, 200);
  EXPECT_EQ((point >> 16) & 0xFFFF, 100);
  EXPECT_EQ(RemoteMousePoint(1000, 1000, 1, 1, 3, 3), LPARAM((333 << 16) | 333));
  // 2 * 1000 / 3 is 666.67 and gives 667, where plain integer division would give 666.
  EXPECT_EQ(RemoteMousePoint(1000, 1000, 2, 2, 3, 3), LPARAM((667 << 16) | 667));  // rounded
  // A remote size of zero in one direction gives 0 for the whole point, so nothing is divided by
  // zero.
  EXPECT_EQ(RemoteMousePoint(1000, 1000, 2, 2, 0, 3), 0);
}

TEST(CanvasProxy, WithoutAViewMembersAnswerNeutrally) {
  RepointCanvasObjects(nullptr);
  auto* canvas = new CActiveCanvasProxy();
  struct Case {
    const char* member;
    Variant expected;
  };
  // Neutral does not always mean zero: ClientToScreenX hands its argument back unchanged, and text
  // members give an empty text.
  const Case cases[] = {{"FrameCount", Variant(0)},          {"CurrentMessage", Variant("")},
                        {"Playing", Variant::Bool(false)},    {"Field", Variant(0)},
                        {"GetFrame", Variant(0)},             {"RenderToQuon", Variant::Bool(false)},
                        {"ClientToScreenX", Variant(17)},     {"MakeCurrent", Variant::Bool(false)}};
  for (const Case& c : cases) {
    Variant result;
    std::vector<Variant> args;
    if (std::string(c.member) == "ClientToScreenX") args = {Variant(17)};
    if (std::string(c.member) == "MakeCurrent") args = {Variant::Bool(true), Variant::Bool(false)};
    // Passing both flags lets one loop reach methods and properties alike, without the table
    // saying which is which.
    ASSERT_EQ(InvokeByName(canvas, c.member, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, &result), S_OK) << c.member;
    // The type is compared as well as the values, because a false boolean and an integer 0 both
    // read as 0 through I4.
    EXPECT_EQ(result.Type(), c.expected.Type()) << c.member;
    EXPECT_EQ(result.Str(), c.expected.Str()) << c.member;
    EXPECT_EQ(result.I4(), c.expected.I4()) << c.member;
  }
  Variant selection;
  ASSERT_EQ(InvokeByName(canvas, "Selection", DISPATCH_PROPERTYGET, {}, &selection), S_OK);
  // The call itself succeeds and yields an object variant holding a null pointer, so scripts get
  // "no object" and not an error.
  EXPECT_EQ(selection.DispatchValue(), nullptr);
  ASSERT_EQ(InvokeByName(canvas, "RemoteKey", DISPATCH_METHOD, {Variant(0x102), Variant(26), Variant(0), Variant(0)},
                         nullptr),
            S_OK);
  canvas->Release();
}

TEST(CanvasProxy, SetFormatWritesTheUserResolution) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kesto-canvas-format";
  // Removes what an interrupted earlier run may have left, so the values read below can only come
  // from this SetFormat call.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::filesystem::path before = Registry::Folder();
  // Registry access is redirected to the temporary folder, which keeps the test away from the
  // user's own settings. The previous folder is put back at the end, before this one is deleted.
  Registry::SetFolder(folder);
  auto* canvas = new CActiveCanvasProxy();
  ASSERT_EQ(InvokeByName(canvas, "SetFormat", DISPATCH_METHOD,
                         {Variant(1920), Variant(1080), Variant(25.0), Variant(1.0)}, nullptr),
            S_OK);
  canvas->Release();
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\User Resolution\\Plugin", &key), ERROR_SUCCESS);
  std::string value;
  // Everything is stored as text, with floating-point numbers at six decimals, so 25.0 reads
  // "25.000000". AspectGraphics is written too, although SetFormat gets no argument for it here.
  const std::pair<const char*, const char*> expected[] = {
      {"Width", "1920"}, {"Height", "1080"}, {"FPS", "25.000000"}, {"PixelAspect", "1.000000"}, {"AspectGraphics", "1"}};
  for (const auto& [name, text] : expected) {
    ASSERT_EQ(RegGetString(key, name, &value), ERROR_SUCCESS) << name;
    EXPECT_EQ(value, text) << name;
  }
  RegCloseKey(key);
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\User Resolution", &key), ERROR_SUCCESS);
  ASSERT_EQ(RegGetString(key, "Selected", &value), ERROR_SUCCESS);
  // The parent key's Selected value names the subkey that was just filled, which is what makes the
  // new resolution the chosen one.
  EXPECT_EQ(value, "Plugin");
  RegCloseKey(key);
  Registry::SetFolder(before);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kesto
