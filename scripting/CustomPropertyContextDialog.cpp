/*
 * Models a property grid that edits one namespace of an element's custom properties. Open copies
 * the element's value set, and Fill turns the copy into rows. Cell edits change only the copy and
 * its rows until Apply writes them into the element's real set. The rows are derived data, rebuilt
 * after a committed text, and lead back to their values by property name.
 */
#include "scripting/CustomPropertyContextDialog.h"

#include <cctype>

#include "automation/CustProps.h"
#include "automation/CustomProperties.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"
#include "scripting/CustomPropertyEditing.h"
#include "scripting/EditorProperties.h"

namespace kesto {

namespace {

constexpr int32_t kFirstHiddenType = 10;
constexpr size_t kScriptCellLength = 20;
constexpr const char* kRenderingModeRow = "Rendering Mode";

// A value that cannot be converted to a string shows as empty text.
std::string TextOf(const PropertyValue& value) {
  Variant text;
  return SUCCEEDED(VariantChangeType(text, value.value, 0, VT_BSTR)) ? text.Str() : std::string();
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Splits at dots, trims spaces and drops empty pieces: "Low. High.." gives Low and High.
std::vector<std::string> ChoicesOf(const std::string& options) {
  std::vector<std::string> choices;
  size_t from = 0;
  while (from <= options.size()) {
    size_t dot = options.find('.', from);
    if (dot == std::string::npos) dot = options.size();
    std::string piece = Trimmed(options.substr(from, dot - from));
    if (!piece.empty()) choices.push_back(std::move(piece));
    from = dot + 1;
  }
  return choices;
}

// A choice without a dot in its options has no list to pick from, so it is shown as a check box.
bool IsCheckBox(const CCustPropVal& value) {
  return value.type == PropChoice && value.options.find('.') == std::string::npos;
}

// The element's scene takes the row as a change of its own property: it knows the mode names.
void HandToScene(CPrimitive* element, const std::string& name, const std::string& value) {
  CNode* node = element ? element->GetNode() : nullptr;
  auto* scene = node ? dynamic_cast<CSceneGraph*>(node->GetScene()) : nullptr;
  if (scene != nullptr) scene->OnPropertyChanged(name, value);
}

}  // namespace

std::string ScriptCellText(const std::string& text) {
  std::string shown;
  for (char c : text) {
    if (shown.size() == kScriptCellLength || !std::isprint(static_cast<unsigned char>(c))) break;
    shown += c;
  }
  return shown;
}

CCustomPropertyContextDialog::CCustomPropertyContextDialog(CPrimitive* element, int32_t commandId)
    : m_element(element), m_commandId(commandId) {}

CCustomPropertyContextDialog::~CCustomPropertyContextDialog() = default;

bool CCustomPropertyContextDialog::Open() {
  const CCustomProperties* registry = GetCustomProperties();
  const std::string* ns = registry ? registry->GetNamespaceName(m_commandId) : nullptr;
  if (ns != nullptr) m_namespace = *ns;
  // Without a namespace or a stored set the working copy starts empty; Fill then finds no rows and
  // ends the dialog with kNothingToShow.
  const CCustProps* set = ns ? FindElementValueSet(m_element, m_namespace) : nullptr;
  m_working = set ? std::make_unique<CCustProps>(*set) : std::make_unique<CCustProps>();
  Fill();
  return !Ended();
}

void CCustomPropertyContextDialog::Fill() {
  m_rows.clear();
  for (const auto& [name, value] : m_working->values) {
    Row row;
    // Types from 10 up and names starting with an underscore stay out of the grid. Apply goes by
    // rows, so it does not write such values either.
    if (!value || value->type >= kFirstHiddenType || name.empty() || name[0] == '_') continue;
    if (!m_working->FormatDisplayName(name, row.display)) continue;
    row.name = name;
    row.type = value->type;
    row.text = TextOf(value->value);
    if (value->type == PropProcedure) {
      row.kind = CellKind::Combo;
      // For a procedure, options names the property whose script text is searched for procedure
      // names.
      if (!value->options.empty()) CollectScriptProcedures(m_namespace, value->options, row.choices);
    } else if (value->type == PropChoice && !IsCheckBox(*value)) {
      row.kind = CellKind::Combo;
      row.choices = ChoicesOf(value->options);
    } else if (value->type == PropChoice) {
      row.kind = CellKind::CheckBox;
      row.readOnly = true;
      // A set box reads as the display name in brackets, any other value as "[]".
      row.text = row.text == "1" ? "[" + row.display + "]" : "[]";
    } else if (value->type == PropScript && value->value.value.Type() == VT_BSTR) {
      row.kind = CellKind::Script;
      row.text = ScriptCellText(row.text);
    }
    m_rows.push_back(std::move(row));
  }
  // Fill also runs after edits, so a result that is already set is not overwritten.
  if (m_rows.empty() && m_result == 0) m_result = kNothingToShow;
}

CCustPropVal* CCustomPropertyContextDialog::WorkingValue(size_t row) const {
  if (row >= m_rows.size()) return nullptr;
  auto it = m_working->values.find(m_rows[row].name);
  return it == m_working->values.end() ? nullptr : it->second.get();
}

bool CCustomPropertyContextDialog::EditCell(size_t row, const ScriptEditor& editScript) {
  CCustPropVal* value = WorkingValue(row);
  if (value == nullptr) return true;
  switch (m_rows[row].kind) {
    case CellKind::CheckBox:
      // "1" turns into "0", and anything else into "1". The commit rebuilds the rows, so a
      // reference to a row must not be used after it.
      CommitCellText(row, TextOf(value->value) == "1" ? "0" : "1");
      return true;
    case CellKind::Script: {
      std::string text = value->value.value.Str();
      if (editScript && editScript(text)) {
        value->value = PropertyValue(Variant(text));
        m_rows[row].text = ScriptCellText(text);
      }
      return true;
    }
    // False also covers combo cells: the view edits them in place and reports back through
    // CommitCellText.
    default: return false;
  }
}

void CCustomPropertyContextDialog::CommitCellText(size_t row, const std::string& text) {
  CCustPropVal* value = WorkingValue(row);
  if (value == nullptr) return;
  value->value = PropertyValue(Variant(text));
  Fill();
}

void CCustomPropertyContextDialog::Apply() {
  // The element's set is looked up again at each Apply instead of being remembered from Open. If
  // there is none, nothing is written.
  CCustProps* set = FindElementValueSet(m_element, m_namespace);
  if (set == nullptr) return;
  for (size_t i = 0; i < m_rows.size(); ++i) {
    const Row& row = m_rows[i];
    const CCustPropVal* working = WorkingValue(i);
    if (working == nullptr) continue;
    // Script and check-box cells show something else than the value: the working value goes.
    if (row.kind == CellKind::Script || row.kind == CellKind::CheckBox) {
      set->SetPropertyValue(row.name, working->value);
    } else if (row.display == kRenderingModeRow) {
      HandToScene(m_element, row.display, row.text);
    } else {
      // Text and combo cells are handed over as strings, whatever type the value had before.
      set->SetPropertyValue(row.name, PropertyValue(Variant(row.text)));
    }
  }
  if (!m_rows.empty()) ApplyElementProperties(m_element);
}

void CCustomPropertyContextDialog::Ok() {
  Apply();
  m_result = kOk;
}

void CCustomPropertyContextDialog::Cancel() { m_result = kCancel; }

}  // namespace kesto
