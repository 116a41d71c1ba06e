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
constexpr UINT kBrowsersCommand = 32925;
constexpr UINT kTemplateUpdateCommand = 33249;
constexpr UINT kClipControlCommand = 33160;
constexpr UINT kItvEventCommand = 33337;
constexpr UINT kBasicWindowsCommand = 33237;
constexpr UINT kFileNewCommand = 57600;
constexpr UINT kFileNewCanvasCommand = 32902;
constexpr UINT kNewCanvasButtonCommand = 32874;
constexpr UINT kFileNewBrowserCommand = 32903;
constexpr UINT kFileNewPlaylistCommand = 32933;
constexpr UINT kToolsPlaylistCommand = 32886;

enum class WindowKind { Canvas, SceneGraph, TimeLine, SceneTree, KeyFrameGraph, Properties, Browser, Playlist,
                        ClipControl, TemplateUpdate, ItvEvent };

// The windows that "Show Basic Windows Only" leaves alone: the basic-window preferences.
struct BasicWindowKeeps {
  bool browser = false, clipControl = false, keyFrameGraph = false, playlist = false, properties = false,
       sceneGraph = false, sceneTree = false, timeLine = false, macros = false;
};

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

  // The kind's document template exists (the program may have no browser or interactive-TV window).
  virtual bool HasTemplate(WindowKind kind) const {
    (void)kind;
    return false;
  }
  // How many documents of the kind are open.
  virtual int DocumentCount(WindowKind kind) const {
    (void)kind;
    return 0;
  }
  // A new document of the kind through its template; false when none opened.
  virtual bool NewDocument(WindowKind kind) {
    (void)kind;
    return false;
  }
  virtual void CloseDocuments(WindowKind kind) { (void)kind; }
  // Each document of the kind gets its stored placement (the first `count`, numbered from 1); the ones
  // beyond the count close.
  virtual void KeepDocuments(WindowKind kind, int count) { (void)kind, (void)count; }
  // The current scene holds a text window with at least two text regions, or a 3D template.
  virtual bool SceneTakesTemplateUpdate() const { return false; }
  // The interactive-TV document's window shown (restored, brought to the top) or hidden; false without one.
  virtual bool ShowItvWindow(bool show) {
    (void)show;
    return false;
  }
  // The HTML browser windows stored as "HtmlView1" to "HtmlView<count>" open at their places.
  virtual void RestoreHtmlViews(int count) { (void)count; }
  // The playlist template forgets the file it last opened.
  virtual void ResetPlaylistFileName() {}

  // New canvas: the active document's channel manager, and a new empty scene on its current channel
  // announced to the views inside a batch (false when the channel has no output scene manager).
  virtual bool HasChannelManager() const { return false; }
  virtual bool NewSceneOnChannel() { return false; }
  // The active document's scene cleared (the document asks first when its preference says so).
  virtual void ClearScene() {}
  // A new document through the canvas template with the properties document linked to it.
  virtual bool OpenCanvasDocument() { return false; }
  // The canvas frame of the new document activated; with fullScreen its full-screen text window.
  virtual void ActivateCanvas(bool fullScreen) { (void)fullScreen; }
  virtual void ResetFindReplace() {}
  virtual void ForgetPlayoutMenus() {}
  // "Show Basic Windows Only": every frame that is not a canvas frame and that the preferences do not
  // keep shown or hidden; then the Window menu refreshed.
  virtual void ShowNonBasicFrames(bool show, const BasicWindowKeeps& keep) { (void)show, (void)keep; }
};

}  // namespace kesto
