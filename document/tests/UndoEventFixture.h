/*
 * Builds a live scene document for the undo tests and records what it reports. UndoEventTest
 * creates the document with UndoHost as host, attaches a canvas and a hint recorder as views, and
 * installs SceneGrouping to carry out group and ungroup calls on the scene. A test adds nodes with
 * Add, lets an undo event work on them, and reads the result from the scene, the key values or the
 * recorded hints. SceneGrouping finds the scene through the active document when it ungroups, so
 * the document must be active by then.
 */
#pragma once
// A scene document with its channel-0 scene and a view that records every hint, for the undo events.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "document/NodeList.h"
#include "document/TimelineDoc.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"

namespace kesto::undotest {

class HintView : public ITimelineView {
public:
  TimelineViewKind GetViewKind() const override { return TimelineViewKind::Timeline; }
  void OnUpdate(ITimelineView*, uint32_t hint, void* object) override { hints.emplace_back(hint, object); }
  // Hints are never cleared, so a match may come from a step earlier than the last one.
  bool Saw(uint32_t hint, const void* object) const {
    for (const auto& [h, o] : hints)
      if (h == hint && o == object) return true;
    return false;
  }
  std::vector<std::pair<uint32_t, void*>> hints;
};

// Grouping by the scene's own operations, as the document's grouping commands do it.
class SceneGrouping : public IDocumentGrouping {
public:
  bool UngroupNode(CNode* node, bool removeEmpty) override {
    CTimelineDoc* doc = CTimelineDoc::GetActiveSceneDoc();
    CSceneGraph* scene = doc ? doc->GetSceneGraph() : nullptr;
    if (!scene) return false;
    if (node->GetChildCount() > 0) {
      while (CNode* child = node->GetNextChild(nullptr)) node->RemoveChild(child);
      // The children are detached first, so the group is empty when it leaves the scene.
      // removeEmpty plays no part on this path.
      scene->RemoveNode(node, false, false);
      return true;
    }
    // Read before RemoveChild, because the parent is needed afterwards to test whether it became
    // empty.
    CNode* parent = node->GetParent();
    if (!parent) return false;
    parent->RemoveChild(node);
    if (removeEmpty && parent->GetChildCount() == 0) scene->RemoveNode(parent, false, false);
    return true;
  }
  bool AddNodesToGroup(CNode* group, const CNodeList& members, CSceneGraph* scene) override {
    if (!scene) return false;
    // A group missing from the scene, as after an undo, returns under its own id instead of the -1
    // that Add passes.
    if (!scene->ContainsNode(group)) scene->AddNode(group, nullptr, group->GetId(), true);
    for (CNode* member : members) group->AddChild(member);
    return true;
  }
  bool MoveNodeToGroup(CNode* group, CNode* node, CSceneGraph* scene) override {
    if (!scene || !group || group == node) return false;
    // Walks up from the target: if node is among its ancestors, the move would close a loop in the
    // tree, so it is refused.
    for (CNode* up = group->GetParent(); up; up = up->GetParent())
      if (up == node) return false;
    if (!scene->ContainsNode(group)) scene->AddNode(group, nullptr, group->GetId(), true);
    return group->AddChild(node);
  }
};

class UndoHost : public ITimelineDocHost {
public:
  void ShowTopMostWarning(const std::string& text, const std::string& caption) override {
    warnings.emplace_back(caption, text);
  }
  int32_t GetStyleItemIndex() const override { return itemIndex; }
  std::vector<std::pair<std::string, std::string>> warnings;
  int32_t itemIndex = -1;
};

class UndoCanvas : public ITimelineView, public ITimelineCanvas {
public:
  TimelineViewKind GetViewKind() const override { return TimelineViewKind::Canvas; }
  void OnUpdate(ITimelineView*, uint32_t, void*) override {}
  void AttachTemplateBar(CWindow2D* window, bool) override { attached.push_back(window); }
  void RefreshDependentNodes(CWindow2D* window, bool) override { refreshed.push_back(window); }
  void InvalidateView() override { ++invalidated; }
  std::vector<CWindow2D*> attached, refreshed;
  int invalidated = 0;
};

class UndoEventTest : public ::testing::Test {
protected:
  void SetUp() override {
    CTimelineDoc::SetUIThreadId(std::this_thread::get_id());
    doc = std::make_unique<CTimelineDoc>(&host);
    ASSERT_EQ(CTimelineDoc::GetActiveSceneDoc(), doc.get());
    doc->AddView(&canvas);
    doc->AddView(&view);
    doc->SetGrouping(&grouping);
  }
  // grouping is declared after doc and so would be destroyed first; uninstalling it here keeps the
  // document from holding a dangling pointer. The host and views still exist while doc is torn
  // down.
  void TearDown() override {
    doc->SetGrouping(nullptr);
    doc.reset();
  }
  CSceneGraph& Scene() { return *doc->GetSceneGraph(); }
  // A node of the scene; the test holds no reference of its own.
  CNode* Add(const std::string& name, CPrimitive* element = nullptr) {
    auto* node = new CNode(element ? element : new CPrimitive(), &Scene(), true);
    node->SetName(name);
    Scene().AddNode(node, nullptr, -1, false);
    return node;
  }
  // A failed read marks the test as failed without stopping it.
  static double Value(CNode* node, int32_t param, int32_t frame) {
    double value = 0;
    EXPECT_TRUE(node->GetParamValue(param, &value, frame, 0));
    return value;
  }
  static bool HasKey(CNode* node, int32_t param, int32_t frame) { return node->GetKeyAt(param, frame, nullptr, nullptr); }

  UndoHost host;
  UndoCanvas canvas;
  HintView view;
  // Deletion marks of watched elements; they outlive the document, which deletes its nodes last.
  bool deleted[4] = {};
  std::unique_ptr<CTimelineDoc> doc;
  SceneGrouping grouping;
};

}  // namespace kesto::undotest
