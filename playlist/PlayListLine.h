#pragma once
// One playlist line: a field per column of the column table, the line's cut transitions in and out
// (the line is a user of each), its line number and group head flag from the grid, its display and
// play state and the target timecode the executor plays it at.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/WinTypes.h"
#include "playlist/PlayListColumns.h"

namespace kesto {

class CCutEffect;
struct CCutEffectParams;

constexpr int32_t kEffectParamCount = 10;

struct CPlayListField {
  std::string text;
  // The flag block the grid paints from.
  struct Flags {
    int32_t selected = 0;
    int32_t enabled = 1;
    uintptr_t itemData = 0;
    int32_t dropState = 0;  // 2 while a file is dropped into the field
  } flags;
  int32_t effectParams[kEffectParamCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

class CPlayListLine {
public:
  // The column table is the grid's (not owned); one field per column, with the column's default text;
  // fields of columns without header are disabled.
  explicit CPlayListLine(const std::vector<const ColumnInfo*>& columns);
  ~CPlayListLine();
  CPlayListLine(const CPlayListLine&) = delete;
  CPlayListLine& operator=(const CPlayListLine&) = delete;

  int32_t FieldCount() const { return int32_t(m_fields.size()); }
  // The field's text object (not a copy); false when the column does not exist.
  bool GetField(int32_t column, std::string** text);
  // A copy of the text; empty out of range.
  std::string FieldText(int32_t column) const;
  bool GetFieldFlags(int32_t column, CPlayListField::Flags** flags);
  bool SetField(int32_t column, const std::string& text);
  // The caption of a shown column (ignoring case) first, else "FILE NAME", "PARAMETER", "CONTROL",
  // "SPEED", "CHANNEL", "EFFECT".
  bool SetFieldByName(const std::string& name, const std::string& text);
  void ResetFields();
  void ClearAllTexts();
  void SetSelected(bool selected);
  bool IsSelected(int32_t column) const;
  int32_t IsEnabled(int32_t column) const;
  void SetEnabled(int32_t column, bool enabled);
  void SetDropState(int32_t column, int32_t value);
  void SetItemData(int32_t column, uintptr_t value);
  uintptr_t GetItemData(int32_t column) const;
  bool GetEffectParams(int32_t column, int32_t values[kEffectParamCount]) const;
  bool SetEffectParams(int32_t column, const int32_t values[kEffectParamCount]);
  // Empty unless some field after the first is enabled, in a shown column and not empty.
  bool IsEmpty() const;

  // ---- grid and executor state ----
  int32_t lineNumber = 0;
  int32_t firstOfGroup = 1;
  std::string strings[2];
  COLORREF textColour = 0;
  COLORREF backColour = 0xFFFFFF;
  int32_t flag = 0;
  uint8_t toBePlayed = 1;
  uint32_t targetTimecode = 0xFFFFFFFFu;  // BCD; all bits set: none
  int32_t playMarker = 0;
  void SetPlayMarker(int32_t value) { playMarker = value; }

  // ---- cut transitions ----
  CCutEffect* GetInEffect() const { return m_inEffect; }
  CCutEffect* GetOutEffect() const { return m_outEffect; }
  // What the channel's set-up keeps for each direction (cleared when that effect is replaced).
  void* inSetup = nullptr;
  void* outSetup = nullptr;
  std::string GetCutEffectText() const { return m_cutEffectText; }
  CCutEffectParams* GetInParams() const { return m_inParams.get(); }
  CCutEffectParams* GetOutParams() const { return m_outParams.get(); }
  // Empties the cut-effect text and forgets the parameter records; with `deleteParams` they are
  // deleted, else handed back to the caller (in, out).
  std::pair<std::unique_ptr<CCutEffectParams>, std::unique_ptr<CCutEffectParams>> ClearCutEffectParams(bool deleteParams);
  // "In/Out": a parameter record for each name that is a transition's; true when the text holds "/".
  bool ParseCutEffectParams(const std::string& text);
  // Takes a cut-effect text with the parameter records read for it (a playlist file's).
  void SetCutEffectParams(const std::string& text, std::unique_ptr<CCutEffectParams> in,
                          std::unique_ptr<CCutEffectParams> out);
  // The EFFECT rules: "Dissolve" alone is the dissolve both ways, "None/None" no transitions, "Fsq-"
  // texts none. True when the text holds "/".
  bool ApplyEffectText(const std::string& text, const CCutEffectParams* source = nullptr);
  // The same with the parameters of the in and the out effect taken from two sources (a paste).
  bool ApplyEffectText(const std::string& text, const CCutEffectParams* inSource, const CCutEffectParams* outSource);
  void SetInEffect(const std::string& name, const CCutEffectParams* source = nullptr);
  void SetOutEffect(const std::string& name, const CCutEffectParams* source = nullptr);
  // The channel sets the effect up for the line when it exists.
  void SetupInEffect(int32_t channel);
  void SetupOutEffect(int32_t channel);
  // Lets go of both transitions (the line stops being their user).
  void ReleaseCutEffects();
  // The CHANNEL field's number (0 when it is no number).
  int32_t ChannelNumber() const;

private:
  void SetEffect(bool out, const std::string& name, const CCutEffectParams* source);
  const ColumnInfo* ColumnOf(int32_t index) const;

  CCutEffect* m_outEffect = nullptr;
  CCutEffect* m_inEffect = nullptr;
  std::vector<std::unique_ptr<CPlayListField>> m_fields;
  std::vector<const ColumnInfo*> m_columns;
  std::string m_cutEffectText;
  std::unique_ptr<CCutEffectParams> m_inParams;
  std::unique_ptr<CCutEffectParams> m_outParams;
};

}  // namespace kesto
