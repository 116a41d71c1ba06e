/*
 * Gives scripts an object over one 2D image element and turns property reads and writes into calls
 * on that element. Members that touch the element take an ElementHold and cast it to
 * C2DObjectPrimitive; without an element, getters answer a default or a null object and setters do
 * nothing. New pictures come in by two paths: LoadFile, shared by FileName, Image and LoadFromURL,
 * and SetRGBAImage, which exports the pixels of another image object. Both change the element
 * inside a CanvasContext, notify the node while the element is still held, and call Update after
 * the hold has ended.
 */
#include "automation/ImageElementProxy.h"

#include <Magick++.h>

#include <cctype>
#include <vector>

#include "automation/ApplicationFiles.h"
#include "automation/AutomationShell.h"
#include "automation/CanvasProxy.h"
#include "automation/CustPropsObject.h"
#include "automation/CustomProperties.h"
#include "automation/DBLinkProxy.h"
#include "automation/ImageProxy.h"
#include "automation/SceneProxy.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "elements/2DObjectPrimitive.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {

namespace {

constexpr uint32_t kImageChangedHint = 1;
constexpr uint32_t kImageChangedArgument = 2;

// Object-valued getters answer with this typed null, so a script gets an object value that is null
// and not an empty VARIANT.
Variant NoObject() { return Variant::Dispatch(nullptr); }

// A name that says where it lives: a drive, a network or "//" prefix, or an absolute path.
bool IsFullName(const std::string& name) {
  // An empty name counts as full so that InImagesFolder hands it back without a lookup; LoadFile
  // then refuses the empty path.
  if (name.empty()) return true;
  if (name[0] == '/' || name[0] == '\\') return true;
  // Example: "C:logo.png" passes because its second character is a colon, while "logo.png" does
  // not and is looked up.
  return name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
}

// The lookup is given path to change in place. Without a main frame the bare name comes back
// unchanged and is opened as it stands.
std::string InImagesFolder(const std::string& name) {
  if (IsFullName(name)) return name;
  IAutomationFrame* frame = AutomationMainFrame();
  std::string path = name;
  if (frame) frame->FindAssetFile(path, "IMAGES");
  return path;
}

// The vertices object of an element keeps its own copy of the corner it was made with.
class COwnVerticiesProxy : public CVerticiesProxy {
public:
  // The base class is constructed before m_copy, so its constructor may store this address but
  // must not read through it.
  explicit COwnVerticiesProxy(const ImageVertex& vertex) : CVerticiesProxy(&m_copy), m_copy(vertex) {}

private:
  ImageVertex m_copy;
};

// The image object behind a value; null for anything else.
CImageProxy* ImageObjectOf(const Variant& value) {
  // The pointer returned carries no reference of its own: the caller's value has to stay alive
  // while the image object is used.
  const Variant v = value.IsByRef() ? value.Dereferenced() : value;
  return dynamic_cast<CImageProxy*>(v.DispatchValue());
}

// The image object's picture as "BGRA" pixels, the top row first: its own pixels in their channel
// map, else its source file; false when it has neither.
bool ExportBgra(CImageProxy& image, std::vector<uint8_t>& bgra, int32_t& width, int32_t& height) {
  try {
    Magick::Image picture;
    const std::vector<uint8_t>& pixels = image.PixelData();
    const std::string& map = image.ChannelMap();
    // The buffer may be larger than needed but not smaller: 4 x 2 pixels in map "RGB" need 24
    // bytes. Load keeps four bytes a pixel even for a shorter map, so a test for equality would
    // turn its buffers away.
    if (!pixels.empty() && image.Width() > 0 && image.Height() > 0 && !map.empty() &&
        pixels.size() >= size_t(image.Width()) * size_t(image.Height()) * map.size()) {
      picture = Magick::Image(size_t(image.Width()), size_t(image.Height()), map, Magick::CharPixel, pixels.data());
    } else if (!image.SourceFileName().empty()) {
      picture.read(image.SourceFileName());
    } else {
      return false;
    }
    width = int32_t(picture.columns());
    height = int32_t(picture.rows());
    if (width <= 0 || height <= 0) return false;
    bgra.assign(size_t(width) * size_t(height) * 4, 0);
    // Magick converts from the picture's own layout here, so callers get four bytes a pixel
    // whatever channel map or file format the source had.
    picture.write(0, 0, size_t(width), size_t(height), "BGRA", Magick::CharPixel, bgra.data());
    return true;
  } catch (const Magick::Exception&) {
    // Warnings derive from Magick::Exception too, so even a warning makes the export fail and the
    // caller leaves its element alone.
    return false;
  }
}

CTimelineDoc* CanvasDocument() {
  CMfcglView* view = GetBoundCanvasView();
  return view ? view->GetDocument() : nullptr;
}

// The cast gives null when the chosen element is of another class; the object is still made, and
// its members then behave as they do without an element.
IDispatch* MakeImageElementObject(const ElementChoice& choice) {
  return new C2DObjElementProxy(choice.kind, dynamic_cast<C2DObjectPrimitive*>(choice.element), choice.nodeObject);
}

}  // namespace

