#include "app/ui/ProgramTemplateFields.h"

#include "app/ui/ProgramFieldStyle.h"
#include "app/ui/ProgramTemplateBar.h"
#include "app/ui/SceneSession.h"
#include "canvas/MfcglView.h"
#include "control/ZltCommands.h"
#include "control/ZltTemplateData.h"
#include "elements/3DTemplate.h"
#include "platform/MessageHub.h"
#include "platform/TextCodec.h"
#include "document/TimelineDoc.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

CWindow2D* WindowOf(CNode* node) { return node != nullptr ? dynamic_cast<CWindow2D*>(node->GetPrimitive()) : nullptr; }

// The canvas's template regions take the looks `lookOf` (position in field order, field number) gives.
template <class LookOf>
void ApplyCodedLooks(CMfcglView& canvas, const std::vector<CMfcglView::TemplateFieldRef>& fields, LookOf lookOf) {
  const bool wasCurrent = canvas.IsContextCurrent();
  bool made = false;
  for (size_t i = 0; i < fields.size(); ++i) {
    const FieldStyleCodes look = lookOf(i, fields[i].number);
    if (!look.Any() || fields[i].window == nullptr) continue;
    if (!made) made = canvas.MakeCurrent();  // glyphs are made with the canvas's context current
    ApplyCodedLookToRegion(*fields[i].window, fields[i].region, look);
  }
  if (!made) return;
  // The restyled characters are new elements: the windows' element nodes follow them.
  canvas.ApplyToSceneNodes(nullptr);
  canvas.ReleaseCurrent(wasCurrent);
  canvas.Invalidate();
}

}  // namespace

std::vector<CNode*> ProgramTemplateFields::Fields() const {
  std::vector<CNode*> fields;
  CFrameBuffer* channel = m_session != nullptr ? m_session->Document().GetCurrentChannel() : nullptr;
  CSceneGraph* graph = channel != nullptr ? channel->GetSceneGraph() : nullptr;
  if (graph == nullptr) return fields;
  for (CNode* node = graph->GetNextNode(nullptr); node != nullptr; node = graph->GetNextNode(node)) {
    if (WindowOf(node) != nullptr) fields.push_back(node);
  }
  return fields;
}

bool ProgramTemplateFields::SetText(int number, const std::u16string& text) {
  std::vector<CNode*> fields = Fields();
  if (number < 0 || size_t(number) >= fields.size()) return false;
  CWindow2D* window = WindowOf(fields[size_t(number)]);
  CMfcglView* canvas = m_session->Canvas();
  // Glyphs are made with the canvas's context current.
  const bool wasCurrent = canvas != nullptr && canvas->GetWindowContext() != nullptr && canvas->GetWindowContext()->IsCurrent();
  if (canvas != nullptr) canvas->MakeCurrent();
  std::vector<std::string> codes;
  const std::u16string visible = StripAttributeCodes(text, &codes);
  {
    // The codes in front of the text pick its colour and font; the window keeps its own look after.
    FieldStyleScope style(*window, ReadFieldStyleCodes(codes));
    window->Engine().DLObject().SetWideText(visible.c_str());
  }
  if (CLegacyRowBased* region = window->Engine().DLObject().Elements().GetTextRegionPtr(0)) region->UpdateIfNeeded();
  window->Engine().m_bRedrawRequest = true;
  window->Engine().PostDrawData();
  if (canvas != nullptr) canvas->ReleaseCurrent(wasCurrent);
  return true;
}

int ProgramTemplateFields::SetTexts(const std::vector<std::u16string>& texts, bool skipEmpty) {
  // A scene with template fields takes the list in field order, every text in its own field.
  CMfcglView* canvas = m_session != nullptr ? m_session->Canvas() : nullptr;
  int32_t fieldCount = 0;
  if (canvas != nullptr && !skipEmpty) (void)canvas->CollectTemplateFieldsOf(&fieldCount, 0);
  if (fieldCount > 0) {
    std::vector<std::u16string> visible;
    std::vector<FieldStyleCodes> looks;
    for (const std::u16string& text : texts) {
      std::vector<std::string> codes;
      visible.push_back(StripAttributeCodes(text, &codes));
      looks.push_back(ReadFieldStyleCodes(codes));
    }
    const std::vector<int32_t> failed = canvas->SetTemplateFields(visible, 0);
    // Each text went into the field at its position; that field takes the look its codes pick.
    ApplyCodedLooks(*canvas, canvas->CollectTemplateFieldsOf(nullptr, 0), [&](size_t position, int32_t) {
      return position < looks.size() ? looks[position] : FieldStyleCodes{};
    });
    return int(texts.size() - failed.size());
  }
  int set = 0;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (skipEmpty && texts[i].empty()) continue;
    set += SetText(int(i), texts[i]) ? 1 : 0;
  }
  return set;
}

