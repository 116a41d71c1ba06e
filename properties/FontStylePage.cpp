/*
 * Keeps the editable state of a font style page and moves it to and from the document's style
 * record. LoadFromStyle copies the record into the page's fields and selects the matching face and
 * style. User edits change a field, rebuild PageFont with BuildFont where the font is affected,
 * and end in StoreToStyle, which writes the whole record, flags the canvas and updates the sample.
 * System services and message boxes go through the host. The selected style is an index into
 * m_styles, so it has to be set again whenever that list is refilled.
 */
#include "properties/FontStylePage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "platform/FontFamilies.h"
#include "properties/FontDlgBar.h"
#include "properties/FontSample.h"
#include "properties/StylePageLoader.h"
#include "properties/StyleDoc.h"
#include "properties/StyleView.h"

namespace kesto {
namespace {

// The leading space is part of the suffix, so cutting it off "Bold Underline" leaves exactly
// "Bold".
constexpr const char* kUnderlineSuffix = " Underline";

bool EndsWith(const std::string& text, const char* tail) {
  const size_t n = std::strlen(tail);
  return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// The name may fill the array without a terminator, hence the bounded length.
std::string FaceOf(const LOGFONTA& font) { return std::string(font.lfFaceName, strnlen(font.lfFaceName, LF_FACESIZE)); }

// Clearing first and copying at most LF_FACESIZE - 1 characters guarantees a terminator; longer
// names are cut.
void SetFace(LOGFONTA& font, const std::string& face) {
  std::memset(font.lfFaceName, 0, sizeof font.lfFaceName);
  std::strncpy(font.lfFaceName, face.c_str(), LF_FACESIZE - 1);
}

// Packs weight and italic into one item value: 700 italic is 700 * 65536 + 1 = 45875201. Readers
// divide by 65536 for the weight and mask with 0xFF for the italic flag.
int32_t StyleData(int weight, bool italic) { return int32_t(weight) * 65536 + (italic ? 1 : 0); }

}  // namespace

// Without a host the page uses its own plain one, so the other methods call m_host unchecked.
CFontStylePage::CFontStylePage(IFontStylePageHost* host) : m_host(host ? host : &m_plainHost) {}

CFontStylePage::~CFontStylePage() = default;

void CFontStylePage::Refresh() {
  if (onRefresh) onRefresh();
}

void CFontStylePage::SetStatus(const std::string& text) { m_host->SetStatusText(text); }

void CFontStylePage::UpdateSample(bool force) {
  if (m_doc && m_sample && m_host->IsActivePage()) m_doc->UpdateFontSample(m_sample, force);
}

std::string CFontStylePage::StyleNameOf(const LOGFONTA& font) {
  std::string name;
  // Any weight above 400 is called bold: 700 gives "Bold", 700 italic "Bold Italic", 400
  // "Regular". The space after "Bold" is stripped again when nothing follows it.
  if (font.lfWeight > 400) name += "Bold ";
  if (font.lfItalic) name += "Italic";
  if (font.lfWeight <= 400 && !font.lfItalic) name += "Regular";
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (font.lfUnderline) name += kUnderlineSuffix;
  return name;
}

void CFontStylePage::CreateWindow() {
  // Set before the setup, because LoadFromStyle stores a correction only once the window exists.
  m_window = true;
  OnInitDialog();
}

void CFontStylePage::OnInitDialog() {
  m_faces = m_host->TrueTypeFamilies();
  TwoD = true;
  if (m_doc) LoadFromStyle(false);
  // Goes through the same path as a user's choice, so the space width is measured, the style
  // stored and Modified set.
  if (!FaceName.empty()) OnFaceSelected(FaceName);
  Refresh();
}

void CFontStylePage::OnSetActive() {
  const bool was = m_active;
  m_active = true;
  // The document may have followed another selection since the page was last shown.
  if (m_doc) {
    LoadFromStyle(false);
    Refresh();
  }
  if (!was) UpdateSample(false);
}

// Lists each style directly before its underlined twin, both with the same data; SelectStyle
// relies on that order. The pair of weight 400 upright goes to the front, so Bold and Regular come
// out as Regular, Regular Underline, Bold, Bold Underline.
void CFontStylePage::FillStyles(const std::string& face) {
  m_styles.clear();
  m_selectedStyle = -1;
  for (const FontStyleInfo& style : m_host->FamilyStyles(face)) {
    const StyleBoxItem plain{style.name, StyleData(style.weight, style.italic)};
    const StyleBoxItem underlined{style.name + kUnderlineSuffix, plain.data};
    if (style.weight == 400 && !style.italic) {
      m_styles.insert(m_styles.begin(), {plain, underlined});
    } else {
      m_styles.push_back(plain);
      m_styles.push_back(underlined);
    }
  }
}

void CFontStylePage::LoadFromStyle(bool update) {
  if (!m_doc) return;
  LOGFONTA& font = m_doc->StyleFont();
  const EFFPAR& effects = m_doc->StyleEffects();
  PageFont = font;
  FaceName = FaceOf(font);
  // The page shows heights without sign, and a record height of 0 leaves the page's value as it
  // is.
  FontHeight = std::abs(int(font.lfHeight)) > 0 ? std::abs(int(font.lfHeight)) : FontHeight;
  Rotation = effects.m_Rotation;
  Leading = effects.m_Leading;
  Kerning = effects.m_Kerning;
  SpaceWidth = effects.m_SpaceWidth;
  HShear = effects.m_HShear;
  VShear = effects.m_VShear;
  Aspect = effects.m_Aspect;
  FilterH = effects.FilterH();
  FilterV = effects.FilterV();
  // Rotated text is not underlined. The flag is cleared in the document's record too, as font is a
  // reference, and update is forced so that the correction is stored.
  if (Rotation != 0 && font.lfUnderline) {
    font.lfUnderline = 0;
    PageFont.lfUnderline = 0;
    if (CFontDlgBar* bar = GetFontDlgBar()) bar->Underline = false;
    update = true;
  }
  // Has to follow the copying above: if the face lacks the wanted style, SelectStyle stores the
  // page at once, and fields not yet loaded would overwrite the record.
  SelectCurrentFace(false);
  if (m_window && update) {
    Refresh();
    StoreToStyle();
  }
}

void CFontStylePage::SelectCurrentFace(bool fromDocument) {
  if (fromDocument && m_doc) FaceName = FaceOf(m_doc->StyleFont());
  // The document's style can reach the page before the page is first set up: the faces are listed
  // then, or every face would count as missing.
  if (m_faces.empty()) m_faces = m_host->TrueTypeFamilies();
  const auto listed = [&](const std::string& face) {
    return std::find_if(m_faces.begin(), m_faces.end(),
                        [&](const std::string& f) { return strcasecmp(f.c_str(), face.c_str()) == 0; });
  };
  auto found = listed(FaceName);
  // A face the machine lacks is selected by the family that stands in for it; the name stays.
  if (found == m_faces.end()) {
    const std::string standIn = InstalledFontFamily(FaceName);
    if (!standIn.empty()) found = listed(standIn);
  }
  if (found != m_faces.end()) {
    m_faceSelected = true;
    FillStyles(*found);
    SelectStyle(PageFont.lfWeight, PageFont.lfItalic, PageFont.lfUnderline == 1);
    return;
  }
  // With no family to ask, the list gets a single item carrying the record's own weight and
  // italic, so BuildFont reproduces them.
  m_faceSelected = false;
  m_styles.clear();
  const LOGFONTA& font = m_doc ? m_doc->StyleFont() : PageFont;
  const int32_t data = StyleData(font.lfWeight, font.lfItalic != 0);
  const bool bitmapFont = m_doc && (m_doc->StyleEffects().m_BitmapFontLink != 0);
  if (IsMorventFont(font)) {
    m_styles.push_back({"Morvent Machine Font", data});
    if (!m_host->IsMorventFaceLoaded(FaceName)) SetStatus(FaceName + " not loaded!");
  } else if (!bitmapFont) {
    m_styles.push_back({StyleNameOf(font), data});
    SetStatus("Font " + FaceName + " does not exist");
  } else {
    m_styles.push_back({"RGB Font", data});
  }
  m_selectedStyle = 0;
  StyleText = m_styles[0].text;
}

// Looks for the exact weight and for italic as yes or no. The first hit is the plain item;
// underlining moves on to its twin, so Bold at index 2 becomes 3. The bound covers lists of a
// single item.
void CFontStylePage::SelectStyle(int weight, int italic, bool underline) {
  for (size_t i = 0; i < m_styles.size(); ++i) {
    const int32_t data = m_styles[i].data;
    const int itemItalic = data & 0xFF;
    if (data / 65536 != weight || (italic == 0 ? itemItalic != 0 : itemItalic == 0)) continue;
    m_selectedStyle = int(i) + (underline && i + 1 < m_styles.size() ? 1 : 0);
    StyleText = m_styles[size_t(m_selectedStyle)].text;
    return;
  }
  if (m_styles.empty()) return;
  LOGFONTA wanted = PageFont;
  wanted.lfWeight = weight;
  wanted.lfItalic = BYTE(italic);
  wanted.lfUnderline = underline ? 1 : 0;
  SetStatus(StyleNameOf(wanted) + " style for font " + FaceName + " does not exist");
  // Falls back to the first style and stores it, so that the record agrees with what the list
  // shows. The space width is not measured again here.
  m_selectedStyle = 0;
  StyleText = m_styles[0].text;
  BuildFont(false);
  StoreToStyle();
}

// Starts from a blank LOGFONTA, so nothing of the previous font survives except what the fields
// and the selected item supply. An empty face name leaves PageFont alone.
void CFontStylePage::BuildFont(bool measureSpace) {
  if (FaceName.empty()) return;
  PageFont = LOGFONTA{};
  PageFont.lfHeight = FontHeight;
  PageFont.lfWeight = 400;
  PageFont.lfCharSet = DEFAULT_CHARSET;
  SetFace(PageFont, FaceName);
  if (m_selectedStyle >= 0 && size_t(m_selectedStyle) < m_styles.size()) {
    const StyleBoxItem& item = m_styles[size_t(m_selectedStyle)];
    PageFont.lfWeight = item.data / 65536;
    PageFont.lfItalic = BYTE(item.data & 0xFF);
    StyleText = item.text;
    // The item data is the same for both twins, so the underline can only be read from the text.
    if (EndsWith(StyleText, kUnderlineSuffix)) PageFont.lfUnderline = 1;
  }
  if (measureSpace) {
    SpaceWidth = m_host->SpaceWidth(PageFont);
    Refresh();
  }
}

// Every edit that reaches the record passes here. Underlining combined with rotation is resolved
// first, by moving the selection to the plain twin and telling the user, so that WriteStyle never
// sees both.
void CFontStylePage::StoreToStyle() {
  if (Rotation != 0 && PageFont.lfUnderline) {
    if (m_selectedStyle >= 0 && size_t(m_selectedStyle) < m_styles.size()) {
      const std::string& text = m_styles[size_t(m_selectedStyle)].text;
      const auto at = text.find(kUnderlineSuffix);
      if (at != std::string::npos) {
        const std::string plain = text.substr(0, at);
        for (size_t i = 0; i < m_styles.size(); ++i)
          if (m_styles[i].text == plain) {
            m_selectedStyle = int(i);
            StyleText = plain;
            break;
          }
      }
    }
    PageFont.lfUnderline = 0;
    m_host->ShowMessageBox(kUnderlineRotatedText, "Kesto");
  }
  if (m_doc) {
    WriteStyle(m_doc->StyleFont(), m_doc->StyleEffects());
    EFFPAR& e = m_doc->StyleEffects();
    m_host->FlagCanvasView();
    UpdateSample(false);
    // Cleared last, so a request set by OnApply lasts through the sample update and ends with this
    // store.
    e.m_ApplyRequest = 0;
  }
  Modified = true;
  Refresh();
}

void CFontStylePage::WriteStyle(LOGFONTA& font, EFFPAR& e) const {
  font = PageFont;
  e.m_HShear = HShear;
  e.m_VShear = VShear;
  e.m_Rotation = Rotation;
  e.m_Aspect = Aspect;
  // Horizontal strength goes in the high byte: 2 and 3 give 2 * 256 + 3 = 515.
  e.m_Filter = FilterH * 256 + FilterV;
  e.m_Leading = Leading;
  e.m_Kerning = Kerning;
  e.m_SpaceWidth = SpaceWidth;
  // Storing from this page unlinks a bitmap font, since the record now names an ordinary face.
  e.m_BitmapFontLink = 0;
}

void CFontStylePage::LoadFromDocument(CStyleDoc& document) {
  // Only the address is kept, so the document has to outlive its use by the page.
  m_doc = &document;
  LoadFromStyle(false);
  if (m_window) Refresh();
}

void CFontStylePage::CommitToStyle(LOGFONTA& font, EFFPAR& effects) { WriteStyle(font, effects); }

void CFontStylePage::SetFaceName(const std::string& name) {
  FaceName = name;
  // PageFont still holds the previous face's weight and italic here, which carries the style over
  // when the new face has it. BuildFont must come after, as it reads the index selected here.
  SelectCurrentFace(false);
  BuildFont(true);
  StoreToStyle();
}

void CFontStylePage::OnFaceSelected(const std::string& face) {
  FaceName = face;
  if (!face.empty()) {
    FillStyles(face);
    m_faceSelected = true;
    if (m_doc) {
      // A weight of 0 means unspecified in a LOGFONT, so it is looked up as 400.
      SelectStyle(PageFont.lfWeight ? PageFont.lfWeight : 400, PageFont.lfItalic, PageFont.lfUnderline == 1);
    } else if (!m_styles.empty()) {
      m_selectedStyle = 0;
      StyleText = m_styles[0].text;
    }
  }
  BuildFont(true);
  StoreToStyle();
}

void CFontStylePage::OnStyleSelected(int item) {
  if (item < 0 || size_t(item) >= m_styles.size()) return;
  m_selectedStyle = item;
  StyleText = m_styles[size_t(item)].text;
  const bool underline = StyleText == "Underline" || StyleText == "Bold Underline" || StyleText == "Italic Underline" ||
                         StyleText == "Bold Italic Underline";
  if (CFontDlgBar* bar = GetFontDlgBar()) bar->Underline = underline;
  BuildFont(true);
  StoreToStyle();
}

// Up makes the font smaller, stopping at 1, and down makes it larger. Page up and top reset the
// height to 8, page down and bottom add 2.
void CFontStylePage::OnSizeScroll(int code, int position) {
  switch (code) {
    case SB_LINEUP:
      if (FontHeight > 1) --FontHeight;
      break;
    case SB_LINEDOWN: ++FontHeight; break;
    case SB_PAGEUP:
    case SB_TOP: FontHeight = 8; break;
    case SB_PAGEDOWN:
    case SB_BOTTOM: FontHeight += 2; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: FontHeight = position; break;
    default: break;
  }
  BuildFont(true);
  StoreToStyle();
}

void CFontStylePage::OnSizeEdit(double value) {
  FontHeight = int(value);
  BuildFont(true);
  StoreToStyle();
}

void CFontStylePage::OnRotationEdit(double value) {
  // The fraction is dropped, and unlike the slider the angle is not wrapped. PageFont carries no
  // rotation, so there is no need to rebuild it.
  Rotation = int(value);
  StoreToStyle();
}

void CFontStylePage::OnRotationSlider(double value) {
  // The slider counts the other way round from 90: 0 gives 90, 90 gives 0, and 135 gives -45,
  // wrapped to 315.
  int angle = int(90.0 - value);
  while (angle < 0) angle += 360;
  if (angle > 359) angle %= 360;
  Rotation = angle;
  StoreToStyle();
}

void CFontStylePage::OnApply() {
  // The request is set before the message goes out, so the receiver finds it in the record.
  if (m_doc) m_doc->StyleEffects().m_ApplyRequest = 1;
  m_host->SendApplyToMainWindow();
  Modified = true;
}

void CFontStylePage::On2D() {
  // The mode changes only if the host accepts the switch; On3D follows the same rule.
  if (!m_host->SelectTextEntryMode(true)) {
    m_host->ShowMessageBox(kNoAvailableView, "Error");
    return;
  }
  TwoD = true;
  Refresh();
}

void CFontStylePage::On3D() {
  if (!m_host->SelectTextEntryMode(false)) {
    m_host->ShowMessageBox(kNoAvailableView, "Error");
    return;
  }
  TwoD = false;
  Refresh();
}

void CFontStylePage::OnSystemFontsChanged() {
  // Relisted here because SelectCurrentFace asks the host only when its list is empty.
  m_faces = m_host->TrueTypeFamilies();
  SelectCurrentFace(false);
  Refresh();
  OnInputLangChange();
}

void CFontStylePage::OnInputLangChange() {
  // The sample letters can depend on the keyboard layout, so the update is forced although the
  // style is unchanged. Styles with a bitmap font are left out, as they show that font's picture.
  if (m_host->IsActivePage() && m_doc && m_doc->StyleEffects().m_BitmapFontLink == 0 &&
      m_doc->StyleEffects().GetBitmapFontPointer() == nullptr)
    UpdateSample(true);
}

void CFontStylePage::OnCharacterPreview() {
  // The preview works on copies, so cancelling it leaves the page as it was.
  std::string face = FaceName;
  int first = FirstChar, last = LastChar;
  if (!m_host->OpenCharacterPreview(face, first, last)) return;
  FirstChar = first;
  LastChar = last;
  ApplyPreviewFace(face);
}

void CFontStylePage::ApplyPreviewFace(const std::string& face) {
  FaceName = face;
  SelectCurrentFace(false);
  Refresh();
  BuildFont(true);
  StoreToStyle();
}

void CFontStylePage::OnAssetDropped(int kind, const std::string& name, const std::string& location) {
  if (m_doc) {
    m_doc->OnDropAsset(kind, name, location);
    UpdateSample(true);
  }
  Refresh();
}

}  // namespace kesto
