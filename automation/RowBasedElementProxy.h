#pragma once
// The row-based text object (kind 1): one template field (a text region) of a text window as scripts
// reach it. Scripts read and change the field's name, size, template rectangle and update switches,
// make it the active field for typing, step to the next field, and reach its text, its template
// settings, its background and its database link.
//
// The object holds the window's live mark and a weak handle of the region: once the window or the
// region has gone (a field removed by an edit), a member raises "Invalid Item".

#include <cstdint>
#include <memory>
#include <string>

#include "automation/ElementProxy.h"

class CLegacyRowBased;

namespace kesto {

class CRowBasedElementProxy : public CEmbeddableElementProxy {
public:
  // region: the field's model in the window's element list; nodeObject may be null.
  CRowBasedElementProxy(int32_t kind, CWindow2D* window, const std::shared_ptr<CLegacyRowBased>& region,
                        CNodeProxy* nodeObject);

  // The field now with its window, for the length of a member; raises "Invalid Item" once either has
  // gone. Empty for an object made without a field.
  struct Field {
    ElementHold window;
    std::shared_ptr<CLegacyRowBased> region;
    int32_t index = -1;  // the region's index in the window's element list
    CWindow2D* Window() const;
    explicit operator bool() const { return bool(region); }
  };
  Field HoldField() const;

  // ---- own members ----
  Variant GetKestoProperties(const DispatchArgs& args);
  Variant GetTemplateRect(const DispatchArgs& args);
  Variant GetUseTemplateRect(const DispatchArgs& args);
  void SetUseTemplateRect(const DispatchArgs& args, const Variant& value);
  Variant GetBackground(const DispatchArgs& args);
  Variant GetDBLink(const DispatchArgs& args);
  Variant GetWidth(const DispatchArgs& args);
  void SetWidth(const DispatchArgs& args, const Variant& value);
  Variant GetTextWidth(const DispatchArgs& args);
  Variant SetActive(const DispatchArgs& args);
  Variant NextTemplate(const DispatchArgs& args);
  Variant GetTextWindow(const DispatchArgs& args);
  Variant DisplayCaret(const DispatchArgs& args);
  Variant GetHeight(const DispatchArgs& args);
  void SetHeight(const DispatchArgs& args, const Variant& value);

  // ---- the base members answered in this object's way ----
  ::CMyElementObj* EmbeddedTextElement() override;
  bool ComputeScreenRect(int32_t out[4]) override;
  Variant GetRect(const DispatchArgs& args) override;
  Variant GetText(const DispatchArgs& args) override;
  Variant GetName(const DispatchArgs& args) override;
  void SetName(const DispatchArgs& args, const Variant& value) override;
  Variant GetUniqueID(const DispatchArgs& args) override;
  Variant GetNode(const DispatchArgs& args) override;
  Variant Properties(const DispatchArgs& args) override;
  Variant Update(const DispatchArgs& args) override;
  Variant GetZltUpdateEnable(const DispatchArgs& args) override;
  void SetZltUpdateEnable(const DispatchArgs& args, const Variant& value) override;
  Variant GetExternalUpdateEnable(const DispatchArgs& args) override;
  void SetExternalUpdateEnable(const DispatchArgs& args, const Variant& value) override;

protected:
  const DispatchTable& Table() const override;

private:
  // Makes the field the window's active one and the canvas's current text window; false without a
  // canvas view.
  bool Activate(const Field& field);

  std::weak_ptr<CLegacyRowBased> m_region;
  bool m_hasRegion = false;
};

// A new row-based text object with one reference over the field at region index `region` of the window,
// or null when there is none.
IDispatch* MakeRowBasedElementObject(CWindow2D* window, int32_t region, CNodeProxy* nodeObject);
// The same over a field's model.
IDispatch* MakeRowBasedElementObject(CWindow2D* window, CLegacyRowBased* region, CNodeProxy* nodeObject);

// Template fields of a scene, the way the scene object finds them. Each gives a new row-based text
// object, or null.
class CSceneGraph;
class CMfcglView;
// id -1: the active field of the canvas's current text window, else the window's current field in
// template mode; another id: the first field with that template id.
IDispatch* FindSelectedTemplate(CSceneGraph* scene, CMfcglView* view, int32_t id);
IDispatch* FindTemplateByName(CSceneGraph* scene, const std::string& name);
// The field whose property GUID text is `guid` (letters in either case), with the window's node object.
IDispatch* FindTemplateByGuid(CSceneGraph* scene, const std::string& guid, int32_t* templateId);

void InstallRowBasedElementObjectMaker();
void RemoveRowBasedElementObjectMaker();

}  // namespace kesto
