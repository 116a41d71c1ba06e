#pragma once
// Rows of a row-based text region. A region keeps its text as paragraphs (hard rows, ended by a row
// break); layout cuts each paragraph into rows where word wrap breaks it. A CLegacyRow is one laid-out
// row: a run of entries of one paragraph with its place, height and scale. Rows are rebuilt by every
// layout, so a row pointer is good until the next change of its region.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "outside/velmar2dcg/MyElementObj.h"

class CLegacyRowBased;

// One element in a row. Erased entries stay in the row, tagged with the erase generation that erased
// them, so that the erase can be undone.
class CLegacyRowEntry {
public:
  CLegacyRowEntry() = default;
  explicit CLegacyRowEntry(ElementPtr element);

  // Live unless erased by a generation that is still in effect.
  bool IsLive(uint16_t generation) const { return m_EraseTag == 0 || m_EraseTag > generation; }
  CMyCharObj* GetCharacter() const;

  uint32_t m_ElementRef = 0;  // the element's id
  int32_t m_Position = 0;     // place in its row when last laid out
  uint16_t m_EraseTag = 0;
  int16_t m_Spacing = 0;      // pixels added after the element: a word squeezed (< 0) or expanded (> 0)
  ElementPtr m_Element;
};

// A tab stop of one row: a tab entry of the row moves the text after it to the stop.
struct RowTab {
  enum Alignment : int32_t { left = 0, centre = 1, right = 2 };
  int32_t position = 0;   // pixels from the row's start
  int32_t alignment = left;
  auto operator<=>(const RowTab&) const = default;
};

// A new row identity, never handed out before in this process.
uint32_t NewParagraphId();

struct Paragraph {
  std::vector<CLegacyRowEntry> entries;
  int32_t justification = 0;  // 0 none, 1 left, 2 centre, 3 right, 4 justified
  int32_t shiftX = 0;         // the row shifted from its laid-out place, pixels (y down)
  int32_t shiftY = 0;
  int32_t spacing = 0;        // pixels added after every character of the row (squeeze < 0, expand > 0)
  int32_t priority[2] = {-1, -1};  // the row's priority field; -1: none
  std::vector<RowTab> tabs;        // sorted by position
  // The row's colours as scripts set them (0x00BBGGRR), and its identity: a row made by an edit gets a
  // new id, a copy (an undo snapshot) keeps its original's.
  int32_t rowColor = 0;
  int32_t selectedRowColor = 0;
  uint32_t id = NewParagraphId();
  // The GUID text of the container that holds the row's custom properties, made when a script first
  // asks for them; empty until then. Stored with the row, its container with the message.
  std::string propertyGUID;
  bool HasPriority() const { return priority[0] >= 0 || priority[1] >= 0; }
};

class CLegacyRow {
public:
  CLegacyRow(CLegacyRowBased* owner, int paragraph, int begin, int end, bool softBreak);

  // The row's entries, erased ones included.
  std::span<const CLegacyRowEntry> Entries() const;
  int Size() const { return m_end - m_begin; }
  int Paragraph() const { return m_paragraph; }
  int Begin() const { return m_begin; }
  int End() const { return m_end; }
  // True when the paragraph goes on in the next row (a wrap, not a row break).
  bool IsSoftBreak() const { return m_bSoftBreak; }
  std::u16string Text() const;  // live entries only

  // Inserts an entry at a position of this row; the region is laid out again.
  void InsertEntry(const CLegacyRowEntry& entry, int position);
  // Removes `count` entries before `position` (a backspace); `rowIndex` is this row's index, checked
  // against the region; the flag is kept for callers and has no effect. Returns the entries removed.
  int BackSpaceRowEntry(int count, int rowIndex, int position, int flag);
  // Removes every entry of the row.
  void EraseRow();
  // Lays the region out again and keeps the caret inside it.
  void CaretJustify(int a, int b, int c);
  // Recomputes the row's baseline from its entries.
  void BaselineAdjust();

  POINT GetLegacyRowStartPnt() const;
  // Horizontal scale that size-to-fit gave the row (1 when it fits).
  double GetScalingValue() const { return m_dScaling; }
  int32_t GetJustification() const;

  double m_dX = 0, m_dY = 0, m_dWidth = 0, m_dHeight = 0, m_dBaseline = 0, m_dScaling = 1.0;

private:
  friend class CLegacyRowBased;
  CLegacyRowBased* m_pOwner;
  int m_paragraph, m_begin, m_end;
  bool m_bSoftBreak;
};