void InstallImageElementObjectMaker() { SetElementObjectMaker(ElementObjectClass::Image2D, &MakeImageElementObject); }
void RemoveImageElementObjectMaker() { SetElementObjectMaker(ElementObjectClass::Image2D, nullptr); }

C2DObjElementProxy::C2DObjElementProxy(int32_t kind, C2DObjectPrimitive* element, CNodeProxy* nodeObject)
    : CEmbeddableImageElementProxy(kind, element, nodeObject) {}

C2DObjectPrimitive* C2DObjElementProxy::ImageElement(const ElementHold& hold) const {
  return dynamic_cast<C2DObjectPrimitive*>(hold.get());
}

// FileName, Image and LoadFromURL all end here. The inner blocks set the order: the rendering
// context is given up before the node is notified, and the element hold is given up before Update
// runs.
bool C2DObjElementProxy::LoadFile(const std::string& name) {
  bool opened = false;
  {
    ElementHold hold = Hold();
    C2DObjectPrimitive* image = ImageElement(hold);
    if (image == nullptr) return false;
    const std::string path = InImagesFolder(name);
    {
      CanvasContext context;
      // OpenImage suspends the element's image effect for the load and catches its errors.
      if (!path.empty() && image->OpenImage(path, m_replaceMode != 0)) {
        // The texture is rebuilt only after a successful open and while the context is still
        // current, since it is made from the picture just loaded.
        opened = true;
        image->RefreshTexture();
      }
    }
    // Sent whether or not the file opened; only the return value tells the two cases apart.
    NotifyNodeChanged(image->GetNode(), kImageChangedHint, kImageChangedArgument);
  }
  Update(DispatchArgs());
  return opened;
}

// ---- own members ----

Variant C2DObjElementProxy::GetPixelAspect(const DispatchArgs&) {
  ElementHold hold = Hold();
  C2DObjectPrimitive* image = ImageElement(hold);
  return Variant(image ? image->GetPixelAspect() : 1.0);
}

Variant C2DObjElementProxy::GetFileName(const DispatchArgs&) {
  ElementHold hold = Hold();
  C2DObjectPrimitive* image = ImageElement(hold);
  return Variant(image ? image->imagePath : std::string());
}

// A property write has no result to give, so a script does not learn from it whether the picture
// opened.
void C2DObjElementProxy::SetFileName(const DispatchArgs&, const Variant& value) { (void)LoadFile(value.Str()); }

Variant C2DObjElementProxy::GetReplaceMode(const DispatchArgs&) { return Variant(m_replaceMode); }
void C2DObjElementProxy::SetReplaceMode(const DispatchArgs&, const Variant& value) {
  m_replaceMode = int32_t(value.IntValue());
}

Variant C2DObjElementProxy::GetEmbedImageData(const DispatchArgs&) {
  ElementHold hold = Hold();
  C2DObjectPrimitive* image = ImageElement(hold);
  // Without an element this answers True, whereas GetCompressImageData answers False.
  return Variant::Bool(image == nullptr || image->embedImageData != 0);
}

void C2DObjElementProxy::SetEmbedImageData(const DispatchArgs&, const Variant& value) {
  ElementHold hold = Hold();
  // Every nonzero value is stored as 1, so the automation True, which is -1, never reaches the
  // field as -1.
  if (C2DObjectPrimitive* image = ImageElement(hold)) image->embedImageData = value.IntValue() != 0 ? 1 : 0;
}

