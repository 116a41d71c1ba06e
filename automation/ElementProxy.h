#pragma once
// The element objects: one scene element (or a part of one: a text region, a row, a surface) as
// scripts reach it. CElementProxy is the base of them all: the element, the node object that handed
// it out (one reference, kept for the object's life), the clip rectangle and the 22 members every
// element object has, reached through its virtual operations so that each derived object can
// replace them. CEmbeddableElementProxy and CEmbeddableImageElementProxy are the bases of elements
// that may sit inside a text window and of image elements.
//
// CreateElementProxy chooses the object for an element and an index. The derived objects register
// their makers by class; a class without a maker gives the base object of that kind.
//
// The object holds the element's live mark, not the element: once the element has gone a member
// raises "Invalid Item"; an object made without an element answers its neutral values.

#include <cstdint>
#include <string>

#include "automation/NodeProxy.h"
#include "platform/Dispatch.h"
#include "scene/LiveMark.h"

class CMyElementObj;

namespace kesto {

class CPrimitive;
class CWindow2D;

// Element-object kinds (the Type member).
enum ElementObjectKind : int32_t {
  kImageElementKind = 0, kTemplateElementKind = 1, kWindowElementKind = 2, kStaticElementKind = 5,
  kFlipbookElementKind = 6, kRowElementKind = 7, kClipElementKind = 8, kCharacter2DKind = 9,
  kMovieElementKind = 10, kThreeDObjectElementKind = 11, kPlainElementKind = 12,
};

// The classes CreateElementProxy chooses from.
enum class ElementObjectClass : int32_t {
  Plain, Group, Object3D, Surface, Image2D, RowBased, Row, Clip, ClockTimer, Flipbook, Movie, Custom, Count,
};

// What a maker is asked to make.
struct ElementChoice {
  ElementObjectClass objectClass = ElementObjectClass::Plain;
  int32_t kind = kPlainElementKind;
  CPrimitive* element = nullptr;
  CNodeProxy* nodeObject = nullptr;  // may be null
  CWindow2D* window = nullptr;       // text regions and rows
  int32_t region = -1;               // a text region's number
  int32_t row = -1;                  // a row's position and id
  int32_t surface = -1;              // a surface index
};

// A maker gives a new object with its caller's reference, or null.
using ElementObjectMaker = IDispatch* (*)(const ElementChoice& choice);
void SetElementObjectMaker(ElementObjectClass objectClass, ElementObjectMaker maker);

// The choice alone (what CreateElementProxy would make), for the callers that need only the class;
// false when the index gives nothing.
bool ChooseElementObject(int32_t index, CPrimitive* element, CNodeProxy* nodeObject, ElementChoice& out);
// The object of a choice: the registered maker's, else the base object of the choice's kind.
IDispatch* MakeChosenElementObject(const ElementChoice& choice);
// A new element object with one reference, or null.
IDispatch* CreateElementProxy(int32_t index, CPrimitive* element, CNodeProxy* nodeObject);

// An element held for the length of a member: its node is referenced while it is held.
class ElementHold {
public:
  ElementHold() = default;
  ElementHold(CPrimitive* element, NodeHold node) : m_element(element), m_node(std::move(node)) {}
  CPrimitive* get() const { return m_element; }
  CPrimitive* operator->() const { return m_element; }
  explicit operator bool() const { return m_element != nullptr; }

private:
  CPrimitive* m_element = nullptr;
  NodeHold m_node;
};

// The element behind a live mark, held; empty for no mark; raises "Invalid Item" when the element, or the
// node it lives on, has gone.
ElementHold HoldElement(const LiveMarkPtr& mark);

class CElementProxy : public DispatchObject {
public:
  CElementProxy(int32_t kind, CPrimitive* element, CNodeProxy* nodeObject);

