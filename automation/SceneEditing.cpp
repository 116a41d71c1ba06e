// The scene object's editing members: inserting and importing objects, selection, grouping and
// order, pauses and loops, the background from pixel data, the document's static objects, and
// moving nodes in and out of byte streams. They go through the scene's document and its canvas view,
// so that each edit is the operator's own command with its undo record and view updates.
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "automation/AutomationHost.h"
#include "automation/AutomationMessages.h"
#include "automation/RegisteredObjectManager.h"
#include "automation/AutomationShell.h"
#include "automation/CustomPrimitiveProxy.h"
#include "automation/FlipbookProxy.h"
#include "automation/MovieProxy.h"
#include "automation/SceneProxy.h"
#include "automation/ScriptEnums.h"
#include "automation/ScriptingHost.h"
#include "automation/Selection.h"
#include "boards/leitch/LeitchBoards.h"
#include "canvas/MfcglView.h"
#include "document/NodeList.h"
#include "document/TimelineDoc.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/CustomPrimitive.h"
#include "elements/FlipbookPrimitive.h"
#include "media/ClipFileView.h"
#include "platform/Prompt.h"
#include "platform/Archive.h"
#include "playout/FrameBuffer.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "scene/SelectedNodesRecord.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

// Bounds node streams in both directions and, divided by 4, the pixel count of a background:
// 67,108,864 pixels, which at four bytes each come to the same 256 MiB.
constexpr uint32_t kMaxStreamLength = 256u * 1024u * 1024u;
// Bits of an element's kind, tested with a mask, so a kind carrying further bits still matches.
constexpr int32_t kElementKindCamera = 4, kElementKindLight = 8;
// Both name lengths count bytes of the std::string. Longer names are cut without an error:
// GroupByNames keeps 20 bytes, Group keeps 128.
constexpr size_t kGroupByNamesLength = 20;
constexpr size_t kGroupNameLength = 128;

// The scene's document and its canvas view; either may be missing.
struct Editing {
  CTimelineDoc* document = nullptr;
  CMfcglView* view = nullptr;
};

// The view is looked up through the document, and the document through the scene. A non-null view
// therefore implies a document, and a non-null document implies a scene. The members below rely on
// this when they test one pointer and then use the others.
Editing EditingOf(CSceneGraph* scene) {
  Editing e;
  e.document = scene ? dynamic_cast<CTimelineDoc*>(scene->GetDocument()) : nullptr;
  e.view = e.document ? dynamic_cast<CMfcglView*>(e.document->FindCanvasView()) : nullptr;
  return e;
}

IAutomationFrame* Frame() { return AutomationMainFrame(); }

// A string comes back unchanged and other types are converted, so the integer 12 gives "12". A
// value that cannot be converted gives an empty string, which callers such as Group and
// ExportNodes treat as a missing argument.
std::string TextOf(const Variant& given) {
  const Variant& value = FollowReferences(given);
  Variant text;
  if (value.Type() == VT_BSTR) return value.Str();
  return SUCCEEDED(VariantChangeType(text, value, 0, VT_BSTR)) ? text.Str() : std::string();
}

// The fallback stands for an argument that does not convert to an integer. Callers pass -1 for
// kinds, keys and ids, so that a bad argument matches no object, and 0 for frames and sizes.
int32_t IntOf(const Variant& given, int32_t fallback) {
  Variant number;
  return SUCCEEDED(VariantChangeType(number, FollowReferences(given), 0, VT_I4)) ? number.I4() : fallback;
}

// The canvas's text-window kind of an object kind; -1 for kinds that are no text window.
int32_t WindowKindOf(int32_t objectKind) {
  // The decision rests on the name the script enumeration gives the number, not on the number
  // itself. Renaming an entry of ScriptEnum::ObjectType without changing this list turns that kind
  // into -1, and InsertObject then does nothing.
  const std::string name = ScriptEnumName(ScriptEnum::ObjectType, objectKind);
  if (name == "otText") return CWindow2D::kText;
  if (name == "otCrawl") return CWindow2D::kCrawl;
  if (name == "otRoll") return CWindow2D::kRoll;
  if (name == "otTypeOn") return CWindow2D::kTypeOn;
  if (name == "otClock") return CWindow2D::kClock;
  // Two script kinds share one window kind: a plain timer counts as the upward one.
  if (name == "otTimer" || name == "otTimerUp") return CWindow2D::kTimerUp;
  if (name == "otTimerDown") return CWindow2D::kTimerDown;
  if (name == "otSplineWnd") return CWindow2D::kSpline;
  return -1;
}

// A timeout argument: integers are frames, a text is a timecode read from the right (frames,
// seconds, minutes, hours at 30 frames a second); anything else is 0.
int32_t TimeoutFrames(const Variant& given) {
  const Variant& value = FollowReferences(given);
  // Other numeric types, such as a double, are not converted here and end in the default case as
  // 0.
  switch (value.Type()) {
    case VT_I2:
    case VT_I4: return int32_t(value.IntValue());
    case VT_BSTR: {
      std::vector<int32_t> parts;
      const std::string& text = value.Str();
      size_t start = 0;
      for (;;) {
        const size_t colon = text.find(':', start);
        // When no colon is left, the count passed to substr is huge and substr stops at the end of
        // the text. An empty or non-numeric part reads as 0, so "5:" means five seconds.
        parts.push_back(std::atoi(text.substr(start, colon - start).c_str()));
        if (colon == std::string::npos) break;
        start = colon + 1;
      }
      static const int32_t scale[] = {1, 30, 30 * 60, 30 * 3600};
      int32_t frames = 0;
      // The last part is taken first, so i selects both the part and its unit. "1:02:10" gives 10
      // * 1 + 2 * 30 + 1 * 1800 = 1870 frames. Parts to the left of the hours are ignored.
      for (size_t i = 0; i < parts.size() && i < 4; ++i) frames += parts[parts.size() - 1 - i] * scale[i];
      return frames;
    }
    default: return 0;
  }
}

