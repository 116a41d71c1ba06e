/*
 * Turns update codes and records into the texts used for status and log lines. Each record is
 * described by describing its parent first and appending its own part, so a text reads from the
 * channel inwards and depends on the parent links being set. A null record gives a fixed phrase
 * where its path would stand.
 */
#include "scripting/xml/UpdateStatus.h"

#include <cstdio>

namespace kesto {

namespace {

// Starts with a comma because it goes inside the parentheses, as in "FB(id=2, not from XML)".
const char* ImpliedMarker(bool fromDocument) { return fromDocument ? "" : ", not from XML"; }

// Formats twice, first to measure and then to write. "FB(id=%d%s)" with 2 and an empty marker
// measures 8, and the second call gets 9 to include the terminator, which lands on the string's
// own. Arguments go through C varargs, so strings must be passed as c_str(). A negative length
// gives an empty text.
template <class... Args>
std::string Format(const char* format, Args... args) {
  const int length = std::snprintf(nullptr, 0, format, args...);
  std::string text(size_t(length > 0 ? length : 0), '\0');
  std::snprintf(text.data(), text.size() + 1, format, args...);
  return text;
}

}  // namespace

// Returns string literals, so the caller frees nothing and the result is never null.
// kXmlUpdateUnknownError has no case and takes the default.
const char* XmlUpdateMessage(int32_t code) {
  switch (code) {
    case kXmlUpdateCompleted: return "XML Update completed successfully";
    case kXmlUpdateNoInternalPointer: return "Failed to get an internal pointer from Kesto";
    case kXmlUpdateChannelUnresolved: return "Frame buffer specified (or implied) could not be resolved";
    case kXmlUpdateSceneUnresolved: return "Scene specified (or implied) could not be resolved";
    case kXmlUpdateTransitionUnresolved: return "Transition specified (or implied) could not be resolved";
    case kXmlUpdateBadChannelNumber: return "Failed to create 2nd pass of XML Parse Tree";
    case kXmlUpdateImageUnresolved: return "Failed to create/resolve image in 2nd pass of XML Parse";
    case kXmlUpdateTextWindowUnresolved: return "Failed to create/resolve 2D Text window in 2nd pass of XML Parse";
    case kXmlUpdateTemplateUnresolved: return "Failed to create/resolve 2D Template in 2nd pass of XML Parse";
    case kXmlUpdateMovieUnresolved: return "Failed to create/resolve Movie in 2nd pass of XML Parse";
    case kXmlUpdateEventUnresolved: return "Failed to create/resolve Event in 2nd pass of XML Parse";
    case kXmlUpdateUnknownNodeType: return "Primitive/Node type given is unknown";
    case kXmlUpdateNodeTypeDiffers:
      return "Node exists in the scene, and the type specified (or implied) by XML is different";
    case kXmlUpdateImageImportFailed: return "Import of an image failed";
    default: return "Unknown Error";
  }
}

std::string XmlUpdateStatusText(int32_t code, const std::string& location) {
  std::string text = XmlUpdateMessage(code);
  return location.empty() ? text + " (No node specified)" : text + ": " + location;
}

std::string DescribeXmlRecord(const CTempFrameBuffer* channel) {
  if (!channel) return "No frame buffer specified";
  return Format("FB(id=%d%s)", channel->number, ImpliedMarker(channel->fromDocument));
}

// Name and number are both printed, whichever the lookup used; a scene known only by name shows
// the unset number, id=-1. The parent's temporary string lives until Format returns, so its
// c_str() stays valid.
std::string DescribeXmlRecord(const CTempScene* scene) {
  if (!scene) return "No scene specified";
  return Format("%s -> Scene (name=%s, id=%d%s)", DescribeXmlRecord(scene->parent).c_str(), scene->name.c_str(),
                scene->number, ImpliedMarker(scene->fromDocument));
}

// For an implied transition ApplyTransition writes the active name into the record before it can
// fail there, so that name is shown instead of "Default".
std::string DescribeXmlRecord(const CTempTransition* transition) {
  if (!transition) return "No transition specified";
  return Format("%s -> Transition (name=%s%s)", DescribeXmlRecord(transition->parent).c_str(),
                transition->name.c_str(), ImpliedMarker(transition->fromDocument));
}

std::string DescribeXmlRecord(const CTempNode* node) {
  if (!node) return "No node specified";
  return Format("%s -> Node (name=%s)", DescribeXmlRecord(node->parent).c_str(), node->name.c_str());
}

// Tests the record's dynamic type, so crawls and rolls, derived from CTemp2dText, read as text
// windows too. A kind without a branch gives just the node's path.
std::string DescribeXmlRecord(const CTempPrimitive* element) {
  if (!element) return "No node specified";
  const std::string node = DescribeXmlRecord(element->node);
  if (auto* image = dynamic_cast<const CTempImage*>(element)) {
    return Format("%s :: Image (filename=%s)", node.c_str(), image->fileName.c_str());
  }
  if (dynamic_cast<const CTemp2dText*>(element)) return node + " :: 2D Text Window ";
  if (auto* movie = dynamic_cast<const CTempMovie*>(element)) {
    return Format("%s :: Movie (filename=%s)", node.c_str(), movie->fileName.c_str());
  }
  if (auto* event = dynamic_cast<const CTempEvent*>(element)) {
    return Format("%s :: Event (frame=%d)", node.c_str(), event->frame);
  }
  return node;
}

std::string DescribeXmlRecord(const CTemp2dTemplate* field) {
  if (!field) return "No template specified";
  const CTemp2dText* window = field->owner;
  if (!window) return "No text window specified";
  // The cast selects the element overload, which supplies the window's path. The count is
  // converted to int because %d expects one and varargs would pass a size_t unchanged.
  return Format("%s :: 2D Template (1 of %d)", DescribeXmlRecord(static_cast<const CTempPrimitive*>(window)).c_str(),
                int(window->templates.size()));
}

}  // namespace kesto
