/*
 * Feeds a small RTF document through the parser into an engine window and checks the rows,
 * weights, colours and justification that come out. During ReadRtf the sink answers requests for
 * the current style and passes fonts, colours and text on to the window's object. Calls it does
 * not support return an error code.
 */
#include <gtest/gtest.h>

#include "outside/velmar2dcg/Velmar2dCGWnd.h"
#include "text2d/RtfParser.h"

using namespace kesto;

namespace {

// The least a text receiver does: text, fonts, colours and justification go into an engine window.
class EngineSink : public IRtfSink {
public:
  explicit EngineSink(CVelmar2dCGDLObject& dl) : m_dl(dl) {}
  HRESULT SetJustification(int32_t j) override {
    m_dl.RowJustifyEx(j, 0);
    return S_OK;
  }
  HRESULT GetHotKeyFont(int32_t n, LOGFONTA& lf) override {
    if (n != -1) return E_FAIL;
    lf = m_dl.GetFont();
    return S_OK;
  }
  HRESULT GetNamedFont(const char*, LOGFONTA&) override { return E_NOTIMPL; }
  HRESULT SetFont(const LOGFONTA& lf) override {
    m_dl.SetFont(lf);
    return S_OK;
  }
  HRESULT GetColor(int32_t slot, int32_t index, COLORREF& c) override {
    // Entries of the document's own \colortbl are resolved before the sink is asked, so \cf1 works
    // although index 1 is refused here.
    if (index != -1) return E_FAIL;
    c = slot == 0 ? m_dl.GetEff().m_FaceColor : m_dl.GetEff().m_EdgeColor[0];
    return S_OK;
  }
  HRESULT SetColor(int32_t slot, COLORREF c) override {
    // Starts from the full current effects so that only one colour changes; the mask clears the
    // top byte, turning 0xFF0000FF into 0x0000FF.
    EFFPAR eff = m_dl.GetEff();
    (slot == 0 ? eff.m_FaceColor : eff.m_EdgeColor[0]) = c & 0xFFFFFF;
    m_dl.SetEff(eff);
    return S_OK;
  }
  HRESULT AddText(const char16_t* text) override {
    m_dl.AddWideText(text);
    return S_OK;
  }
  HRESULT AddTimedEvent(std::unique_ptr<RtfEvent>&) override { return E_NOTIMPL; }
  HRESULT DoEvent(const RtfEvent&) override { return E_NOTIMPL; }
  HRESULT InsertMedia(const RtfMedia&) override { return E_NOTIMPL; }

private:
  CVelmar2dCGDLObject& m_dl;
};

TEST(RtfIntoEngine, SinkTextBecomesStyledRows) {
  CVelmar2dCGWnd wnd;
  wnd.Create(nullptr, 400, 300);
  EngineSink sink(wnd.DLObject());
  const char* rtf = "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}\\qc Plain \\b\\cf1 bold red\\par\\plain\\uc1\\u1488?x}";
  ASSERT_EQ(sink.ReadRtf(rtf), 0);
  CVelmar2dCGDLObject& dl = wnd.DLObject();
  ASSERT_EQ(dl.RowCount(), 2);
  std::u16string row0, row1;
  dl.GetRow(0)->get_wide_text(row0);
  dl.GetRow(1)->get_wide_text(row1);
  EXPECT_EQ(row0, u"Plain bold red");
  EXPECT_EQ(row1, u"\u05D0x");
  CLegacyRowBased& text = dl.Active();
  EXPECT_EQ(text.GetCharacter(0)->GetStyle()->m_Font.lfWeight, 400);
  // "Plain" and its space fill indexes 0 to 5, so 6 is the b of "bold".
  EXPECT_EQ(text.GetCharacter(6)->GetStyle()->m_Font.lfWeight, 700);
  EXPECT_EQ(text.GetCharacter(6)->GetStyle()->m_Eff.m_FaceColor, 0x0000FFu);
  // Row 0 has 14 characters and the row break takes no index, so 14 is the alef that starts row 1.
  EXPECT_EQ(text.GetCharacter(14)->GetStyle()->m_Font.lfWeight, 400);  // after \plain
  EXPECT_EQ(text.GetRow(0)->GetJustification(), 2);
}

}  // namespace
