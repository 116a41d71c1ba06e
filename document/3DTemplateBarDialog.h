#pragma once
// The "3D Text Template" strip: the database link and the update options of the selected 3D text
// template, and the walk from template to template of the scene. Like the object strip it lives as long
// as the canvas and is hidden rather than destroyed. Qt-free: the window (document/ui) shows the check
// states and forwards the operator's actions; the services reach the program.

#include <cstdint>
#include <functional>
#include <string>

#include "document/3DObjectDialog.h"
#include "document/DBLinkSettings.h"

namespace kesto {

class C3DTemplate;
class CSceneGraph;

class C3DTemplateBarDialog {
public:
  static constexpr int32_t kDialogId = 10021;
  static constexpr const char* kTitle = "3D Text Template";
  static constexpr int32_t kShowCommand = 41137;  // "3D Template Properties"
  static constexpr UINT kMsgWriteLink = 1209;     // WM_USER+185
  static constexpr UINT kMsgNextTemplate = 1210;  // WM_USER+186
  static constexpr int32_t kTemplateTypeId = 24;
  // Controls.
  static constexpr int32_t kDBLinkButton = 1504, kLinkEnabled = 5062, kIIUpdate = 5064, kExternalUpdate = 5066;
  static constexpr int32_t kAnimateElements = 5138;

  // What the database-link dialog edits: the three strings, the link integer and the packed settings.
  struct LinkData {
    std::string dataSource, tableName, columnName;
    int32_t linkInteger = 1;
    int32_t packed = 0;
  };

  struct Services {
    // The database-link dialog on the bar's data; false on Cancel.
    std::function<bool(C3DTemplateBarDialog& bar, LinkData* data)> runDBLink;
    // The active scene graph of the canvas (the next-template walk).
    std::function<CSceneGraph*()> activeGraph;
    std::function<void(bool on)> setShowFlag;
    std::function<ShellDisplayFlags()> displayFlags;
    std::function<void(bool show)> showWindow;
    std::function<RECT()> windowRect;
    std::function<void(const RECT& rect)> moveWindow;
  };

  C3DTemplateBarDialog() = default;
  explicit C3DTemplateBarDialog(Services services) : m_services(std::move(services)) {}
  void SetServices(Services services) { m_services = std::move(services); }

  void SetElement(C3DTemplate* element) {
    m_element = element;
    m_position = -1;
  }
  C3DTemplate* GetElement() const { return m_element; }

  // Copies the element's link data into the bar.
  void Refresh();
  void ShowBar();
  void HideBar();
  bool IsVisible() const { return m_visible; }

  // ---- the operator's actions ----
  void OnLinkEnabled(bool checked);
  void OnDBLink();
  void OnIIUpdate(bool checked);
  void OnExternalUpdate(bool checked);
  void OnAnimateElements(bool checked);
  void OnCancel();
  // 1209: the bar's link data goes to the element.
  void WriteLinkData();
  // 1210: the next 3D template of the active scene (from the start after the last); false when none.
  bool NextTemplate();
  // The element's position among the scene's templates (0-based), counted once.
  int32_t ComputeTemplatePosition();
  int32_t GetTemplatePosition() const { return m_position; }

  // ---- what the window shows ----
  bool AnimateElements() const { return m_animate != 0; }
  bool ExternalUpdate() const { return m_externalUpdate != 0; }
  bool IIUpdate() const { return m_iiUpdate != 0; }
  bool LinkEnabled() const;
  const LinkData& Link() const { return m_link; }

private:
  Services m_services;
  C3DTemplate* m_element = nullptr;  // not owned
  int32_t m_animate = 0, m_externalUpdate = 0, m_iiUpdate = 0;
  LinkData m_link;
  int32_t m_position = -1;
  StripPlacement m_placement;
  bool m_visible = false;
};

// The node after `after` in id order whose element has the type id (from the first node for none);
// `ordinal`, when given, the answer's 1-based position among the nodes of that type (0 without one).
CNode* NextNodeOfType(CSceneGraph& graph, int32_t typeId, const CNode* after, int32_t* ordinal);

}  // namespace kesto
