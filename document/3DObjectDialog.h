#pragma once
// The "3D Object Properties" strip: the 3D model element of the selected node (its name, triangle count,
// stored size, model file and embed options), and the replacement of its model from another file. The
// canvas keeps the strip in step with the selection; the strip is hidden rather than destroyed, and its
// placement survives hiding. Qt-free: the window (document/ui) shows the texts and check states and
// forwards the operator's actions; the services reach the program.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/WinTypes.h"

namespace kesto {

class C3DObjectPrimitive;
class CNode;

// The shell's display flags for its embedded mode: while embedded, the strips show only when the
// interface is not hidden (and, for the object strip, has been placed).
struct ShellDisplayFlags {
  bool embedded = false;
  bool interfaceHidden = false;
  bool interfacePlaced = false;
};

// A strip's saved window placement: its rectangle and whether it was showing.
struct StripPlacement {
  RECT rect{0, 0, 0, 0};
  bool showing = true;
  bool known = false;
};

class C3DObjectDialog {
public:
  static constexpr int32_t kDialogId = 582;
  static constexpr const char* kTitle = "3D Object Properties";
  static constexpr int32_t kShowCommand = 41114;  // "Show &3D Object Properties"
  static constexpr UINT kMsgRelayout = 1198;       // the main frame laid out its windows
  // Controls.
  static constexpr int32_t kNameEdit = 4882, kFileEdit = 4883, kTriangles = 4889, kSize = 4890;
  static constexpr int32_t kEmbedGeometry = 4886, kEmbedMaterials = 4887, kEmbedTextures = 4888;
  static constexpr int32_t kMaintainSurfaces = 5285, kBrowse = 5282;

  struct Services {
    // Replaces the node's model from a file (the canvas's replace); false when that failed.
    std::function<bool(CNode* node, const std::string& path, bool option, bool maintainSurfaces)> replaceModel;
    // The graphics file dialog for a 3D object on the current name; false on Cancel.
    std::function<bool(const std::string& current, std::string* chosen, bool* option)> browse;
    std::function<bool(const std::string& path)> fileExists;
    std::function<void(const std::string& text)> showMessage;
    // The owner view's document hears hint 1 with the node (the view as sender).
    std::function<void(CNode* node)> notifyNode;
    // The main frame's show-3D-object-properties flag.
    std::function<void(bool on)> setShowFlag;
    std::function<ShellDisplayFlags()> displayFlags;
    // The strip's window: shown or hidden, its rectangle read and moved.
    std::function<void(bool show)> showWindow;
    std::function<RECT()> windowRect;
    std::function<void(const RECT& rect)> moveWindow;
  };

  C3DObjectDialog() = default;
  explicit C3DObjectDialog(Services services) : m_services(std::move(services)) {}
  void SetServices(Services services) { m_services = std::move(services); }

  // The canvas sets the element directly, then refreshes.
  void SetElement(C3DObjectPrimitive* element) { m_element = element; }
  C3DObjectPrimitive* GetElement() const { return m_element; }

  // Shows the element's data: the name, "%d Triangles", the file name, the size and the check states.
  void Refresh();
  // "Size on Disk: %2.2f %s": MB above 1,000,000 bytes, KB above 1000, else Bytes (4 places rounded
  // half away from zero first).
  static std::string SizeText(int64_t bytes);

  void HideStrip();
  void ShowStrip();
  bool IsVisible() const { return m_visible; }
  const StripPlacement& Placement() const { return m_placement; }

  // ---- the operator's actions ----
  // Check boxes 4886, 4887, 4888: the element's embed flag, a refresh and hint 1.
  void OnEmbedCheck(int32_t control, bool checked);
  void OnMaintainSurfaces(bool checked) { m_maintainSurfaces = checked ? 1 : 0; }
  // Button "...": the file dialog, then the replacement from the chosen file.
  void OnBrowse();
  // The file edit lost the focus (or OK while it had it) with this text; replaces the model when the
  // edit is modified, apply-on-leave is set and the file exists ("%s not found." otherwise).
  void OnFileEditLeave(const std::string& text, bool modified);
  // Escape and the close box: a half-typed name is not applied.
  void OnEscapeKey() { m_applyOnLeave = false; }
  void OnCloseWindow() { m_applyOnLeave = false; }
  // Cancel: the strip hides and the main frame's show flag goes off.
  void OnCancel();
  void OnSize();
  // The main frame laid out its windows (1198) and the dialog's initialisation: the strip's bottom edge
  // on the status bar's top edge, its size kept.
  void PlaceOnStatusBar(int32_t statusBarTop);

  // ---- what the window shows ----
  const std::string& NameText() const { return m_nameText; }
  const std::string& TrianglesText() const { return m_trianglesText; }
  const std::string& SizeOnDiskText() const { return m_sizeText; }
  const std::string& FileText() const { return m_fileText; }
  bool IsFileModified() const { return m_fileModified; }
  void SetFileModified(bool modified) { m_fileModified = modified; }
  bool EmbedGeometry() const { return m_embedGeometry != 0; }
  bool EmbedMaterials() const { return m_embedMaterials != 0; }
  bool EmbedTextures() const { return m_embedTextures != 0; }
  bool MaintainSurfaces() const { return m_maintainSurfaces != 0; }
  bool ApplyOnLeave() const { return m_applyOnLeave; }

private:
  void Replace(const std::string& path, bool option);

  Services m_services;
  StripPlacement m_placement;
  C3DObjectPrimitive* m_element = nullptr;  // not owned
  int32_t m_embedGeometry = 1, m_embedMaterials = 1, m_embedTextures = 0;
  int32_t m_maintainSurfaces = 0;
  bool m_applyOnLeave = true;
  bool m_visible = false;
  std::string m_nameText, m_trianglesText, m_sizeText, m_fileText;
  bool m_fileModified = false;
};

// Puts a model read from a file (".obj", ".3ds", ".prj" or ".3do") in place of the element's model (the
// element stays the node's); with `maintainSurfaces` the new groups take the old surface units group by
// group. The caller has the canvas's context current. Messages: "Failed to import %s", "3D Object replace
// failed.".
bool ReplaceModelFromFile(C3DObjectPrimitive& element, const std::string& path, bool option, bool maintainSurfaces,
                          const std::function<void(const std::string&)>& showMessage);

}  // namespace kesto
