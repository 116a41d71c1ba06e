// The effects page (available and active lists by element type, add and remove, the particle presets,
// the refusals, image effects, the settings pane and the key buttons), the colour-shift and edge-rays
// settings, and the face and edge page writing the style record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "elements/2DObjectPrimitive.h"
#include "elements/tests/ImageSceneTest.h"
#include "elements/3DObjectPrimitive.h"
#include "effects/ImageEffect.h"
#include "gl_resources/effects/ColorShiftShader.h"
#include "gl_resources/effects/EdgeRays.h"
#include "gl_resources/effects/ParticleSystem.h"
#include "gl_resources/shaders/GLSLProgram.h"
#include "platform/testing/EglContext.h"
#include "properties/EffectSettingsDlgs.h"
#include "properties/EffectsPropPage.h"
#include "properties/EffectsStylePage.h"
#include "properties/StyleDoc.h"
#include "properties/StyleView.h"
#include "scene/AnimParam.h"
#include "scene/KeyTrack.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/ObjectEffect.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

// ---------------------------------------------------------------------------------------------------
// The effects page

class FramedElement : public CPrimitive {
public:
  // The type id is what the page reads to decide which effects to offer. The frame is a public
  // field, so a test moves time by setting it and then calling the page again.
  explicit FramedElement(int32_t type) { typeId = type; }
  int32_t GetCurrentFrame() override { return frame; }
  int32_t frame = 0;
};

// The image counterpart of the element above. Its type id stays at the base class's value unless a
// test sets it, as the image effect test does with Type2DObject.
class FramedImage : public C2DObjectPrimitive {
public:
  int32_t GetCurrentFrame() override { return frame; }
  int32_t frame = 0;
};

// A pane that records what it was bound to.
class RecordedPane : public IEffectSettingsPane {
public:
  // The list belongs to the host and is written to only here, so a pane that outlives its host no
  // longer needs it.
  explicit RecordedPane(int id, std::vector<int>* made) : m_id(id) { made->push_back(id); }
  int Template() const override { return m_id; }
  const void* BoundEffect() const override { return m_effect; }
  // Keeps the bare pointer for comparison in the tests; the pane does not own the effect.
  void Bind(void* effect, bool) override { m_effect = effect; }
  void MoveTo(int, int) override {}
  void Show() override { m_shown = true; }
  void Hide() override { m_shown = false; }
  bool IsShown() const override { return m_shown; }

private:
  int m_id;
  void* m_effect = nullptr;
  bool m_shown = false;
};

class PageHost : public IEffectsPageHost {
public:
  // A canvas exists as soon as a test sets a target. Tests that leave it null run the page without
  // one.
  bool HasCanvas() override { return target != nullptr; }
  // Reports success in both directions and remembers the last request, so a test can tell whether
  // the page released the context after using it.
  bool MakeCanvasCurrent(bool on) override {
    current = on;
    return true;
  }
  bool IsCanvasCurrent() override { return current; }
  C2DObjectPrimitive* ImageEffectTarget() override { return target; }
  void RepaintCanvas() override { ++repaints; }
  void NotifyEffectsChanged(CPrimitive*) override { ++notices; }
  void UpdateTimeDisplay(int32_t frame) override { frames.push_back(frame); }
  void ShowMessage(const std::string& text, bool warning) override { messages.emplace_back(text, warning); }
  // The page owns the pane it gets back. The template id is also noted in panes by the
  // constructor.
  std::unique_ptr<IEffectSettingsPane> MakePane(int id) override { return std::make_unique<RecordedPane>(id, &panes); }

  C2DObjectPrimitive* target = nullptr;
  bool current = false;
  int repaints = 0, notices = 0;
  std::vector<int32_t> frames;
  std::vector<std::pair<std::string, bool>> messages;
  std::vector<int> panes;
};

// An element of a type on a node that spans frames 0 to 100.
struct Placed {
  // Takes an element made with new and puts it on a node. The reference added here keeps the node
  // alive until the destructor releases it; the tests do not delete the element themselves.
  explicit Placed(CPrimitive* made) : element(made) {
    node = new CNode(element, nullptr, true);
    node->AddRef();
    // Frame 100 is the end of the span, so a test leaves the span by setting a larger frame.
    node->SetOutFrame(100, false, false);
  }
  ~Placed() { CNode::Release(node); }
  CPrimitive* element;
  CNode* node;
};

// Gives the first row with exactly this name, or -1, so a result of 0 or more doubles as a test
// for presence.
int IndexOf(const std::vector<std::string>& rows, const std::string& name) {
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i] == name) return int(i);
  return -1;
}

class EffectsPageTest : public ::testing::Test {
protected:
  // The page makes image effects through an installed creator, so it has to be in place before a
  // test adds one.
  void SetUp() override { InstallImageEffectCreator(); }
  // The panes are static to the page class and would otherwise carry over into the next test,
  // along with their pointers to effects of this one.
  void TearDown() override { CEffectsPropPage::DestroyPanes(); }
  // Selects the available row of a name and adds it.
  void Add(CEffectsPropPage& page, const std::string& name) {
    const int row = IndexOf(page.Available(), name);
    // An ASSERT here leaves just this helper. The calling test goes on, so its own checks must
    // still hold up against an effect that was not added.
    ASSERT_GE(row, 0) << name;
    page.OnAvailableSelected(row);
    // One button serves for both adding and removing. Selecting an available row has to switch it
    // to add mode, or the call below would take an active effect away.
    ASSERT_TRUE(CEffectsPropPage::AddMode());
    page.OnAddRemove();
  }
  PageHost host;
};

