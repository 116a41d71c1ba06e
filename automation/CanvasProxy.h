#pragma once
// The canvas object: the view in which the operator edits and previews the current channel's scene,
// as scripts reach it (ActiveCanvas). Every canvas object is in one live list; the canvas view repoints
// them all at itself when it is made and at none when it goes, so an object a script holds works again
// on the next canvas. An object without a view does nothing and answers 0, false, an empty text or
// nothing.

#include <cstdint>
#include <string>
#include <utility>

#include "platform/Dispatch.h"
#include "platform/WinTypes.h"

namespace kesto {

class CMfcglView;
class ISelectionOwner;

class CActiveCanvasProxy : public DispatchObject {
public:
  CActiveCanvasProxy();
  ~CActiveCanvasProxy() override;

  CMfcglView* GetView() const { return m_view; }
  // The name prefix of the application object that made this canvas object (empty: none); the
  // scene objects it makes qualify their namespaces with it.
  void SetApplicationPrefix(const std::string& prefix) { m_applicationPrefix = prefix; }
  const std::string& GetApplicationPrefix() const { return m_applicationPrefix; }
  void SetView(CMfcglView* view) { m_view = view; }

  Variant GetSelection(const DispatchArgs& args);
  Variant GetFrameCount(const DispatchArgs& args);
  Variant GetWindowDimension(const DispatchArgs& args);
  Variant GetCurrentMessage(const DispatchArgs& args);
  Variant GetPlaying(const DispatchArgs& args);
  Variant GetField(const DispatchArgs& args);
  void SetField(const DispatchArgs& args, const Variant& value);
  Variant GetTranslationMode(const DispatchArgs& args);
  void SetTranslationMode(const DispatchArgs& args, const Variant& value);
  Variant GetOverstrikeEnabled(const DispatchArgs& args);
  void SetOverstrikeEnabled(const DispatchArgs& args, const Variant& value);
  Variant GetDocumentBeingSaved(const DispatchArgs& args);
  Variant GetRenderToQuon(const DispatchArgs& args);
  Variant GetSafeTitle(const DispatchArgs& args);
  void SetSafeTitle(const DispatchArgs& args, const Variant& value);
  Variant GetScene(const DispatchArgs& args);
  Variant ClientToScreenX(const DispatchArgs& args);
  Variant ClientToScreenY(const DispatchArgs& args);
  Variant RemoteMouse(const DispatchArgs& args);
  Variant RemoteKey(const DispatchArgs& args);
  Variant Update(const DispatchArgs& args);
  Variant SetResolution(const DispatchArgs& args);
  Variant GetFont(const DispatchArgs& args);
  Variant SetPixelAspect(const DispatchArgs& args);
  Variant SetFrame(const DispatchArgs& args);
  Variant GetFrame(const DispatchArgs& args);
  Variant MakeCurrent(const DispatchArgs& args);
  Variant SetFormat(const DispatchArgs& args);
  Variant GetActiveFont(const DispatchArgs& args);
  void SetActiveFont(const DispatchArgs& args, const Variant& value);
  Variant GetScalingIncrement(const DispatchArgs& args);
  void SetScalingIncrement(const DispatchArgs& args, const Variant& value);

protected:
  const DispatchTable& Table() const override;

private:
  CMfcglView* m_view = nullptr;
  std::string m_applicationPrefix;
};

// Points every canvas object at the view (none: the view has gone).
void RepointCanvasObjects(CMfcglView* view);
// The canvas view the objects stand for now (the main frame's canvas), or none.
CMfcglView* GetBoundCanvasView();

// The window the canvas objects send their input to: the view's own (through its selection), or one
// installed in its place; none without a view.
void SetCanvasWindowOverride(ISelectionOwner* window);  // tests: stands for every view's window
ISelectionOwner* CanvasWindowOf(CMfcglView* view);

// A pixel aspect as a fraction: rounded to five decimals over 10^5, reduced by the common divisor.
std::pair<int32_t, int32_t> PixelAspectFraction(double aspect);
// Sets the canvas format of the main frame's canvas view and its channel: a frame rate of 0 and a
// pixel aspect of -1 keep the channel's.
void SetCanvasFormat(int32_t width, int32_t height, double pixelAspect, double frameRate);
// The point of a remote mouse message: x, y on a width x height area scaled to the client area,
// Y in the high and X in the low 16 bits.
LPARAM RemoteMousePoint(int32_t clientWidth, int32_t clientHeight, int32_t x, int32_t y, int32_t width, int32_t height);

// Commands the canvas object sends.
constexpr UINT kCanvasUndoCommand = 57643;
constexpr UINT kCanvasRedoCommand = 57644;
constexpr UINT kInsertOverstrikeCommand = 32866;

}  // namespace kesto