// One string or an array of strings; false for anything else.
bool NamesOf(const Variant& given, std::vector<std::string>& names) {
  // On false, names may already hold the elements read before the bad one, so the caller must
  // discard the list, as GroupByNames does.
  const Variant& value = FollowReferences(given);
  if (value.Type() == VT_BSTR) {
    names.push_back(value.Str());
    return true;
  }
  const SafeArray* array = value.IsArray() ? value.ArrayValue() : nullptr;
  if (array == nullptr) return false;
  for (size_t i = 0; i < array->TotalElements(); ++i) {
    Variant element;
    array->GetAt(i, element);
    // Following the reference lets an array of variants that point at strings pass as well as one
    // that holds them directly.
    const Variant& text = FollowReferences(element);
    if (text.Type() != VT_BSTR) return false;
    names.push_back(text.Str());
  }
  return true;
}

// The events node extended to a frame past its out-frame.
void ExtendEventsNode(CNode* events, int32_t frame, CTimelineDoc* document) {
  // The node is lengthened but not shortened: a frame at or before the out-frame changes nothing
  // and sends no timing hint.
  if (frame <= events->GetOutFrame()) return;
  events->SetOutFrame(frame, false, false);
  document->NotifyViews(nullptr, kHintTiming, events);
}

// The events node of the default transition, made when there is none.
CNode* EventsNodeOf(CSceneGraph* scene, bool& made) {
  // The flag goes in as true and is handed on by address. Callers take the value that comes back
  // as whether a node was created, and send kHintNodeAdded on it.
  made = true;
  return scene->GetEventsNode(&made, scene->GetDefaultTransitionName());
}

// The views hear of three keyed parameters of a node.
void NotifyParameters(CTimelineDoc* document, CNode* node, std::initializer_list<int32_t> parameters) {
  // One hint goes out per parameter, with the parameter number as its packed argument. The list
  // may have any length.
  for (int32_t parameter : parameters) document->NotifyViewsPacked(nullptr, node, kHintNodeParam, uint32_t(parameter));
}

// The two bits combine to the mask 12, so a kind with either bit set matches. A node without an
// element counts as neither, and NodesToStream therefore includes it.
bool IsCameraOrLight(const CNode* node) {
  const CPrimitive* element = node->GetPrimitive();
  return element && (element->GetKind() & (kElementKindCamera | kElementKindLight)) != 0;
}

}  // namespace

// ---- inserting and importing ----

Variant CSceneProxy::InsertObject(const DispatchArgs& args) {
  std::lock_guard lock(m_lock);
  Editing e = EditingOf(m_scene);
  if (!e.view) return {};
  const int32_t objectKind = IntOf(args[0], -1);
  // The template has its own command in the view and no text-window kind, so it must be caught
  // before WindowKindOf, which would answer -1 for it.
  if (ScriptEnumName(ScriptEnum::ObjectType, objectKind) == "ot3DTemplate") {
    e.view->Insert3DTemplate();
    return {};
  }
  const int32_t kind = WindowKindOf(objectKind);
  // Kinds that are no text window, and arguments that are no number, are passed over without an
  // error.
  if (kind >= 0) e.view->InsertObject(kind);
  return {};
}

Variant CSceneProxy::ImportFile(const DispatchArgs& args) {
  std::lock_guard lock(m_lock);
  Editing e = EditingOf(m_scene);
  IAutomationFrame* frame = Frame();
  if (!e.view) return {};
  const std::string kind = ScriptEnumName(ScriptEnum::ObjectType, IntOf(args[0], -1));
  std::string path = TextOf(args[1]);
  // Whatever is neither a 3D object nor a movie is looked up among the images, and that includes
  // the two background kinds.
  const char* folder = kind == "ot3DObj" ? "3D OBJECTS" : kind == "otMovie" ? "MOVIES" : "IMAGES";
  // The lookup comes before the import because the branches below use path as it stands
  // afterwards. Without a main frame the path is used as the script gave it.
  if (frame) frame->FindAssetFile(path, folder);
  if (kind == "otImage") {
    e.view->ImportImageFile(path, "", CMfcglView::kSourceFile, false);
  } else if (kind == "otBkgCentered" || kind == "otBkgSizeToFit") {
    ImportBackgroundImage(e.document, e.view, path, kind == "otBkgSizeToFit");
  } else if (kind == "ot3DObj") {
    e.view->Import3DObject(path, 0);
  } else if (kind == "otMovie") {
    AddMovieFile(path, e.view);
  }
  return {};
}