TEST_F(EffectsPageTest, TheAvailableListFollowsTheElementType) {
  struct Case {
    int32_t type;
    size_t count;
    bool edgeBorder, colourShift, ripple, glow;
  };
  // The text window has 30 names against the 29 of an image and is the one type here with "Edge -
  // Border". "Color Shift" is expected for none of these types. A group gets an empty list, which
  // also passes the check for sorted order.
  const Case cases[] = {
      {TypeCharacter3D, 15, false, false, false, true}, {TypeWavefront, 15, false, false, false, true},
      {Type3DTemplate, 15, false, false, false, true},  {TypePositionalLight, 10, false, false, false, true},
      {TypeSpotLight, 10, false, false, false, true},   {Type2DObject, 29, false, false, true, true},
      {TypeMovie, 29, false, false, true, true},        {TypeWindow2D, 30, true, false, true, true},
      {TypeGroup, 0, false, false, false, false},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> names = AvailableEffectNames(c.type);
    EXPECT_EQ(names.size(), c.count) << c.type;
    EXPECT_EQ(IndexOf(names, "Edge - Border") >= 0, c.edgeBorder) << c.type;
    EXPECT_EQ(IndexOf(names, "Color Shift") >= 0, c.colourShift) << c.type;
    EXPECT_EQ(IndexOf(names, "Ripple") >= 0, c.ripple) << c.type;
    EXPECT_EQ(IndexOf(names, "Glow") >= 0, c.glow) << c.type;
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << c.type;
  }
  EXPECT_EQ(IndexOf(AvailableEffectNames(Type2DObject), "Static"), -1);
}

TEST_F(EffectsPageTest, OutsideTheNodesSpanNothingIsOfferedButTheActiveListStays) {
  auto* element = new FramedElement(TypeSpotLight);
  Placed placed(element);
  CEffectsPropPage page(&host);
  page.SetElement(element);
  page.Refresh();
  Add(page, "Fire");
  ASSERT_EQ(page.Active().size(), 1u);
  // The node ends at frame 100, so 500 is outside its span. The refresh then empties the available
  // list, while the active one still shows what the element carries.
  element->frame = 500;
  page.Refresh();
  EXPECT_TRUE(page.Available().empty());
  EXPECT_EQ(page.Active(), std::vector<std::string>{"Fire"});
}

TEST_F(EffectsPageTest, FireAndSmokeAddsTwoParticleSystemsAndRemoveTakesThemOneByOne) {
  auto* element = new FramedElement(TypePositionalLight);
  Placed placed(element);
  CEffectsPropPage page(&host);
  page.SetElement(element);
  page.Refresh();
  Add(page, "Fire + Smoke");
  // Object effects are numbered from 1 while the page's rows count from 0: fire is effect 1 in row
  // 0, smoke is effect 2 in row 1.
  ASSERT_EQ(element->GetObjectEffectCount(), 2);
  auto* fire = dynamic_cast<gl::CParticleSystem*>(element->GetObjectEffect(1));
  auto* smoke = dynamic_cast<gl::CParticleSystem*>(element->GetObjectEffect(2));
  ASSERT_TRUE(fire && smoke);
  EXPECT_EQ(fire->m_nPreset, 0);
  EXPECT_EQ(smoke->m_nPreset, 3);
  EXPECT_FLOAT_EQ(fire->m_fSize, 0.075f);
  EXPECT_EQ(smoke->m_nCount, 200);
  // Two systems are added by one click, but the host is notified once for the whole step.
  EXPECT_EQ(host.notices, 1);
  EXPECT_EQ(page.Active().size(), 2u);
  EXPECT_EQ(page.ActiveIndex(), 1);  // the new row
  EXPECT_FALSE(CEffectsPropPage::AddMode());
  EXPECT_EQ(page.AddRemoveText(), kRemoveButtonText);
  EXPECT_EQ(CEffectsPropPage::CurrentObjectEffect(), smoke);
  // Each system keyed all its parameters at the current frame.
  EXPECT_EQ(fire->Records().count(0), 1u);

  // Selecting an active row puts the button into remove mode for that row. Row 0 is effect 1, the
  // fire.
  page.OnActiveSelected(0);
  page.OnAddRemove();
  ASSERT_EQ(element->GetObjectEffectCount(), 1);
  // The remaining effects close up, so smoke moves from number 2 to number 1.
  EXPECT_EQ(element->GetObjectEffect(1), smoke);
  EXPECT_EQ(host.notices, 2);
}

TEST_F(EffectsPageTest, EachRefusalHasItsCondition) {
  testing::EglContext gl(16, 16);
  ASSERT_TRUE(gl.Ok()) << gl.Error();
  // A 3D model drawn as triangle strips takes no sketch or edge rays.
  auto* model = new C3DObjectPrimitive;
  model->typeId = TypeWavefront;
  // The strips do not shorten the available list. "Edge Rays" can still be selected, and the
  // refusal comes when the button is pressed.
  model->strips = 1;
  Placed placedModel(model);
  CEffectsPropPage page(&host);
  page.SetElement(model);
  page.Refresh();
  Add(page, "Edge Rays");
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].first,
            "Currently, the effect Edge Rays may not be used on meshes \noptimized to use triangle strips.");
  // The second part of a recorded message is the warning flag.
  EXPECT_TRUE(host.messages[0].second);
  EXPECT_EQ(model->GetObjectEffectCount(), 0);

  // A parent with a "Metallic Paint" shader refuses "Toon" below it; the same name refuses itself.
  auto* parent = new FramedElement(TypeGroup);
  Placed placedParent(parent);
  auto* child = new FramedElement(TypeWavefront);
  Placed placedChild(child);
  // The check for incompatible shaders climbs from the element's node to its parent, so the two
  // nodes must be linked for the parent's shader to count.
  placedChild.node->SetParent(placedParent.node);
  // A local object that the elements merely point to. Both pointers have to be cleared before the
  // test ends.
  CGLSLProgram program;
  program.SetName("Metallic Paint");
  parent->shaderProgram = &program;
  page.SetElement(child);
  page.Refresh();
  Add(page, "Toon");
  EXPECT_EQ(host.messages.back().first, "This effect is not compatible with Metallic Paint");
  // Now the element itself has the shader, and adding the same name again meets a different
  // refusal from the one for a parent's shader.
  child->shaderProgram = &program;
  Add(page, "Metallic Paint");
  EXPECT_EQ(host.messages.back().first, "Only one instance of this effect may be applied.");
  EXPECT_EQ(child->GetObjectEffectCount(), 0);
  // The program is destroyed before the two placed nodes are released, because locals go in
  // reverse order. Clearing the pointers keeps the elements from pointing at a destroyed program.
  child->shaderProgram = nullptr;
  parent->shaderProgram = nullptr;
  // Undoes the link between the nodes before either of them is released.
  placedChild.node->SetParent(nullptr);

  // "Edge - Border" only on a text window.
  auto* image = new FramedImage;
  Placed placedImage(image);
  page.SetElement(image);
  page.Refresh();
  page.OnAvailableSelected(0);
  // Offered only to text windows, so it is asked for by name on another element.
  const std::vector<std::string> names = AvailableEffectNames(TypeWindow2D);
  EXPECT_GE(IndexOf(names, "Edge - Border"), 0);
  EXPECT_EQ(IndexOf(page.Available(), "Edge - Border"), -1);
}

