#pragma once
// The document's undo history: events in recording order, oldest first, and a position between the
// undoable events (before it) and the redoable ones (at it and after it). The list owns its events.

#include <cstdint>
#include <functional>
#include <list>
#include <string>

namespace kesto {

class CNode;
class CNodeList;
class INodeScene;
struct FrameValues;

// One recorded edit. The concrete kinds live in document/undo/; the list needs only these operations.
class CUndoEvent {
public:
  // Kind codes. Codes 1 and 14 are not used; the kinds without a code of their own carry kKindNone.
  static constexpr int32_t kKindAddNode = 0;
  static constexpr int32_t kKindDelNode = 2;
  static constexpr int32_t kKindAddKF = 3;
  static constexpr int32_t kKindModKF = 4;
  static constexpr int32_t kKindDelKF = 5;
  static constexpr int32_t kKindReverseKF = 6;
  static constexpr int32_t kKindMoveKF = 7;
  static constexpr int32_t kKindGroup = 8;
  static constexpr int32_t kKindUngroup = 9;
  static constexpr int32_t kKindEditText = 10;
  static constexpr int32_t kKindEraseTextInWindow = 11;
  static constexpr int32_t kKindEraseAllText = 12;
  static constexpr int32_t kKindSetBackground = 13;
  static constexpr int32_t kKindAdjustTL = 15;
  static constexpr int32_t kKindNone = -1;
  // Clear-mask bits (the scene erase flags).
  static constexpr int32_t kMaskObjects = 4;
  static constexpr int32_t kMaskPersistentTimers = 8;
  static constexpr int32_t kMaskBackground = 16;

  CUndoEvent() = default;
  CUndoEvent(const CUndoEvent&) = delete;
  CUndoEvent& operator=(const CUndoEvent&) = delete;
  virtual ~CUndoEvent();

  virtual CNode* GetNode() const { return m_node; }
  virtual bool Undo() = 0;
  virtual bool Redo() = 0;
  virtual bool Do() { return Redo(); }
  virtual void Describe() {}
  virtual const std::string& GetText() const { return m_text; }
  virtual bool NeedsGLContext() const { return false; }
  // Called just before the list deletes the event: with the event itself when it falls off the redo
  // tail, with null when it is dropped as the oldest.
  virtual void Release(CUndoEvent* trigger) { (void)trigger; }
  virtual bool Matches(int32_t mask) const { (void)mask; return true; }

  // Holds one reference on the node.
  void SetNode(CNode* node);
  int32_t GetKind() const { return m_kind; }

  // Keys every parameter whose value at the frame differs from the saved one to the saved value, and
  // tells the views (hint (id << 16) + 11). False without node, values, active scene document or
  // values of the node at the frame.
  static bool ApplyFrameValues(CNode* node, const FrameValues* values, int32_t frame);

  // The clear-mask rules. "node": a node of a persistent element answers to bit 8, any other to bit 4,
  // no node to every mask. "scene": bit 4.
  static bool MatchesNodeRule(const CNode* node, int32_t mask);
  // The node rule over every node an event lists: true when any of them answers.
  static bool MatchesNodesRule(const CNode* own, const CNodeList* others, int32_t mask);
  static bool MatchesSceneRule(int32_t mask) { return (mask & kMaskObjects) != 0; }

protected:
  void SetKind(int32_t kind) { m_kind = kind; }
  void SetText(std::string text) { m_text = std::move(text); }

private:
  CNode* m_node = nullptr;
  int32_t m_kind = 0;
  std::string m_text = "Undo Event";
};

// What the list needs from the document around it. Every hook has a harmless default so the list works
// without a document (no modified mark, nothing playing, no context to prepare).
class IUndoListHost {
public:
  virtual ~IUndoListHost() = default;
  // Marks the document modified with the scene of the event's node (or the current scene).
  virtual void MarkModified(const CUndoEvent& event) { (void)event; }
  // Whether the event's node belongs to a scene an output is rendering.
  virtual bool IsScenePlaying(const CUndoEvent& event) const;
  // Makes the canvas view's rendering context current; returns true when this call made it current
  // (it was not current before), so that RestoreContext is owed.
  virtual bool PrepareContext() { return false; }
  virtual void RestoreContext() {}
  virtual void Log(const std::string& line) { (void)line; }
};

class CUndoList {
public:
  static constexpr int16_t kMaxEvents = 100;
  static constexpr int32_t kDefaultClearMask = 28;

  explicit CUndoList(IUndoListHost* host = nullptr);
  CUndoList(const CUndoList&) = delete;
  CUndoList& operator=(const CUndoList&) = delete;
  virtual ~CUndoList();

  // Takes ownership; a null event is ignored.
  void Push(CUndoEvent* event);
  bool Undo();
  bool Redo();
  // Deletes the events that match the clear mask and every redoable event.
  void Clear();
  // Deletes every event of the kind, undoable or redoable; the caller makes the canvas context current.
  void RemoveKind(int32_t kind);
  // Deletes every event whose node belongs to the scene, undoable or redoable; the caller makes the
  // canvas context current.
  void RemoveEventsOf(const INodeScene* scene);

  bool CanUndo() const { return m_position != m_events.begin(); }
  bool CanRedo() const { return m_position != m_events.end(); }

  void SetClearMask(int32_t mask) { m_clearMask = mask; }
  int32_t GetClearMask() const { return m_clearMask; }
  int16_t GetCount() const { return m_count; }

  const std::list<CUndoEvent*>& GetEvents() const { return m_events; }
  std::list<CUndoEvent*>::const_iterator GetPosition() const { return m_position; }
  size_t UndoableCount() const;
  size_t RedoableCount() const;

private:
  void RemoveIf(const std::function<bool(const CUndoEvent&)>& match);
  void DiscardRedoTail(bool& contextMade, bool& contextPrepared);
  void DropOldest(bool& contextMade, bool& contextPrepared);
  void PrepareFor(const CUndoEvent& event, bool& contextMade, bool& contextPrepared);

  IUndoListHost* m_host;
  IUndoListHost m_noHost;
  std::list<CUndoEvent*> m_events;
  std::list<CUndoEvent*>::iterator m_position = m_events.end();
  int16_t m_count = 0;
  int32_t m_clearMask = kDefaultClearMask;
};

}  // namespace kesto
