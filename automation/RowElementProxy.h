#pragma once
// The text row object (kind 7): one laid-out row of a text window's text as scripts reach it. Scripts
// read and set the row's justification and colours, move the caret and the row, empty the row, and
// reach the row's characters, embedded pictures and fields one by one as element objects.
//
// The object holds the window's live mark, a weak handle of the text the row belongs to and the row's
// identity (the identity of its hard row and its place among that row's wrapped rows). It finds the
// row afresh at each member; once the row has been deleted by an edit, or its text or window has
// gone, a member raises "Invalid Item".

#include <cstdint>
#include <memory>

#include "automation/ElementProxy.h"

class CLegacyRow;
class CLegacyRowBased;
struct Paragraph;

namespace kesto {

class CRowElementProxy : public CElementProxy {
public:
  // row: the laid-out row's index in the window's active text; -1 for the row of the caret.
  CRowElementProxy(CWindow2D* window, int32_t row, CNodeProxy* nodeObject);

  // Whether the object found its row when it was made.
  bool IsBound() const { return m_bound; }

  // The row now, for the length of a member; empty for an object made without a row; raises
  // "Invalid Item" once the row, its text or its window has gone.
  struct RowAt {
    ElementHold window;
    std::shared_ptr<CLegacyRowBased> region;
    int32_t regionIndex = -1;
    int32_t index = -1;  // the laid-out row's index (its row id)
    CLegacyRow* row = nullptr;
    Paragraph* paragraph = nullptr;
    CWindow2D* Window() const;
    explicit operator bool() const { return row != nullptr; }
  };
  RowAt HoldRow() const;

  // ---- own members ----
  Variant GetJustify(const DispatchArgs& args);
  void SetJustify(const DispatchArgs& args, const Variant& value);
  Variant GetRowNumber(const DispatchArgs& args);
  Variant WriteCompositeGlyph(const DispatchArgs& args);
  Variant DeleteAll(const DispatchArgs& args);
  Variant GetCaretPos(const DispatchArgs& args);
  Variant HandleChar(const DispatchArgs& args);
  Variant GetSelectedRowColor(const DispatchArgs& args);
  void SetSelectedRowColor(const DispatchArgs& args, const Variant& value);
  Variant GetRowColor(const DispatchArgs& args);
  void SetRowColor(const DispatchArgs& args, const Variant& value);
  void SetCaretPos(const DispatchArgs& args, const Variant& value);
  Variant SetActive(const DispatchArgs& args);
  Variant Element(const DispatchArgs& args);
  Variant GetElementCount(const DispatchArgs& args);
  Variant GetTextWindow(const DispatchArgs& args);

  // ---- the base members answered in this object's way ----
  bool ComputeScreenRect(int32_t out[4]) override;
  bool ComputeExtentRect(int32_t out[4]) override;
  Variant GetRect(const DispatchArgs& args) override;
  Variant GetText(const DispatchArgs& args) override;
  Variant GetNode(const DispatchArgs& args) override;
  Variant Properties(const DispatchArgs& args) override;
  Variant Move(const DispatchArgs& args) override;

protected:
  const DispatchTable& Table() const override;

private:
  // Makes the row's text the window's active one and the caret's row this row (at `column`).
  static void MakeCurrent(const RowAt& at, int32_t column);

  std::weak_ptr<CLegacyRowBased> m_region;
  uint32_t m_paragraphId = 0;
  int32_t m_wrapIndex = 0;  // the row's place among the laid-out rows of its hard row
  bool m_bound = false;
};

void InstallRowElementObjectMaker();
void RemoveRowElementObjectMaker();

}  // namespace kesto