// A picture file as the active scene's background, with an undo record. Sized to fit, it fills the
// canvas's raster; centred, it keeps its own size.
bool CSceneProxy::ImportBackgroundImage(CTimelineDoc* document, CMfcglView* view, const std::string& path, bool fit) {
  // The image is loaded with the view's graphics context current. The earlier state is remembered
  // so that a caller that already had the context current keeps it, and one that did not gets it
  // released again.
  const bool wasCurrent = view->IsContextCurrent();
  if (!wasCurrent) view->MakeContextCurrent(true);
  auto element = std::make_unique<C2DObjectPrimitive>();
  const bool loaded = element->LoadImage(path, true);
  // Only the display size is changed to the raster's, not the pixels. Without a channel, or with
  // an empty raster, the picture keeps its own size even when fit was asked for.
  if (loaded && fit) {
    if (CFrameBuffer* channel = view->GetCurrentFrameBuffer()) {
      const SceneRaster raster = channel->GetSceneRaster();
      if (raster.width > 0 && raster.height > 0) {
        element->displayWidth = double(raster.width);
        element->displayHeight = double(raster.height);
      }
    }
  }
  if (!wasCurrent) view->MakeContextCurrent(false);
  // This test waits until the context has been put back, so a failed load leaves the context state
  // and the document's background as they were.
  if (!loaded) return false;
  element->SetName("Background");
  // release() gives the element up to the document; before this point the unique_ptr would delete
  // it on an early return.
  document->SetBackground2DObject(element.release(), false);
  return true;
}

Variant CSceneProxy::ProxyBasedPrimitive(const DispatchArgs& args) {
  std::lock_guard lock(m_lock);
  Editing e = EditingOf(m_scene);
  if (!e.view) return {};
  // The arguments are, in order, the node name, the program id and the type name. The optional
  // identifier is not asked for here, while CustomPrimitive does ask for it.
  InsertProxyBasedElement(e.view, TextOf(args[0]), TextOf(args[1]), TextOf(args[2]));
  return {};
}

// Describes the object in a record, lets the view create the node from it and then makes that node
// the sole selection. Returns null, with the selection untouched, when the view creates none.
CNode* CSceneProxy::InsertProxyBasedElement(CMfcglView* view, const std::string& nodeName, const std::string& progId,
                                           const std::string& typeName, std::string* identifier) {
  CMfcglView::CustomObjectRecord record;
  record.nodeName = nodeName;
  record.progId = progId;
  record.objectName = typeName;
  // The record carries the caller's pointer, not a copy of the string, so the caller's string must
  // outlive the AddCustomObject call.
  record.result = identifier;
  CNode* node = view->AddCustomObject(record);
  if (node == nullptr) return nullptr;
  if (CTimelineDoc* document = view->GetDocument()) document->SelectNode(node, true, false, false, nullptr);
  return node;
}

Variant CSceneProxy::CustomPrimitive(const DispatchArgs& args) {
  std::lock_guard lock(m_lock);
  const std::string name = TextOf(args[0]);
  // rfind with position 0 tests for a prefix without searching the rest of the text. The part of
  // the name after the prefix plays no role: the plugin is found by the board name.
  if (name.rfind("Mako ", 0) != 0) return Variant(std::string());
  // The plugin is looked up by its registered name, so the element is inserted with the plugin's
  // own name and program id rather than the text the script passed.
  const auto plugin = GetScriptingHost().FindPluginByName(GetSorrelMakoBoardName());
  Editing e = EditingOf(m_scene);
  if (!plugin || !e.view) return Variant(std::string());
  std::string identifier;
  // The plugin's name serves as both node name and type name. The identifier is filled in through
  // the record while the node is made; if nothing writes it, the script receives an empty string.
  InsertProxyBasedElement(e.view, plugin->name, plugin->progId, plugin->name, &identifier);
  return Variant(identifier);
}

// The clip-control panel does the work, as if the operator chose the device, typed the file and
// pressed "Loa&d" and "TLine &Add"; a panel opened for the call is closed again.
Variant CSceneProxy::AddClip(const DispatchArgs& args) {
  std::lock_guard lock(m_lock);
  IAutomationShell& shell = GetAutomationShell();
  if (m_scene == nullptr || shell.MainFrame() == nullptr) return Variant::Bool(false);
  CClipFileView* panel = CClipFileView::FirstOpen();
  // Remembered so that a panel the operator already had open stays open at the end.
  const bool opened = panel == nullptr;
  if (opened) {
    shell.OpenClipControl();
    panel = CClipFileView::FirstOpen();
  }
  if (panel == nullptr) return Variant::Bool(false);
  // The scene's last node is noted before the panel adds anything, because success is judged
  // afterwards by what follows it.
  CNode* last = m_scene->GetLastNode();
  const std::string device = TextOf(args[1]), file = TextOf(args[0]);
  // The device is chosen before the file is entered, in the order an operator would work. A name
  // that matches no entry leaves the panel's current device in place, and the load goes ahead with
  // that one.
  if (!device.empty()) {
    const auto& entries = panel->Entries();
    for (size_t i = 0; i < entries.size(); ++i)
      if (entries[i].text == device) {
        panel->OnSelectDevice(int(i));
        break;
      }
  }
  if (!file.empty()) {
    panel->OnFileEdited(file);
    panel->OnCommand(CClipFileView::IdLoad);
    panel->OnCommand(CClipFileView::IdTimelineAdd);
  }
  if (opened && panel->closePanel) panel->closePanel();
  // The panel's commands give no result here, so the scene is asked instead: the call succeeded if
  // a node now follows the former last one and its element is a clip. An empty file name adds
  // nothing and gives false.
  CNode* added = last != nullptr ? m_scene->GetNextNode(last) : nullptr;
  CPrimitive* element = added ? added->GetPrimitive() : nullptr;
  return Variant::Bool(element != nullptr && element->GetTypeId() == TypeClip);
}

// ---- the background from pixels ----

