#pragma once
// The node object: one scene node as scripts, plug-ins and outside clients reach it. It keeps no copy
// of node data: every read goes to the node at the call, every write goes through the node's own
// operations and then tells the scene document's views. It holds the node's live mark, not the node:
// once the node has gone a member raises "Invalid Node"; an object made without a node answers its
// neutral values.
//
// C2DWindowNodeProxy is the object of a text window's node handed out by the window's rows and
// templates; it adds three members about the window's rows.

#include <cstdint>
#include <mutex>
#include <string>

#include "canvas/ElementCallRecord.h"
#include "platform/Dispatch.h"
#include "scene/LiveMark.h"

namespace kesto {

class CNode;
class CSceneProxy;
class CWindow2D;

// Change notices of node objects.
constexpr uint32_t kNodeChangedHint = 0x20001;
constexpr uint32_t kNodeTimingHint = 3;
constexpr uint32_t kNodeRemovedHint = 5;
constexpr uint32_t kNodePositionLockHint = 11;
constexpr uint32_t kNodeRenamedHint = 13;

// Tells the views of the node's scene document (hint + argument x 65536, the node): only on the
// user-interface thread and only when the node's scene is the document's current scene graph.
bool NotifyNodeViews(CNode* node, uint32_t hint, uint32_t argument = 0);

// The record message 1624 carries to the canvas: the four arguments of a continuous update (field,
// source, mode, text).
using ContinuousUpdateRecord = ElementCallRecord;

// A counted hold on a node for the length of a member: empty when the object has no node.
class NodeHold {
public:
  NodeHold() = default;
  NodeHold(CNode* node, bool counted) : m_node(node), m_counted(counted) {}
  NodeHold(NodeHold&& other) noexcept;
  NodeHold& operator=(NodeHold&& other) noexcept;
  NodeHold(const NodeHold&) = delete;
  NodeHold& operator=(const NodeHold&) = delete;
  ~NodeHold();
  CNode* get() const { return m_node; }
  CNode* operator->() const { return m_node; }
  explicit operator bool() const { return m_node != nullptr; }

  // The node behind a live mark, held; empty when the mark has been cleared.
  static NodeHold FromMark(const LiveMarkPtr& mark);

private:
  CNode* m_node = nullptr;
  bool m_counted = false;
};

class CNodeProxy : public DispatchObject {
public:
  // The class's dynamic creation: no node, no context.
  CNodeProxy();
  // context: the scene object that hands the object out (a reference is kept), none for the node's
  // own object.
  CNodeProxy(CNode* node, CSceneProxy* context);

  // The node now: held, empty without one; raises "Invalid Node" when the node has gone.
  NodeHold Hold() const;
  // The node without raising (null when gone or missing); for callers outside the members.
  CNode* PeekNode() const;
  CSceneProxy* GetContext() const { return m_context; }
  bool IsBoundToNode() const { return m_mark != nullptr; }

  // Live node objects in the process.
  static int32_t LiveCount();

