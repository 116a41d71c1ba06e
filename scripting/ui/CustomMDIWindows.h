#pragma once
// Plug-in windows: workspace windows that host a control a plug-in module offers (by ProgID). The
// template holds what the next window is made with; each window is one document, a frame that keeps its
// client area between the document's limits while it is dragged, and a view that embeds the control.
// The control gets its own application object, under the name prefix of the object that asked for the
// window, through its method "SetKesto".

#include <QMdiSubWindow>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Dispatch.h"
#include "platform/Guid.h"

class QMdiArea;

namespace kesto {

class CCustomDocTemplate;
class CCustomMDIFrame;
class CCustomMDIView;
class CKestoObject;
struct PluginControlClass;

// The sides of a frame being dragged.
enum SizingSide { kSizeLeft = 1, kSizeRight, kSizeTop, kSizeTopLeft, kSizeTopRight, kSizeBottom, kSizeBottomLeft, kSizeBottomRight };

class CCustomMDIDoc {
public:
  std::string m_title;
  int32_t m_maxHeight = 100;
  int32_t m_maxWidth = 100;
  int32_t m_minHeight = 0;
  int32_t m_minWidth = 0;
  QPointer<CCustomMDIView> m_view;    // the first view
  QPointer<CCustomMDIFrame> m_frame;  // its parent frame
};

// The window the control lives in.
class CCustomControlWnd : public QWidget {
public:
  explicit CCustomControlWnd(QWidget* parent);
  ~CCustomControlWnd() override;

  void SetClassId(const GUID& id) { m_classId = id; }
  void SetOwnerPrefix(const std::string& prefix) { m_ownerPrefix = prefix; }
  const std::string& OwnerPrefix() const { return m_ownerPrefix; }
  // Makes the control of the class id inside this window; false when no module offers the class or its
  // factory fails.
  bool Create();
  // Hands the control a root object under the owner prefix: the control's answer, E_FAIL without a
  // dispatch object, E_NOTIMPL without "SetKesto".
  HRESULT SetKesto();
  // The control's dispatch object (not a new reference); null when it has none.
  IDispatch* Dispatch() const { return m_dispatch.Get(); }
  QWidget* Control() const { return m_control; }

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  GUID m_classId;
  std::string m_ownerPrefix;
  std::shared_ptr<const PluginControlClass> m_class;  // keeps the module loaded while the control lives
  QPointer<QWidget> m_control;
  DispatchPtr m_dispatch;
};

class CCustomMDIView : public QWidget {
public:
  CCustomMDIView(CCustomMDIDoc& document, CCustomDocTemplate& owner, QWidget* parent = nullptr);

  // The control's dispatch object with the caller's reference when its owner prefix equals the root
  // object's (without regard to case); null otherwise.
  IDispatch* GetControlDispatch(const CKestoObject& root) const;
  CCustomControlWnd* ControlWindow() const { return m_control; }
  CCustomMDIDoc& Document() const { return m_document; }

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void OnCreate(CCustomDocTemplate& owner);

  CCustomMDIDoc& m_document;
  CCustomControlWnd* m_control = nullptr;
};

class CCustomMDIFrame : public QMdiSubWindow {
public:
  CCustomMDIFrame(CCustomMDIDoc& document, int32_t handle, QWidget* parent = nullptr);

  int32_t Handle() const { return m_handle; }
  CCustomMDIDoc* ActiveDocument() const { return m_document; }
  // The sizing notice: holds the client area of the proposed window rectangle (in the workspace's
  // coordinates) between the active document's limits by moving the edges of the side being dragged.
  void OnSizing(int side, QRect& rect) const;

protected:
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

private:
  QSize NonClientSize() const;

  CCustomMDIDoc* m_document;
  int32_t m_handle;
  QRect m_last;
  bool m_limiting = false;
};

class CCustomDocTemplate {
public:
  // The resource id of the template.
  static constexpr int kResourceId = 703;

  explicit CCustomDocTemplate(QMdiArea* area);
  ~CCustomDocTemplate();
  CCustomDocTemplate(const CCustomDocTemplate&) = delete;
  CCustomDocTemplate& operator=(const CCustomDocTemplate&) = delete;

  // For the next window.
  std::string m_progId;
  std::string m_ownerPrefix;
  int32_t m_maxWidth = 0;
  int32_t m_maxHeight = 0;
  int32_t m_minWidth = 0;
  int32_t m_minHeight = 0;

  // Opens a new document with no file: its view (which creates the control) in a new frame of the
  // workspace. Null without a workspace.
  CCustomMDIDoc* OpenDocumentFile();
  // The frame of the open document whose first view's frame has the handle; null when none.
  CCustomMDIFrame* FindFrame(int32_t handle) const;
  // The open documents.
  std::vector<CCustomMDIDoc*> Documents() const;

  // Opens or finds the window titled name (the application object's MDIFrame): the frame's handle, or 0.
  int32_t OpenWindow(const std::string& name, int32_t x, int32_t y, int32_t width, int32_t height, int32_t maxWidth,
                     int32_t maxHeight, int32_t minWidth, int32_t minHeight, const std::string& progId,
                     const std::string& prefix);
  // The control of the window with the handle, for the root object (MDIFrameControl); with the caller's
  // reference, or null.
  IDispatch* ControlOf(int32_t handle, const CKestoObject& root) const;

private:
  void Forget(CCustomMDIDoc* document);

  QPointer<QMdiArea> m_area;
  std::vector<std::unique_ptr<CCustomMDIDoc>> m_documents;
};

}  // namespace kesto
