#pragma once
// The text objects: the text of one part of a text window as scripts read and replace it, with its
// style and the styles and rectangles of single characters. CTextProxy fixes the member set; the
// template text object (CTemplateTextProxy) works on one template region, the free-form text object
// (CFreeformTextProxy) on one row of the window's free text.
//
// Both hold the window's live mark and find their region afresh at each member, so a member meets
// neither a deleted window nor a removed region: then it gives the neutral answers.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Dispatch.h"
#include "scene/LiveMark.h"

class CLegacyRowBased;

namespace kesto {

class CWindow2D;

class CTextProxy : public DispatchObject {
public:
  // ---- the virtual operations, in slot order ----
  virtual std::string GetTextOf(bool trim) = 0;
  virtual void SetTextOf(const std::string& text, bool update) = 0;
  virtual void Nothing() {}
  virtual void PutText(const DispatchArgs& args, const Variant& value);
  virtual void PutTextNoUpdate(const DispatchArgs& args, const Variant& value);
  virtual Variant GetText(const DispatchArgs& args);
  virtual Variant GetTextNoTrim(const DispatchArgs& args);
  virtual Variant GetIsUnicode(const DispatchArgs& args);
  virtual Variant GetUnicodeText(const DispatchArgs& args);
  virtual void SetUnicodeTextOf(const Variant& value, bool update);
  virtual void PutUnicodeText(const DispatchArgs& args, const Variant& value);
  virtual Variant GetFont(const DispatchArgs& args);
  virtual void SetFont(const DispatchArgs& args, const Variant& value);
  virtual Variant CharsFont(const DispatchArgs& args);
  virtual Variant CharsRect(const DispatchArgs& args);

protected:
  explicit CTextProxy(CWindow2D* window);
  const DispatchTable& Table() const override;
  // The window while it lives, else null; held locked by the caller's lock on the mark.
  CWindow2D* Window() const;

  LiveMarkPtr m_windowMark;
};

class CTemplateTextProxy : public CTextProxy {
public:
  // region: the index of the region in the window's element list.
  CTemplateTextProxy(CWindow2D* window, int32_t region);

  std::string GetTextOf(bool trim) override;
  void SetTextOf(const std::string& text, bool update) override;
  Variant GetIsUnicode(const DispatchArgs& args) override;
  Variant GetUnicodeText(const DispatchArgs& args) override;
  void SetUnicodeTextOf(const Variant& value, bool update) override;
  Variant GetFont(const DispatchArgs& args) override;
  void SetFont(const DispatchArgs& args, const Variant& value) override;
  Variant CharsFont(const DispatchArgs& args) override;
  Variant CharsRect(const DispatchArgs& args) override;

private:
  // The region while its window lives, else null.
  std::shared_ptr<CLegacyRowBased> Region() const;
  // The window steps after a new text: re-cache, auto-follow, text effects; with update the object
  // textures and the views' notice.
  void AfterNewText(CWindow2D& window, CLegacyRowBased& region, bool update, bool textures);

  std::weak_ptr<CLegacyRowBased> m_region;
};

class CFreeformTextProxy : public CTextProxy {
public:
  // row: the row's index among the laid-out rows of the window's free text (its row id).
  CFreeformTextProxy(CWindow2D* window, int32_t row);

  int32_t RowId() const { return m_rowId; }

  std::string GetTextOf(bool trim) override;
  void SetTextOf(const std::string& text, bool update) override;
  void SetUnicodeTextOf(const Variant& value, bool update) override;
  Variant GetFont(const DispatchArgs& args) override;
  void SetFont(const DispatchArgs& args, const Variant& value) override;
  Variant CharsFont(const DispatchArgs& args) override;
  Variant CharsRect(const DispatchArgs& args) override;

private:
  std::shared_ptr<CLegacyRowBased> FreeText() const;

  int32_t m_rowId;
};

// Template fields and rows of text windows get their element objects (the row-based text object and
// the text row object) from now on.
void InstallTextObjectMakers();
void RemoveTextObjectMakers();

}  // namespace kesto
