// HTML browser documents: the title rule, the stored placements, and what a preview window does as the
// timeline moves.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/HTMLBrowserDoc.h"
#include "control/ITVEventView.h"
#include "elements/ITVEventPrimitive.h"
#include "platform/Profile.h"

namespace kesto::testing {
namespace {

class FakeWindow : public IHTMLBrowserWindow {
public:
  void Navigate(const std::string& address) override {
    // The list keeps each address in order, so a test can see a repeated navigation, while
    // `current` holds only the last one.
    navigated.push_back(address);
    current = address;
  }
  std::string CurrentAddress() const override { return current; }
  void SetTitle(const std::string& text) override { title = text; }
  void GetPlacement(int32_t& x, int32_t& y, int32_t& w, int32_t& h) const override {
    x = rect[0], y = rect[1], w = rect[2], h = rect[3];
  }
  void Place(int32_t x, int32_t y, int32_t w, int32_t h) override { rect[0] = x, rect[1] = y, rect[2] = w, rect[3] = h; }
  std::vector<std::string> navigated;
  std::string current;
  std::string title;
  // Holds x, y, width and height in that order.
  int32_t rect[4] = {0, 0, 0, 0};
};

TEST(HTMLBrowserDoc, TitlesAndPlacementsFollowThePreviewFlag) {
  FakeWindow window;
  CHTMLBrowserDoc plain(&window);
  // Without the preview flag the title is the bare address until the page supplies a title of its
  // own.
  plain.SetURL("file:///pages/a.htm");
  EXPECT_EQ(window.title, "file:///pages/a.htm");
  plain.SetPageTitle("Vote Now");
  EXPECT_EQ(plain.GetTitle(), "Vote Now");
  EXPECT_EQ(plain.GetITVView(), nullptr);

  // The document reads its placement from the window when it is saved, so the rectangle only has
  // to be set before SaveWindow.
  window.rect[0] = 30, window.rect[1] = 40, window.rect[2] = 500, window.rect[3] = 400;
  CHTMLBrowserDoc preview(&window);
  // The flag is set before the address, so that the title made from the address can carry the
  // preview prefix.
  preview.SetITV(true);
  preview.SetURL("/pages/b.htm");
  preview.SaveWindow(3);
  // The slot number is part of the section name: slot 3 is kept under HtmlView3.
  EXPECT_EQ(GetProfileInt("HtmlView3", "IsITV", 0), 1);
  EXPECT_EQ(GetProfileString("HtmlView3", "URL", ""), "/pages/b.htm");

  // A new window knows nothing, so its title, size and address must all come from the profile.
  FakeWindow again;
  CHTMLBrowserDoc restored(&again);
  restored.RestoreWindow(3);
  EXPECT_TRUE(restored.IsITV());
  EXPECT_NE(restored.GetITVView(), nullptr);
  EXPECT_EQ(again.title, "ITV - /pages/b.htm");
  EXPECT_EQ(again.rect[2], 500);
  // Comparing the whole list also shows that restoring navigates once only.
  EXPECT_EQ(again.navigated, std::vector<std::string>{"/pages/b.htm"});
}

TEST(HTMLBrowserDoc, APreviewShowsTheEventAtExactlyTheFrameOnce) {
  SetMessageHub(nullptr);
  CITVEventView panel;
  CITVEventPrimitive element;
  CITVEvent a;
  a.linkUrl = "http://a";
  element.AddEvent(a, 10);
  CITVEvent b;
  // The transport chooses the address shown: 1 gives the base page, while the first event keeps
  // the default and gives its link.
  b.transport = 1;
  b.basePage = "/pages/b.htm";
  element.AddEvent(b, 20);
  CHTMLBrowserView view;
  view.itv = true;
  // The view fetches the element and the panel through these callbacks. Both objects are declared
  // before the view and so outlive it.
  view.findEventElement = [&] { return &element; };
  view.findEventView = [&] { return &panel; };
  // The result is the address to go to, and an empty one means stay. The same call also fills the
  // event panel.
  EXPECT_EQ(view.OnFrameChange(10), "http://a");
  EXPECT_EQ(panel.transA.linkUrl, "http://a");
  EXPECT_EQ(view.OnFrameChange(10), "") << "the same frame twice navigates once";
  EXPECT_EQ(view.OnFrameChange(11), "") << "no event at exactly that frame";
  EXPECT_EQ(view.OnFrameChange(20), "/pages/b.htm");
  EXPECT_EQ(panel.transportIndex, 1);
  // Without an event panel nothing changes.
  view.findEventView = [] { return static_cast<CITVEventView*>(nullptr); };
  // Frame 10 has an event and differs from the last frame, 20, so only the missing panel can
  // explain the empty result.
  EXPECT_EQ(view.OnFrameChange(10), "");
}

}  // namespace
}  // namespace kesto::testing