  int32_t GetKind() const { return m_kind; }
  // The element now, held; empty without one; raises "Invalid Item" when it has gone.
  ElementHold Hold() const;
  // The node of the node object this object came from (held), empty without one.
  NodeHold NodeOfNodeObject() const;
  CNodeProxy* GetNodeObject() const { return m_nodeObject; }
  // A custom-property namespace as Properties looks it up: a name without "::" gets the name prefix of
  // the application object behind the scene object the node object came through (its caller's, else
  // its owner's), or "::" without one.
  std::string QualifyNamespace(const std::string& name) const;
  void GetClipRect(int32_t out[4]) const;
  // The rectangle intersected with the clip rectangle, as a new rectangle object.
  Variant ClippedRect(const int32_t rect[4]) const;

  // Live element objects in the process.
  static int32_t LiveCount();

  // ---- the virtual operations, in slot order ----
  virtual bool ComputeScreenRect(int32_t out[4]);
  virtual bool ComputeExtentRect(int32_t out[4]);
  virtual bool ReadAntiAlias();
  virtual Variant GetRect(const DispatchArgs& args);
  virtual Variant GetText(const DispatchArgs& args);
  virtual Variant GetRGBAImage(const DispatchArgs& args);
  virtual void SetRGBAImage(const DispatchArgs& args, const Variant& value);
  virtual Variant GetImage(const DispatchArgs& args);
  virtual void SetImage(const DispatchArgs& args, const Variant& value);
  virtual Variant GetName(const DispatchArgs& args);
  virtual void SetName(const DispatchArgs& args, const Variant& value);
  virtual Variant GetAntiAlias(const DispatchArgs& args);
  virtual void SetAntiAlias(const DispatchArgs& args, const Variant& value);
  virtual Variant GetType(const DispatchArgs& args);
  virtual Variant GetNode(const DispatchArgs& args);
  virtual Variant GetUniqueID(const DispatchArgs& args);
  virtual Variant ClipRect(const DispatchArgs& args);
  virtual Variant Properties(const DispatchArgs& args);
  virtual Variant Move(const DispatchArgs& args);
  virtual Variant Update(const DispatchArgs& args);
  virtual Variant LoadFromURL(const DispatchArgs& args);
  virtual Variant RetrieveDispatchMap(const DispatchArgs& args);
  virtual Variant GetZltUpdateEnable(const DispatchArgs& args);
  virtual void SetZltUpdateEnable(const DispatchArgs& args, const Variant& value);
  virtual Variant GetExternalUpdateEnable(const DispatchArgs& args);
  virtual void SetExternalUpdateEnable(const DispatchArgs& args, const Variant& value);
  virtual Variant SetMaskOptions(const DispatchArgs& args);
  virtual Variant GetMaskOptions(const DispatchArgs& args);

  // ---- members outside the slots ----
  Variant GetContinuous(const DispatchArgs& args);
  Variant ThumbnailImage(const DispatchArgs& args);
  Variant GetMaskToLayer(const DispatchArgs& args);
  void SetMaskToLayer(const DispatchArgs& args, const Variant& value);

  // The 22 common members, in member-id order, for the tables of the derived objects.
  template <class T>
  static MemberList<T>& AddCommonMembers(MemberList<T>& list);

  // Tells the views of the node's scene document (hint + argument x 65536).
  static void NotifyNodeChanged(CNode* node, uint32_t hint, uint32_t argument);
  // Makes the canvas view's rendering context current (true) or releases it; false without a canvas.
  static bool MakeCanvasContextCurrent(bool current);

protected:
  ~CElementProxy() override;
  const DispatchTable& Table() const override;

  int32_t m_kind;
  int32_t m_clip[4];
  LiveMarkPtr m_mark;          // null: made without an element
  CNodeProxy* m_nodeObject;    // one reference, or null
};

// Makes the canvas context current for a scope when it is not.
class CanvasContext {
public:
  CanvasContext() : m_made(CElementProxy::MakeCanvasContextCurrent(true)) {}
  ~CanvasContext() {
    if (m_made) CElementProxy::MakeCanvasContextCurrent(false);
  }
  CanvasContext(const CanvasContext&) = delete;
  CanvasContext& operator=(const CanvasContext&) = delete;
  bool Made() const { return m_made; }

private:
  bool m_made;
};

class CEmbeddableElementProxy : public CElementProxy {
public:
  CEmbeddableElementProxy(int32_t kind, CPrimitive* element, CNodeProxy* nodeObject);
  // The host window now, or null (none, or gone).
  CWindow2D* HostWindow() const;
  // The text element that stands for this element inside the host window, or none.
  virtual ::CMyElementObj* EmbeddedTextElement() = 0;