Variant C2DObjElementProxy::GetCompressImageData(const DispatchArgs&) {
  ElementHold hold = Hold();
  C2DObjectPrimitive* image = ImageElement(hold);
  return Variant::Bool(image != nullptr && image->compressImageData != 0);
}

void C2DObjElementProxy::SetCompressImageData(const DispatchArgs&, const Variant& value) {
  ElementHold hold = Hold();
  if (C2DObjectPrimitive* image = ImageElement(hold)) image->SetCompressImageData(value.IntValue() != 0);
}

Variant C2DObjElementProxy::GetDBLink(const DispatchArgs&) {
  ElementHold hold = Hold();
  C2DObjectPrimitive* image = ImageElement(hold);
  if (image == nullptr) return NoObject();
  return Variant::AttachDispatch(new CDBLinkProxy(image));
}

// The element keeps no vertex record of its own: the object's corner is the far corner of the drawn
// picture, host and board alike.
Variant C2DObjElementProxy::GetVerticies(const DispatchArgs&) {
  ElementHold hold = Hold();
  ImageVertex vertex;
  if (C2DObjectPrimitive* image = ImageElement(hold)) {
    DisplayExtent extent;
    image->GetDisplayExtent(extent);
    // The far corner fills both coordinate pairs: an extent ending at x1 = 320, y1 = 200 gives
    // 320, 200, 320, 200. Without an element the vertex keeps its default values.
    vertex = ImageVertex{extent.x1, extent.y1, extent.x1, extent.y1};
  }
  return Variant::AttachDispatch(new COwnVerticiesProxy(vertex));
}

Variant C2DObjElementProxy::RefreshTexture(const DispatchArgs&) {
  ElementHold hold = Hold();
  if (C2DObjectPrimitive* image = ImageElement(hold)) {
    CanvasContext context;
    image->RefreshTexture();
  }
  return {};
}

// ---- the base members ----

bool C2DObjElementProxy::ReadAntiAlias() {
  ElementHold hold = Hold();
  C2DObjectPrimitive* image = ImageElement(hold);
  // CImageProxy::GetImageData also asks this when it captures an element, and trims the captured
  // rectangle if the answer is true.
  return image != nullptr && image->alphaBorderOn != 0;
}

Variant C2DObjElementProxy::GetRGBAImage(const DispatchArgs&) {
  ElementHold hold = Hold();
  C2DObjectPrimitive* image = ImageElement(hold);
  CTimelineDoc* document = CanvasDocument();
  // The image object is handed out only while the canvas shows a document with a scene graph, even
  // though the element itself could be read without one.
  if (image == nullptr || document == nullptr || document->GetSceneGraph() == nullptr) return NoObject();
  return Variant::AttachDispatch(CImageProxy::ForImageElement(image));
}

void C2DObjElementProxy::SetRGBAImage(const DispatchArgs& args, const Variant& value) {
  CImageProxy* source = ImageObjectOf(value);
  if (source == nullptr) return;
  {
    ElementHold hold = Hold();
    C2DObjectPrimitive* image = ImageElement(hold);
    if (image == nullptr) return;
    std::vector<uint8_t> bgra;
    int32_t width = 0, height = 0;
    // The pixels are exported before the context is made current and before the element is
    // touched, so a source without a usable picture changes nothing and sends no notification.
    if (!ExportBgra(*source, bgra, width, height)) return;
    {
      CanvasContext context;
      // On a little-endian machine the bytes B, G, R, A read as one 0xAARRGGBB number: 10 20 30 FF
      // becomes 0xFF302010.
      image->SetImagePixels(reinterpret_cast<const uint32_t*>(bgra.data()), width, height, true);
    }
    NotifyNodeChanged(image->GetNode(), kImageChangedHint, kImageChangedArgument);
  }
  Update(args);
}

Variant C2DObjElementProxy::GetImage(const DispatchArgs&) {
  ElementHold hold = Hold();
  C2DObjectPrimitive* image = ImageElement(hold);
  CTimelineDoc* document = CanvasDocument();
  CSceneGraph* graph = document ? document->GetSceneGraph() : nullptr;
  if (graph == nullptr) return NoObject();
  // In a full-screen 2D text graph, or for an element without a node, the image object reads the
  // element directly. Otherwise it wraps this object, keeps a reference to it, and gets its pixels
  // by capturing the element.
  if (image != nullptr && (graph->IsFullScreen2DText() || image->GetNode() == nullptr))
    return Variant::AttachDispatch(CImageProxy::ForImageElement(image));
  return Variant::AttachDispatch(CImageProxy::ForElementObject(this));
}

