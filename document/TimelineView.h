#pragma once
// The rows of the timeline window: one row per node animated in the active transition, in reverse
// priority order, and under each one child row per animated parameter, each with its timebox. The
// view follows the document's hints, applies span drags to every selected box as one undo step, and
// carries the key commands (delete, copy, paste of the key clipboard's kinds 0-3, add, align) and the
// arrow-key moves. Qt-free: the widget paints the rows and passes clicks, keys and commands in.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document/TimelineDocHost.h"
#include "document/TimelineItem.h"

namespace kesto {

class CNode;
class CSceneGraph;
class CTimelineDoc;
class CTimelineFrame;
class CNodeAnimation;

class CTimelineView : public ITimelineView {
public:
  // Commands of the view.
  static constexpr uint32_t kDelete = 32854;
  static constexpr uint32_t kDeleteKeys = 33251;
  static constexpr uint32_t kCopy = 57634;
  static constexpr uint32_t kCopyKeys = 32936;
  static constexpr uint32_t kCopyTimeline = 32937;
  static constexpr uint32_t kAddKey = 32938;
  static constexpr uint32_t kCopyNode = 32939;
  static constexpr uint32_t kPaste = 32853;
  static constexpr uint32_t kEditPaste = 57637;
  static constexpr uint32_t kAlignLeft = 32972;
  static constexpr uint32_t kAlignRight = 32973;
  static constexpr uint32_t kSameWidth = 32980;
  static constexpr uint32_t kLinear = 32940, kSpline = 32941, kJump = 32942, kEase = 33277;
  static constexpr uint32_t kModifyKeyframe = 33276;
  static constexpr int32_t kRowHeight = 18;
  static constexpr int32_t kTreeIndent = 19;
  // Multi-box span drags reach boxes whose edges lie at most this far right.
  static constexpr int32_t kFarRight = 1500;

  struct Row {
    std::unique_ptr<CTimelineItem> box;
    std::vector<std::unique_ptr<CTimelineItem>> params;  // ordered by parameter id
    bool expanded = false;
  };

  CTimelineView(CTimelineDoc* doc, CTimelineFrame* frame);
  ~CTimelineView() override;
  CTimelineView(const CTimelineView&) = delete;
  CTimelineView& operator=(const CTimelineView&) = delete;

  // ITimelineView.
  TimelineViewKind GetViewKind() const override { return TimelineViewKind::Timeline; }
  void OnUpdate(ITimelineView* sender, uint32_t hint, void* object) override;

  // The first update: rows for every node of the current scene graph.
  void OnInitialUpdate();
  const std::vector<Row>& Rows() const { return m_rows; }
  void SetExpanded(CNode* node, bool expanded);
  void SetViewport(int32_t height, int32_t scrollY);

  // Rows.
  CTimelineItem* AddNodeRow(CNode* node);
  CTimelineItem* AddParameterRow(CNode* node, int32_t param);
  CTimelineItem* FindRow(CNode* node, int32_t param, bool create);
  void RemoveNodeRows(CNode* node);
  void RemoveAllRows();
  void Rebuild();
  void LayoutRows();
  void RefreshMarks();
  // Every box, top to bottom, with its y; hidden rows included.
  std::vector<CTimelineItem*> AllBoxes() const;
  CTimelineItem* BoxAt(int32_t x, int32_t y) const;

  // The timeboxes' notifications.
  void OnSelectTimebox(CTimelineItem* item);
  void OnTimeboxClick(CTimelineItem* item);
  void OnKeyChange(CTimelineItem* item);
  void SelectKeyNearClick(CTimelineItem* item, int32_t x);

  CTimelineItem* GetCurrentTimebox() const { return m_current; }
  int32_t GetSelectedKeyFrame() const { return m_selectedKey; }

  // Commands; false for other ids.
  bool OnCommand(uint32_t id);
  // The Paste item: enabled, with its text.
  bool OnUpdatePaste(std::string& text) const;

  // Keys: Tab/Shift+Tab, arrows (Shift: 10), Ctrl+arrows.
  enum class Key { Tab, Left, Right };
  void OnKey(Key key, bool shift, bool ctrl);
  void MoveSelectedTimelines(int32_t d);
  void MoveKeysAtCurrentFrame(int32_t d);

private:
  CSceneGraph* Graph() const;
  bool IsLive() const;
  std::string ActiveName() const;
  Row* FindNodeRow(const CNode* node);
  std::unique_ptr<CTimelineItem> MakeBox(CNode* node, int32_t param);
  void LayoutRow(CTimelineItem* box, int32_t y, bool shown);
  void Notify(uint32_t hint, void* object);
  std::vector<CNode*> SelectedNodes() const;
  void OnDeleteKeys();
  void OnCopyKeys();
  void OnCopyTimeline();
  void OnAddKeys();
  void OnPaste();
  void OnModifyKeyframe();
  void PasteAnimation(CNodeAnimation* animation);
  void Align(uint32_t id);

  CTimelineDoc* m_doc;
  CTimelineFrame* m_frame;
  std::vector<Row> m_rows;
  bool m_notify = true;
  bool m_rebuilding = false;
  CTimelineItem* m_current = nullptr;
  int32_t m_selectedKey = -1;
  int32_t m_viewHeight = 1 << 20;
  int32_t m_scrollY = 0;
};

// Puts one key value on the scene's key clipboard (kind 0), where the timeline's paste finds it.
void CopyKeyValueToClipboard(CSceneGraph* graph, int32_t param, double value);

// Whether a track animates: it has keys beyond a lone first key, or two equal first and second keys.
bool TrackAnimates(const CKeyTrack& track);

}  // namespace kesto
