/*
 * Picks and runs the editor for an element's custom properties, and lists the procedures found in
 * script texts. EditProperties turns a command id into a namespace and prefers an editor
 * registered for the element's type; without one it falls back to the installed dialog runner.
 * RunCustomEditor creates the editor object and calls its Execute method with a root object and
 * the element's values. The runner is process-wide state guarded by a mutex.
 */
#include "scripting/CustomPropertyEditing.h"

#include <regex.h>

#include <cstdio>
#include <mutex>
#include <utility>

#include "automation/CustProps.h"
#include "automation/CustomProperties.h"
#include "automation/KestoObject.h"
#include "automation/NamespaceMap.h"
#include "platform/Prompt.h"
#include "scene/Primitive.h"
#include "scripting/EditorProperties.h"
#include "scripting/ElementPropertyStore.h"
#include "scripting/KestoPlugin.h"

namespace kesto {

namespace {

constexpr HRESULT kClassNotRegistered = HRESULT(0x80040154);

std::mutex g_runnerLock;
CustomPropertyDialogRunner g_runner;

// Uses the plug-in host's error box when there is a plug-in list, and a plain prompt otherwise.
void ShowEditorError(const std::string& text) {
  if (CPluginList* list = GetPluginList()) list->Host().ShowErrorBox(text);
  else AskUser(text, "Kesto Error", MB_OK | MB_ICONERROR);
}

// A new editor object: a class of the program's own, else a further object of a loaded plug-in's class.
IDispatch* CreateEditor(const std::string& progId) {
  if (IDispatch* object = CreateDispatchObject(progId)) return object;
  CKestoPlugin* plugin = FindPluginByProgID(progId);
  return plugin ? plugin->CreateClassObject() : nullptr;
}

}  // namespace

void SetCustomPropertyDialogRunner(CustomPropertyDialogRunner runner) {
  std::lock_guard lock(g_runnerLock);
  g_runner = std::move(runner);
}

// Gives null when the element, its property store, its map or the namespace is absent, so callers
// must check the result. The pointer leads into the element's own map, and changes through it act
// on the element.
CCustProps* FindElementValueSet(CPrimitive* element, const std::string& ns) {
  auto* store = element ? dynamic_cast<CElementPropertyStore*>(element->GetPropertyManager(true)) : nullptr;
  CMyMapStringToOb* map = store ? store->GetNamespaces(element) : nullptr;
  return map ? map->Find(ns) : nullptr;
}

// ---- choosing the editor ----

void EditProperties(const CCustomProperties& registry, CPrimitive* element, int32_t commandId, int32_t typeId) {
  const std::string* found = registry.GetNamespaceName(commandId);
  if (found == nullptr) return;
  // Copied, so that the name does not depend on the registry's string while an editor runs.
  const std::string ns = *found;
  const CObjectEditor* editor = registry.FindEditor(typeId, ns);
  if (editor != nullptr && element != nullptr) {
    // The element's map gets the namespaces of its type when it lacks this one.
    if (CCustProps* set = registry.GetElementNamespace(element, typeId, ns)) {
      RunCustomEditor(editor->progId, ns, set, element, typeId);
      return;
    }
  }
  CustomPropertyDialogRunner runner;
  {
    std::lock_guard lock(g_runnerLock);
    // The runner is copied under the lock and called after its release. A dialog may stay open for
    // long, and a runner that installs another one would otherwise block on this mutex.
    runner = g_runner;
  }
  if (runner) runner(element, commandId);
}

bool RunCustomEditor(const std::string& progId, const std::string& ns, CCustProps* set, CPrimitive* element,
                     int32_t typeId) {
  if (progId.empty() || ns.empty() || set == nullptr || element == nullptr) return false;
  DispatchPtr editor = DispatchPtr::Attach(CreateEditor(progId));
  if (!editor) {
    char text[64];
    std::snprintf(text, sizeof text, "Run Custom Editor Failed: 0x%x", unsigned(kClassNotRegistered));
    ShowEditorError(text);
    return false;
  }
  DISPID execute = DISPID_UNKNOWN;
  // An editor without an Execute method ends the call with false and no message, unlike one that
  // cannot be created.
  if (!GetDispIdByName(editor.Get(), "Execute", execute)) return false;
  auto* root = new CKestoObject();
  const size_t cut = ns.find("::");
  // Only the part before the first "::" becomes the prefix: "Shop::Price" gives "Shop", and a name
  // without "::" is used whole.
  root->SetPrefix(cut == std::string::npos ? ns : ns.substr(0, cut));
  DispatchPtr rootObject = DispatchPtr::Attach(root);
  DispatchPtr values = DispatchPtr::Attach(CEditorProperties::Create(element, typeId, ns));
  const Variant args[] = {Variant::Dispatch(rootObject.Get()), Variant::Dispatch(values.Get())};
  Variant ignored;
  // The outcome of Execute is not looked at; true only means that the call was made.
  editor->Invoke(execute, DISPATCH_METHOD, args, &ignored, nullptr, nullptr);
  return true;
}

bool EditMessageProperties(CPrimitive* globalLight) {
  CCustomProperties* registry = GetCustomProperties();
  if (registry == nullptr || globalLight == nullptr) return false;
  const int32_t command = registry->GetNamespaceCommandId(CCustomProperties::kInternalNamespace);
  if (command <= 0) return false;
  EditProperties(*registry, globalLight, command, TypeGlobalLight);
  return true;
}

// ---- script procedures ----

void ScanScriptProcedures(const std::string& text, std::vector<std::string>& list) {
  regex_t pattern;
  // The pattern is not tied to the start of the line and ignores case: "Private Sub Init()" yields
  // Init, while "End Sub" lacks a name and yields nothing. At most one name is taken per line.
  if (regcomp(&pattern, " *(sub|function) +([a-zA-Z_]+[a-zA-Z0-9_]*)", REG_EXTENDED | REG_ICASE) != 0) return;
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(from, end - from);
    // Lines may end in CR LF; the CR is dropped before matching.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    regmatch_t groups[3];
    if (regexec(&pattern, line.c_str(), 3, groups, 0) == 0 && groups[2].rm_so >= 0)
      list.push_back(line.substr(size_t(groups[2].rm_so), size_t(groups[2].rm_eo - groups[2].rm_so)));
    from = end + 1;
  }
  regfree(&pattern);
}

void CollectScriptProcedures(const std::string& ns, const std::string& property, std::vector<std::string>& list) {
  IPropertyScene* scene = GetOpenScene();
  if (scene == nullptr) return;
  // Names are appended for each element in turn without removing duplicates, so two elements with
  // the same script list its procedures twice.
  scene->ForEachElement([&](CPrimitive*, CMyMapStringToOb* map) {
    const CCustProps* set = map ? map->Find(ns) : nullptr;
    const CCustPropVal* value = set ? set->Find(property) : nullptr;
    if (value != nullptr && value->value.value.Type() == VT_BSTR) ScanScriptProcedures(value->value.value.Str(), list);
  });
}

}  // namespace kesto