namespace {

// The pixels of a VARIANT as bytes, width x height x bytes per pixel of them, or none when the array
// does not hold exactly that.
std::optional<std::vector<uint8_t>> PixelBytes(const Variant& given, int32_t width, int32_t height, int32_t bpp) {
  const Variant& value = FollowReferences(given);
  const SafeArray* array = value.IsArray() ? value.ArrayValue() : nullptr;
  if (array == nullptr) return std::nullopt;
  // The product is formed in size_t from sizes the caller has already found positive and within
  // the limit; SetBackgroundRGBA makes these checks before calling.
  const size_t needed = size_t(width) * size_t(height) * size_t(bpp);
  std::vector<uint8_t> bytes;
  if (array->Dimensions() == 3) {
    // (x, y, component): packed as the pixel layout of the format's first bytes, components swapped
    // red for blue as the packing of four-byte pixels does.
    if (array->ElementCount(1) != uint32_t(width) || array->ElementCount(2) != uint32_t(height) ||
        array->ElementCount(3) < uint32_t(bpp))
      return std::nullopt;
    // Script arrays may start at an index other than 0. Adding each dimension's lower bound makes
    // an array counted from 1 work like one counted from 0.
    int32_t low[3] = {};
    for (uint32_t d = 0; d < 3; ++d) array->GetLBound(d + 1, low[d]);
    bytes.resize(needed);
    static const int32_t fourOrder[] = {2, 1, 0, 3};
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x)
        for (int32_t c = 0; c < bpp; ++c) {
          // Components 10, 20, 30 of a three-byte pixel are stored as 30, 20, 10. With four bytes
          // the first three are swapped the same way and the fourth stays last. The format's
          // letters describe the bytes after this swap, not the order in the script's array.
          const int32_t component = bpp == 4 ? fourOrder[c] : 2 - c;
          const int32_t index[3] = {low[0] + x, low[1] + y, low[2] + component};
          Variant element;
          array->GetElement(index, element);
          // Rows follow one another with x running fastest. In a picture 4 wide with 3 bytes per
          // pixel, the pixel x = 1, y = 2 starts at byte (2 * 4 + 1) * 3 = 27.
          bytes[(size_t(y) * size_t(width) + size_t(x)) * size_t(bpp) + size_t(c)] =
              uint8_t(FollowReferences(element).IntValue() & 0xFF);
        }
    return bytes;
  }
  // A flat array must have exactly the needed number of elements. Its bytes are taken in the order
  // given, without the component swap of the three-dimensional form.
  if (array->Dimensions() != 1 || array->TotalElements() != needed) return std::nullopt;
  // Byte arrays are copied whole. Wider element types take the loop below, which keeps the low
  // eight bits of each value, so 256 becomes 0.
  if (array->ElementType() == VT_UI1) return array->Bytes();
  bytes.resize(needed);
  for (size_t i = 0; i < needed; ++i) {
    Variant element;
    array->GetAt(i, element);
    bytes[i] = uint8_t(FollowReferences(element).IntValue() & 0xFF);
  }
  return bytes;
}

// Limits before converting, because a double outside the range of uint8_t has no defined
// conversion. The fraction is cut off, not rounded.
uint8_t Clamp(double value) { return uint8_t(std::clamp(value, 0.0, 255.0)); }

}  // namespace

// Turns packed pixels into 32-bit values with blue in the lowest byte, then green, red and alpha.
// The length of the format is the number of bytes per pixel and must be 3 or 4. On false, rgba may
// already be sized and partly filled, so it must not be used.
bool ConvertBackgroundPixels(const std::string& format, int32_t width, int32_t height, std::vector<uint8_t>& pixels,
                             std::vector<uint32_t>& rgba) {
  const size_t count = size_t(width) * size_t(height);
  const size_t bpp = format.size();
  if ((bpp != 3 && bpp != 4) || pixels.size() != count * bpp) return false;
  rgba.assign(count, 0);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = &pixels[i * bpp];
    // Channels the format does not name keep these values: colours 0 and alpha 255, so a
    // three-byte format gives opaque pixels.
    uint8_t r = 0, g = 0, b = 0, a = 255;
    if (format == "YUVA") {
      // The bytes lie as U, Y, V, A despite the name of the format. Y is stretched from 16..235:
      // with U and V at 128, Y = 16 gives 0 and Y = 235 gives 1.164 * 219 = 254.9, stored as 254.
      const double y = 1.164 * (double(p[1]) - 16.0), u = double(p[0]) - 128.0, v = double(p[2]) - 128.0;
      r = Clamp(y + 1.596 * v);
      g = Clamp(y - 0.813 * v - 0.391 * u);
      b = Clamp(y + 2.018 * u);
      a = p[3];
    } else if (format == "BGRA") {
      b = p[0], g = p[1], r = p[2], a = p[3];
    } else {
      // Any other channel map: each letter names the channel its byte holds.
      for (size_t c = 0; c < bpp; ++c) {
        // The map is read afresh for each pixel, so an unknown letter already fails at the first
        // one. "YUV" is refused here, since only the exact text "YUVA" takes the conversion above.
        switch (format[c]) {
          case 'R': case 'r': r = p[c]; break;
          case 'G': case 'g': g = p[c]; break;
          case 'B': case 'b': b = p[c]; break;
          case 'A': case 'a': a = p[c]; break;
          default: return false;
        }
      }
    }
    // Opaque red, r = 255 and a = 255, becomes 0xFFFF0000.
    rgba[i] = uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16 | uint32_t(a) << 24;
  }
  return true;
}