TEST_F(EffectsPageTest, AnEffectWhoseSetUpFailsLeavesTheListUnchanged) {
  // Without a GL context the glow shader cannot make its programs.
  auto* element = new FramedElement(TypeSpotLight);
  Placed placed(element);
  CEffectsPropPage page(&host);
  page.SetElement(element);
  page.Refresh();
  // The name is offered and both checks in the helper pass. The failure shows only afterwards, as
  // an effect that was not attached.
  Add(page, "Glow");
  EXPECT_EQ(element->GetObjectEffectCount(), 0);
  EXPECT_TRUE(page.Active().empty());
  // With no active rows there is no selection, which the page reports as -1.
  EXPECT_EQ(page.ActiveIndex(), -1);
}

TEST_F(EffectsPageTest, AnImageEffectGoesToTheCanvasTargetAndIsRemovedAgain) {
  auto* image = new FramedImage;
  image->typeId = Type2DObject;
  Placed placed(image);
  // This both makes the host report a canvas and names the image that receives the effect.
  host.target = image;
  CEffectsPropPage page(&host);
  page.SetElement(image);
  page.Refresh();
  Add(page, "Ripple");
  C2DObjectEffect* effect = image->GetEffect();
  ASSERT_NE(effect, nullptr);
  EXPECT_STREQ(ImageEffectName(effect->GetTypeId()), "Ripple");
  // Adding the effect has also turned culling off on the image.
  EXPECT_EQ(image->cullFace, 0);
  EXPECT_FALSE(host.current);  // the context was released again
  ASSERT_FALSE(page.Active().empty());
  EXPECT_EQ(page.Active().back(), "Ripple");
  // The image effect takes the last row of the active list and becomes the selected one.
  EXPECT_EQ(page.ActiveIndex(), int(page.Active().size()) - 1);
  EXPECT_EQ(CEffectsPropPage::CurrentImageEffect(), effect);
  // Its EffectPct keys are on the node: the key buttons move between them.
  CNodeAnimation* animation = placed.node->GetAnimation();
  ASSERT_NE(animation, nullptr);
  // The search starts after the given frame, so this yields the first key beyond 0. Together with
  // the step back to 0 further down it shows a key at the start and one at this later frame.
  const int32_t last = animation->NextKeyFrame(EffectPct, 0);
  ASSERT_GT(last, 0);
  image->frame = 0;
  page.OnNextKey();
  ASSERT_EQ(host.frames.size(), 1u);
  EXPECT_EQ(host.frames[0], last);
  // The host merely records the frame it is told to show. The test has to move the element itself
  // before it asks for the previous key.
  image->frame = last;
  page.OnPrevKey();
  EXPECT_EQ(host.frames.back(), 0);
  // The settings pane of its template shows below the key controls.
  ASSERT_NE(CEffectsPropPage::ImagePane(), nullptr);
  EXPECT_EQ(CEffectsPropPage::ImagePane()->Template(), 412);
  EXPECT_TRUE(page.KeyControlsShown());

  page.OnRemove();
  EXPECT_EQ(image->GetEffect(), nullptr);
  // Starting from -1 the search would find a key at frame 0 too, so a result of -1 means the
  // channel has no keys left.
  EXPECT_EQ(animation->NextKeyFrame(EffectPct, -1), -1);
  EXPECT_EQ(CEffectsPropPage::ImagePane(), nullptr);
  EXPECT_EQ(IndexOf(page.Active(), "Ripple"), -1);
}

// A text window shows the image effect of the 2D image that links to it (the image's texture row names
// the window's node); the key buttons move between the keys on the image's node.
TEST_F(EffectsPageTest, ATextWindowShowsTheEffectOfTheImageLinkedToIt) {
  // The link between window and image is looked up in the scene by name, so the nodes have to be
  // in a scene here instead of standing alone.
  CSceneGraph scene(false, nullptr);
  auto* window = new FramedElement(TypeWindow2D);
  auto* windowNode = new CNode(window, &scene, true);
  windowNode->SetName("Caption");
  windowNode->SetOutFrame(100, false, false);
  scene.AddNode(windowNode, nullptr, -1, false);
  // An image without a linking texture name. It makes sure that being an image in the same scene
  // is not enough to be matched.
  auto* other = new FramedImage;
  auto* otherNode = new CNode(other, &scene, true);
  otherNode->SetName("Other");
  scene.AddNode(otherNode, nullptr, -1, false);
  CEffectsPropPage page(&host);
  page.SetElement(window);
  page.Refresh();
  EXPECT_EQ(ResolveTextLinks(&scene, windowNode), nullptr);
  EXPECT_TRUE(page.Active().empty());

  auto* image = new FramedImage;
  // The part after the dot is the name of the window's node: "ImgEffect.Caption" links to the node
  // "Caption".
  image->SetImageName("ImgEffect.Caption");
  auto* imageNode = new CNode(image, &scene, true);
  imageNode->SetName("Caption");
  imageNode->SetOutFrame(100, false, false);
  scene.AddNode(imageNode, nullptr, -1, false);
  EXPECT_EQ(ResolveTextLinks(&scene, windowNode), imageNode);
  EXPECT_EQ(ResolveTextLinks(&scene, otherNode), nullptr);
  int32_t ripple = 0;
  // Finds the type id through the table of names, so the test does not depend on its number.
  for (const ImageEffectEntry& entry : ImageEffectEntries())
    if (std::string(entry.name) == "Ripple") ripple = entry.typeId;
  C2DObjectEffect* effect = CreateImageEffect(ripple, nullptr);
  ASSERT_NE(effect, nullptr);
  // The effect is attached and keyed by hand instead of through the page, which is opened on the
  // window and must find the effect through the link.
  image->AttachImageEffect(effect);
  effect->SetNodeKeys(nullptr, 0);
  page.Refresh();
  ASSERT_EQ(page.Active().size(), 1u);
  EXPECT_EQ(page.Active()[0], "Ripple");
  EXPECT_EQ(CEffectsPropPage::CurrentImageEffect(), effect);
  // The keys are read from the image's node, although the page was given the window.
  const int32_t last = imageNode->GetAnimation()->NextKeyFrame(EffectPct, 0);
  ASSERT_GT(last, 0);
  page.OnNextKey();
  ASSERT_FALSE(host.frames.empty());
  EXPECT_EQ(host.frames.back(), last);
}

