/*
 * Checks a scene graph's named transitions: the bytes they are saved in, activation, renaming,
 * deletion, name searches, hot keys and the add dialog. The blob tests build their bytes by hand
 * with two small writers, so a change of the stored format shows up as a mismatch. The activation
 * tests share a fixture of two nodes that starts with Default active.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SceneGraphFakes.h"
#include "platform/Archive.h"
#include "platform/Prompt.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/TransformEvent.h"

namespace kesto::testing {
namespace {

// Writes the low byte first: 0x001E0005 becomes 05 00 1E 00. The cast to unsigned makes -1 come
// out as four FF bytes.
void PutInt(std::vector<uint8_t>& b, int32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}
// The length takes a single byte, so a string must stay under 256 bytes; "Default" becomes 07 and
// its seven characters.
void PutString(std::vector<uint8_t>& b, const std::string& s) {
  b.push_back(uint8_t(s.size()));
  b.insert(b.end(), s.begin(), s.end());
}

TEST(TransitionBlob, WritesVersionTwoLayout) {
  CSceneGraph scene(false, nullptr);
  CTransformEventMgr mgr(&scene);
  CTransformEvent* in = mgr.AddTransition("Effect In", true, false);
  in->SetPackedOptions(0x001E0005);  // Ctrl + Shift, key 0x1E
  in->gpiPin = 4;
  in->noReactivation = 1;
  mgr.AddTransition("Default", true, false);
  mgr.AddTransition("Later", true, true);  // name only

  // The header is the version, the entry count and the default transition's name. The entries then
  // stand as Default, Effect In, Later, which is not the order they were added in.
  std::vector<uint8_t> expected;
  PutInt(expected, 2);
  PutInt(expected, 3);
  PutString(expected, "Default");
  PutString(expected, "Default");
  // A 1 after the name says that a record of four integers follows; the name-only entry has 0 and
  // nothing after it.
  PutInt(expected, 1);
  for (int32_t v : {2, 0, -1, 1}) PutInt(expected, v);
  PutString(expected, "Effect In");
  PutInt(expected, 1);
  // The record is its own version, the packed options, the GPI pin and the flags. The flags are 1
  // for the untouched Default and 3 here, so noReactivation adds 2.
  for (int32_t v : {2, 0x001E0005, 4, 3}) PutInt(expected, v);
  PutString(expected, "Later");
  PutInt(expected, 0);
  EXPECT_EQ(mgr.SaveBlob(), expected);

  CTransformEventMgr back(&scene);
  back.LoadBlob(expected);
  EXPECT_EQ(back.GetCount(), 2);  // the name-only entry does not come back
  CTransformEvent* read = back.AddTransition("Effect In", false, true);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetPackedOptions(), 0x001E0005);
  EXPECT_EQ(read->gpiPin, 4);
  EXPECT_EQ(read->noReactivation, 1);
  EXPECT_EQ(read->visible, 1);
  EXPECT_FALSE(back.HasName("Later"));
}

struct OldBlobCase {
  int32_t version;
  std::string defaultName;
};

class TransitionOldBlob : public ::testing::TestWithParam<OldBlobCase> {};

TEST_P(TransitionOldBlob, DefaultNameByVersion) {
  CSceneGraph scene(false, nullptr);
  CTransformEventMgr mgr(&scene);
  // Below version 2 the blob holds no default name: the first entry directly follows the count,
  // and loading has to supply the name.
  std::vector<uint8_t> blob;
  PutInt(blob, GetParam().version);
  PutInt(blob, 1);
  PutString(blob, "Move");
  PutInt(blob, 1);
  // The upper half of 0x00020000 is the key, hence hotKey 2 below. Without stored flags the event
  // must come back visible and with noReactivation off.
  for (int32_t v : {1, 0x00020000, -1}) PutInt(blob, v);  // version-1 record: no flags
  mgr.LoadBlob(blob);
  EXPECT_EQ(mgr.GetDefaultName(), GetParam().defaultName);
  CTransformEvent* move = mgr.AddTransition("Move", false, true);
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(move->hotKey, 2);
  EXPECT_EQ(move->visible, 1);
  EXPECT_EQ(move->noReactivation, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, TransitionOldBlob,
                         ::testing::Values(OldBlobCase{1, "Play"}, OldBlobCase{0, "Default"}));

// A version above 2 is reported as badSchema. The second blob claims 1000000 entries in only 16
// bytes (4 + 4 + 8), which is reported as badFormat. Neither attempt may leave an entry behind.
TEST(TransitionBlob, RefusesNewerVersionAndImpossibleCount) {
  CSceneGraph scene(false, nullptr);
  CTransformEventMgr mgr(&scene);
  std::vector<uint8_t> newer;
  PutInt(newer, 3);
  PutInt(newer, 0);
  try {
    mgr.LoadBlob(newer);
    FAIL() << "no exception";
  } catch (const ArchiveException& e) {
    EXPECT_EQ(e.m_cause, ArchiveException::badSchema);
  }
  std::vector<uint8_t> huge;
  PutInt(huge, 2);
  PutInt(huge, 1000000);
  PutString(huge, "Default");
  try {
    mgr.LoadBlob(huge);
    FAIL() << "no exception";
  } catch (const ArchiveException& e) {
    EXPECT_EQ(e.m_cause, ArchiveException::badFormat);
  }
  EXPECT_EQ(mgr.GetCount(), 0);
}

TEST(TransitionBlob, SceneRoundTripRegistersGpiPins) {
  SceneServicesGuard services;
  FakeGpi gpi;
  FakeSceneChannel channel;
  channel.gpi = &gpi;
  channel.number = 2;
  auto* scene = new CSceneGraph(true, nullptr);
  CSceneElements record(scene, SceneRaster{}, SceneRaster{});
  record.SetFrameBuffer(&channel);
  // Writing the field directly registers nothing with the GPI fake, so the single entry in added
  // at the end comes from the load.
  scene->GetTransformEvent("Cue", true, false)->gpiPin = 7;
  ASSERT_TRUE(scene->GetTransitions()->SaveToScene(*scene));
  scene->DeleteTransition("Cue", false);
  EXPECT_EQ(gpi.removed.size(), 1u);
  ASSERT_TRUE(scene->GetTransitions()->LoadFromScene(*scene));
  ASSERT_EQ(gpi.added.size(), 1u);
  EXPECT_EQ(gpi.added[0].pin, 7);
  EXPECT_EQ(gpi.added[0].channel, 2);
  EXPECT_EQ(gpi.added[0].serial, record.GetSerial());
  EXPECT_EQ(gpi.added[0].name, "Cue");
}

// ---- activation ----

struct TransitionScene : ::testing::Test {
  // Both nodes take part in Default, but only a is also in Move. The tests rely on that
  // difference.
  TransitionScene() {
    for (const char* name : {"a", "b"}) {
      auto* node = new CNode(new FakeElement(), &scene, true);
      node->SetName(name);
      scene.AddNode(node, nullptr, -1, true);
      nodes.push_back(node);
    }
    nodes[0]->AddTransition("Move", true, nullptr, 0);
    scene.ActivateTransition("Default", false);
  }
  CSceneGraph scene{false, nullptr};
  std::vector<CNode*> nodes;
};

TEST_F(TransitionScene, UnknownNameChangesNothingAndSaysSo) {
  CNodeAnimation* before = nodes[0]->GetActiveAnimation();
  EXPECT_FALSE(scene.ActivateTransition("Nope", true));
  EXPECT_EQ(scene.GetActiveNameCopy(), "Default");
  EXPECT_EQ(scene.GetActiveTransitionName(), "Default");
  EXPECT_EQ(nodes[0]->GetActiveAnimation(), before);
}

TEST_F(TransitionScene, ActivationSwitchesOnlyMembers) {
  ASSERT_TRUE(scene.ActivateTransition("Move", false));
  EXPECT_EQ(nodes[0]->GetActiveAnimation()->name, "Move");
  EXPECT_EQ(nodes[1]->GetActiveAnimation()->name, "Default");
  EXPECT_EQ(scene.GetActiveTransitionName(), "Move");

  CTransformEvent* move = scene.GetTransformEvent("Move", false, true);
  // Move is already active, so noReactivation makes Activate refuse. finishedNotice is set by hand
  // to show that even a refused call clears it.
  move->noReactivation = 1;
  move->finishedNotice = 1;
  EXPECT_FALSE(move->Activate());
  EXPECT_EQ(move->finishedNotice, 0);
}

// The default role belongs to the transition and not to the word Default: after the rename, Main
// is the default and a delete still leaves it in place. Renaming onto a taken or an empty name is
// refused.
TEST_F(TransitionScene, RenamingTheDefaultKeepsItsRole) {
  ASSERT_TRUE(scene.RenameTransition("Default", "Main"));
  EXPECT_EQ(scene.GetDefaultTransitionName(), "Main");
  EXPECT_EQ(scene.GetActiveTransitionName(), "Main");
  EXPECT_EQ(nodes[1]->GetActiveAnimation()->name, "Main");
  scene.DeleteTransition("Main", false);  // still protected
  EXPECT_TRUE(scene.HasTransformEvent("Main"));
  EXPECT_FALSE(scene.RenameTransition("Main", "Move"));
  EXPECT_FALSE(scene.RenameTransition("Main", ""));
}

TEST_F(TransitionScene, DeleteAsksBeforeDroppingMembers) {
  ScriptedPrompt prompt;
  SetPrompt(&prompt);
  prompt.Answer(IDCANCEL);
  scene.DeleteTransition("Move", true);
  EXPECT_TRUE(scene.HasTransformEvent("Move"));
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].text, "Event (Move) is not empty. Delete?");
  prompt.Answer(IDOK);
  scene.DeleteTransition("Move", true);
  EXPECT_FALSE(scene.HasTransformEvent("Move"));
  EXPECT_FALSE(nodes[0]->HasTransition("Move"));
  SetPrompt(nullptr);
}

TEST_F(TransitionScene, FindNamesByPattern) {
  scene.GetTransformEvent("Effect In", true, false);
  scene.GetTransformEvent("Effect Out", true, false);
  auto* mgr = scene.GetTransitions();
  // Mode 1 finds eff at the start of both names and mode 2 finds out inside one, despite the
  // different case; modes 0 and 4 find nothing for eff.
  EXPECT_EQ(mgr->FindTransitionNames("eff", 1), (std::vector<std::string>{"Effect In", "Effect Out"}));
  EXPECT_TRUE(mgr->FindTransitionNames("eff", 0).empty());
  EXPECT_EQ(mgr->FindTransitionNames("out", 2), std::vector<std::string>{"Effect Out"});
  EXPECT_TRUE(mgr->FindTransitionNames("eff", 4).empty());
  // An empty name starts the walk, and each call replaces it by the node's next transition. The
  // two effects are skipped, as node a is not in them.
  std::string name;
  ASSERT_TRUE(mgr->GetNextTransitionName(name, nodes[0]));
  EXPECT_EQ(name, "Default");
  ASSERT_TRUE(mgr->GetNextTransitionName(name, nodes[0]));
  EXPECT_EQ(name, "Move");
  EXPECT_FALSE(mgr->GetNextTransitionName(name, nodes[0]));
}

struct HotKeyCase {
  uint16_t stored;
  uint8_t ctrl;
  uint32_t pressed;
  bool ctrlHeld, shiftHeld;
  bool fires;
};

class TransitionHotKey : public TransitionScene, public ::testing::WithParamInterface<HotKeyCase> {};

TEST_P(TransitionHotKey, MatchesScanCodeExtendedBitAndModifiers) {
  const HotKeyCase& c = GetParam();
  CTransformEvent* move = scene.GetTransformEvent("Move", false, true);
  move->hotKey = c.stored;
  move->ctrl = c.ctrl;
  EXPECT_EQ(scene.HotKey(c.pressed, c.ctrlHeld, false, c.shiftHeld), c.fires);
  EXPECT_EQ(scene.GetActiveTransitionName(), c.fires ? "Move" : "Default");
}

// Bit 0x100 marks an extended key, so 0x148 and 0x48 must not stand for each other. With only ctrl
// stored, holding Shift as well prevents the match. 0x203F is 0x3F plus bit 0x2000 and still
// fires.
INSTANTIATE_TEST_SUITE_P(Table, TransitionHotKey,
                         ::testing::Values(HotKeyCase{0x3F, 0, 0x3F, false, false, true},
                                           HotKeyCase{0x148, 0, 0x148, false, false, true},   // extended key
                                           HotKeyCase{0x148, 0, 0x048, false, false, false},  // same code, not extended
                                           HotKeyCase{0x48, 0, 0x148, false, false, false},
                                           HotKeyCase{0x3F, 1, 0x3F, false, false, false},
                                           HotKeyCase{0x3F, 1, 0x3F, true, true, false},
                                           HotKeyCase{0x3F, 1, 0x203F, true, false, true}));  // context bit ignored

}  // namespace
}  // namespace kesto::testing

namespace kesto::testing {
namespace {

// The request is copied before the answer is written into it, so seen shows what the dialog was
// offered.
class ScriptedAddDialog : public IAddTransitionDialog {
public:
  bool Run(AddTransitionRequest& r) override {
    seen = r;
    if (!accept) return false;
    r.name = answer;
    return true;
  }
  bool accept = true;
  std::string answer = "Transition";
  AddTransitionRequest seen;
};

TEST(TransitionAddDialog, NumbersADuplicateAndOffersMissingSpecials) {
  FakeDocument doc;
  CSceneGraph scene(false, &doc);
  // Transition and Transition 1 are taken, so the answer Transition ends up as Transition 2.
  // Effect Out exists and is not offered, while Effect In still is.
  scene.GetTransformEvent("Transition", true, false);
  scene.GetTransformEvent("Transition 1", true, false);
  scene.GetTransformEvent("Effect Out", true, false);
  ScriptedAddDialog dialog;
  CTransformEvent* made = scene.RunAddTransitionDialog(dialog);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetName(), "Transition 2");
  EXPECT_EQ(dialog.seen.existingName, "Default");
  EXPECT_TRUE(dialog.seen.offerEffectIn);
  EXPECT_FALSE(dialog.seen.offerEffectOut);
  EXPECT_EQ(doc.hints.back().first, 23);

  dialog.accept = false;
  const int32_t count = scene.GetTransitionCount();
  EXPECT_EQ(scene.RunAddTransitionDialog(dialog), nullptr);
  EXPECT_EQ(scene.GetTransitionCount(), count);

  // From an empty selection nothing comes into being.
  dialog.accept = true;
  EXPECT_EQ(scene.AddTransition("Fresh", true), nullptr);
  EXPECT_FALSE(scene.HasTransformEvent("Fresh"));
}

}  // namespace
}  // namespace kesto::testing