void C2DObjElementProxy::SetImage(const DispatchArgs&, const Variant& value) {
  CImageProxy* source = ImageObjectOf(value);
  // Only the source's file name is used here. An image object that holds nothing but pixels is
  // ignored; SetRGBAImage is the way in for those.
  if (source == nullptr || source->SourceFileName().empty()) return;
  (void)LoadFile(source->SourceFileName());
}

void C2DObjElementProxy::SetAntiAlias(const DispatchArgs& args, const Variant& value) {
  {
    ElementHold hold = Hold();
    C2DObjectPrimitive* image = ImageElement(hold);
    if (image == nullptr || image->GetTypeId() != Type2DObject) return;
    const bool on = value.IntValue() != 0;
    // The element offers a toggle, not a setter, so it is called only when the state differs.
    // Writing True twice would otherwise switch the border off again.
    if ((image->alphaBorderOn != 0) != on) {
      CanvasContext context;
      image->ToggleAlphaBorder();
    }
  }
  // Reached for an image element even when the border already had the wanted state.
  Update(args);
}

Variant C2DObjElementProxy::GetNode(const DispatchArgs&) {
  ElementHold hold = Hold();
  CNode* node = hold ? hold->GetNode() : nullptr;
  if (node == nullptr) return NoObject();
  // Made without a scene object; proportional scale and adjust children start on.
  return Variant::AttachDispatch(new CNodeProxy(node, nullptr));
}

Variant C2DObjElementProxy::Properties(const DispatchArgs& args) {
  ElementHold hold = Hold();
  const CCustomProperties* registry = GetCustomProperties();
  if (!hold || registry == nullptr) return NoObject();
  const int32_t type = hold->GetTypeId();
  const std::string ns = QualifyNamespace(args.Str(0));
  // A namespace that the registry does not find for this element and type gives no object; the
  // object is created only after the lookup succeeds.
  if (!registry->GetElementNamespace(hold.get(), type, ns)) return NoObject();
  return Variant::AttachDispatch(CCustPropsObject::Create(hold.get(), type, ns));
}

// Paths are UTF-8 throughout: every name is resolved as it is, an asset reference through the asset
// databases.
Variant C2DObjElementProxy::LoadFromURL(const DispatchArgs& args) {
  const Variant source = args[0].IsByRef() ? args[0].Dereferenced() : args[0];
  // Only text is taken, directly or by reference; a number is not converted to a name but answered
  // with False.
  if (source.Type() != VT_BSTR) return Variant::Bool(false);
  std::optional<std::string> path = GetApplicationFiles().ResolveAssetPath(source.Str());
  if (!path) return Variant::Bool(false);
  (void)LoadFile(*path);
  // True says that the reference was resolved to a path; the outcome of opening the picture is not
  // part of the answer.
  return Variant::Bool(true);
}

const DispatchTable& C2DObjElementProxy::Table() const {
  // Built once, on the first call, and shared by all objects of this class, so nothing in it may
  // depend on a single object.
  static const DispatchTable table = [] {
    using C = C2DObjElementProxy;
    MemberList<C> list;
    // The shared members go in first and this class's own follow them in the order written.
    AddCommonMembers(list);
    return list.ReadOnly("PixelAspect", VT_R8, &C::GetPixelAspect)
        .Property("FileName", VT_BSTR, &C::GetFileName, &C::SetFileName)
        .Property("ReplaceMode", VT_I4, &C::GetReplaceMode, &C::SetReplaceMode)
        .Property("EmbedImageData", VT_BOOL, &C::GetEmbedImageData, &C::SetEmbedImageData)
        .Property("CompressImageData", VT_BOOL, &C::GetCompressImageData, &C::SetCompressImageData)
        .ReadOnly("DBLink", VT_DISPATCH, &C::GetDBLink)
        .ReadOnly("Verticies", VT_DISPATCH, &C::GetVerticies)
        .Method("RefreshTexture", {}, VT_EMPTY, &C::RefreshTexture)
        .Build();
  }();
  return table;
}

}  // namespace kesto