TEST_F(EffectsPageTest, TheSettingsPaneFollowsTheSelectedEffectAndKeyButtonsOnlyMoveForGlowAndParticles) {
  auto* element = new FramedElement(TypeWavefront);
  Placed placed(element);
  CEffectsPropPage page(&host);
  page.SetElement(element);
  // Set before the effects are added, because adding a particle system keys it at the current
  // frame. The fire therefore gets its key at 10.
  element->frame = 10;
  page.Refresh();
  Add(page, "Fire");
  Add(page, "Edge Rays");
  ASSERT_EQ(page.Active(), (std::vector<std::string>{"Fire", "Edge Rays"}));
  ASSERT_NE(CEffectsPropPage::ObjectPane(), nullptr);
  EXPECT_EQ(CEffectsPropPage::ObjectPane()->Template(), 10013);
  // The effect added last is selected, so the pane is bound to effect 2, the edge rays.
  EXPECT_EQ(CEffectsPropPage::ObjectPane()->BoundEffect(), element->GetObjectEffect(2));
  element->frame = 0;
  page.OnNextKey();  // edge rays: nothing
  EXPECT_TRUE(host.frames.empty());
  page.OnActiveSelected(0);
  EXPECT_EQ(CEffectsPropPage::ObjectPane()->Template(), 595);
  // Row 0 is effect 1. Changing the row changes both the kind of pane and the effect it is bound
  // to.
  EXPECT_EQ(CEffectsPropPage::ObjectPane()->BoundEffect(), element->GetObjectEffect(1));
  page.OnNextKey();
  ASSERT_EQ(host.frames.size(), 1u);
  // From frame 0 the next key of the fire is at 10, the frame at which it was added.
  EXPECT_EQ(host.frames[0], 10);
  // Selecting an available row keeps the first active row selected as well.
  page.OnAvailableSelected(0);
  EXPECT_EQ(page.ActiveIndex(), 0);
  // The active row stays selected, but the button now adds. What it does depends on the list used
  // last and not on whether an active row is marked.
  EXPECT_TRUE(CEffectsPropPage::AddMode());
  EXPECT_EQ(page.AddRemoveText(), kAddButtonText);
}

// ---------------------------------------------------------------------------------------------------
// Colour shift and edge rays

TEST(EffectSettingsTest, ColourShiftWritesOnlyWithAnElementAndNotOnPaint) {
  // A shader without an element. The dialog must not write to it, even though its own value
  // differs.
  gl::CColorShiftShader loose(nullptr);
  CColorShiftDlg dialog(&loose);
  int repaints = 0;
  dialog.repaintCanvas = [&] { ++repaints; };
  dialog.SaturationBias = 120;
  EXPECT_FALSE(dialog.BeforeMessage(0x0200));
  // Starting from -1 shows that GetBiases really fills the value in: the 0 expected below cannot
  // be left over from here.
  int32_t saturation = -1, luminance = -1;
  loose.GetBiases(&saturation, &luminance);
  EXPECT_EQ(saturation, 0);

  auto* element = new FramedElement(Type2DObject);
  Placed placed(element);
  gl::CColorShiftShader bound(element);
  dialog.Bind(&bound);
  // Loading after the new binding brings in the values of this shader, so the 120 from the first
  // part does not leak into the second.
  dialog.Load();
  dialog.SaturationBias = -80;
  // A change is pending during all three messages. Painting and losing the focus leave it pending,
  // and the next message writes it and returns true.
  EXPECT_FALSE(dialog.BeforeMessage(kPanePaintMessage));
  EXPECT_FALSE(dialog.BeforeMessage(kPaneKillFocusMessage));
  EXPECT_TRUE(dialog.BeforeMessage(0x0200));
  bound.GetBiases(&saturation, &luminance);
  EXPECT_EQ(saturation, -80);
  // One repaint for the whole test: the unbound shader and the two skipped messages caused none.
  EXPECT_EQ(repaints, 1);
}

class EdgeRaysDlgTest : public ::testing::Test {
protected:
  void SetUp() override {
    element = new FramedElement(TypeWavefront);
    placed = std::make_unique<Placed>(element);
    rays = new gl::CEdgeRays(element);
    // The element takes ownership here; rays stays as a plain pointer for the tests and is valid
    // as long as the element is.
    element->AddObjectEffect(std::unique_ptr<CObjectEffect>(rays));
    element->frame = 10;
    rays->m_fRed = 1, rays->m_fGreen = 0, rays->m_fBlue = 0, rays->m_fAlpha = 0.5f;
    // The key lands on the element's current frame, 10, and not on the argument 0. That is why
    // frame 5 counts as before the first key and frame 20 as after it.
    rays->SetKeyFrame(0);
    dialog.Bind(rays);
  }
  // What the record at a frame keys: colour, intensity.
  std::pair<bool, bool> KeyedAt(int32_t frame) {
    // Held in a local so that the iterator below stays valid.
    const auto records = rays->Records();
    auto it = records.find(frame);
    if (it == records.end()) return {false, false};
    // Values of -999 or less mark a channel without a key. Red stands for the whole colour, alpha
    // for the intensity. A frame without a record gives false for both.
    return {it->second.red > -999.0f, it->second.alpha > -999.0f};
  }
  FramedElement* element = nullptr;
  std::unique_ptr<Placed> placed;
  gl::CEdgeRays* rays = nullptr;
  CEdgeRaysDlg dialog;
};