  // The members, in member-id order.
  Variant GetXPosition(const DispatchArgs& args);
  Variant GetYPosition(const DispatchArgs& args);
  Variant GetPositionLock(const DispatchArgs& args);
  void SetPositionLock(const DispatchArgs& args, const Variant& value);
  Variant GetKeyFrames(const DispatchArgs& args);
  Variant GetElementCount(const DispatchArgs& args);
  Variant GetType(const DispatchArgs& args);
  Variant GetTypeString(const DispatchArgs& args);
  Variant GetRect(const DispatchArgs& args);
  Variant GetName(const DispatchArgs& args);
  void SetName(const DispatchArgs& args, const Variant& value);
  Variant GetId(const DispatchArgs& args);
  Variant GetVisible(const DispatchArgs& args);
  void SetVisible(const DispatchArgs& args, const Variant& value);
  Variant GetInTime(const DispatchArgs& args);
  void SetInTime(const DispatchArgs& args, const Variant& value);
  Variant GetOutTime(const DispatchArgs& args);
  void SetOutTime(const DispatchArgs& args, const Variant& value);
  Variant GetStyle(const DispatchArgs& args);
  Variant GetRate(const DispatchArgs& args);
  void SetRate(const DispatchArgs& args, const Variant& value);
  Variant GetChildCount(const DispatchArgs& args);
  Variant GetFont(const DispatchArgs& args);
  void SetFont(const DispatchArgs& args, const Variant& value);
  Variant GetFontName(const DispatchArgs& args);
  void SetFontName(const DispatchArgs& args, const Variant& value);
  Variant GetDisplayRect(const DispatchArgs& args);
  void SetDisplayRect(const DispatchArgs& args, const Variant& value);
  Variant GetSurfaceNames(const DispatchArgs& args);
  Variant GetScene(const DispatchArgs& args);
  Variant GetLoop(const DispatchArgs& args);
  void SetLoop(const DispatchArgs& args, const Variant& value);
  Variant GetHoldLastFrame(const DispatchArgs& args);
  void SetHoldLastFrame(const DispatchArgs& args, const Variant& value);
  Variant KeyFrame(const DispatchArgs& args);
  Variant Properties(const DispatchArgs& args);
  Variant Position(const DispatchArgs& args);
  Variant Element(const DispatchArgs& args);
  Variant GetChild(const DispatchArgs& args);
  Variant Child(const DispatchArgs& args);
  Variant GetSelectedRow(const DispatchArgs& args);
  Variant AddRow(const DispatchArgs& args);
  Variant AnimationState(const DispatchArgs& args);
  Variant Delete(const DispatchArgs& args);
  Variant SuppressUpdates(const DispatchArgs& args);
  Variant SurfaceTex(const DispatchArgs& args);
  Variant SurfaceUnits(const DispatchArgs& args);
  Variant ApplyTexture(const DispatchArgs& args);
  Variant InTransition(const DispatchArgs& args);
  Variant GetTransform(const DispatchArgs& args);
  Variant GetProportionalScale(const DispatchArgs& args);
  void SetProportionalScale(const DispatchArgs& args, const Variant& value);
  Variant Update(const DispatchArgs& args);
  Variant GetScrollDirection(const DispatchArgs& args);
  void SetScrollDirection(const DispatchArgs& args, const Variant& value);
  Variant GetIsInGroup(const DispatchArgs& args);
  Variant GetGroup(const DispatchArgs& args);
  Variant GetAdjustChildren(const DispatchArgs& args);
  void SetAdjustChildren(const DispatchArgs& args, const Variant& value);
  Variant GetCompositeTransform(const DispatchArgs& args);
  void SetCompositeTransform(const DispatchArgs& args, const Variant& value);

  // The node's X and Y at frame 0 projected with the current context's matrices and viewport,
  // truncated; false when the node has no values at frame 0 or no active animation.
  static bool ProjectNodePosition(CNode* node, int32_t& x, int32_t& y);
  // The node's screen rectangle in whole pixels (left, top, right, bottom; y down).
  static void ScreenRect(CNode* node, int32_t out[4]);
  static void MergeChildWindows(CNode* node, int32_t out[4]);
  // Where the node's element covers its output raster (left, top, right, bottom; y down), across in
  // square pixels (the raster's width times its pixel aspect); a group's covers its children. A text
  // window's is its window there less its frame's edges (left + 1, right - 2, bottom - 2). All 0 when
  // anything is missing.
  static void RasterRect(CNode* node, int32_t out[4]);
  // The number of element objects Element reaches.
  static int32_t CountElements(CNode* node);
  // The SurfaceNames text of an element type.
  static std::string SurfaceNamesOf(CNode* node);

protected:
  ~CNodeProxy() override;
  const DispatchTable& Table() const override;

  // The two change notices: the suppressible one (held while updates are suppressed and on other
  // threads) and the immediate one.
  void ChangedNotice(CNode* node);
  void ImmediateNotice(CNode* node, uint32_t hint);
  // A new node object for another node with this object's context.
  Variant SiblingObject(CNode* node) const;

private:
  LiveMarkPtr m_mark;  // null: made without a node
  CSceneProxy* m_context = nullptr;  // one reference
  mutable std::mutex m_lock;
  int32_t m_suppressCount = 0;   // guarded by m_lock
  bool m_updatePending = false;  // guarded by m_lock
  bool m_proportionalScale = true;
  bool m_adjustChildren = true;
};

class C2DWindowNodeProxy : public CNodeProxy {
public:
  // The window's node object, made by the window's row and template objects.
  explicit C2DWindowNodeProxy(CWindow2D* window);

  CWindow2D* GetWindow() const;

  Variant GetRowCount(const DispatchArgs& args);
  Variant GetBackground(const DispatchArgs& args);
  void SetJustify(const DispatchArgs& args, const Variant& value);

protected:
  const DispatchTable& Table() const override;

private:
  LiveMarkPtr m_windowMark;
};

// The node object as the element objects and the scene object see an IDispatch: null for others.
CNodeProxy* AsNodeProxy(IDispatch* object);

// Installs the node's maker of node objects and the scene object's node-object hooks; the program
// does it at start-up.
void InstallNodeObjectMaker();
void RemoveNodeObjectMaker();

}  // namespace kesto
