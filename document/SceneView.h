#pragma once
// The scene graph ("Scene Graph"): the nodes of the current scene as a tree that follows the groups.
// The operator selects nodes (single, Shift range in display order, Ctrl toggle), renames them,
// switches their visibility with the check boxes, regroups and reorders them by drag and drop, and
// prints the tree. Items hold one reference on their node. Qt-free: the window (document/ui) shows the
// item tree and passes clicks, keys, edits and drops on.

#include <cstdint>
#include <string>
#include <vector>

#include "document/SceneTreeItem.h"
#include "document/TimelineDocHost.h"

namespace kesto {

class CNode;
class CTimelineDoc;

class ISceneViewHost {
public:
  virtual ~ISceneViewHost() = default;
  virtual void TreeChanged() {}
  // The main frame's status-bar pane 1.
  virtual void ShowStatusPane(const std::string& text) { (void)text; }
  virtual void ShowMessage(const std::string& text) { (void)text; }
  // Playout mode: nodes whose play-out "Visible" flag is clear are not listed.
  virtual bool IsPlayoutMode() const { return false; }
};

class CSceneView : public ITimelineView {
public:
  static constexpr const char* kTitle = "Scene Graph";
  static constexpr int32_t kNoImage = 16;
  static constexpr int32_t kLabelLimit = 128;
  static constexpr int32_t kNameLimit = 255;
  // Play-out bits of an item's image: the lock (1 yellow, 2 orange, 3 red), the play-out "Visible"
  // flag and the element's position lock.
  static constexpr int32_t kBitVisible = 4, kBitPositionLock = 8;

  explicit CSceneView(CTimelineDoc* doc, ISceneViewHost* host = nullptr);
  ~CSceneView() override;
  CSceneView(const CSceneView&) = delete;
  CSceneView& operator=(const CSceneView&) = delete;

  TimelineViewKind GetViewKind() const override { return TimelineViewKind::SceneTree; }
  void OnUpdate(ITimelineView* sender, uint32_t hint, void* object) override;

  // The image of a set of play-out bits (bits - 1; none without bits).
  static int32_t ImageForBits(int32_t bits) { return bits == 0 ? kNoImage : bits - 1; }
  static int32_t PlayoutBitsOf(const CNode* node);
  // Cameras and elements of type 7 are always visible and cannot be dragged or switched.
  static bool IsFixed(const CNode* node);
  // Whether the node gets an item: not in playout mode without its play-out "Visible" flag, and not as a
  // child of a 3D template that does not list its children.
  bool IsListed(const CNode* node) const;

  void OnInitialUpdate() { RebuildTree(); }
  void RebuildTree();
  void DeleteAllItems();
  void InsertNodeItem(CNode* node);
  void UpdateItemStates(bool all);
  void RefreshSelectionStates();
  SceneTreeItem* FindNodeItem(const CNode* node);
  // The selection of a click (the selection-change handling); the view then announces the node.
  int32_t SelectNode(CNode* node, bool shift, bool ctrl);
  void OnItemClicked(SceneTreeItem* item, bool shift, bool ctrl);
  // Ctrl-click on the caret item.
  void OnCtrlClickCaret(SceneTreeItem* item);
  void SetItemVisibleState(CNode* node);
  void UpdateVisibilityStates(CNode* node);
  // The check box was clicked and now shows checked (true) or unchecked.
  void ToggleVisibility(SceneTreeItem* item, bool checked);
  // Space released on an item: toggles its visibility unless it is fixed.
  void OnSpace(SceneTreeItem* item);
  bool CanRename(const SceneTreeItem* item) const;
  bool Rename(SceneTreeItem* item, const std::string& text);
  // True when the drop is accepted and done.
  bool Drop(SceneTreeItem* source, SceneTreeItem* target);
  void DropNode(CNode* source, CNode* target);

  // The printed pages: each page's lines, the tree's items indented by depth.
  std::string PrintHeader() const;
  std::vector<std::vector<std::string>> PrintPages(int32_t linesPerPage) const;

  SceneTreeItem& Root() { return m_root; }
  SceneTreeItem* GetCaret() const { return m_caret; }
  const std::vector<CNode*>& GetSelectedNodes() const { return m_selectedNodes; }

private:
  std::unique_ptr<SceneTreeItem> MakeItem(CNode* node);
  void ReleaseItems(SceneTreeItem& item);
  void FillChildren(SceneTreeItem& item, CNode* node);
  void Notify(uint32_t hint, CNode* node);
  void Record(const std::string& line);
  void Changed();

  CTimelineDoc* m_doc;
  ISceneViewHost* m_host;
  ISceneViewHost m_noHost;
  SceneTreeItem m_root;
  CNode* m_anchor = nullptr;  // the range anchor (the items are rebuilt, the nodes stay)
  SceneTreeItem* m_caret = nullptr;
  std::vector<CNode*> m_selectedNodes;
  bool m_deleting = false;
};

}  // namespace kesto