TEST_F(EdgeRaysDlgTest, KeysOnlyWhatChanged) {
  // Past the key at 10, so the dialog is enabled and shows the values that key holds: pure red and
  // an intensity of 0.5.
  element->frame = 20;
  dialog.Load();
  EXPECT_EQ(dialog.Colour, RGB(255, 0, 0));
  EXPECT_NEAR(dialog.Intensity, 0.5, 1e-6);
  EXPECT_FALSE(dialog.Store());  // nothing changed
  EXPECT_EQ(KeyedAt(20), std::make_pair(false, false));

  dialog.Colour = RGB(128, 0, 0);
  EXPECT_TRUE(dialog.Store());
  // A record now exists at 20, but its intensity is left unkeyed because the dialog still showed
  // the value it had loaded.
  EXPECT_EQ(KeyedAt(20), std::make_pair(true, false));

  element->frame = 30;
  // Loading again makes the current values the ones to compare with, so the new intensity is the
  // sole difference at frame 30.
  dialog.Load();
  dialog.Intensity = 0.6;
  EXPECT_TRUE(dialog.Store());
  EXPECT_EQ(KeyedAt(30), std::make_pair(false, true));
  EXPECT_FALSE(dialog.BeforeMessage(kPanePaintMessage));
}

TEST_F(EdgeRaysDlgTest, BeforeTheFirstKeyOnlyTheColourButtonIsEnabledAndEditsAreIgnored) {
  // The first key is at 10, so there is nothing yet at frame 5 that an edit could build on.
  element->frame = 5;
  dialog.Load();
  EXPECT_FALSE(dialog.ControlsEnabled);
  EXPECT_FALSE(dialog.IntensityEnabled);
  EXPECT_TRUE(dialog.ColourButtonEnabled);
  dialog.Colour = RGB(0, 0, 255);
  EXPECT_FALSE(dialog.Store());
  // The refused edit leaves no record behind and does not touch the effect's live colour either.
  EXPECT_EQ(rays->Records().count(5), 0u);
  EXPECT_FLOAT_EQ(rays->m_fBlue, 0.0f);
}

TEST_F(EdgeRaysDlgTest, UseLightColorIsTheEffectsFlagAndKeysNothing) {
  element->frame = 20;
  dialog.Load();
  EXPECT_FALSE(dialog.UseLightColour);
  dialog.SetUseLightColour(true);
  EXPECT_TRUE(rays->m_bUseLightColor);
  EXPECT_EQ(KeyedAt(20), std::make_pair(false, false));
  // A second dialog on the same effect reads the flag through Load, which shows that it is kept in
  // the effect and not in the dialog.
  CEdgeRaysDlg other(rays);
  other.Load();
  EXPECT_TRUE(other.UseLightColour);
  other.SetUseLightColour(false);
  EXPECT_FALSE(rays->m_bUseLightColor);
}

// ---------------------------------------------------------------------------------------------------
// The face and edge page

class CountingSample : public IFontSample {
public:
  // Keeps the last font and effects it was given and counts the call, so a test can check that an
  // edit redraws the sample exactly once.
  void RenderSample(const LOGFONTA& font, const EFFPAR& effects, const std::string*) override {
    ++renders;
    m_font = font;
    m_effects = effects;
  }
  const LOGFONTA& GetSampleFont() const override { return m_font; }
  const EFFPAR& GetSampleEffects() const override { return m_effects; }
  void Invalidate() override {}
  int renders = 0;

private:
  LOGFONTA m_font{};
  EFFPAR m_effects;
};

class StyleHost : public IEffectsStylePageHost {
public:
  void ShowMessage(const std::string& text, const std::string& caption) override { messages.emplace_back(text, caption); }
  void SendApplyToMainWindow() override { ++applies; }
  // Records which dialog was asked for: true for the face, false for the edges.
  void OpenColourDialog(bool face) override { dialogs.push_back(face); }
  // An empty answer stands for a file choice that was cancelled.
  std::string PickTexture() override { return picked; }
  std::vector<std::pair<std::string, std::string>> messages;
  std::vector<bool> dialogs;
  std::string picked;
  int applies = 0;
};

// The record's bytes at an offset.
template <class T>
T At(const EFFPAR& e, size_t offset) {
  T value;
  // Copying the bytes reads a value at any alignment. The caller has to choose a type that matches
  // the field and an offset that leaves room for it, as nothing is checked here.
  std::memcpy(&value, e.Bytes() + offset, sizeof value);
  return value;
}

class StylePageTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The remembered fills are shared by the page class. Without the reset, a ramp or texture used
    // in one test would change what the fill buttons do in the next.
    CEffectsStylePage::ResetFillMemories();
    page.SetStyleDoc(&doc);
    page.SetSample(&sample);
    // A value other than zero, so that a test can see an edit clear it.
    e().m_BitmapFontLink = 77;
    // Comes last, once the document and the sample are known to the page.
    page.CreateWindow();
  }
  // A reference into the document's own record, so tests set up the state through it and see the
  // page's writes at once.
  EFFPAR& e() { return doc.StyleEffects(); }
  CStyleDoc doc;
  CountingSample sample;
  StyleHost host;
  // Declared after the document, sample and host it points to, so it is built after them and
  // destroyed before them.
  CEffectsStylePage page{nullptr, &host};
};

