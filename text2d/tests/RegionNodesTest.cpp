/*
 * Tests how CWindow2D splits its text into scene nodes so that glyphs can be animated one by one.
 * BuildElementNodes takes a mode, where 0 switches animation off, and fills a list with the nodes
 * to show; m_ElementNodes keeps the node and blur copy of each element, looked up by its pointer.
 * A field is drawn by one node of its own until an effect gives its glyphs separate nodes.
 * Effects, hidden flags and text are therefore set first, and a build or rebuild then brings the
 * nodes into line.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "elements/2DCharPrimitive.h"
#include "gl_resources/textures/TexFilter.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "scene/tests/PropertyBagFakes.h"
#include "text2d/AdvncdTextFX.h"
#include "text2d/ElementNodes.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

using Bytes = CWindow2D::EffectBytes;

// One number sets both blur sizes, and 0 means that no blur copies are made.
TextEffectRecord Effect(int32_t scope, int32_t blur = 0) {
  TextEffectRecord r;
  r.valid = 1;
  r.applyTo = scope;
  r.fadeRate = 100;
  r.duration = 15;
  r.blurWidth = r.blurHeight = blur;
  return r;
}

// Sorted, so these comparisons ignore list order; capitals come before small letters, which puts
// "Field 1" ahead of "q".
std::vector<std::string> Names(const std::vector<CNode*>& list) {
  std::vector<std::string> names;
  for (CNode* n : list) names.push_back(n->GetName());
  std::sort(names.begin(), names.end());
  return names;
}

bool Listed(const std::vector<CNode*>& list, const std::string& name) {
  return std::any_of(list.begin(), list.end(), [&](CNode* n) { return n->GetName() == name; });
}

// A window on a node of a scene: free text "A B" and template field 1 holding "zq".
class RegionNodesTest : public ::testing::Test {
protected:
  void SetUp() override {
    bags.system.Define("_Texture Filter", Variant(int32_t(0)));
    window = new CWindow2D();
    Text().SetText(u"A B");
    window->Engine().DLObject().AddTemplate(RECT{0, 40, 100, 60}, 1);
    Field().SetText(u"zq");
    window->Engine().DLObject().SetActiveTemplate(0);
    windowNode = new CNode(window, &scene, true);
    // This is the reference that TearDown gives back with CNode::Release.
    windowNode->AddRef();
    windowNode->SetScene(&scene);
    windowNode->SetName("Window");
    windowNode->SetInFrame(10, false);
    windowNode->SetOutFrame(80, false, false);
  }
  void TearDown() override {
    // Done first, while the window is still held by its node; releasing windowNode may take the
    // window with it.
    window->ReleaseElementNodes();
    CNode::Release(windowNode);
  }
  CLegacyRowBased& Text() { return *window->Engine().DLObject().Elements().GetTextRegionPtr(0); }
  CLegacyRowBased& Field() { return *window->Engine().DLObject().Elements().GetTextRegionPtr(1); }
  void SetFieldEffect(int blur = 0) {
    // Only stores the effect's bytes under the key of field 1. Nodes that exist already don't
    // change until the next build or rebuild.
    window->m_Effects[EffectKey::Field(1)].in =
        std::make_unique<Bytes>(Effect(TextEffectRecord::kCurrentTemplate, blur).ToBytes());
  }
  CNode* NodeOf(const CMyElementObj* element) {
    // Uses find because operator[] would add an empty state for an element that has no node.
    auto it = window->m_ElementNodes.find(element);
    return it == window->m_ElementNodes.end() ? nullptr : it->second.node;
  }

  // Declared first, so the properties exist before the scene is constructed and outlast it.
  testing::PropertyBagGuard bags;  // the texture filter is a property of the window
  CSceneGraph scene{false, nullptr};
  CWindow2D* window = nullptr;
  CNode* windowNode = nullptr;
};

TEST_F(RegionNodesTest, FieldWithoutEffectsIsOneNodeWithEffectsOneNodePerGlyph) {
  std::vector<CNode*> list;
  window->BuildElementNodes(1, list);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"A", "B", "Field 1"}));
  CNode* own = window->RegionNode(Field());
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(dynamic_cast<C2DCharPrimitive*>(own->GetPrimitive())->GetEngineElement()->GetKind(),
            CMyElementObj::kRegion);

  // With its own pair the field's glyphs get nodes, keyed, after the free text; the field's own node
  // stays listed but inactive.
  SetFieldEffect();
  // The same list is passed again, and A and B still appear once each: a build must not add to
  // what an earlier one left there.
  window->BuildElementNodes(2, list);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"A", "B", "Field 1", "q", "z"}));
  // Were it still active, the field's text would be drawn twice, once by this node and once by the
  // glyph nodes.
  EXPECT_FALSE(own->GetPrimitive()->active);
  // After the free text the field's nodes follow in their order in the field: its own node, then its
  // glyphs.
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[2], own);
  EXPECT_EQ(list[3]->GetName(), "z");
  EXPECT_EQ(list[4]->GetName(), "q");
  EXPECT_NE(list[3]->GetAnimation(), nullptr);
}

TEST_F(RegionNodesTest, CanvasTakesTheFieldNodeOutOfTheScene) {
  struct Canvas : IElementNodeHost {
    // Returning true tells the window that the host has taken the node, after which the window no
    // longer knows or lists it.
    bool TakeRegionNodeOut(CWindow2D&, CNode& node) override {
      taken = node.GetName();
      return true;
    }
    std::string taken;
  } canvas;
  std::vector<CNode*> list;
  window->BuildElementNodes(1, list);
  SetFieldEffect();
  SetElementNodeHost(&canvas);
  window->BuildElementNodes(2, list);
  // The host is set through a free function and not on the window, so it has to be cleared before
  // the local canvas goes away.
  SetElementNodeHost(nullptr);
  EXPECT_EQ(canvas.taken, "Field 1");
  EXPECT_EQ(window->RegionNode(Field()), nullptr);
  EXPECT_FALSE(Listed(list, "Field 1"));
}

TEST_F(RegionNodesTest, BlurCopiesGetTheirOwnNodes) {
  // One effect for the whole window reaches the glyphs of the free text and of the field alike.
  window->m_Effects[EffectKey::kWholeWindow].in =
      std::make_unique<Bytes>(Effect(TextEffectRecord::kAllElements, 3).ToBytes());
  std::vector<CNode*> list;
  window->BuildElementNodes(2, list);
  for (const char* glyph : {"A", "B", "z", "q"}) {
    SCOPED_TRACE(glyph);
    EXPECT_TRUE(Listed(list, glyph));
    EXPECT_TRUE(Listed(list, std::string(glyph) + ".blur"));
  }
  CMyElementObj* a = Text().GetCharacter(0);
  // Both nodes of a glyph live in one state. The blur node draws blurElement, a separate element
  // of kind kBlur, and starts at the same frame as the glyph's node.
  const CWindow2D::ElementNodeState& state = window->m_ElementNodes[a];
  ASSERT_NE(state.blurNode, nullptr);
  ASSERT_NE(state.blurElement, nullptr);
  EXPECT_EQ(state.blurElement->GetKind(), CMyElementObj::kBlur);
  EXPECT_EQ(state.blurNode->GetInFrame(), state.node->GetInFrame());
  auto* character = dynamic_cast<C2DCharPrimitive*>(state.blurNode->GetPrimitive());
  EXPECT_EQ(character->GetEngineElement(), state.blurElement.get());

  // Without a blur size the field's glyphs lose their blur nodes.
  window->m_Effects.clear();
  // The blur nodes from the first build still exist at this point, so the next build has to drop
  // them and not merely refrain from making new ones.
  SetFieldEffect(0);
  window->BuildElementNodes(2, list);
  EXPECT_TRUE(Listed(list, "z"));
  EXPECT_FALSE(Listed(list, "z.blur"));
}

TEST_F(RegionNodesTest, HiddenElements) {
  CMyElementObj* a = Text().GetCharacter(0);
  CMyElementObj* z = Field().GetCharacter(0);
  window->SetElementHidden(*a, true);
  window->SetElementHidden(*z, true);
  // Starts as true so that the check below proves the call wrote to it.
  bool front = true;
  // The last argument decides whether a hidden element may have a node: false gives null, true
  // creates one.
  EXPECT_EQ(window->CreateElementNode(a, front, false), nullptr);
  EXPECT_FALSE(front);
  CNode* node = window->CreateElementNode(a, front, true);
  ASSERT_NE(node, nullptr);

  // A build leaves the hidden glyph of the free text out; a hidden field glyph keeps its node, inactive.
  std::vector<CNode*> list;
  SetFieldEffect();
  window->BuildElementNodes(2, list);
  // A has a node by now, made by the call above, and is still left out of the list.
  EXPECT_FALSE(Listed(list, "A"));
  EXPECT_TRUE(Listed(list, "q"));
  EXPECT_FALSE(Listed(list, "z"));  // hidden before it ever had a node
  // Forces a node for the hidden z, so that the next build finds one to keep.
  CNode* zNode = window->CreateElementNode(z, front, true);
  window->BuildElementNodes(2, list);
  ASSERT_TRUE(Listed(list, "z"));
  EXPECT_FALSE(zNode->GetPrimitive()->active);
}

TEST_F(RegionNodesTest, NewNodeTakesTheWindowsFramesAndMasks) {
  window->SetMaskBits(4);
  window->SetMaskOption(true);
  bool front = false;
  // Index 2 is the B, since the space of "A B" counts as a character.
  CNode* node = window->CreateElementNode(Text().GetCharacter(2), front, false);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->GetName(), "B");
  EXPECT_EQ(node->GetInFrame(), 10);
  EXPECT_EQ(node->GetOutFrame(), 80);
  EXPECT_EQ(node->GetPrimitive()->GetMaskBits(), 4);
  EXPECT_TRUE(node->GetPrimitive()->GetMaskOption());
  // Spaces never get a node.
  EXPECT_EQ(window->CreateElementNode(Text().GetCharacter(1), front, true), nullptr);
}

TEST_F(RegionNodesTest, SwitchingOffKeepsFieldGlyphNodesListedOutOfAnimation) {
  SetFieldEffect();
  std::vector<CNode*> list;
  window->BuildElementNodes(2, list);
  CMyElementObj* z = Field().GetCharacter(0);
  ASSERT_TRUE(window->IsElementAnimated(*z));
  // Mode 0 ends the animation without discarding nodes: z stays in the list but no longer counts
  // as animated.
  window->BuildElementNodes(0, list);
  EXPECT_TRUE(Listed(list, "z"));
  EXPECT_TRUE(Listed(list, "A"));
  EXPECT_FALSE(window->IsElementAnimated(*z));
  EXPECT_FALSE(window->m_bAnimatedElements);
}

TEST_F(RegionNodesTest, RebuildingAChangedField) {
  struct Case {
    const char* name;
    bool effects;
  } cases[] = {{"without effects", false}, {"with effects", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both cases share one window, so the nodes and effects of the previous case are removed
    // first.
    window->ReleaseElementNodes();
    window->m_Effects.clear();
    std::vector<CNode*> list;
    if (c.effects) SetFieldEffect();
    window->BuildElementNodes(c.effects ? 2 : 1, list);
    Field().SetText(u"w");
    // RebuildChangedRegionNodes goes by this mark and clears it once the field is done.
    window->SetRegionChanged(Field(), true);
    window->RebuildChangedRegionNodes(list);
    EXPECT_FALSE(window->IsRegionChanged(Field()));
    // The old glyphs' nodes left the list; the new text has its node (with effects) or is drawn by the
    // field's own node.
    EXPECT_FALSE(Listed(list, "z"));
    EXPECT_FALSE(Listed(list, "q"));
    EXPECT_EQ(Listed(list, "w"), c.effects);
    EXPECT_TRUE(Listed(list, "A"));
    // Puts the old text back, so that the next case again begins with the glyphs z and q.
    Field().SetText(u"zq");
  }
}

TEST_F(RegionNodesTest, RebuildRegionNodesKeysTheNewGlyphsWithTheFieldsEffect) {
  std::vector<CNode*> list;
  window->BuildElementNodes(1, list);
  SetFieldEffect();
  Field().SetText(u"wv");
  // The build above ran before the effect was set, so the field had only its own node. This call
  // alone has to create the nodes for w and v and give them their animation.
  window->RebuildRegionNodes(Field(), list);
  ASSERT_TRUE(Listed(list, "w") && Listed(list, "v"));
  EXPECT_NE(NodeOf(Field().GetCharacter(0))->GetAnimation(), nullptr);
  // Nothing happens to the free text or while not animated.
  std::vector<CNode*> none;
  // A separate, empty list, so any node added by mistake would be seen.
  window->RebuildRegionNodes(Text(), none);
  EXPECT_TRUE(none.empty());
  // With this at 0 the rebuild returns without adding nodes, even though the field has an effect
  // and glyphs.
  window->m_bAnimatedElements = 0;
  window->RebuildRegionNodes(Field(), none);
  EXPECT_TRUE(none.empty());
}

TEST_F(RegionNodesTest, AnimatingTurnsOnMipmappedFiltering) {
  // Packs the filter into the integer form in which the window stores it. The magnifying filter is
  // GL_LINEAR in every case and must come through unchanged.
  auto packed = [](GLenum min, float anisotropy) {
    CTexFilter f;
    f.SetMinFilter(min, 0);
    f.SetMagFilter(GL_LINEAR, 0);
    f.SetAnisotropy(anisotropy, 0);
    return int32_t(f.GetPacked());
  };
  struct Case {
    const char* name;
    int mode;
    int32_t before;
    GLenum min;
    float anisotropy;
  } cases[] = {
      {"plain filter becomes mipmapped", 1, packed(GL_LINEAR, 1.0f), GL_LINEAR_MIPMAP_LINEAR, 2.0f},
      {"mipmapped filter stays", 1, packed(GL_NEAREST_MIPMAP_NEAREST, 4.0f), GL_NEAREST_MIPMAP_NEAREST, 4.0f},
      {"switched off leaves it", 0, packed(GL_NEAREST, 1.0f), GL_NEAREST, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Has to be set before the build, since it is the build that may replace it. A plain GL_LINEAR
    // at anisotropy 1 becomes GL_LINEAR_MIPMAP_LINEAR at 2, while a filter that already uses
    // mipmaps keeps both its mode and its anisotropy of 4.
    window->SetTextureFilter(c.before);
    std::vector<CNode*> list;
    window->BuildElementNodes(c.mode, list);
    const CTexFilter after{uint32_t(window->GetTextureFilter())};
    EXPECT_EQ(after.GetMinFilter(0), c.min);
    EXPECT_FLOAT_EQ(after.GetAnisotropy(0), c.anisotropy);
    EXPECT_EQ(after.GetMagFilter(0), GLenum(GL_LINEAR));
  }
}

}  // namespace
}  // namespace kesto
