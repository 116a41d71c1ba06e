// A test module that offers window controls and no plug-in: "Kesto.Test.Panel.1" takes an application
// object through "SetKesto" and can call it back; "Kesto.Test.PlainPanel.1" has no "SetKesto".

#include <QLabel>

#include "scripting/KestoPluginAuthor.h"

namespace {

class Panel : public kesto_author::Object {
public:
  explicit Panel(bool takesKesto) {
    if (takesKesto) {
      AddMethod("SetKesto", [this](kesto_author::Args args, kesto_variant* result, kesto_exception*) {
        m_root = kesto_author::Ref(args.Object(0));
        *result = kesto_author::I4(7);
        return KESTO_S_OK;
      });
    }
    AddMethod("HasKesto", [this](kesto_author::Args, kesto_variant* result, kesto_exception*) {
      *result = kesto_author::Bool(bool(m_root));
      return KESTO_S_OK;
    });
    // Reads a property of the application object the panel was given.
    AddMethod("KestoGet", [this](kesto_author::Args args, kesto_variant* result, kesto_exception*) {
      return m_root.Get(args.Text(0), result);
    });
  }

private:
  kesto_author::Ref m_root;
};

template <bool TakesKesto>
kesto_result MakePanel(const kesto_host_abi*, void* parent, kesto_control* out) {
  auto* label = new QLabel(TakesKesto ? "Panel" : "Plain panel", static_cast<QWidget*>(parent));
  label->setObjectName(TakesKesto ? "TestPanel" : "TestPlainPanel");
  out->widget = label;
  out->dispatch = (new Panel(TakesKesto))->Dispatch();
  return KESTO_S_OK;
}

const kesto_control_class kControls[] = {{"Kesto.Test.Panel.1", &MakePanel<true>},
                                         {"Kesto.Test.PlainPanel.1", &MakePanel<false>}};
const kesto_control_table kControlTable = {KESTO_PLUGIN_ABI_VERSION, 2, kControls};

}  // namespace

KESTO_PLUGIN_EXPORT const kesto_control_table* kesto_plugin_controls(const kesto_host_abi*) { return &kControlTable; }