CNode* ProgramTemplateFields::FindNode(const std::string& scene, const std::string& name) const {
  if (m_session == nullptr) return nullptr;
  CTimelineDoc& document = m_session->Document();
  std::vector<CFrameBuffer*> channels;
  if (CFrameBuffer* current = document.GetCurrentChannel()) channels.push_back(current);
  if (CFrameBufferMgr* manager = document.GetChannelManager()) {
    for (int32_t number = 1;; ++number) {
      CFrameBufferMgr::ChannelPtr channel = manager->GetChannel(number);
      if (!channel) break;
      if (channel.get() != document.GetCurrentChannel()) channels.push_back(channel.get());
    }
  }
  const std::string wanted = scene.size() > 1 && scene[0] == '@' ? scene.substr(1) : std::string();
  for (CFrameBuffer* channel : channels) {
    CSceneGraph* graph = channel->GetSceneGraph();
    if (graph == nullptr) continue;
    if (!wanted.empty() && channel->GetSceneBaseName() != wanted && channel->GetSceneName() != wanted) continue;
    if (CNode* node = graph->FindNodeByName(name.c_str())) return node;
  }
  return nullptr;
}

void ProgramTemplateFields::Redraw() {
  if (CMfcglView* canvas = m_session != nullptr ? m_session->Canvas() : nullptr) canvas->Invalidate();
}

void InstallCanvasFieldHandlers(SceneSession& session, uint32_t canvasReceiver) {
  MessageHub* hub = GetMessageHub();
  if (hub == nullptr || canvasReceiver == 0) return;
  SceneSession* where = &session;
  // The canvas sets template fields by number; a scene without that field takes the program's own
  // numbering of its plain text windows.
  hub->SetHandler(canvasReceiver, zltmsg::kTextWindowUpdate, [where](Message& m) {
    const auto* text = reinterpret_cast<const char16_t*>(m.lParam);
    CMfcglView* canvas = where->Canvas();
    // Without a text the field under the caret takes the template bar's settings first.
    if (canvas != nullptr && text == nullptr) (void)ApplyTemplateBarSettings(*canvas);
    // The canvas's template fields take the text without its colour and font codes.
    std::vector<std::string> codes;
    const std::u16string visible = text != nullptr ? StripAttributeCodes(text, &codes) : std::u16string();
    const LRESULT answer = canvas != nullptr ? canvas->OnTemplateSettings(int32_t(m.wParam), text != nullptr ? visible.c_str() : nullptr)
                                             : LRESULT(CMfcglView::kUpdateNotFound);
    // Every field of that number took the text; each takes the look the codes pick.
    if (answer == CMfcglView::kUpdateDone && text != nullptr) {
      const FieldStyleCodes look = ReadFieldStyleCodes(codes);
      ApplyCodedLooks(*canvas, canvas->CollectTemplateFieldsOf(nullptr, 0), [&](size_t, int32_t number) {
        return number == int32_t(m.wParam) ? look : FieldStyleCodes{};
      });
    }
    if (answer != CMfcglView::kUpdateNotFound || text == nullptr) return answer;
    ProgramTemplateFields fields(where);
    if (!fields.SetText(int(m.wParam), text)) return LRESULT(zlt::kInvalidFieldNumber);
    fields.Redraw();
    return LRESULT(0);
  });
  // A 3D template of that name is the canvas's; a text window of that name takes the text too.
  hub->SetHandler(canvasReceiver, 1257, [where](Message& m) {
    const auto* name = reinterpret_cast<const char16_t*>(m.wParam);
    const auto* text = reinterpret_cast<const char16_t*>(m.lParam);
    if (name == nullptr || text == nullptr) return LRESULT(CMfcglView::kUpdateNotFound);
    CMfcglView* canvas = where->Canvas();
    // 3D templates take the text without its colour and font codes.
    const std::u16string visible = StripAttributeCodes(text);
    const LRESULT answer = canvas != nullptr ? canvas->OnUpdate3DTemplateText(Utf16ToUtf8(name), visible.c_str())
                                             : LRESULT(CMfcglView::kUpdateNotFound);
    if (answer != CMfcglView::kUpdateNotFound) return answer;
    ProgramTemplateFields fields(where);
    CNode* named = fields.FindNode(std::string(), Utf16ToUtf8(name));
    if (auto* characters = named != nullptr ? dynamic_cast<C3DTemplate*>(named->GetPrimitive()) : nullptr) {
      characters->SetText(visible.c_str(), false);
      fields.Redraw();
      return LRESULT(0);
    }
    const std::vector<CNode*> nodes = fields.Fields();
    for (size_t i = 0; i < nodes.size(); ++i) {
      if (nodes[i]->GetName() != Utf16ToUtf8(name)) continue;
      fields.SetText(int(i), text);
      fields.Redraw();
      return LRESULT(0);
    }
    return LRESULT(CMfcglView::kUpdateNotFound);
  });
  // 1255, 1256, 1258 (movie, picture and texture by node name) and 1624 (the element call) are the
  // canvas's own handlers.
}

std::vector<std::u16string> SplitFieldData(const std::u16string& data) {
  std::vector<std::u16string> texts;
  size_t pos = 0;
  while (pos < data.size() && data[pos] == u'\\') ++pos;
  const size_t end = data.rfind(u"\\\\");
  const std::u16string body = data.substr(pos, end == std::u16string::npos || end < pos ? std::u16string::npos : end - pos);
  if (body.empty()) return texts;
  size_t start = 0;
  for (;;) {
    size_t cut = body.find(u'\\', start);
    texts.push_back(body.substr(start, cut == std::u16string::npos ? std::u16string::npos : cut - start));
    if (cut == std::u16string::npos) break;
    start = cut + 1;
  }
  return texts;
}

}  // namespace kesto