TEST_F(StylePageTest, EveryControlWritesItsFieldAtItsOffset) {
  struct Case {
    const char* what;
    int row;
    std::function<void(CEffectsStylePage&)> edit;
    size_t offset;
    int32_t value;
  };
  // The selected row decides which field a shared handler writes: transparency goes to 0x3C for
  // the face and to 0x160 for the edge. The edge blur is written to two places, 0x190 and 0x40.
  // The direction slider is turned into an angle as 90 minus its position, brought into one turn:
  // -30 gives 120, and 100 gives -10, which becomes 350. The edit field takes the angle as it is.
  const Case cases[] = {
      {"face transparency", 0, [](CEffectsStylePage& p) { p.OnTransparency(40); }, 0x3C, 40},
      {"face blur", 0, [](CEffectsStylePage& p) { p.OnBlur(12); }, 0x44, 12},
      {"edge transparency", 1, [](CEffectsStylePage& p) { p.OnTransparency(55); }, 0x160, 55},
      {"edge blur", 1, [](CEffectsStylePage& p) { p.OnBlur(9); }, 0x190, 9},
      {"edge blur shown", 1, [](CEffectsStylePage& p) { p.OnBlur(8); }, 0x40, 8},
      {"edge size", 1, [](CEffectsStylePage& p) { p.OnEdgeSize(33); }, 0xE8, 33},
      {"direction from the edit", 1, [](CEffectsStylePage& p) { p.OnDirectionEdit(200); }, 0x100, 200},
      {"direction from the slider", 1, [](CEffectsStylePage& p) { p.OnDirectionSlider(-30); }, 0x100, 120},
      {"direction past a turn", 1, [](CEffectsStylePage& p) { p.OnDirectionSlider(100); }, 0x100, 350},
      {"edge type", 1, [](CEffectsStylePage& p) { p.OnEdgeType(3); }, 0x130, 3},
  };
  for (const Case& c : cases) {
    // Both values are set again for each case, so the zeros checked below must come from this edit
    // and not from an earlier one.
    e().m_BitmapFontLink = 77;
    e().m_ApplyRequest = 2;
    page.OnComponentSelected(c.row);
    // Taken after the selection, so a redraw caused by selecting a row is not counted as one of
    // the edit.
    const int before = sample.renders;
    c.edit(page);
    EXPECT_EQ(At<int32_t>(e(), c.offset), c.value) << c.what;
    EXPECT_EQ(At<uint32_t>(e(), 0x1BC), 0u) << c.what;
    EXPECT_EQ(At<int32_t>(e(), 0x7D4), 0) << c.what;
    EXPECT_EQ(sample.renders, before + 1) << c.what;
    EXPECT_TRUE(page.Modified);
  }
}

TEST_F(StylePageTest, FillsOfTheFaceAndAnEdgeSetTheirFlagsAndTexts) {
  // Face: a texture picked, then back to colour.
  host.picked = "/textures/marble.png";
  page.OnComponentSelected(0);
  page.OnFillKind(true);
  // The texture flags are single bytes in a row: the face has the first at 0x8D7, and edge 0 has
  // the next at 0x8D8. Edge k is therefore at index k + 1 of m_HasTexture.
  EXPECT_EQ(At<BYTE>(e(), 0x8D7), 1);
  EXPECT_EQ(At<int32_t>(e(), 0xE3C), 0);
  EXPECT_EQ(e().FaceTexture(), "/textures/marble.png");
  page.OnFillKind(false);
  EXPECT_EQ(At<BYTE>(e(), 0x8D7), 0);
  // Edge 0: the first ramp opens the colour dialog for the edges, the next sets both flags.
  page.OnComponentSelected(1);
  page.Fill = CEffectsStylePage::FillRamp;
  page.OnFillKind(false);  // "Colo&r" with no ramp memory: solid
  EXPECT_EQ(page.Fill, CEffectsStylePage::FillSolid);
  // The button's state is set by hand, as the control would have done, and the click handler then
  // reads it.
  page.ButtonColour = RGB(10, 20, 30);
  page.OnFillClicked();
  // The colour goes to the selected edge. The next check compares the face with a newly built
  // record to show that it was left alone.
  EXPECT_EQ(At<COLORREF>(e(), 0x148), RGB(10, 20, 30));
  EXPECT_EQ(At<COLORREF>(e(), 0x00), EFFPAR().m_FaceColor) << "the face keeps its colour";
  // A texture file the button could not read leaves the record as it was.
  host.picked = "/textures/edge.png";
  page.OnFillKind(true);
  ASSERT_EQ(e().EdgeTexture(0), "/textures/edge.png");
  EFFPAR before = e();
  // An empty path together with an error text is how the button reports a file it could not read.
  page.ButtonPath.clear();
  page.ButtonError = "unreadable";
  page.OnFillClicked();
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0], std::make_pair(std::string("unreadable"), std::string("Cannot read texture file")));
  // Comparing the whole record also catches a write to a field that this test does not name.
  EXPECT_EQ(std::memcmp(before.Bytes(), e().Bytes(), EFFPAR::kSize), 0);
  // Bitmap without a file puts everything back.
  host.picked.clear();
  // The flag and the page's remembered path are both cleared, because a texture that is already
  // known would be used without asking the host.
  e().m_HasTexture[1] = 0;
  page.EdgeTexture.clear();
  page.Fill = CEffectsStylePage::FillSolid;
  page.OnFillKind(true);
  EXPECT_EQ(page.Fill, CEffectsStylePage::FillSolid);
  EXPECT_EQ(At<BYTE>(e(), 0x8D8), 0);
}

TEST_F(StylePageTest, EdgeCountRules) {
  // A count of 9 shows the face and one untyped edge and is reset.
  e().m_NumEdges = 9;
  page.LoadFromDocument(doc);
  page.OnComponentSelected(0);
  EXPECT_EQ(page.Rows(), (std::vector<std::string>{"Face", "Edge, None"}));
  EXPECT_EQ(e().m_NumEdges, 0);

  // Three edges; the last set to none lowers the count and keeps its row.
  e().m_NumEdges = 3;
  for (int k = 0; k < 3; ++k) e().m_EdgeType[k] = 1;
  page.LoadFromDocument(doc);
  // Row 0 is the face, so row 3 is edge 2, the last of the three.
  page.OnComponentSelected(3);
  EXPECT_TRUE(page.NoneEnabled());  // the last edge may be none
  page.OnEdgeType(0);
  // The count drops from 3 to 2 although four rows remain. The rows can thus run one ahead of the
  // stored count while the last edge is untyped.
  EXPECT_EQ(e().m_NumEdges, 2);
  EXPECT_EQ(page.Rows()[3], "Edge, None");
  page.OnComponentSelected(1);
  EXPECT_FALSE(page.NoneEnabled());  // an inner edge may not

  // Add stops at seven rows.
  e().m_NumEdges = 6;
  for (int k = 0; k < 6; ++k) e().m_EdgeType[k] = 2;
  page.LoadFromDocument(doc);
  page.OnComponentSelected(1);
  // The face plus six edges make the seven rows at which adding ends.
  ASSERT_EQ(page.Rows().size(), 7u);
  EXPECT_FALSE(page.AddEnabled());
  // Called although the button is disabled, to show that the handler checks the limit itself.
  page.OnAdd();
  EXPECT_EQ(page.Rows().size(), 7u);
  EXPECT_EQ(e().m_NumEdges, 6);
}

