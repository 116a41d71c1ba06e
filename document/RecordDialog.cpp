/*
 * Turns the choices of the record dialog into a record kind, a preview frame and a macro text. The
 * constructor starts with the kind of the last OK, which all instances share through one
 * process-wide value. Changes to the options store their value and switch to the kind with
 * options; opening with a macro only fills the fields. Nothing reaches the results until OnOK, so
 * they are read after it.
 */
#include "document/RecordDialog.h"

#include <atomic>
#include <cstdio>

#include "document/RecordHost.h"

namespace kesto {
namespace {

std::atomic<int32_t> g_lastKind{0};

// The position in this table is the kind, so the rows must keep the order of RecordKind. The
// control ids follow no such order: kind 3 has 2160 and kind 4 has 2157.
constexpr std::array<RecordKindInfo, kRecordKindCount> kKinds{{
    {2136, "All &Text In Window"},
    {2137, "Cursor to &End"},
    {2138, "Current &Row"},
    {2160, "&Object (.kyf)"},
    {2157, "&Scene (.efx)"},
    {2145, "&Clip (.ccf)"},
    {2144, "Cloc&ks/Timers"},
    {2149, "&Macros"},
    {2148, "Multi &FX"},
    {2150, "&Playlist (.ply)"},
    {2158, "&Scene Tree"},
    {2159, "S&queezeback"},
    {2147, "Video Mi&xer"},
    {2151, "&1"},
    {2152, "&2"},
    {2153, "&3"},
    {2154, "&4"},
    {2155, "&5"},
    {2156, "&6"},
    {2161, "Template &Data Message"},
    {2146, "De&fault Effects"},
    {2162, "Message, &With Options"},
}};

}  // namespace

const std::array<RecordKindInfo, kRecordKindCount>& RecordKinds() { return kKinds; }

CCtrlRecordDlg::CCtrlRecordDlg() : m_kind(g_lastKind.load()) {}

int32_t CCtrlRecordDlg::GetLastKind() { return g_lastKind.load(); }
void CCtrlRecordDlg::ResetLastKind() { g_lastKind.store(0); }

int32_t CCtrlRecordDlg::KindToControlId(int32_t kind) {
  if (kind < 0 || kind >= kRecordKindCount) return 0;
  return kKinds[size_t(kind)].controlId;
}

void CCtrlRecordDlg::SetKindEnabled(int32_t kind, bool enable) {
  if (kind < 0 || kind >= kRecordKindCount) return;
  m_enables[kind] = enable;
}

// A plug-in kind first needs a filled slot whose plug-in has OnRecord: kind 15 asks slot 2. Only
// then does a SetKindEnabled request count, so a request cannot enable an empty slot.
bool CCtrlRecordDlg::IsKindEnabled(int32_t kind) const {
  if (kind < 0 || kind >= kRecordKindCount) return false;
  if (kind >= kRecordPlugin1 && kind <= kRecordPlugin6) {
    IRecordPlugin* plugin = GetPlugin(kind - kRecordPlugin1);
    if (plugin == nullptr || !plugin->HasOnRecord()) return false;
  }
  auto it = m_enables.find(kind);
  return it == m_enables.end() || it->second;
}

bool CCtrlRecordDlg::AddPlugin(IRecordPlugin* plugin) {
  // The next slot is the present count, which fills slots 0 to 5 without gaps; a seventh plug-in
  // is refused.
  if (plugin == nullptr || int32_t(m_plugins.size()) >= kPluginSlots) return false;
  m_plugins[int32_t(m_plugins.size())] = plugin;
  return true;
}

IRecordPlugin* CCtrlRecordDlg::GetPlugin(int32_t slot) const {
  auto it = m_plugins.find(slot);
  return it != m_plugins.end() ? it->second : nullptr;
}

IRecordPlugin* CCtrlRecordDlg::GetSelectedPlugin() const {
  if (m_kind < kRecordPlugin1 || m_kind > kRecordPlugin6) return nullptr;
  return GetPlugin(m_kind - kRecordPlugin1);
}

void CCtrlRecordDlg::SetCaptionNumber(int32_t number) {
  if (number < 0) return;
  char text[64];
  std::snprintf(text, sizeof text, "%d - %s", number, kCaption);
  m_caption = text;
}

void CCtrlRecordDlg::OnPreviewCheck(bool checked) {
  previewCheck = checked;
  m_kind = kRecordWithOptions;
}

void CCtrlRecordDlg::OnEmbeddedMacroCheck(bool checked) {
  embeddedMacroCheck = checked;
  m_kind = kRecordWithOptions;
}

void CCtrlRecordDlg::OnEndOrSpecific(int32_t choice) {
  endOrSpecific = choice == 1 ? 1 : 0;
  previewCheck = true;
  m_kind = kRecordWithOptions;
}

void CCtrlRecordDlg::OnMacroChosen(const std::string& name, const std::string& fullText) {
  selectedMacro = name;
  macroText = fullText;
  embeddedMacroCheck = true;
  m_kind = kRecordWithOptions;
}

void CCtrlRecordDlg::OnMacroTextEdited(const std::string& text) {
  macroText = text;
  embeddedMacroCheck = true;
  m_kind = kRecordWithOptions;
}

void CCtrlRecordDlg::TakeInitialMacro(const std::string& text, const std::string& comboMatch,
                                      const std::string& matchText) {
  if (text.empty()) return;
  embeddedMacroCheck = true;
  if (!comboMatch.empty()) {
    selectedMacro = comboMatch;
    saveNameOnly = true;
    macroText = matchText;
  } else {
    selectedMacro.clear();
    saveNameOnly = false;
    macroText = text;
  }
}

void CCtrlRecordDlg::OnOK() {
  g_lastKind.store(m_kind);
  // -1 stands for no specific frame. With previewFrame 120 the result is 120 only when the box is
  // checked and endOrSpecific is 1.
  m_resultPreview = (!previewCheck || endOrSpecific == 0) ? -1 : previewFrame;
  // The macro result is a name only when a macro is selected and saveNameOnly is set; otherwise
  // the text itself is stored, and an unchecked box clears it.
  if (!embeddedMacroCheck) m_resultMacro.clear();
  else if (selectedMacro.empty()) m_resultMacro = macroText;
  else if (saveNameOnly) m_resultMacro = selectedMacro;
  else m_resultMacro = macroText;
}

}  // namespace kesto
