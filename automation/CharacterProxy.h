#pragma once
// The character object ("Character2D", kind 9): one character of a text window as scripts see it, with
// its glyph as an image object, its code, its rectangle and how far it reaches below its row's
// baseline. It keeps copies of those in itself; the character element it stands for is held weakly,
// so Scale, Move and the mask members answer False once the element has left the text.

#include <cstdint>
#include <memory>

#include "automation/ElementProxy.h"
#include "platform/WinTypes.h"

class CMyElementObj;
struct EFFPAR;

namespace kesto {

class CImageProxy;
class CWindow2D;

class CCharacterProxy : public CElementProxy {
public:
  // image: taken over with its reference (may be null); window: the element, may be null (a character
  // measured in a scratch window).
  CCharacterProxy(CWindow2D* window, CImageProxy* image, int32_t code, const RECT& rect, int32_t descent,
                  const std::shared_ptr<CMyElementObj>& element);

  int32_t Code() const { return m_code; }
  const RECT& StoredRect() const { return m_rect; }
  int32_t Descent() const { return m_descent; }
  CImageProxy* Image() const { return m_image; }

  Variant GetOwnImage(const DispatchArgs& args);
  Variant GetAsciiValue(const DispatchArgs& args);
  Variant GetDescent(const DispatchArgs& args);
  Variant Scale(const DispatchArgs& args);

  Variant GetRect(const DispatchArgs& args) override;
  Variant GetRGBAImage(const DispatchArgs& args) override;
  Variant GetImage(const DispatchArgs& args) override;
  Variant GetName(const DispatchArgs& args) override;
  Variant Move(const DispatchArgs& args) override;
  Variant SetMaskOptions(const DispatchArgs& args) override;
  Variant GetMaskOptions(const DispatchArgs& args) override;

protected:
  ~CCharacterProxy() override;
  const DispatchTable& Table() const override;

private:
  // The element while it is still a live character of the window's text, else null.
  std::shared_ptr<CMyElementObj> LiveElement(CWindow2D** window = nullptr) const;

  CImageProxy* m_image;  // one reference, or null
  RECT m_rect;
  int32_t m_code;
  int32_t m_descent;
  std::weak_ptr<CMyElementObj> m_element;
};

// The character object of a character element of a window's text (the canvas view must exist); null
// for a missing or deleted element, a missing window, or a glyph that gives no bitmap.
IDispatch* MakeCharacterObject(CWindow2D* window, const std::shared_ptr<CMyElementObj>& element);

// The character object of one code in a style, measured in a scratch window that lives for the call;
// null without a canvas view or when the code gives no glyph bitmap.
IDispatch* MakeCharacterInStyle(const LOGFONTA& font, const EFFPAR& eff, int32_t code);

}  // namespace kesto