TEST_F(StylePageTest, AddGivesANewDropShadowEdge) {
  e().m_NumEdges = 1;
  e().m_EdgeType[0] = 1;
  page.LoadFromDocument(doc);
  page.OnComponentSelected(1);
  page.OnAdd();
  ASSERT_EQ(page.Rows().size(), 3u);
  EXPECT_EQ(page.SelectedRow(), 2);
  EXPECT_EQ(e().m_NumEdges, 2);
  // The new edge sits at index 1, row 2, and starts with type 2, angle 135 and size 5.
  EXPECT_EQ(e().m_EdgeType[1], 2);
  EXPECT_EQ(e().m_EdgeAngle[1], 135);
  EXPECT_EQ(e().m_EdgeSize[1], 5);
  EXPECT_EQ(page.Rows()[2], "Edge, Drop Shadow");
}

TEST_F(StylePageTest, CutCopyAndPasteOfEdgesWithinSix) {
  e().m_NumEdges = 2;
  // The sizes 11 and 22 serve as labels that show where each edge ends up after the moves below.
  e().m_EdgeType[0] = 1, e().m_EdgeSize[0] = 11, e().m_EdgeColor[0] = RGB(1, 2, 3);
  e().m_EdgeType[1] = 3, e().m_EdgeSize[1] = 22;
  page.LoadFromDocument(doc);
  page.OnComponentSelected(1);
  EXPECT_TRUE(page.CanEditCommand(kCopyCommand));
  EXPECT_FALSE(page.CanEditCommand(kPasteCommand));
  page.OnEditCommand(kCopyCommand);
  EXPECT_TRUE(page.CanEditCommand(kPasteCommand));
  // Paste after edge 0: a third edge between the two.
  page.OnEditCommand(kPasteCommand);
  // The copy goes in behind the selected edge and becomes the selection: sizes 11, 22 turn into
  // 11, 11, 22.
  ASSERT_EQ(e().m_NumEdges, 3);
  EXPECT_EQ(e().m_EdgeSize[1], 11);
  EXPECT_EQ(e().m_EdgeColor[1], RGB(1, 2, 3));
  EXPECT_EQ(e().m_EdgeSize[2], 22);
  EXPECT_EQ(page.SelectedRow(), 2);
  // Cut the middle one: the last moves up and the freed entry is reset.
  page.OnEditCommand(kCutCommand);
  // Cutting row 2 removes index 1, so 11, 11, 22 turns back into 11, 22. Index 2 gets type 0, size
  // 5 and angle 135 and keeps nothing of the edge that was there.
  ASSERT_EQ(e().m_NumEdges, 2);
  EXPECT_EQ(e().m_EdgeSize[1], 22);
  EXPECT_EQ(e().m_EdgeType[2], 0);
  EXPECT_EQ(e().m_EdgeSize[2], 5);
  EXPECT_EQ(e().m_EdgeAngle[2], 135);

  // Six typed edges: a paste that would need a seventh is refused.
  e().m_NumEdges = 6;
  for (int k = 0; k < 6; ++k) e().m_EdgeType[k] = 2;
  page.LoadFromDocument(doc);
  page.OnComponentSelected(1);
  // The clipboard still holds the edge that was cut above, so the paste is refused for lack of
  // room and not for lack of content.
  EFFPAR before = e();
  page.OnEditCommand(kPasteCommand);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].first, kSeventhEdgeRefusal);
  // The refusal has to come before the edges are moved: not one byte of the record may differ.
  EXPECT_EQ(std::memcmp(before.Bytes(), e().Bytes(), EFFPAR::kSize), 0);
}

TEST_F(StylePageTest, CuttingTheOnlyEdgeLeavesAnUntypedRow) {
  e().m_NumEdges = 1;
  e().m_EdgeType[0] = 1;
  page.LoadFromDocument(doc);
  page.OnComponentSelected(1);
  page.OnCut();
  // The stored edge is gone, but its row stays as "Edge, None", so there is still an edge row to
  // select.
  EXPECT_EQ(page.Rows(), (std::vector<std::string>{"Face", "Edge, None"}));
  EXPECT_EQ(e().m_EdgeType[0], 0);
  ASSERT_TRUE(page.Clipboard().has_value());
  // The clipboard keeps the type the edge had before its entry was reset to 0.
  EXPECT_EQ(page.Clipboard()->type, 1);
}

TEST_F(StylePageTest, ApplyAsksForTheStyle) {
  page.OnApply();
  // Edits set this request to 0, and applying sets it to 2 before the main window is told.
  EXPECT_EQ(At<int32_t>(e(), 0x7D4), 2);
  EXPECT_EQ(host.applies, 1);
  EXPECT_EQ(page.GetWindowText(), "2D Kelpa");
}

}  // namespace
}  // namespace kesto

// ---------------------------------------------------------------------------------------------------
// An image effect added through the page draws through the element, and is gone again after remove.


