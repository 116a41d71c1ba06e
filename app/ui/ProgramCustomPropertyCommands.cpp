/*
 * Joins the canvas's menus and commands to the custom-property registry. AddNamespaceItems wraps a
 * menu in an adapter through which the registry writes its items; a chosen command comes back
 * through the installed callback, which asks CustomPropertyTarget for the element and its
 * registered type and passes both to EditProperties. The registry is fetched anew at each use, and
 * without one there are no namespace items, prompts or editors. The callbacks are set on
 * CMfcglView as a class, not on a single view.
 */
#include "app/ui/ProgramCustomPropertyCommands.h"

#include <algorithm>
#include <string>

#include "app/ui/ProgramAutomation.h"
#include "app/ui/ProgramHosts.h"
#include "automation/AutomationHost.h"
#include "automation/CustomProperties.h"
#include "automation/RegisteredObjectManager.h"
#include "canvas/CanvasContextMenus.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "elements/CustomPrimitive.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "scripting/CustomPropertyEditing.h"
#include "scripting/ProxyBasedPrimitive.h"

namespace kesto {

namespace {

// The canvas's menu model as the namespace items see it.
class CanvasNamespaceMenu final : public INamespaceMenu {
public:
  explicit CanvasNamespaceMenu(CanvasMenu& menu) : m_menu(menu) {}
  int32_t ItemCount() const override { return int32_t(m_menu.items.size()); }
  // A position outside the menu answers false, so asking about ItemCount() - 1 of an empty menu,
  // which is -1, reads nothing.
  bool IsSeparator(int32_t position) const override {
    return position >= 0 && position < ItemCount() && m_menu.items[size_t(position)].kind == CanvasMenuItem::Kind::Separator;
  }
  // Later items move down by one, so a caller that removes several must allow for the shift.
  void RemoveAt(int32_t position) override {
    if (position >= 0 && position < ItemCount()) m_menu.items.erase(m_menu.items.begin() + position);
  }
  void AppendItem(const std::string& label, int32_t commandId) override {
    m_menu.items.push_back(CanvasMenuItem::Command(UINT(commandId), label));
  }
  void RemoveCommand(int32_t commandId) override {
    auto& items = m_menu.items;
    items.erase(std::remove_if(items.begin(), items.end(),
                               [commandId](const CanvasMenuItem& item) {
                                 return item.kind == CanvasMenuItem::Kind::Command && item.id == UINT(commandId);
                               }),
                items.end());
  }

private:
  CanvasMenu& m_menu;
};

// The lookup's own answer decides, not the number, so an unknown or empty class name, or a missing
// type table, yields the fallback.
int32_t RegisteredTypeOf(const std::string& className, int32_t fallback) {
  const CRegisteredObjectManager* types = GetAutomationHost().RegisteredObjects();
  int32_t number = 0;
  if (types != nullptr && !className.empty() && types->LookupType(className, &number)) return number;
  return fallback;
}

}  // namespace

void AddNamespaceItems(CanvasMenu& menu, int32_t typeId) {
  const CCustomProperties* registry = GetCustomProperties();
  if (registry == nullptr) return;
  CanvasNamespaceMenu items(menu);
  registry->AddNamespaceMenuItems(items, typeId, true);
}

// Writes typeId only when it returns an element, so callers test the result before using the type.
CPrimitive* CustomPropertyTarget(CMfcglView& view, int32_t* typeId) {
  CTimelineDoc* document = view.GetDocument();
  CNode* node = document ? document->GetCurrentNode() : nullptr;
  CPrimitive* element = node ? node->GetPrimitive() : nullptr;
  if (element == nullptr) return nullptr;
  const int32_t type = element->GetTypeId();
  // Relies on the camera and light type numbers lying together between these two enumerators, both
  // included.
  if (type >= TypeOrthoCamera && type <= TypeSpotLight) {
    CSceneGraph* scene = view.GetActiveSceneGraph();
    CPrimitive* light = scene ? scene->GetGlobalLightElement() : nullptr;
    if (light == nullptr) return nullptr;
    *typeId = TypeGlobalLight;
    return light;
  }
  // The type read above is the fallback: an object whose class name is not registered keeps its
  // own type number.
  if (const auto* proxy = dynamic_cast<const CProxyBasedPrimitive*>(element)) {
    *typeId = RegisteredTypeOf(proxy->GetObjectName(), type);
    return element;
  }
  if (const auto* custom = dynamic_cast<const CCustomPrimitive*>(element)) {
    *typeId = RegisteredTypeOf(custom->GetObjectTypeName(), type);
    return element;
  }
  *typeId = type;
  return element;
}

std::string ProgramCanvasMainFrame::GetMessageString(UINT id) const {
  if (id < CMfcglView::kCmdFirstCustomProperty || id > CMfcglView::kCmdLastCustomProperty) return {};
  const CCustomProperties* registry = GetCustomProperties();
  return registry ? registry->NamespaceCommandPrompt(int32_t(id)) : std::string();
}

void InstallCustomPropertyCommands() {
  CMfcglView::SetCustomPropertyEditor([](CMfcglView& view, UINT command) {
    CCustomProperties* registry = GetCustomProperties();
    if (registry == nullptr) return false;
    int32_t typeId = 0;
    CPrimitive* target = CustomPropertyTarget(view, &typeId);
    if (target == nullptr) return false;
    // The command goes on as its full id, the same number the menu item carries, not as an offset
    // into the range.
    EditProperties(*registry, target, int32_t(command), typeId);
    return true;
  });
  CMfcglView::SetMessagePropertiesEditor([](CPrimitive* globalLight) { EditMessageProperties(globalLight); });
}

void RemoveCustomPropertyCommands() {
  CMfcglView::SetCustomPropertyEditor({});
  CMfcglView::SetMessagePropertiesEditor({});
}

}  // namespace kesto
