/*
 * Holds one playlist line: a text, flags and effect values per column, plus the line's in and out
 * cut effects. Fields and columns run in parallel, so index i means the same column in both, and
 * the accessors check the index before touching a field. An effect text of the form "in/out" is
 * either parsed into stored parameter records or applied as live effects, which take those records
 * when the caller gives no source. Live effects are shared by use count with the line as a user,
 * so each one is released before its pointer is dropped.
 */
#include "playlist/PlayListLine.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "effects/CutEffect.h"
#include "effects/CutEffectRecord.h"
#include "playlist/PlayListHost.h"

namespace kesto {
namespace {

bool SameNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The cast matters because tolower is undefined for negative values, which a plain char
           // above 127 can have.
           return std::tolower(uint8_t(x)) == std::tolower(uint8_t(y));
         });
}

struct NamedField {
  const char* name;
  int32_t column;
};
constexpr NamedField kAutomationNames[] = {{"FILE NAME", plcol::kFileName}, {"PARAMETER", plcol::kParameter},
                                           {"CONTROL", plcol::kControl},     {"SPEED", plcol::kSpeed},
                                           {"CHANNEL", plcol::kChannel},     {"EFFECT", plcol::kEffect}};

}  // namespace

// The ColumnInfo objects are used by pointer for later lookups, so they must stay alive while the
// line is in use. A column without a header starts disabled.
CPlayListLine::CPlayListLine(const std::vector<const ColumnInfo*>& columns) : m_columns(columns) {
  m_fields.reserve(columns.size());
  for (const ColumnInfo* column : columns) {
    auto field = std::make_unique<CPlayListField>();
    field->text = column->defaultText;
    field->flags.enabled = column->header != nullptr ? 1 : 0;
    m_fields.push_back(std::move(field));
  }
}

CPlayListLine::~CPlayListLine() { ReleaseCutEffects(); }

const ColumnInfo* CPlayListLine::ColumnOf(int32_t index) const {
  return index >= 0 && size_t(index) < m_columns.size() ? m_columns[size_t(index)] : nullptr;
}

// A null `text` only tests the index. Writing through the returned pointer bypasses the length
// limit that SetField applies.
bool CPlayListLine::GetField(int32_t column, std::string** text) {
  if (column < 0 || column >= FieldCount()) return false;
  if (text) *text = &m_fields[size_t(column)]->text;
  return true;
}

std::string CPlayListLine::FieldText(int32_t column) const {
  if (column < 0 || column >= FieldCount()) return {};
  return m_fields[size_t(column)]->text;
}

bool CPlayListLine::GetFieldFlags(int32_t column, CPlayListField::Flags** flags) {
  if (column < 0 || column >= FieldCount()) return false;
  if (flags) *flags = &m_fields[size_t(column)]->flags;
  return true;
}

bool CPlayListLine::SetField(int32_t column, const std::string& text) {
  if (column < 0 || column >= FieldCount()) return false;
  const ColumnInfo* info = ColumnOf(column);
  const size_t limit = info ? info->TextLimit() : kPlayListFieldLimit;
  // The limit counts bytes, and longer text is cut without telling the caller.
  m_fields[size_t(column)]->text = text.size() > limit ? text.substr(0, limit) : text;
  return true;
}

bool CPlayListLine::SetFieldByName(const std::string& name, const std::string& text) {
  for (size_t i = 0; i < m_columns.size(); ++i) {
    const ColumnInfo* column = m_columns[i];
    if (column->IsShown() && SameNoCase(column->header->GetCaption(), name)) return SetField(int32_t(i), text);
  }
  // The fixed names come second, so a shown column whose caption matches wins. They also reach a
  // column that is hidden or has another caption.
  for (const NamedField& named : kAutomationNames) {
    if (SameNoCase(named.name, name)) return SetField(named.column, text);
  }
  return false;
}

// Only texts and selection go back; the enabled flag, drop state, item data and effect values stay
// as they were.
void CPlayListLine::ResetFields() {
  for (size_t i = 0; i < m_fields.size(); ++i) {
    m_fields[i]->text = m_columns[i]->defaultText;
    m_fields[i]->flags.selected = 0;
  }
}

void CPlayListLine::ClearAllTexts() {
  for (auto& field : m_fields) field->text.clear();
}