Variant CSceneProxy::SetBackgroundRGBA(const DispatchArgs& args) {
  std::lock_guard lock(m_lock);
  Editing e = EditingOf(m_scene);
  if (!e.view) return {};
  const int32_t width = IntOf(args[0], 0), height = IntOf(args[1], 0);
  const std::string format = TextOf(args[2]);
  if (width <= 0 || height <= 0 || (format.size() != 3 && format.size() != 4)) return {};
  // The product is taken in 64 bits, where two positive 32-bit sizes cannot overflow, and is
  // checked before PixelBytes allocates anything.
  if (int64_t(width) * int64_t(height) > int64_t(kMaxStreamLength) / 4) return {};
  std::optional<std::vector<uint8_t>> bytes = PixelBytes(args[3], width, height, int32_t(format.size()));
  std::vector<uint32_t> rgba;
  if (!bytes || !ConvertBackgroundPixels(format, width, height, *bytes, rgba)) return {};

  // Creating the image and preparing its texture both happen between these two context switches.
  // The result is tested after the second, so a failure also leaves the context as it was found.
  const bool wasCurrent = e.view->IsContextCurrent();
  if (!wasCurrent) e.view->MakeContextCurrent(true);
  auto element = std::make_unique<C2DObjectPrimitive>();
  element->SetName("TempBackground");
  const bool made = element->SetImagePixels(rgba.data(), width, height, true);
  const Variant& hold = FollowReferences(args[4]);
  // Only a true boolean holds the picture back; a number such as 1 does not, and the picture
  // becomes the background at once.
  const bool held = hold.Type() == VT_BOOL && hold.BoolValue() != VARIANT_FALSE;
  if (made && held) element->PrepareTexture(false);
  if (!wasCurrent) e.view->MakeContextCurrent(false);
  if (!made) return {};
  // Either call takes over the element through release(). A held picture has had its texture
  // prepared above, while the context was current.
  if (held) e.document->SetHeld2DObject(element.release());
  else e.document->SetBackground2DObject(element.release(), false);
  e.view->Invalidate();
  return {};
}

// ---- selection, grouping and order ----

Variant CSceneProxy::Select(const DispatchArgs& args) {
  std::lock_guard lock(m_lock);
  Editing e = EditingOf(m_scene);
  if (!e.document) return {};
  CNode* node = NodeFromVariant(m_scene, args[0]);
  const int32_t shift = ParseShiftState(args[1]);
  if (node == nullptr) return {};
  // Bits 1 and 4 of the shift state are the modifiers; other bits are ignored. With neither set,
  // the first flag is true and the node is selected alone. A state of 4 gives false, false, true.
  e.document->SelectNode(node, (shift & 5) == 0, (shift & 1) != 0, (shift & 4) != 0, m_scene->GetRecord());
  // A non-zero argument: the views hear of the selection made, and the document does not select the
  // node alone again (which would drop a Ctrl or Shift selection).
  e.document->NotifyViewsPacked(nullptr, node, kHintSelectNode, 1);
  return {};
}

Variant CSceneProxy::Group(const DispatchArgs& args) {
  std::lock_guard lock(m_lock);
  Editing e = EditingOf(m_scene);
  const std::string name = TextOf(args[0]);
  if (!e.document || name.empty()) return {};
  // The group is made from the current selection, so a script calls Select first. If no group
  // results, nothing is renamed and no hint is sent.
  CNode* group = e.document->GroupSelected(m_scene);
  if (group == nullptr) return {};
  group->SetName(name.substr(0, kGroupNameLength));
  e.document->NotifyViewsPacked(nullptr, group, kHintContent, 0);
  return {};
}

Variant CSceneProxy::Ungroup(const DispatchArgs& args) {
  std::lock_guard lock(m_lock);
  Editing e = EditingOf(m_scene);
  CNode* node = e.document ? NodeFromVariant(m_scene, args[0]) : nullptr;
  // A node with neither children nor a parent has no group to dissolve or to leave.
  if (node == nullptr || (node->GetChildCount() == 0 && node->GetParent() == nullptr)) return {};
  const bool all = args.Bool(1);
  if (all && node->GetChildCount() > 0) {
    // The children are collected before the first is ungrouped, because ungrouping changes the
    // very list that GetNextChild walks.
    std::vector<CNode*> children;
    for (CNode* child = node->GetNextChild(nullptr); child; child = node->GetNextChild(child)) children.push_back(child);
    for (CNode* child : children) e.document->UngroupNode(child, true);
  } else {
    e.document->UngroupNode(node, true);
  }
  // These hints carry no node, since one call may have moved several.
  e.document->NotifyViews(nullptr, kHintNodeDeleted, nullptr);
  e.document->NotifyViews(nullptr, kHintNodeAdded, nullptr);
  e.document->NotifyViews(nullptr, kHintSelectNode, nullptr);
  e.document->NotifyViewsPacked(nullptr, nullptr, kHintBatchBegin, 0);
  e.document->NotifyViewsPacked(nullptr, nullptr, kHintBatchEnd, 0);
  return {};
}

Variant CSceneProxy::GroupByNames(const DispatchArgs& args) {
  std::lock_guard lock(m_lock);
  Editing e = EditingOf(m_scene);
  std::vector<std::string> names;
  if (!e.document || !NamesOf(args[1], names)) return Variant(int32_t(0));
  CNodeList nodes;
  // Starting from the opposite extremes lets the first node set both ends. Nodes at 10 to 50 and
  // 30 to 90 give a group from 10 to 90.
  int32_t in = std::numeric_limits<int32_t>::max(), out = std::numeric_limits<int32_t>::min();
  for (const std::string& name : names) {
    CNode* node = m_scene->FindNodeByName(name.c_str());
    CPrimitive* element = node ? node->GetPrimitive() : nullptr;
    // Unknown names, nodes without an element and the global light are skipped rather than failing
    // the call. The returned count covers just the nodes accepted, so a script can compare it with
    // the number of names it passed.
    if (element == nullptr || element->GetTypeId() == TypeGlobalLight) continue;
    nodes.push_back(node);
    in = std::min(in, node->GetInFrame());
    out = std::max(out, node->GetOutFrame());
  }
  if (!nodes.empty()) e.document->GroupNodes(TextOf(args[0]).substr(0, kGroupByNamesLength), nodes, in, out, m_scene);
  return Variant(int32_t(nodes.size()));
}

