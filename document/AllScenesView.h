#pragma once
// The scene tree ("Scene Tree"): the scenes of the current channel under the roots "Canvas" and
// "Output". The operator picks the active scene (a pick under "Output" swaps the channel to its output
// side), steps through the scenes with Up and Down and deletes scenes with Delete. Qt-free: the window
// (document/ui) shows the item tree and passes the clicks and keys on.

#include <cstdint>
#include <memory>
#include <string>

#include "document/SceneTreeItem.h"
#include "document/TimelineDocHost.h"

namespace kesto {

class CFrameBuffer;
class CTimelineDoc;

// What the scene tree asks of its window and the program.
class IAllScenesHost {
public:
  virtual ~IAllScenesHost() = default;
  // The items changed: the window shows the tree again.
  virtual void TreeChanged() {}
  virtual void HideSceneWindows(bool hide) { (void)hide; }
  // The canvas view's frame becomes active and the canvas gets the focus.
  virtual void ActivateCanvas() {}
  // The tree's own frame becomes active and the tree gets the focus.
  virtual void ActivateTree() {}
};

class CAllScenesView : public ITimelineView {
public:
  static constexpr const char* kTitle = "Scene Tree";
  static constexpr const char* kCanvasRoot = "Canvas";
  static constexpr const char* kOutputRoot = "Output";
  enum Key { KeyUp = 1, KeyDown = 2, KeyDelete = 3 };

  // A document of none means the application's active scene document.
  explicit CAllScenesView(CTimelineDoc* doc = nullptr, IAllScenesHost* host = nullptr);
  ~CAllScenesView() override;
  CAllScenesView(const CAllScenesView&) = delete;
  CAllScenesView& operator=(const CAllScenesView&) = delete;

  TimelineViewKind GetViewKind() const override { return TimelineViewKind::AllScenes; }
  void OnUpdate(ITimelineView* sender, uint32_t hint, void* object) override;
  void RefreshSceneItem(CSceneElements* record) override { RefreshSceneImage(record); }

  // Rebuilds the tree and selects the first canvas scene.
  void OnInitialUpdate();
  void RebuildTree();
  void EnsureRoots();
  SceneTreeItem* FindRootOrSceneItem(const std::string& text);
  void DeleteSceneItems(const std::string& rootText);
  SceneTreeItem* FindItemForScene(const CSceneElements* record);
  SceneTreeItem* FindItemBySerial(int32_t serial);
  void SelectScene(CSceneElements* record);
  CSceneElements* GetSelectedScene() const;
  bool IsOutputRootSelected() const;
  void RefreshSceneImage(CSceneElements* record);
  void SetSceneName(CSceneElements* record);
  int32_t GetItemSide(const SceneTreeItem* item, bool* isOutput) const;

  // The user picks an item (the selection-change handling).
  void OnSelect(SceneTreeItem* item);
  // Up, Down and Delete; true when the key was one of them.
  bool OnKeyDown(int32_t key);

  SceneTreeItem& Root() { return m_root; }
  SceneTreeItem* CanvasRoot() const { return m_canvas; }
  SceneTreeItem* OutputRoot() const { return m_output; }
  SceneTreeItem* GetSelectedItem() const { return m_selected; }
  bool IsUpdating() const { return m_updating; }

private:
  CTimelineDoc* Document() const;
  CFrameBuffer* Channel() const;
  void SetSelected(SceneTreeItem* item);
  void InsertScenes(CFrameBuffer& channel, bool outputSide, CSceneElements* active);
  void StepTo(SceneTreeItem* item);
  void DeleteSelectedScene();
  void Changed();

  CTimelineDoc* m_doc;
  IAllScenesHost* m_host;
  IAllScenesHost m_noHost;
  SceneTreeItem m_root;
  SceneTreeItem* m_canvas = nullptr;
  SceneTreeItem* m_output = nullptr;
  SceneTreeItem* m_selected = nullptr;
  bool m_updating = false;
};

}  // namespace kesto