void CPlayListLine::SetSelected(bool selected) {
  for (auto& field : m_fields) field->flags.selected = selected ? 1 : 0;
}

bool CPlayListLine::IsSelected(int32_t column) const {
  return column >= 0 && column < FieldCount() && m_fields[size_t(column)]->flags.selected != 0;
}

int32_t CPlayListLine::IsEnabled(int32_t column) const {
  return column >= 0 && column < FieldCount() ? m_fields[size_t(column)]->flags.enabled : 0;
}

void CPlayListLine::SetEnabled(int32_t column, bool enabled) {
  if (column >= 0 && column < FieldCount()) m_fields[size_t(column)]->flags.enabled = enabled ? 1 : 0;
}

void CPlayListLine::SetDropState(int32_t column, int32_t value) {
  if (column >= 0 && column < FieldCount()) m_fields[size_t(column)]->flags.dropState = value;
}

void CPlayListLine::SetItemData(int32_t column, uintptr_t value) {
  if (column >= 0 && column < FieldCount()) m_fields[size_t(column)]->flags.itemData = value;
}

uintptr_t CPlayListLine::GetItemData(int32_t column) const {
  return column >= 0 && column < FieldCount() ? m_fields[size_t(column)]->flags.itemData : 0;
}

// The caller's array must have room for kEffectParamCount values; it is left untouched when the
// column is out of range.
bool CPlayListLine::GetEffectParams(int32_t column, int32_t values[kEffectParamCount]) const {
  if (column < 0 || column >= FieldCount()) return false;
  std::memcpy(values, m_fields[size_t(column)]->effectParams, sizeof(int32_t) * kEffectParamCount);
  return true;
}

bool CPlayListLine::SetEffectParams(int32_t column, const int32_t values[kEffectParamCount]) {
  if (column < 0 || column >= FieldCount()) return false;
  std::memcpy(m_fields[size_t(column)]->effectParams, values, sizeof(int32_t) * kEffectParamCount);
  return true;
}

bool CPlayListLine::IsEmpty() const {
  if (m_fields.size() < 2) return true;
  // Column 0 does not count, nor do disabled or hidden columns, so a line with text only there is
  // still empty.
  for (size_t i = 1; i < m_fields.size(); ++i) {
    if (m_fields[i]->flags.enabled && m_columns[i]->IsShown() && !m_fields[i]->text.empty()) return false;
  }
  return true;
}

std::pair<std::unique_ptr<CCutEffectParams>, std::unique_ptr<CCutEffectParams>> CPlayListLine::ClearCutEffectParams(
    bool deleteParams) {
  m_cutEffectText.clear();
  // Both records are moved out first, so the line holds none in either case. With `deleteParams`
  // they die with these locals and the caller gets two nulls.
  auto in = std::move(m_inParams);
  auto out = std::move(m_outParams);
  if (deleteParams) return {};
  return {std::move(in), std::move(out)};
}

bool CPlayListLine::ParseCutEffectParams(const std::string& text) {
  m_cutEffectText.clear();
  const size_t slash = text.find('/');
  if (slash == std::string::npos) return false;
  const std::string inName = text.substr(0, slash);
  const std::string outName = text.substr(slash + 1);
  m_inParams.reset();
  m_outParams.reset();
  if (!inName.empty() && inName != "None") m_inParams = CreateCutEffectParams(inName);
  if (!outName.empty() && outName != "None") m_outParams = CreateCutEffectParams(outName);
  // The text is remembered only if at least one record was made. The result says that a slash was
  // found, not that records exist: "None/None" returns true with both records null.
  if (m_inParams || m_outParams) m_cutEffectText = text;
  return true;
}

void CPlayListLine::SetCutEffectParams(const std::string& text, std::unique_ptr<CCutEffectParams> in,
                                       std::unique_ptr<CCutEffectParams> out) {
  m_inParams = std::move(in);
  m_outParams = std::move(out);
  m_cutEffectText = (m_inParams || m_outParams) ? text : std::string();
}