Variant CSceneProxy::SwapPriority(const DispatchArgs& args) {
  std::lock_guard lock(m_lock);
  if (m_scene == nullptr) return Variant::Bool(false);
  CNode* first = m_scene->FindNodeByName(TextOf(args[0]).c_str());
  CNode* second = m_scene->FindNodeByName(TextOf(args[1]).c_str());
  // Two names that lead to the same node are refused before the scene is touched.
  if (first == nullptr || second == nullptr || first == second) return Variant::Bool(false);
  if (!m_scene->ReorderNode(first, second)) return Variant::Bool(false);
  Editing e = EditingOf(m_scene);
  // The views are told only when this scene is the one the document currently shows. Reporting the
  // node as deleted and then added makes them drop it and take it up again at its new place, so
  // the order matters.
  if (e.document && e.document->GetSceneGraph() == m_scene) {
    e.document->NotifyViews(nullptr, kHintNodeDeleted, first);
    e.document->NotifyViews(nullptr, kHintNodeAdded, first);
  }
  return Variant::Bool(true);
}

// ---- pauses and loops ----

Variant CSceneProxy::AddPause(const DispatchArgs& args) {
  std::lock_guard lock(m_lock);
  Editing e = EditingOf(m_scene);
  if (!e.document) return Variant::Bool(false);
  bool made = false;
  CNode* events = EventsNodeOf(m_scene, made);
  if (events == nullptr) return Variant::Bool(false);
  const int32_t frame = IntOf(args[0], 0);
  // The events node is lengthened first, so that the pause does not land beyond its out-frame.
  ExtendEventsNode(events, frame, e.document);
  if (events->SetPause(frame, 5, IntOf(args[1], 0), TimeoutFrames(args[2])))
    NotifyParameters(e.document, events, {PauseEnabled, PauseType, PauseTimeout});
  // A node created by this call is announced even when the pause itself could not be set, since it
  // is in the scene either way.
  if (made) e.document->NotifyViews(nullptr, kHintNodeAdded, events);
  return Variant::Bool(true);
}

Variant CSceneProxy::AddLoop(const DispatchArgs& args) {
  std::lock_guard lock(m_lock);
  Editing e = EditingOf(m_scene);
  if (!e.document) return Variant::Bool(false);
  bool made = false;
  CNode* events = EventsNodeOf(m_scene, made);
  CPrimitive* element = events ? events->GetPrimitive() : nullptr;
  if (element == nullptr) return Variant::Bool(false);
  const int32_t start = IntOf(args[0], 0), end = IntOf(args[1], 0), count = IntOf(args[2], 0);
  ExtendEventsNode(events, end, e.document);
  // Each frame of the range, both ends included, is checked for an enabled loop that starts
  // elsewhere, and such an overlap refuses the call. A loop with the same start is let through, so
  // its settings can be replaced.
  for (int32_t frame = start; frame <= end; ++frame) {
    std::unique_ptr<LoopInfo> loop = element->GetLoopInfo(frame);
    if (loop && loop->enabled && loop->start != start) return Variant::Bool(false);
  }
  // A negative count means looping without end, kept as infinity in the key's double value.
  const double iterations = count < 0 ? std::numeric_limits<double>::infinity() : double(count);
  // The three keys sit on the loop's last frame, and the length is stored as a distance: a loop
  // from 10 to 40 puts 30 at frame 40. The chain stops at the first key that fails, and the views
  // then get no parameter hint.
  if (events->SetKey(LoopEnabled, end, 1.0, ModeHold, true) &&
      events->SetKey(LoopFrames, end, double(end - start), ModeHold, true) &&
      events->SetKey(LoopIterations, end, iterations, ModeHold, true))
    NotifyParameters(e.document, events, {LoopEnabled, LoopFrames, LoopIterations});
  if (made) e.document->NotifyViews(nullptr, kHintNodeAdded, events);
  return Variant::Bool(true);
}

// ---- the document's static objects ----

Variant CSceneProxy::AddStaticObject(const DispatchArgs& args) {
  std::lock_guard lock(m_lock);
  Editing e = EditingOf(m_scene);
  if (!e.document) return Variant(int32_t(-1));
  CCustomPrimitiveArray& objects = e.document->GetCustomObjects();
  // The array takes ownership of the new object.
  objects.Add(std::make_unique<CCustomPrimitive>(TextOf(args[0])), true);
  // The answer is the object's position in the array, the key StaticObject expects when its second
  // argument is false. It is not the list id that EditStaticObject and DeleteStaticObject look
  // for.
  return Variant(int32_t(objects.GetSize()) - 1);
}

Variant CSceneProxy::GetStaticObjectCount(const DispatchArgs&) {
  std::lock_guard lock(m_lock);
  Editing e = EditingOf(m_scene);
  if (!e.document) return Variant(int32_t(0));
  CCustomPrimitiveArray& objects = e.document->GetCustomObjects();
  int32_t count = 0;
  // Empty slots are not counted, so the result can be smaller than the array. With five slots and
  // one empty it is 4, while 4 is also the position of the last slot.
  for (size_t i = 0; i < objects.GetSize(); ++i) count += objects.GetAt(i) != nullptr ? 1 : 0;
  return Variant(count);
}

