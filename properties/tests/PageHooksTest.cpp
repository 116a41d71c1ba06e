// The pages that show the element or apply their edits themselves, as the properties view reaches
// them: the object effects page follows the current element, the message and playout pages apply with
// the scene document (the playout page alone in playout mode), a surface's texture source (a text
// window of the scene, a colour ramp, a file), and the "Modify Pause" dialog's ease on the scene.
#include "properties/tests/PageFixture.h"

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "elements/2DObjectPrimitive.h"
#include "elements/3DObjectPrimitive.h"
#include "outside/velmar2dcg/Dib.h"
#include "properties/PageHooks.h"
#include "properties/SurfacePageData.h"
#include "scene/tests/SceneFakes.h"
#include "text2d/EmbeddedMedia.h"
#include "text2d/Window2D.h"

namespace kesto::page_testing {
namespace {

// The object effects page as the view sees it.
class ElementPage : public CPlaceholderPage, public IElementPage {
public:
  ElementPage() : CPlaceholderPage(StylePage::ObjectEffects) {}
  // Keeps only the address, for comparison; the element stays with its node.
  void SetElement(CPrimitive* element) override { shown = element; }
  void ReloadFromElement() override { ++reloads; }
  CPrimitive* shown = nullptr;
  int reloads = 0;
};

// The message and playout pages: count their applies and the document they were given.
class ApplyPage : public CPlaceholderPage, public ISceneApplyPage {
public:
  explicit ApplyPage(StylePage page) : CPlaceholderPage(page) {}
  // Records the address on every call, so a test sees both how often the page applied and with
  // which document.
  void ApplyWithSceneDoc(CTimelineDoc& document) override { applied.push_back(&document); }
  std::vector<CTimelineDoc*> applied;
};

// The font and effects-style pages as the view loads them: which text window their samples show.
class FontPage : public CPlaceholderPage, public IStyleFontPage {
public:
  explicit FontPage(StylePage page) : CPlaceholderPage(page) {}
  void LoadFromDocument(CStyleDoc&) override { ++loads; }
  void CommitToStyle(LOGFONTA&, EFFPAR&) override {}
  void SetSampleTextWindow(CWindow2D* window) override { sampleWindow = window; }
  // The odd start value differs from null, so a test can tell a page that was handed no window
  // from a page that was not called. It is only compared, not followed.
  CWindow2D* sampleWindow = reinterpret_cast<CWindow2D*>(1);  // not set yet
  int loads = 0;
};

class PageHooksTest : public PageFixture {
protected:
  void SetUp() override {
    SetStylePageMaker(StylePage::ObjectEffects, [](StylePage, CStyleView&) -> std::unique_ptr<IStylePage> {
      return std::make_unique<ElementPage>();
    });
    for (StylePage page : {StylePage::Message, StylePage::Playout})
      SetStylePageMaker(page, [](StylePage kind, CStyleView&) -> std::unique_ptr<IStylePage> {
        // One maker serves both pages, because the kind it is called with is passed on to the page
        // it makes.
        return std::make_unique<ApplyPage>(kind);
      });
    for (StylePage page : {StylePage::Font, StylePage::EffectsStyle})
      SetStylePageMaker(page, [](StylePage kind, CStyleView&) -> std::unique_ptr<IStylePage> {
        return std::make_unique<FontPage>(kind);
      });
    // The base SetUp comes last: it creates and initialises the view, and the makers above must be
    // registered by then for the view to get these pages.
    PageFixture::SetUp();
  }
  ElementPage& Effects() { return PageOf<ElementPage>(StylePage::ObjectEffects); }
  ApplyPage& Applying(StylePage page) { return PageOf<ApplyPage>(page); }
};

// Walks the page through three states: a first element, a second one, then no current node. The
// element pointer must follow at each step, since the page keeps it without owning it.
TEST_F(PageHooksTest, TheEffectsPageFollowsTheCurrentElementAndLetsGoWithoutOne) {
  auto* first = new TestElement(TypeWavefront, Kind3DObject, 1);
  auto* second = new TestElement(Type2DObject, Kind3DObject, 1);
  CNode* a = Add("a", first);
  CNode* b = Add("b", second);
  Select(a);
  doc->NotifyViews(nullptr, kHintSelectNode, a);
  EXPECT_EQ(Effects().shown, first);
  const int reloads = Effects().reloads;
  // Compares two truths rather than expecting a reload: the element is always handed over, but
  // controls can only be refilled once the page has a window.
  EXPECT_EQ(reloads > 0, view->GetPage(StylePage::ObjectEffects)->WindowExists())
      << "the controls are reloaded exactly when the page's window exists";
  Select(b);
  doc->NotifyViews(nullptr, kHintSelectNode, b);
  EXPECT_EQ(Effects().shown, second);
  doc->SetCurrentNode(nullptr, nullptr);
  // The loader is called directly here, since clearing the current node is followed by no
  // selection hint in this test.
  loader.UpdatePages(*view, true, nullptr);
  EXPECT_EQ(Effects().shown, nullptr) << "no current node: the page keeps no element that may be deleted";
  EXPECT_EQ(Render().GetElement(), nullptr);
}

// Selecting a text window must reach both sample pages and the browser; selecting a box must clear
// the samples without asking the browser again.
TEST_F(PageHooksTest, TheFontSamplesShowTheSelectedTextWindowAndTheBrowserItsFont) {
  auto* window = new CWindow2D();
  CNode* text = Add("title", window);
  CNode* box = Add("box", new TestElement(TypeWavefront, Kind3DObject, 1));
  Select(text);
  doc->NotifyViews(nullptr, kHintSelectNode, text);
  for (StylePage page : {StylePage::Font, StylePage::EffectsStyle})
    EXPECT_EQ(PageOf<FontPage>(page).sampleWindow, window) << int(page);
  // An assertion rather than an expectation, because the next lines index the first entry.
  ASSERT_EQ(host.browserFonts.size(), 1u) << "the asset browser is asked to show the window's font";
  EXPECT_EQ(host.browserFonts[0].first, std::string(styleDoc.StyleFont().lfFaceName));
  EXPECT_FALSE(host.browserFonts[0].second) << "a TrueType face without a bitmap font goes by its identifier";
  Select(box);
  doc->NotifyViews(nullptr, kHintSelectNode, box);
  for (StylePage page : {StylePage::Font, StylePage::EffectsStyle})
    EXPECT_EQ(PageOf<FontPage>(page).sampleWindow, nullptr) << int(page) << ": the samples let go of the window";
  // The count is still 1 from the text window, so the box caused no second request.
  EXPECT_EQ(host.browserFonts.size(), 1u);
}

// Each row sends one page edit through the view and checks two effects: whether the page applied
// with the document, and whether the colour target moved.
TEST_F(PageHooksTest, TheMessageAndPlayoutPagesApplyWithTheSceneDocument) {
  struct Case {
    const char* what;
    StylePage page;
    bool playout;
    bool applied;
    int32_t colourTarget;  // -1: left as it was
  };
  // The two pages differ in both effects. The playout page applies in either mode and sets the
  // target to 5; the message page applies only outside playout mode and leaves the target alone.
  const Case cases[] = {
      {"message page", StylePage::Message, false, true, -1},
      {"playout page", StylePage::Playout, false, true, 5},
      {"playout page in playout mode", StylePage::Playout, true, true, 5},
      {"message page in playout mode", StylePage::Message, true, false, -1},
  };
  for (const Case& c : cases) {
    host.playout = c.playout;
    // Starting from 0 makes a change visible: a row with -1 must still read 0 afterwards, a
    // playout row must read 5.
    doc->SetColourTargetPage(0);
    ApplyPage& page = Applying(c.page);
    // The same page object serves two rows, so applies from the earlier row have to be dropped.
    page.applied.clear();
    view->OnPageEdit(&page, 0);
    ASSERT_EQ(page.applied.size(), c.applied ? 1u : 0u) << c.what;
    if (c.applied) {
      EXPECT_EQ(page.applied[0], doc.get()) << c.what;
    }
    EXPECT_EQ(doc->GetColourTargetPage(), c.colourTarget < 0 ? 0 : c.colourTarget) << c.what;
  }
  host.playout = false;
  // The host still points at the scene here; only the style document loses its source. That is
  // enough to stop the apply, so the document passed to the page depends on this source.
  styleDoc.SetStyleSource(nullptr);
  Applying(StylePage::Playout).applied.clear();
  view->OnPageEdit(&Applying(StylePage::Playout), 0);
  EXPECT_TRUE(Applying(StylePage::Playout).applied.empty()) << "nothing applies without a scene document";
}

// A textured element that records its texture-source attributes and the pictures handed to it.
class TexturedElement : public TestElement {
public:
  // Two surfaces: the tests use part 2, the last one, and the surface page then holds three
  // records, indices 0 to 2.
  TexturedElement() : TestElement(TypeWavefront, Kind3DObject, 2) {}
  using TestElement::GetDoubleValue;
  using TestElement::SetDoubleValue;
  bool SetIntValue(int32_t id, int32_t part, int32_t value, int32_t) override {
    // Appends instead of overwriting, so that repeated sets of one attribute stay in order and
    // LastInt can pick the final one.
    ints.push_back({id, part, value});
    return true;
  }
  bool SetTextValue(int32_t id, int32_t part, const char* value, int32_t) override {
    // Only attribute 22, the source name, is kept. Other text attributes are accepted and dropped,
    // so the caller sees success.
    if (id == 22) names[part] = value;
    return true;
  }
  // The source kind and name as set, so that the scene finds the object a layer shows.
  bool GetIntValue(int32_t id, int32_t part, int32_t* out, int32_t layer) override {
    const int32_t value = LastInt(id, part);
    // Answers for the source kind on layer 0 alone. The -1 that LastInt gives for an unset
    // attribute becomes a failure here and is not passed off as a kind.
    if (id != 14 || layer != 0 || value < 0 || out == nullptr) return false;
    *out = value;
    return true;
  }
  bool GetTextValue(int32_t id, int32_t part, std::string* out, int32_t layer) override {
    auto it = names.find(part);
    // Same rule as for the kind: a part without a name reports failure, so the scene does not
    // search for an object with an empty name.
    if (id != 22 || layer != 0 || it == names.end() || out == nullptr) return false;
    *out = it->second;
    return true;
  }
  bool SetObjectValue(int32_t id, int32_t part, void* value, int32_t) override {
    // Size and one pixel are copied out during the call, so the checks do not depend on how long
    // the caller keeps the picture.
    if (id == 32 && value != nullptr) {
      const auto* picture = static_cast<CDib*>(value);
      pictureSize = {picture->Width(), picture->Height()};
      // The middle of a 512 by 512 picture, the size the test expects.
      pictureCentre = picture->PixelAt(256, 256);
      picturePart = part;
    }
    // Copied by value, so the comparison with the page's record holds even after the caller's
    // structure is gone.
    if (id == 33 && value != nullptr) ramp = *static_cast<const LayerAnchors*>(value);
    return true;
  }
  // The last value set of an integer attribute of a part; -1 when none was set.
  int32_t LastInt(int32_t id, int32_t part) const {
    int32_t value = -1;
    // Runs through the whole list without stopping, because a later match must replace an earlier
    // one: sets of 4 and then 0 give 0.
    for (const auto& set : ints)
      if (set[0] == id && set[1] == part) value = set[2];
    return value;
  }
  std::vector<std::array<int32_t, 3>> ints;
  std::map<int32_t, std::string> names;
  SIZE pictureSize{0, 0};
  uint32_t pictureCentre = 0;
  int32_t picturePart = -1;
  std::optional<LayerAnchors> ramp;
};

// The channel's off-screen path: counts the object textures it is asked to draw.
class SnapshotChannel : public kesto::testing::FakeChannel {
public:
  // Reports success without drawing. What matters is which node is drawn into which node and part.
  bool SnapshotToLayerWithPBuffer(CNode* source, CNode* target, int32_t part, int32_t) override {
    snapshots.push_back({source, target, part});
    return true;
  }
  struct Snapshot {
    CNode* source;
    CNode* target;
    int32_t part;
  };
  std::vector<Snapshot> snapshots;
};

// Gives the channel a view without a drawing context, so the test needs no graphics device.
class TrivialCanvasView : public ICanvasView {
public:
  bool HasContext() const override { return false; }
  bool MakeContextCurrent(bool) override { return false; }
};

// Changes the source of surface 2 on the page, lets one edit carry it to the element, and compares
// everything the element, the channel and the views received with the row's expectations.
TEST_F(PageHooksTest, ATextureSourceReachesTheSurfaceByItsKind) {
  TrivialCanvasView canvasView;
  SnapshotChannel channel;
  channel.view = &canvasView;
  struct Case {
    const char* what;
    int32_t kind;
    bool channel;
    int32_t finalKind;  // attribute 14 at the end; -1: not set
    bool picture, ramp, named, hint;
  };
  // The scene finds this node by name: the text-window row uses "caption" as its source name.
  CNode* window = Add("caption", new TestElement(TypeWindow2D, KindTextWindow, 1));
  // The two ramp rows differ only in the channel. With one, kind 4 stays and picture, ramp and
  // name arrive; without one, the kind ends at 0 and none of them do. The file row sets no kind on
  // the element and shows up only as a surface hint.
  const Case cases[] = {
      {"a text window of the scene", 3, true, 3, false, false, true, false},
      {"a colour ramp the surface takes", 4, true, 4, true, true, true, false},
      {"a colour ramp without a view to take it", 4, false, 0, false, false, false, false},
      {"an image file", 1, true, -1, false, false, false, true},
  };
  for (const Case& c : cases) {
    Scene().SetChannel(c.channel ? &channel : nullptr);
    // A new element for each row starts with empty records, so an attribute seen below was set in
    // this row.
    auto* element = new TexturedElement;
    CNode* node = Add(c.what, element);
    Select(node);
    doc->NotifyViews(nullptr, kHintSelectNode, node);
    auto& surface = PageOf<CSurfacePropPage>(StylePage::Surface);
    // Checked before the page's records are indexed with 2 below.
    ASSERT_EQ(surface.records.size(), 3u) << c.what;
    surface.currentSurface = 2;
    SurfaceSettings& r = surface.records[2];
    r.sourceKind = c.kind;
    r.sourceName = c.kind == 3 ? "caption" : std::string(c.what) + " source";
    // Selecting the node has already run the page and the scene; only snapshots drawn by the edit
    // may count.
    channel.snapshots.clear();
    // Every anchor gets the same opaque red, so the centre pixel must be red however the ramp runs
    // between them.
    for (Anchor& anchor : r.anchors.m_Anchors) {
      anchor.m_Color = 0x0000FF;  // red
      anchor.m_Alpha = 255;
      anchor.m_Enabled = 1;
    }
    r.drawingCase = dcPlain;
    // Drops the hints sent by adding and selecting the node, which would otherwise hide a missing
    // or surplus hint of the edit.
    hints.hints.clear();
    const size_t undos = UndoCount();
    // The lines above only fill the page's record; this call is what sends it on to the element.
    surface.Edit(13);
    EXPECT_EQ(element->LastInt(14, 2), c.finalKind) << c.what;
    if (c.kind == 3 || c.kind == 4) {
      // Kinds 3 and 4 replace the texture, so attribute 21 must have been set to 0 on this part;
      // -1 would mean it was not touched.
      EXPECT_EQ(element->LastInt(21, 2), 0) << c.what << ": the old texture goes";
    }
    EXPECT_EQ(element->pictureSize.cx, c.picture ? 512 : 0) << c.what;
    if (c.picture) {
      EXPECT_EQ(element->pictureSize.cy, 512) << c.what;
      EXPECT_EQ(element->picturePart, 2) << c.what;
      // The mask removes the top byte, leaving the colour alone: 0x0000FF, as set in the anchors.
      EXPECT_EQ(element->pictureCentre & 0xFFFFFFu, 0x0000FFu) << c.what << ": the ramp's colour is drawn";
    }
    if (c.kind == 3) {
      ASSERT_EQ(channel.snapshots.size(), 1u) << c.what << ": the scene draws the window into the surface";
      EXPECT_EQ(channel.snapshots[0].source, window) << c.what;
      EXPECT_EQ(channel.snapshots[0].target, node) << c.what;
      EXPECT_EQ(channel.snapshots[0].part, 2) << c.what;
    }
    EXPECT_EQ(element->ramp.has_value(), c.ramp) << c.what;
    if (c.ramp) {
      EXPECT_TRUE(element->ramp->anchors == r.anchors) << c.what;
    }
    EXPECT_EQ(element->names.count(2) == 1, c.named) << c.what;
    if (c.named) {
      EXPECT_EQ(element->names[2], r.sourceName) << c.what;
    }
    // The surface number travels in the upper 16 bits, so surface 2 must arrive as 2 << 16 plus
    // the hint.
    EXPECT_EQ(hints.Saw((2u << 16) + kHintSurface), c.hint) << c.what;
    EXPECT_FALSE(hints.Saw(kHintLightColour)) << c.what << ": a source change sends no colour hint";
    EXPECT_EQ(UndoCount(), undos) << c.what << ": the test element records no change";
  }
  // The channel and its view are locals of this test while the scene lives until TearDown, so the
  // scene has to let go of them here.
  Scene().SetChannel(nullptr);
}

// A movie that plays into a picture of its own.
class PlayingMovie : public TestElement, public IEmbeddedMovie {
public:
  PlayingMovie() : TestElement(TypeMovie, Kind3DObject, 1) {}
  void SetMovieOptions(const std::string&, const std::array<bool, 8>&) override {}
  void SetMovieRange(int32_t, int32_t, int32_t) override {}
  void SetPreload(bool, bool) override {}
  bool LoadMovie(int32_t) override { return true; }
  // Returns the address of a member, so the picture stays valid exactly as long as the movie
  // element.
  C2DObjectPrimitive* GetImageElement() override { return &picture; }
  void SetInvertAlpha(bool) override {}
  bool RefreshTexture() override { return true; }
  C2DObjectPrimitive picture;
};

// The surface page works on the movie's inner picture, yet the values it shows and changes belong
// to the movie's node.
TEST_F(PageHooksTest, AMoviesSurfaceIsThePictureItPlaysInto) {
  auto* movie = new PlayingMovie;
  CNode* node = Add("movie", movie);
  node->SetKey(Transparency, 0, 30.0, ModeDefault, true);
  Select(node);
  doc->NotifyViews(nullptr, kHintSelectNode, node);
  auto& surface = PageOf<CSurfacePropPage>(StylePage::Surface);
  EXPECT_EQ(surface.element, &movie->picture);
  ASSERT_FALSE(surface.records.empty());
  // Opacity is the rest to 100: transparency 30 on the node is shown as 70, and the 40 entered
  // below comes back as transparency 60.
  EXPECT_DOUBLE_EQ(surface.records[0].materialAlpha, 70.0) << "the picture is flat: its opacity follows the frame";
  surface.currentSurface = 0;
  surface.records[0].materialAlpha = 40.0;
  surface.Edit(5);
  EXPECT_DOUBLE_EQ(Value(node, Transparency), 60.0) << "the picture's transparency is keyed on the movie's node";
}

// Follows one dialog result to two places: the pause key on the events node and the ease on the
// keys of the other nodes. A second result must overwrite both.
TEST_F(PageHooksTest, ThePauseDialogKeysThePauseAndHandsItsEaseToTheScene) {
  CNode* box = Add("box", new TestElement(TypeWavefront, Kind3DObject, 1));
  Select(box);
  view->OnFrameChange(1, 0);
  Loop().pauseEnabled = true;
  int32_t kind = 0, length = 0;
  EXPECT_FALSE(Loop().GetPauseEase(kind, length)) << "no pause key yet";

  // A timed pause with a curve ease of 12 frames.
  ASSERT_TRUE(Loop().TakePauseDialog(2, 75, 0, 4, 12));
  // With create false the call only looks the node up, so finding one proves that the dialog's
  // pause made it.
  bool create = false;
  CNode* events = Scene().GetEventsNode(&create, std::string());
  ASSERT_NE(events, nullptr);
  int32_t enabled = 0, type = 0, timeout = 0;
  ASSERT_TRUE(events->GetPause(0, &enabled, &type, &timeout));
  EXPECT_EQ(type, 2);
  // Type 2 takes its time-out from the dialog's second number, 75.
  EXPECT_EQ(timeout, 75);
  ASSERT_TRUE(Loop().GetPauseEase(kind, length));
  EXPECT_EQ(kind, 4);
  EXPECT_EQ(length, 12);
  int32_t boxLength = 0, boxMode = 0, previous = 0;
  // The box has had a key at frame 0 since Add, so there is a key for the ease to change.
  ASSERT_TRUE(box->GetKeyFrame(0, XPosition, &boxLength, &boxMode, &previous));
  EXPECT_EQ(boxMode, 4) << "the other nodes take the ease on all their parameters";
  EXPECT_EQ(boxLength, 12);

  // A GPI pause: the GPI number is its time-out; no curve: the nodes' ease is reset.
  ASSERT_TRUE(Loop().TakePauseDialog(3, 0, 7, 0, 0));
  // The node found earlier is read again: the second dialog changes its pause key at the same
  // place.
  ASSERT_TRUE(events->GetPause(0, &enabled, &type, &timeout));
  EXPECT_EQ(type, 3);
  // Type 3 takes the dialog's third number, 7, where type 2 used the second; the second is 0 here,
  // so a mix-up would show.
  EXPECT_EQ(timeout, 7);
  // The page keeps the number as well, in a field of its own.
  EXPECT_EQ(Loop().type3Timeout, 7);
  ASSERT_TRUE(box->GetKeyFrame(0, XPosition, &boxLength, &boxMode, &previous));
  // Tests only that the curve is gone and leaves open which mode replaces it.
  EXPECT_NE(boxMode, 4) << "the reset takes the curve off the other nodes";
}

}  // namespace
}  // namespace kesto::page_testing