namespace kesto {
namespace {

using testing::ImageSceneTest;
constexpr int kDrawSide = 64;

class PageImageEffectDraw : public ImageSceneTest {
protected:
  void SetUp() override {
    ImageSceneTest::SetUp();
    // A failed ASSERT in the base class returns from its SetUp but not from this one, so the rest
    // must be skipped by hand.
    if (HasFatalFailure()) return;
    InstallImageEffectCreator();
    std::vector<uint32_t> px(32 * 32);
    // A checkerboard with squares of 4 pixels: at x = 0, y = 0 the sum is 0 and gives one colour,
    // at x = 4 it is 1 and gives the other. A picture of one colour could hide an effect that
    // merely moves pixels.
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) px[size_t(y) * 32 + x] = ((x / 4 + y / 4) % 2) ? 0xFFFF0000u : 0xFF0000FFu;
    image = AddImage(px, 32, 32);
    image->typeId = Type2DObject;
  }
  void TearDown() override {
    // The panes go first, while the scene and its effects still exist.
    CEffectsPropPage::DestroyPanes();
    ImageSceneTest::TearDown();
  }
  // Draws the image at a chosen effect percentage and returns the pixels. The percentage is put
  // straight into the frame values, so time and the keys on the node play no part.
  std::vector<uint32_t> DrawAt(double percent) {
    host->Clear(GL_COLOR_BUFFER_BIT);
    host->LoadIdentity();
    FrameValuesRef v = image->GetNode()->GetFrameValues(0, 0, false);
    EXPECT_TRUE(bool(v));
    // The EXPECT above records a failure but does not return, so a missing set of values needs its
    // own exit.
    if (!v) return {};
    // A copy, so that the percentage set below does not change the values the node handed out.
    FrameValues values = *v;
    values[EffectPct] = percent;
    image->RenderAt(&values, 0, 0);
    host->Finish();
    std::vector<uint32_t> px(kDrawSide * kDrawSide);
    glReadPixels(0, 0, kDrawSide, kDrawSide, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
  }
  C2DObjectPrimitive* image = nullptr;
};

TEST_F(PageImageEffectDraw, AnImageEffectFromThePageDrawsAndGoesAgain) {
  // A second host with its own name, because the fixture already has a host that does the drawing.
  PageHost effectsHost;
  effectsHost.target = image;
  CEffectsPropPage page(&effectsHost);
  page.SetElement(image);
  page.Refresh();
  // The reference picture, taken before the effect is added. At this point the percentage has
  // nothing to act on.
  const auto plain = DrawAt(50);
  const int row = IndexOf(page.Available(), "Curtain");
  ASSERT_GE(row, 0);
  page.OnAvailableSelected(row);
  page.OnAddRemove();
  ASSERT_NE(image->GetEffect(), nullptr);
  EXPECT_EQ(DrawAt(0), plain) << "at 0 % the picture is as it is";
  EXPECT_NE(DrawAt(50), plain) << "half way the effect has changed it";
  page.OnRemove();
  EXPECT_EQ(image->GetEffect(), nullptr);
  // Drawn at 50 like the reference, the percentage at which the effect had changed the picture, so
  // a leftover would show.
  EXPECT_EQ(DrawAt(50), plain);
}

}  // namespace
}  // namespace kesto

namespace kesto {
namespace {

TEST_F(StylePageTest, ARampChangeGoesToTheShownComponentAndMarksTheDocument) {
  // Starts with zeros throughout, so the first anchor is the sole one that is set.
  AnchorInformation ramp{};
  ramp.m_Anchors[0].m_Color = RGB(10, 20, 30);
  ramp.m_Anchors[0].m_Enabled = 1;
  page.OnComponentSelected(0);
  // Adding selects the new edge in row 1, which makes the edge, and not the face, the component
  // shown.
  page.OnAdd();
  ASSERT_EQ(page.SelectedRow(), 1);
  // Adding an edge alone does not mark the ramp as changed, so the mark seen later comes from the
  // ramp message.
  EXPECT_FALSE(doc.RampChanged());
  // A face ramp while an edge is shown is not the page's.
  EXPECT_FALSE(page.OnRampMessage(true, ramp, 4));
  EXPECT_FALSE(doc.RampChanged());
  const int before = sample.renders;
  // The first argument tells a face ramp from an edge ramp, and false now matches the shown
  // component. The last one, 4, is stored as that edge's drawing case.
  ASSERT_TRUE(page.OnRampMessage(false, ramp, 4));
  EXPECT_TRUE(doc.RampChanged());
  EXPECT_EQ(e().m_EdgeRamp[0].m_Anchors[0].m_Color, RGB(10, 20, 30));
  EXPECT_EQ(e().m_EdgeDrawingCase[0], 4);
  EXPECT_EQ(sample.renders, before + 1);
  // The write-back after a later edit keeps the ramp.
  page.OnEdgeSize(21);
  // An edit writes the page's own values back into the record. The page must have taken the new
  // ramp over as well, or this would restore the old one.
  EXPECT_EQ(e().m_EdgeRamp[0].m_Anchors[0].m_Color, RGB(10, 20, 30));
  // The face's ramp once the face is shown.
  page.OnComponentSelected(0);
  ramp.m_Anchors[0].m_Color = RGB(1, 2, 3);
  ASSERT_TRUE(page.OnRampMessage(true, ramp, 2));
  EXPECT_EQ(e().m_FaceRamp.m_Anchors[0].m_Color, RGB(1, 2, 3));
  EXPECT_EQ(e().m_FaceDrawingCase, 2);
  // Activating the page while it already is the active one clears the mark; the first activation
  // redraws the sample instead.
  page.OnSetActive();
  // The first activation leaves the mark standing; it takes the second one to clear it.
  EXPECT_TRUE(doc.RampChanged());
  page.OnSetActive();
  EXPECT_FALSE(doc.RampChanged());
}

TEST(StyleComponentTest, TheSelectedRowIsKeptInTheHostAsSelected) {
  // Overrides just the call that stores the row, and keeps the whole sequence instead of the last
  // value.
  struct RowHost : IEffectsStylePageHost {
    void StoreSelectedRow(int row) override { rows.push_back(row); }
    std::vector<int> rows;
  } host;
  CStyleDoc doc;
  CEffectsStylePage page(nullptr, &host);
  page.SetStyleDoc(&doc);
  page.CreateWindow();
  page.OnAdd();
  page.OnComponentSelected(0);
  ASSERT_FALSE(host.rows.empty());
  EXPECT_EQ(host.rows.back(), 0);
  // Row 1 was selected by OnAdd itself and not by the test, so the page has to report its own
  // selections to the host too.
  EXPECT_NE(std::find(host.rows.begin(), host.rows.end(), 1), host.rows.end());
}

}  // namespace
}  // namespace kesto