Variant CSceneProxy::StaticObject(const DispatchArgs& args) {
  CCustomPrimitive* found = nullptr;
  {
    std::lock_guard lock(m_lock);
    Editing e = EditingOf(m_scene);
    if (!e.document) return Variant::Dispatch(nullptr);
    CCustomPrimitiveArray& objects = e.document->GetCustomObjects();
    const int32_t key = IntOf(args[0], -1);
    // The second argument chooses what the key means: true compares it with each object's list id,
    // false uses it as a position. Negative positions are rejected before the cast to size_t would
    // turn them into huge ones.
    if (args.Bool(1)) {
      for (size_t i = 0; i < objects.GetSize() && !found; ++i)
        if (CCustomPrimitive* object = objects.GetAt(i); object && object->GetListId() == key) found = object;
    } else if (key >= 0) {
      found = objects.GetAt(size_t(key));
    }
  }
  if (found == nullptr) return Variant::Dispatch(nullptr);
  // The proxy is created after the block above has released the scene's lock.
  return Variant::AttachDispatch(new CCustomPrimitiveProxy(found, this));
}

Variant CSceneProxy::DeleteStaticObject(const DispatchArgs& args) {
  std::lock_guard lock(m_lock);
  Editing e = EditingOf(m_scene);
  if (!e.document) return Variant(int32_t(-1));
  CCustomPrimitiveArray& objects = e.document->GetCustomObjects();
  const int32_t id = IntOf(args[0], -1);
  for (size_t i = 0; i < objects.GetSize(); ++i) {
    // The loop must end right after the removal, because the indexes behind the removed object are
    // no longer the ones being counted.
    if (CCustomPrimitive* object = objects.GetAt(i); object && object->GetListId() == id) {
      objects.RemoveAt(i);
      break;
    }
  }
  return Variant(int32_t(-1));
}

// The editor runs modally on the user-interface thread; the scene's lock is not held meanwhile.
Variant CSceneProxy::EditStaticObject(const DispatchArgs& args) {
  const int32_t command = IntOf(args[0], 0);
  const int32_t id = IntOf(args[1], -1);
  CCustomPrimitive* found = nullptr;
  {
    // The lock covers just the search and is released at the end of this block, before the editor
    // opens.
    std::lock_guard lock(m_lock);
    Editing e = EditingOf(m_scene);
    if (!e.document) return {};
    CCustomPrimitiveArray& objects = e.document->GetCustomObjects();
    for (size_t i = 0; i < objects.GetSize() && !found; ++i)
      if (CCustomPrimitive* object = objects.GetAt(i); object && object->GetListId() == id) found = object;
  }
  const CRegisteredObjectManager* types = GetAutomationHost().RegisteredObjects();
  int32_t typeNumber = 0;
  // The editor needs the number of the object's type, so an object whose type name is not
  // registered cannot be edited and the call ends quietly.
  if (found == nullptr || types == nullptr || !types->LookupType(found->GetObjectTypeName(), &typeNumber)) return {};
  // The function passed on refers to this call's local variables, so it must have finished before
  // the call returns.
  RunOnUserInterface(1639, [&] {
    GetScriptingHost().EditStaticObject(found, command, typeNumber);
    return LRESULT(0);
  });
  return {};
}

// ---- streams, files and export ----

Variant CSceneProxy::NodesToStream(const DispatchArgs&) {
  std::lock_guard lock(m_lock);
  Editing e = EditingOf(m_scene);
  if (m_scene == nullptr || !e.document) return {};
  // Everything but cameras and lights is written; the selection is put back exactly as it was.
  std::vector<CNode*> selected, deselected;
  for (CNode* node = m_scene->GetNextNode(nullptr); node; node = m_scene->GetNextNode(node)) {
    const bool wanted = !IsCameraOrLight(node);
    // Only nodes whose state this call really changed are remembered. Nodes that were already as
    // needed appear in neither list and so are left alone when the selection is put back.
    if (wanted && !m_scene->IsSelected(node) && m_scene->Select(node)) selected.push_back(node);
    if (!wanted && m_scene->IsSelected(node) && m_scene->Deselect(node)) deselected.push_back(node);
  }
  MemoryStream stream;
  bool written = true;
  // Failures are caught here so that control still reaches the two loops that restore the
  // selection. The archive is also destroyed at the end of this block, before the stream's bytes
  // are read.
  try {
    Archive ar(stream, Archive::store);
    m_scene->SerializeSelectedNodes(ar, nullptr, false, false, false, PasteKeepNames);
    ar.Flush();
  } catch (const std::exception& failure) {
    AutomationLog("Plugin", 7, "NodesToStream failed: %s\n", failure.what());
    written = false;
  }
  for (CNode* node : selected) m_scene->Deselect(node);
  for (CNode* node : deselected) m_scene->Select(node);
  if (!written) return {};
  const std::vector<uint8_t>& archive = stream.Bytes();
  if (archive.size() > kMaxStreamLength) return {};
  // compressBound gives the largest size the packed data can take. compress then replaces it with
  // the real size, and the buffer is cut to that below.
  uLongf packed = compressBound(uLong(archive.size()));
  std::vector<uint8_t> bytes(4 + packed);
  const uint32_t length = uint32_t(archive.size());
  // The first four bytes hold the unpacked length, lowest byte first, whatever the machine's byte
  // order: 300 becomes 44, 1, 0, 0. UnpackNodeStream reads them back the same way.
  for (int i = 0; i < 4; ++i) bytes[size_t(i)] = uint8_t(length >> (8 * i));
  if (compress(bytes.data() + 4, &packed, archive.data(), uLong(archive.size())) != Z_OK) return {};
  bytes.resize(4 + packed);
  return Variant(std::move(bytes));
}

