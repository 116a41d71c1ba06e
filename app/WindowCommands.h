#pragma once
// The application's window toggles on the one scene document: each window kind has an open flag in the
// application, which the commands keep current and the layout reads. The program's windows answer
// through IWindowKinds; a kind the program cannot make answers false to NewFrame.

#include "app/SceneWindows.h"
#include "platform/WinTypes.h"

// Scene Graph and Time Line are kSceneGraphCommand and kTimeLineCommand.

namespace kesto {

constexpr UINT kCanvasesCommand = 32926;
constexpr UINT kSceneTreeCommand = 32950;
constexpr UINT kKeyFrameGraphCommand = 32915;
constexpr UINT kPropertiesCommand = 32935;
constexpr UINT kWindowCascadeCommand = 57650;
constexpr UINT kWindowTileCommand = 57651;

enum class WindowKind { Canvas, SceneGraph, TimeLine, SceneTree, KeyFrameGraph, Properties };

class IWindowKinds {
public:
  virtual ~IWindowKinds() = default;
  virtual bool HasSceneDocument() const = 0;
  // A frame of the kind exists (properties: the properties document is open).
  virtual bool HasFrame(WindowKind kind) const = 0;
  // The kind's first frame is visible.
  virtual bool IsFrameVisible(WindowKind kind) const = 0;
  // Every frame of the kind shown or hidden.
  virtual void ShowFrames(WindowKind kind, bool show) = 0;
  // A new frame of the kind on the active scene document, shown; false when none was made.
  virtual bool NewFrame(WindowKind kind) = 0;
  // Without a scene document: a new document opened for the kind, the properties document linked to it
  // (properties: a new properties document linked to the active scene document).
  virtual bool OpenDocument(WindowKind kind) = 0;
  // The time-line views refresh their trees.
  virtual void RefreshTimelineTrees() {}
};

}  // namespace kesto
