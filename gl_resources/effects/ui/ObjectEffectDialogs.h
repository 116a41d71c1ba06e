#pragma once
// The settings dialog the properties window shows with an object effect, by the effect's kind.

#include <memory>

class QWidget;

namespace kesto {
class CObjectEffect;
}

namespace kesto::gl {

// A new dialog for the effect (metallic paint, ...), or null for a kind whose dialog lives elsewhere.
std::unique_ptr<QWidget> MakeObjectEffectDialog(CObjectEffect* effect, QWidget* parent);

}  // namespace kesto::gl