  Variant Move(const DispatchArgs& args) override;

protected:
  LiveMarkPtr m_hostMark;  // the host window's mark, null without one
};

class CEmbeddableImageElementProxy : public CEmbeddableElementProxy {
public:
  CEmbeddableImageElementProxy(int32_t kind, CPrimitive* element, CNodeProxy* nodeObject);
  ::CMyElementObj* EmbeddedTextElement() override;
  bool ComputeScreenRect(int32_t out[4]) override;
  Variant GetRect(const DispatchArgs& args) override;
  Variant Update(const DispatchArgs& args) override;
};

template <class T>
MemberList<T>& CElementProxy::AddCommonMembers(MemberList<T>& list) {
  using E = CElementProxy;
  return list.ReadOnly("Rect", VT_DISPATCH, &E::GetRect)                                     // 1
      .ReadOnly("Text", VT_DISPATCH, &E::GetText)                                            // 2
      .Property("RGBAImage", VT_DISPATCH, &E::GetRGBAImage, &E::SetRGBAImage)                // 3
      .Property("Image", VT_DISPATCH, &E::GetImage, &E::SetImage)                            // 4
      .Property("Name", VT_BSTR, &E::GetName, &E::SetName)                                   // 5
      .Property("AntiAlias", VT_BOOL, &E::GetAntiAlias, &E::SetAntiAlias)                    // 6
      .ReadOnly("Type", VT_I4, &E::GetType)                                                  // 7
      .ReadOnly("Node", VT_DISPATCH, &E::GetNode)                                            // 8
      .ReadOnly("UniqueID", VT_BSTR, &E::GetUniqueID)                                        // 9
      .ReadOnly("Continuous", VT_BOOL, &E::GetContinuous)                                  // 10
      .Method("ClipRect", {VT_I4, VT_I4, VT_I4, VT_I4}, VT_EMPTY, &E::ClipRect)              // 11
      .Method("Properties", {VT_BSTR}, VT_DISPATCH, &E::Properties)                          // 12
      .Method("Move", {VT_I4, VT_I4, VT_I4, VT_BOOL}, VT_BOOL, &E::Move)                     // 13
      .Method("Update", {}, VT_EMPTY, &E::Update)                                            // 14
      .Method("LoadFromURL", {VT_VARIANT}, VT_BOOL, &E::LoadFromURL)                         // 15
      .Method("ThumbnailImage", {VT_VARIANT}, VT_BOOL, &E::ThumbnailImage)                   // 16
      .Method("RetrieveDispatchMap", {}, VT_DISPATCH, &E::RetrieveDispatchMap)               // 17
      .Property("ZltUpdateEnable", VT_BOOL, &E::GetZltUpdateEnable, &E::SetZltUpdateEnable)  // 18
      .Property("ExternalUpdateEnable", VT_BOOL, &E::GetExternalUpdateEnable, &E::SetExternalUpdateEnable)  // 19
      .Property("MaskToLayer", VT_I4, &E::GetMaskToLayer, &E::SetMaskToLayer)                // 20
      .Method("SetMaskOptions", {VT_BOOL, VT_BOOL, VT_BOOL, VT_BOOL}, VT_BOOL, &E::SetMaskOptions)  // 21
      .Method("GetMaskOptions", {VT_VARIANT, VT_VARIANT, VT_VARIANT, VT_VARIANT}, VT_BOOL, &E::GetMaskOptions);  // 22
}

}  // namespace kesto
