/*
 * Turns the element tree of an XML update into nested records: channel, scene, transition, node.
 * Each level function makes its record, adds it to its parent and hands the child elements to the
 * next level. Outer levels may be left out of the document: a level that does not find its own tag
 * keeps its defaults and passes the same element down, so a lone textwindow lands in the current
 * channel's current scene. Records refer to their parents by raw pointers, which stay valid
 * because unique_ptr keeps each record at one address.
 */
#include "scripting/xml/FirstPass.h"

#include "scene/AnimParam.h"
#include "scripting/xml/XmlVocabulary.h"

namespace kesto {

namespace {

// The element children of an element in document order, each held for the walk.
std::vector<vlm::Ref<vlm::CObject>> ChildrenOf(vlm::CElement& element) {
  std::vector<vlm::CObject*> raw;
  element.CopyChildren(raw);
  std::vector<vlm::Ref<vlm::CObject>> held;
  held.reserve(raw.size());
  // CopyChildren has already added a reference to each child; Ref adopts it and releases it when
  // the list goes.
  for (vlm::CObject* child : raw) held.emplace_back(child);
  return held;
}

template <class Visit>
void ForEachElementChild(vlm::CElement& element, Visit visit) {
  for (const vlm::Ref<vlm::CObject>& child : ChildrenOf(element)) {
    if (vlm::CElement* childElement = child->AsElement()) visit(*childElement);
  }
}

std::unique_ptr<CTempFont> ReadFont(CTempText& owner, const vlm::CElement& element) {
  auto font = std::make_unique<CTempFont>();
  font->owner = &owner;
  // The flag keeps a font whose colour was read apart from one without.
  font->colorGiven = ReadXmlColour(element, u"color", &font->color);
  return font;
}

// The text and, the later one counting, the "font" children of a text record.
void ReadText(CTempText& text, vlm::CElement& element) {
  ReadXmlString(element, u"text", &text.text);
  ForEachElementChild(element, [&](vlm::CElement& child) {
    if (IsXmlElement(child, u"font")) text.font = ReadFont(text, child);
  });
}

// Template fields belong to text windows; a crawl's or a roll's are ignored.
void Read2dText(CTemp2dText& text, vlm::CElement& element) {
  ReadText(text, element);
  if (text.GetTextKind() != 0) return;
  ForEachElementChild(element, [&](vlm::CElement& child) {
    if (!IsXmlElement(child, u"template")) return;
    auto field = std::make_unique<CTemp2dTemplate>();
    field->node = text.node;
    field->owner = &text;
    ReadXmlString(child, u"name", &field->name);
    ReadXmlInteger(child, u"number", &field->number);
    // A template is itself a text record, so the same function reads its text and font. Templates
    // nested inside it are not read.
    ReadText(*field, child);
    text.templates.push_back(std::move(field));
  });
}

// Each activation child gives one record, in document order, even if it has no params.
void ReadEvent(CTempEvent& event, vlm::CElement& element) {
  ReadXmlInteger(element, u"frame", &event.frame);
  ForEachElementChild(element, [&](vlm::CElement& child) {
    if (!IsXmlElement(child, u"activation")) return;
    auto activation = std::make_unique<CTempEventActivation>();
    std::string params;
    ReadXmlString(child, u"params", &params);
    activation->params = SplitXmlParams(params);
    ReadXmlBoolean(child, u"replace", &activation->replace);
    event.params.push_back(std::move(activation));
  });
}

// The element record a node-level element makes; false for an element that is no node.
bool MakeElementRecord(vlm::CElement& element, CTempNode& node) {
  // A plain node succeeds with node.element left as it is; the caller still reads its name, its in
  // and out points and its key frames.
  if (IsXmlElement(element, u"node")) return true;
  std::unique_ptr<CTempPrimitive> record;
  if (IsXmlElement(element, u"textwindow")) {
    record = std::make_unique<CTemp2dText>();
  } else if (IsXmlElement(element, u"crawl")) {
    record = std::make_unique<CTempCrawl>();
  } else if (IsXmlElement(element, u"roll")) {
    record = std::make_unique<CTempRoll>();
  } else if (IsXmlElement(element, u"image")) {
    record = std::make_unique<CTempImage>();
  } else if (IsXmlElement(element, u"movie")) {
    record = std::make_unique<CTempMovie>();
  } else if (IsXmlElement(element, u"event")) {
    record = std::make_unique<CTempEvent>();
  } else {
    return false;
  }
  // Set before the fields are read, because Read2dText copies this pointer into each template.
  record->node = &node;
  record->fromDocument = true;
  if (auto* text = dynamic_cast<CTemp2dText*>(record.get())) {
    Read2dText(*text, element);
  } else if (auto* image = dynamic_cast<CTempImage*>(record.get())) {
    ReadXmlString(element, u"filename", &image->fileName);
    ReadXmlBoolean(element, u"samesize", &image->sameSize);
  } else if (auto* movie = dynamic_cast<CTempMovie*>(record.get())) {
    ReadXmlString(element, u"filename", &movie->fileName);
    ReadXmlBoolean(element, u"samesize", &movie->sameSize);
  } else if (auto* event = dynamic_cast<CTempEvent*>(record.get())) {
    ReadEvent(*event, element);
  }
  node.element = std::move(record);
  return true;
}

void ReadKeyFrame(CTempNode& node, const vlm::CElement& element) {
  int32_t frame = 0;
  // Without a readable frame there is no key to store the values under, so the whole keyframe is
  // dropped.
  if (!IsXmlElement(element, u"keyframe") || !ReadXmlInteger(element, u"frame", &frame)) return;
  const struct {
    const char16_t* name;
    AnimParam param;
  } axes[] = {{u"posXr", XPosition}, {u"posYr", YPosition}, {u"posZr", ZPosition}};
  for (const auto& axis : axes) {
    double value = 0;
    if (!ReadXmlReal(element, axis.name, &value)) continue;
    // The entry is made only once an axis has been read, so a keyframe without any leaves no
    // trace. Two keyframe elements for frame 30, one with posXr and one with posYr, fill the same
    // entry.
    CTempKeyFrame& key = node.keyFrames[frame];
    key.frame = frame;
    key.parent = &node;
    key.values[int32_t(axis.param)] = value;
  }
}

void ReadNodeLevel(CTempTransition& transition, vlm::CElement& element) {
  auto node = std::make_unique<CTempNode>();
  node->parent = &transition;
  // An unknown tag drops the element together with its children.
  if (!MakeElementRecord(element, *node)) return;
  ReadXmlString(element, u"name", &node->name);
  ReadXmlInteger(element, u"inpoint", &node->inPoint);
  ReadXmlInteger(element, u"outpoint", &node->outPoint);
  ReadXmlBoolean(element, u"proportional", &node->proportional);
  // Taken before the move, which empties the unique_ptr but leaves the record at its address.
  CTempNode& kept = *node;
  transition.nodes.push_back(std::move(node));
  ForEachElementChild(element, [&](vlm::CElement& child) { ReadKeyFrame(kept, child); });
}

void ReadTransitionLevel(CTempScene& scene, vlm::CElement& element) {
  auto transition = std::make_unique<CTempTransition>();
  transition->parent = &scene;
  // The scene's value is the default, so it goes in before the transition's own attribute is read.
  transition->autocreate = scene.autocreate;
  if (IsXmlElement(element, u"transition")) {
    ReadXmlString(element, u"name", &transition->name);
    ReadXmlBoolean(element, u"autocreate", &transition->autocreate);
    transition->fromDocument = true;
  }
  CTempTransition& kept = *transition;
  scene.transitions.push_back(std::move(transition));
  // Not a transition, so the same element is read as a node of this implied one. Each such element
  // gets its own: two textwindow elements directly in a scene make two transitions with one node
  // each.
  if (!kept.fromDocument) return ReadNodeLevel(kept, element);
  ForEachElementChild(element, [&](vlm::CElement& child) { ReadNodeLevel(kept, child); });
}

void ReadSceneLevel(CTempFrameBuffer& channel, vlm::CElement& element, const IXmlUpdateChannels& channels) {
  auto scene = std::make_unique<CTempScene>();
  scene->parent = &channel;
  // This looks up the scene by channel.number, so the channel's attributes must have been read by
  // now. After a failed lookup, -1 and an empty name replace whatever the call left, and the
  // scene's own attributes are read after that.
  if (!channels.CurrentCanvasScene(channel.number, &scene->number, &scene->name)) {
    scene->number = -1;
    scene->name.clear();
  }
  scene->autocreate = channel.autocreate;
  if (IsXmlElement(element, u"scene")) {
    ReadXmlInteger(element, u"number", &scene->number);
    ReadXmlString(element, u"name", &scene->name);
    ReadXmlBoolean(element, u"autocreate", &scene->autocreate);
    scene->fromDocument = true;
  }
  CTempScene& kept = *scene;
  channel.scenes.push_back(std::move(scene));
  if (!kept.fromDocument) return ReadTransitionLevel(kept, element);
  ForEachElementChild(element, [&](vlm::CElement& child) { ReadTransitionLevel(kept, child); });
}

}  // namespace

// Returns a channel record even when nothing is recognised: an unknown top element gives one
// channel with one scene and one transition, and no nodes.
std::unique_ptr<CTempFrameBuffer> ReadXmlUpdateRecords(vlm::CElement& top, const IXmlUpdateChannels& channels) {
  auto channel = std::make_unique<CTempFrameBuffer>();
  channel->number = channels.CurrentChannelNumber();
  if (!IsXmlElement(top, u"framebuffer")) {
    ReadSceneLevel(*channel, top, channels);
    return channel;
  }
  ReadXmlInteger(top, u"number", &channel->number);
  ReadXmlBoolean(top, u"autocreate", &channel->autocreate);
  channel->fromDocument = true;
  // Comes after number and autocreate are read, since the scene level uses both.
  ForEachElementChild(top, [&](vlm::CElement& child) { ReadSceneLevel(*channel, child, channels); });
  return channel;
}

}  // namespace kesto