// True means the text had both halves. A single name returns false even though it is applied: a
// text X sets both sides and rewrites the field as "X/X", or as "None/None" if the line has no in
// effect afterwards. Empty text and names starting with "Fsq-" change nothing.
bool CPlayListLine::ApplyEffectText(const std::string& text, const CCutEffectParams* source) {
  const size_t slash = text.find('/');
  if (slash == std::string::npos) {
    if (text.empty() || text.rfind("Fsq-", 0) == 0) return false;
    SetInEffect(text, source);
    if (m_inEffect) {
      SetOutEffect(text, source);
      SetField(plcol::kEffect, text + "/" + text);
    } else {
      SetField(plcol::kEffect, "None/None");
    }
    return false;
  }
  SetInEffect(text.substr(0, slash), source);
  SetOutEffect(text.substr(slash + 1), source);
  return true;
}

// Works like the overload above, but each side gets its own source record.
bool CPlayListLine::ApplyEffectText(const std::string& text, const CCutEffectParams* inSource,
                                    const CCutEffectParams* outSource) {
  const size_t slash = text.find('/');
  if (slash == std::string::npos) {
    if (text.empty() || text.rfind("Fsq-", 0) == 0) return false;
    SetInEffect(text, inSource);
    if (m_inEffect) {
      SetOutEffect(text, outSource);
      SetField(plcol::kEffect, text + "/" + text);
    } else {
      SetField(plcol::kEffect, "None/None");
    }
    return false;
  }
  SetInEffect(text.substr(0, slash), inSource);
  SetOutEffect(text.substr(slash + 1), outSource);
  return true;
}

// Empty or non-numeric text gives channel 0.
int32_t CPlayListLine::ChannelNumber() const { return std::atoi(FieldText(plcol::kChannel).c_str()); }

void CPlayListLine::SetEffect(bool out, const std::string& name, const CCutEffectParams* source) {
  IPlayListHost& host = PlayListHost();
  const int32_t channel = ChannelNumber();
  // Without the channel the method stops here, and an effect already in the slot stays.
  if (!host.HasChannelManager() || !host.HasChannel(channel)) return;
  CCutEffect*& slot = out ? m_outEffect : m_inEffect;
  int32_t frames = kDefaultCutEffectFrames;
  bool primary = out;
  // Length and primary flag carry over from the old effect and must be read before it is released.
  // A length of 999 frames is kept, while 1000 or more, or -1000 or less, falls back to the
  // default.
  if (slot && slot->GetParams()) {
    const int32_t old = slot->GetParams()->frames;
    frames = (old >= 1000 || old <= -1000) ? kDefaultCutEffectFrames : old;
    primary = slot->GetParams()->primary;
  }
  if (slot) ReleaseCutEffect(slot, this);
  slot = nullptr;
  (out ? outSetup : inSetup) = nullptr;
  // The caller's source comes first, then the line's own record for that side, which may be null.
  const CCutEffectParams* from = source ? source : (out ? m_outParams.get() : m_inParams.get());
  CCutEffect* effect = CreateCutEffect(name, frames, primary, from);
  // The slot is already empty here, so a name that makes no effect leaves this side without one,
  // and the host is not called.
  if (!effect) return;
  // The maker's first use goes over to the line.
  effect->AddUser(static_cast<const void*>(this));
  // The line is added as a user before the maker's use ends, so the effect is never without a user
  // in between.
  effect->ReleaseUser();
  slot = effect;
  host.SetupCutEffects(channel, m_outEffect, m_inEffect);
}

void CPlayListLine::SetInEffect(const std::string& name, const CCutEffectParams* source) { SetEffect(false, name, source); }

void CPlayListLine::SetOutEffect(const std::string& name, const CCutEffectParams* source) { SetEffect(true, name, source); }

void CPlayListLine::SetupInEffect(int32_t channel) {
  // Only this side is handed over, with null for the other. The channel is the caller's and need
  // not match the line's CHANNEL field.
  if (m_inEffect) PlayListHost().SetupCutEffects(channel, nullptr, m_inEffect);
}

void CPlayListLine::SetupOutEffect(int32_t channel) {
  if (m_outEffect) PlayListHost().SetupCutEffects(channel, m_outEffect, nullptr);
}

void CPlayListLine::ReleaseCutEffects() {
  if (m_inEffect) ReleaseCutEffect(m_inEffect, this);
  if (m_outEffect) ReleaseCutEffect(m_outEffect, this);
  // Clearing the pointers makes a second call harmless, such as the destructor's after an explicit
  // release.
  m_inEffect = m_outEffect = nullptr;
  inSetup = outSetup = nullptr;
}

}  // namespace kesto