// Reverses the packing of NodesToStream: reads the four-byte length, then unpacks the rest into a
// buffer of that size. Anything that does not fit this form gives no value instead of an
// exception.
std::optional<std::vector<uint8_t>> UnpackNodeStream(const Variant& given) {
  const Variant& value = FollowReferences(given);
  const SafeArray* array = value.IsArray() ? value.ArrayValue() : nullptr;
  if (array == nullptr || array->Dimensions() != 1) return std::nullopt;
  if (array->ElementType() != VT_UI1 && array->ElementType() != VT_I1) return std::nullopt;
  std::vector<uint8_t> bytes;
  if (array->ElementType() == VT_UI1) {
    bytes = array->Bytes();
  } else {
    bytes.resize(array->TotalElements());
    for (size_t i = 0; i < bytes.size(); ++i) {
      Variant element;
      array->GetAt(i, element);
      // Signed bytes are brought back to their unsigned value, so -1 becomes 255.
      bytes[i] = uint8_t(element.IntValue() & 0xFF);
    }
  }
  if (bytes.size() < 4) return std::nullopt;
  const uint32_t length = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
  // The length comes from the stream itself, so it is checked before memory of that size is
  // allocated.
  if (length == 0 || length > kMaxStreamLength) return std::nullopt;
  std::vector<uint8_t> archive(length);
  uLongf unpacked = length;
  // Both conditions are needed: uncompress also succeeds when the data turns out shorter than the
  // announced length.
  if (uncompress(archive.data(), &unpacked, bytes.data() + 4, uLong(bytes.size() - 4)) != Z_OK || unpacked != length)
    return std::nullopt;
  return archive;
}

Variant CSceneProxy::StreamToNodes(const DispatchArgs& args) {
  std::lock_guard lock(m_lock);
  Editing e = EditingOf(m_scene);
  if (m_scene == nullptr || !e.document) return {};
  // The stream is unpacked and checked before the context, the scene or the document is touched,
  // so a bad one changes nothing.
  std::optional<std::vector<uint8_t>> archive = UnpackNodeStream(args[0]);
  if (!archive) {
    AutomationLog("Plugin", 7, "StreamToNodes: the stream is no node stream\n");
    return {};
  }
  if (e.view && e.view->IsContextCurrent()) e.view->MakeContextCurrent(false);
  MemoryStream stream(std::move(*archive));
  Archive ar(stream, Archive::load);
  // For the scene the document currently holds, the document reads the nodes itself. Another scene
  // is read directly, with the same flags NodesToStream wrote with.
  if (e.document->GetSceneGraph() == m_scene) {
    e.document->ReadNodes(ar, false, true);
  } else {
    try {
      m_scene->SerializeSelectedNodes(ar, nullptr, false, false, false, PasteKeepNames);
    } catch (const std::exception& failure) {
      AutomationLog("Plugin", 7, "StreamToNodes failed: %s\n", failure.what());
    }
  }
  // One general refresh follows for both ways of reading, including a direct read that failed part
  // way and may have left some nodes behind.
  e.document->NotifyViews(nullptr, kHintRefreshAll, nullptr);
  return {};
}

// The selected nodes as a node object file: the byte 2, then the document's node-object record.
Variant CSceneProxy::ExportNodes(const DispatchArgs& args) {
  std::lock_guard lock(m_lock);
  Editing e = EditingOf(m_scene);
  IAutomationFrame* frame = Frame();
  const std::string path = TextOf(args[0]);
  if (!e.document || frame == nullptr || e.document->GetSceneGraph() != m_scene || path.empty())
    return Variant::Bool(false);
  // The main frame's setting is the default, and a second argument that converts to a boolean
  // overrides it.
  bool all = frame->GetExportAllTransitions() != 0;
  Variant flag;
  if (SUCCEEDED(VariantChangeType(flag, FollowReferences(args[1]), 0, VT_BOOL))) all = flag.BoolValue() != VARIANT_FALSE;
  bool written = false;
  try {
    FileStream stream(path, FileStream::write);
    Archive ar(stream, Archive::store);
    ar << BYTE(2);
    written = e.document->WriteSelectedNodes(ar, false, all);
    // The archive is flushed before the file stream, because its buffered data must reach the
    // stream first. Both flushes stand inside the try block, so a write error at this late point
    // also turns the result to false.
    ar.Flush();
    stream.Flush();
  } catch (const std::exception& failure) {
    AskUser(failure.what(), "Kesto", 0);
    written = false;
  }
  return Variant::Bool(written);
}

// Hands the script's object straight to the scripting host, without taking the scene's lock or
// looking at the scene.
Variant CSceneProxy::ExportHTML(const DispatchArgs& args) {
  const Variant& object = FollowReferences(args[0]);
  GetScriptingHost().ExportToITV(object.DispatchValue());
  return {};
}

void CSceneProxy::SetSuppressUpdates(const DispatchArgs&, const Variant& value) {
  std::lock_guard lock(m_lock);
  Editing e = EditingOf(m_scene);
  // Batching is a state of the whole document, so a scene that is not its current one may not
  // switch it.
  if (!e.document || e.document->GetSceneGraph() != m_scene) return;
  e.document->SetUpdatesBatched(value.BoolValue() != VARIANT_FALSE, true);
}

}  // namespace kesto
