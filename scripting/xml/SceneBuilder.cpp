/*
 * Applies one XML update to the live channel, scenes and nodes. BuildScene has the parsed tree
 * read into records, then walks them from channel to scene, transition and node, each step storing
 * the object it found in its record, where the steps below pick it up through their parent
 * pointers. A channel, scene or transition that can't be resolved ends the walk, while a node that
 * can't be resolved is logged and passed over. Status and location are shared by the whole walk
 * and reset at its start.
 */
#include "scripting/xml/SceneBuilder.h"

#include "document/TimelineDoc.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "playout/SceneManager.h"
#include "scene/Node.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "scene/TransformEvent.h"
#include "scripting/xml/Element.h"
#include "scripting/xml/FirstPass.h"
#include "scripting/xml/UpdateStatus.h"
#include "scripting/xml/XmlUpdateChannels.h"

namespace kesto {
namespace {

// The views hear once more after the whole update.
constexpr uint32_t kHintXmlUpdated = 0x10012;

// Each check that records a location has its own number, so a status text says which one failed.
enum Check {
  kCheckChannelNumber = 2,
  kCheckChannelMissing = 3,
  kCheckSceneMissing = 4,
  kCheckTransitionMissing = 5,
};

// Without a channel manager the first pass takes no defaults from the channels.
class NoChannels : public IXmlUpdateChannels {
 public:
  // Zero is not negative, so a record numbered from it passes the first check in ApplyChannel and
  // stops at the second, where no manager can supply a channel.
  int32_t CurrentChannelNumber() const override { return 0; }
  bool CurrentCanvasScene(int32_t, int32_t*, std::string*) const override { return false; }
};

// Null when the channel has no canvas side; MakeSceneCurrent then sees a difference from the
// wanted scene and tries to set it.
CSceneElements* CanvasScene(const CFrameBuffer& channel) {
  CSceneManager* side = channel.GetCanvasSceneManager();
  return side ? side->PeekCurrentScene() : nullptr;
}

}  // namespace

SceneBuilder::SceneBuilder(vlm::CElement* root, SceneBuilderContext context)
    : m_top(root), m_context(std::move(context)) {
  if (m_top) m_top->AddRef();
}

// By now m_top may be the child that BuildScene moved to, not the constructor's root; either way
// one reference is owed.
SceneBuilder::~SceneBuilder() {
  m_records.reset();
  if (m_top) m_top->Release();
}

std::string SceneBuilder::GetStatusText() const { return XmlUpdateStatusText(m_status, m_location); }

// Returns false so that a step can end with `return Fail(...)`. The number after "at line" is the
// check's: a missing scene reads "FB(id=2) -> Scene (name=News, id=-1) at line: 4".
bool SceneBuilder::Fail(int32_t code, const std::string& description, int check) {
  if (m_location.empty()) m_location = description + " at line: " + std::to_string(check);
  if (m_status == -1) m_status = code;
  return false;
}

// Leaves status and location alone; without a log callback the warning is dropped.
void SceneBuilder::Warn(int32_t code, const std::string& description) {
  if (m_context.log) m_context.log("Encountered warning in node " + description + ": " + XmlUpdateMessage(code));
}

bool SceneBuilder::BuildScene() {
  m_status = -1;
  m_location.clear();
  // The parsed root only contains the document; the update starts at its top element.
  if (m_top && m_top->GetChildCount() > 0) {
    vlm::Ref<vlm::CObject> first(m_top->GetChild(0));
    if (vlm::CElement* element = first ? first->AsElement() : nullptr) {
      // The child gets its own reference before the parent's is given up, since releasing the
      // parent may free the tree below it.
      element->AddRef();
      m_top->Release();
      m_top = element;
    }
  }
  if (!m_top || !m_context.document) {
    m_location = "No frame buffer specified";
    if (m_status == -1) m_status = kXmlUpdateUnknownError;
    return false;
  }
  if (m_context.channels) {
    m_records = ReadXmlUpdateRecords(*m_top, XmlUpdateChannels(*m_context.channels));
  } else {
    m_records = ReadXmlUpdateRecords(*m_top, NoChannels());
  }
  const bool applied = ApplyChannel(m_records.get());
  // Sent after a stopped update too, because what was applied before the failure stays changed.
  m_context.document->NotifyViews(nullptr, kHintXmlUpdated, nullptr);
  if (applied) m_status = kXmlUpdateCompleted;
  return applied;
}

bool SceneBuilder::ApplyChannel(CTempFrameBuffer* channel) {
  if (!channel || channel->number < 0) {
    // The typed null picks the channel overload, which answers with a fixed phrase; a bare nullptr
    // would be ambiguous.
    return Fail(kXmlUpdateBadChannelNumber, DescribeXmlRecord(static_cast<const CTempFrameBuffer*>(nullptr)),
                kCheckChannelNumber);
  }
  channel->channel = m_context.channels ? m_context.channels->GetChannel(channel->number) : nullptr;
  if (!channel->channel) return Fail(kXmlUpdateChannelUnresolved, DescribeXmlRecord(channel), kCheckChannelMissing);
  for (auto& scene : channel->scenes) {
    if (!ApplyScene(*scene)) return false;
  }
  return true;
}

// A name takes precedence over the number: with an empty name and number 3 the scene is looked up
// by index 3.
bool SceneBuilder::ApplyScene(CTempScene& scene) {
  CFrameBuffer& channel = *scene.parent->channel;
  CSceneElements* found =
      scene.name.empty() ? channel.FindSceneByIndex(scene.number) : channel.FindSceneByName(scene.name);
  if (!found && scene.autocreate) {
    if (CSceneGraph* graph = channel.AddNewScene()) {
      // AddNewScene returns only the graph, so the scene itself is read back as the canvas side's
      // current one.
      found = CanvasScene(channel);
      graph->SetName(scene.name);
      // The channel finds scenes by their record's name: the next update must find this one.
      if (found) found->SetName(scene.name);
    }
  }
  if (!found) return Fail(kXmlUpdateSceneUnresolved, DescribeXmlRecord(&scene), kCheckSceneMissing);
  scene.scene = found;
  CSceneGraph* graph = found->GetSceneGraph();
  scene.globalLight = graph ? graph->FindNodeByName("Global Light") : nullptr;
  for (auto& transition : scene.transitions) {
    if (!ApplyTransition(*transition)) return false;
  }
  return true;
}

bool SceneBuilder::ApplyTransition(CTempTransition& transition) {
  CSceneGraph* graph = transition.parent->scene->GetSceneGraph();
  CTransformEventMgr* manager = graph ? graph->GetTransitions() : nullptr;
  CTransformEvent* found = nullptr;
  if (manager) {
    // A transition from the document passes on its own autocreate flag; an implied one takes over
    // the active name and passes false.
    if (transition.fromDocument) {
      found = manager->AddTransition(transition.name, transition.autocreate, false);
    } else {
      // An implied transition is the one the scene plays now.
      transition.name = manager->GetActiveName();
      found = manager->AddTransition(transition.name, false, false);
    }
  }
  if (!found) return Fail(kXmlUpdateTransitionUnresolved, DescribeXmlRecord(&transition), kCheckTransitionMissing);
  transition.transition = found;
  for (auto& node : transition.nodes) {
    if (!ApplyNode(*node)) return false;
  }
  return true;
}

// Works from the outside in: channel, scene, transition, then selection. Channel, scene and
// transition are switched only when not already current. False means a link was missing; element
// steps treat that as a failure, while ApplyNode ignores it for plain nodes.
bool SceneBuilder::MakeSceneCurrent(CTempNode& node) {
  CTempTransition& transition = *node.parent;
  CTempScene& scene = *transition.parent;
  CFrameBuffer* channel = scene.parent->channel.get();
  if (!channel) return false;
  if (!channel->IsCurrentChannel() && m_context.channels) m_context.channels->SelectChannel(channel, true);
  if (!scene.scene) return false;
  if (CanvasScene(*channel) != scene.scene && !channel->SetCurrentSceneOn(scene.scene, false)) return false;
  if (!transition.transition) return false;
  CSceneGraph* graph = scene.scene->GetSceneGraph();
  if (graph && graph->GetActiveTransitionName() != transition.transition->GetName()) {
    graph->ActivateTransition(transition.transition->GetName(), true);
  }
  if (!m_context.document) return false;
  // The callers run this before the record's node is resolved, so the selection normally falls to
  // the scene's "Global Light".
  m_context.document->SelectNode(node.node ? node.node : scene.globalLight, true, false, false, scene.scene);
  return true;
}

// The casts rest on GetType: 11, 1024 and 1025 are returned by CTemp2dText and the crawl and roll
// records derived from it. A new record type needs a case here, or its nodes end in the
// unknown-type warning.
CNode* SceneBuilder::ApplyElement(CTempNode& node) {
  switch (node.element->GetType()) {
    case 11:
    case 1024:
    case 1025: return ApplyTextWindow(node, static_cast<CTemp2dText&>(*node.element));
    case 28: return ApplyEvent(node, static_cast<CTempEvent&>(*node.element));
    case 4: return ApplyImage(node, static_cast<CTempImage&>(*node.element));
    case 27: return ApplyMovie(node, static_cast<CTempMovie&>(*node.element));
    default: return nullptr;
  }
}

// Returns true on every path, so one unresolved node doesn't keep its siblings from being applied.
bool SceneBuilder::ApplyNode(CTempNode& record) {
  CNode* node = nullptr;
  if (record.element) {
    node = ApplyElement(record);
  } else {
    MakeSceneCurrent(record);
    CSceneGraph* graph = record.parent->parent->scene->GetSceneGraph();
    node = graph ? graph->FindNodeByName(record.name.c_str()) : nullptr;
    if (!node && record.parent->autocreate) Warn(kXmlUpdateUnknownError, DescribeXmlRecord(&record));
  }
  if (!node) {
    Warn(kXmlUpdateUnknownNodeType, DescribeXmlRecord(&record));
    return true;
  }
  // An element step may have just inserted this node; the record's name is what a later update
  // looks it up by.
  node->SetName(record.name);
  record.node = node;
  // Frame 0 is a valid point and -1 means none was given. The span is set before the keys because
  // keys outside it are refused: with outPoint 200, a key at 150 fits even if the node used to end
  // at 100.
  if (record.inPoint >= 0) node->SetInFrame(record.inPoint, true);
  if (record.outPoint >= 0) node->SetOutFrame(record.outPoint, record.proportional, true);
  for (const auto& [frame, keys] : record.keyFrames) ApplyKeyFrame(keys);
  return true;
}

// Needs the record's node, which ApplyNode stores beforehand. Both null checks come before the
// batch opens, so each opened batch is closed again.
void SceneBuilder::ApplyKeyFrame(const CTempKeyFrame& keys) {
  CNode* node = keys.parent ? keys.parent->node : nullptr;
  if (!node || !m_context.document) return;
  m_context.document->SetUpdatesBatched(true, false);
  // A key outside the node's span is refused; the rest still go in.
  for (const auto& [param, value] : keys.values) node->SetKey(param, keys.frame, value, -1, true);
  m_context.document->SetUpdatesBatched(false, true);
}

}  // namespace kesto
