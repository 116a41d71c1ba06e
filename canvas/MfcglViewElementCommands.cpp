// The element commands of the canvas's context menu (normal and modified space, scene camera,
// continuous update, effect progress), the canvas background toggle, the update messages that replace
// the file of a movie or an image, the text of a 3D template or the texture of a 3D object by node name
// (sent by remote control and automation through the main frame), the transition activation, the font
// change over the selection, the template bar load and the render-timer tick.
//
// File names of the update messages from remote control and automation stay inside the asset folder
// of their kind: ".." above it, UNC and device paths and names outside the configured root are
// refused with the not-found code.

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "canvas/CanvasInsertHost.h"
#include "canvas/MfcglView.h"
#include "canvas/MfcglViewHost.h"
#include "document/TimelineDoc.h"
#include "document/TimelineDocHost.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/3DObjectPrimitive.h"
#include "elements/3DTemplate.h"
#include "elements/CharacterPrimitive.h"
#include "outside/velmar2dcg/LegacyRowBased.h"
#include "outside/velmar2dcg/MyElementOL.h"
#include "outside/velmar2dcg/Velmar2dCGDLObject.h"
#include "outside/velmar2dcg/Velmar2dCGWnd.h"
#include "platform/Guid.h"
#include "platform/InputState.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/TextCodec.h"
#include "playout/FrameBuffer.h"
#include "playout/SceneGraphOps.h"
#include "playout/SceneManager.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"
#include "text_geometry/FontData.h"

namespace kesto {

namespace {

// Carries out edits of canvas elements that arrive as menu commands or as hub messages. The two
// install methods register lambdas that capture the view, so the view has to outlive its
// registrations. A menu command acts on the current text window, records itself for the macro and
// invalidates where the picture changes. An update by name finds the node, turns the given file
// name into a native path under the rule for its origin, changes the element with the GL context
// current, and answers a result code. Methods that borrow the context note whether it was current
// and hand that to ReleaseCurrent.
constexpr uint32_t kUpdateHintParameter = 2;

// A null message parameter becomes an empty string, which the lookups and the name resolution
// below refuse by themselves.
std::string UpdateUtf8(const char16_t* text) {
  return text ? Utf16ToUtf8(text) : std::string();
}

// The cast to unsigned char is required: isalpha is undefined for the negative values a plain char
// can have in UTF-8 text.
bool UpdateHasDrive(const std::string& name) {
  return name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
}

// Any pair of leading separators counts, mixed ones included, because a name may use either kind.
// rfind with position 0 matches at the start alone.
bool UpdateIsNetworkOrDevice(const std::string& name) {
  return name.rfind("\\\\", 0) == 0 || name.rfind("//", 0) == 0 || name.rfind("\\/", 0) == 0 ||
         name.rfind("/\\", 0) == 0;
}

// The file a stored or native name stands for on this machine.
std::optional<std::filesystem::path> UpdateNativeOf(const std::string& name, const Paths* paths) {
  // An absolute name of this machine is taken as it is; others go through Paths when the document
  // has one.
  if (Paths::IsNativeAbsolute(name)) return std::filesystem::path(name);
  if (paths) return paths->Resolve(name);
  return std::filesystem::path(name);
}

// Whether `file` lies inside `folder` once both are resolved ("..", links).
bool UpdateIsInsideFolder(const std::filesystem::path& file, const std::filesystem::path& folder) {
  std::error_code error;
  // weakly_canonical also accepts a path whose last parts do not exist, so a missing file gets
  // past this step and is caught later by UpdateFileReadable. An error counts as outside.
  const std::filesystem::path f = std::filesystem::weakly_canonical(file, error);
  if (error) return false;
  const std::filesystem::path d = std::filesystem::weakly_canonical(folder, error);
  if (error) return false;
  auto fi = f.begin();
  // Compared part by part and not as text: "/assets/Images2/a.png" starts with the text
  // "/assets/Images" but differs in the second part and is refused. The folder itself counts as
  // inside.
  for (auto di = d.begin(); di != d.end(); ++di, ++fi) {
    if (di->empty()) continue;  // a trailing separator
    if (fi == f.end() || *fi != *di) return false;
  }
  return true;
}

// Only a regular file: a folder or a pipe named from outside is never opened (a pipe's open would wait).
bool UpdateFileReadable(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return false;
  std::ifstream in(path, std::ios::binary);
  return in.good();
}

// If the key cannot be opened the choice is dropped without a message and lasts just in the view's
// field, which ReadBackgroundPreferences overwrites at the next relayout.
void WriteBackgroundPreference(bool on) {
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\Preference", &key) != 0) return;
  RegSetDword(key, "BGCOLOR_ENABLE", on ? 1 : 0);
  RegCloseKey(key);
}

}  // namespace

// Removes one pair: "[Logo]" gives "Logo" and "[[Logo]]" gives "[Logo]". "[]" gives an empty name,
// and a lone "[" stays, since the length test keeps one character from serving as both brackets.
std::string CMfcglView::StripBrackets(const std::string& name) {
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') return name.substr(1, name.size() - 2);
  return name;
}

// Turns a given name into a native path, or into nothing when it is refused. A bare name goes
// under the folder of its kind: "a.tga" with folder "d:\pics" becomes "d:\pics\a.tga". A Local
// name may lie anywhere and falls back to the name itself if it cannot be resolved; a Remote name
// has to pass the folder tests at the end. The file need not exist, so callers still test it.
std::optional<std::string> CMfcglView::ResolveUpdateFile(const std::string& given, const std::string& kind,
                                                         NameOrigin origin) const {
  std::string name = StripBrackets(given);
  // A zero character inside the name would end it early for the C string functions, so the path
  // checked and the path opened could differ.
  if (name.empty() || name.find('\0') != std::string::npos) return std::nullopt;
  // "c/pics/a.tga" names "c:/pics/a.tga".
  if (!UpdateHasDrive(name) && name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == '/')
    name.insert(name.begin() + 1, ':');
  const std::string folder = canvas::InsertHost().GetAssetFolder(kind);
  // Judged after the drive repair and before the separators are rewritten. A network name also
  // counts as full, so it is not put behind the asset folder, where its leading separators would
  // no longer show.
  const bool network = UpdateIsNetworkOrDevice(name);
  const bool full = UpdateHasDrive(name) || Paths::IsNativeAbsolute(name) || network;
  if (!full) name = folder.empty() ? name : folder + "\\" + name;
  // A path of this machine takes either separator.
  if (Paths::IsNativeAbsolute(name)) std::replace(name.begin(), name.end(), '\\', '/');
  CTimelineDoc* document = GetDocument();
  const Paths* paths = document ? document->Host().GetPaths() : nullptr;
  if (origin == NameOrigin::Local) {
    std::optional<std::filesystem::path> file = UpdateNativeOf(name, paths);
    return file ? std::optional<std::string>(file->string()) : std::optional<std::string>(name);
  }
  // A remote name: never a network or device path, always inside the asset folder (and the root).
  if (network || folder.empty()) return std::nullopt;
  std::optional<std::filesystem::path> file = UpdateNativeOf(name, paths);
  // The folder goes through the same conversion as the file, so that the comparison below is
  // between two native paths.
  std::optional<std::filesystem::path> base = UpdateNativeOf(folder, paths);
  if (!file || !base) return std::nullopt;
  if (!UpdateIsInsideFolder(*file, *base)) return std::nullopt;
  // A second limit on top of the folder: if the asset folder itself is set outside the root,
  // remote names in it are refused as well.
  if (paths && !UpdateIsInsideFolder(*file, paths->Root())) return std::nullopt;
  return file->string();
}

// Ignores case, and with duplicate names the first node in graph order wins. An empty name finds
// nothing, so an unnamed node cannot be hit by accident.
CNode* CMfcglView::FindUpdateNode(const std::string& name) const {
  CSceneGraph* graph = GetActiveSceneGraph();
  if (!graph || name.empty()) return nullptr;
  for (CNode* n = graph->GetNextNode(nullptr); n; n = graph->GetNextNode(n))
    if (strcasecmp(n->GetName().c_str(), name.c_str()) == 0) return n;
  return nullptr;
}

void CMfcglView::InstallElementCommands() {
  // Wraps an action so that it runs with a valid text window and outside the IME guard; the
  // actions may therefore use the window without a test. Both captures of the action are by value
  // because the handler outlives this call.
  auto textWindowCommand = [this](UINT id, auto action) {
    CCmdTarget::OnCommand(id, [this, action](UINT) {
      if (m_bImeGuard) return;
      if (CWindow2D* window = GetCurrentTextWindow()) action(window);
    });
  };
  textWindowCommand(kCmdNormalSpace, [this](CWindow2D* window) {
    window->m_bNormalSpace = 1;
    (void)RecordMacroCommand(int32_t(kCmdNormalSpace), 0, 0);
    Invalidate();
  });
  textWindowCommand(kCmdModifiedSpace, [this](CWindow2D* window) {
    window->m_bNormalSpace = 0;
    (void)RecordMacroCommand(int32_t(kCmdModifiedSpace), 0, 0);
    Invalidate();
  });
  textWindowCommand(kCmdUseSceneCamera, [this](CWindow2D* window) {
    // The new state is worked out once and then used for the window, the caret and the macro, so
    // the three cannot disagree.
    const bool on = !window->m_b3DTransform;
    window->SetUseSceneCamera(on);
    // Turning the scene camera on hides the caret; turning it off does not bring it back here.
    if (on) m_bCaretShown = false;
    (void)RecordMacroCommand(int32_t(kCmdUseSceneCamera), 1, on ? 1 : 0);
    Invalidate();
  });
  textWindowCommand(kCmdShowEffectProgress, [this](CWindow2D* window) {
    const bool on = !window->IsPlaying();
    window->SetPlaying(on);
    CTimelineDoc* document = GetDocument();
    // The views are told when progress is switched on for an animated text kind. The hint packs
    // two numbers: the parameter EffectPct in the upper 16 bits and the hint kind 2 in the lower
    // 16.
    if (on && window->IsAnimatedTextKind() && document)
      document->NotifyViews(nullptr, (uint32_t(EffectPct) << 16) | kUpdateHintParameter, window->GetNode());
    (void)RecordMacroCommand(int32_t(kCmdShowEffectProgress), 1, on ? 1 : 0);
    Invalidate();
  });
  // Registered without the wrapper: it needs a window that supports continuous update, and the IME
  // guard does not block it. Its update handler below follows the same rule, so the menu item and
  // the command agree.
  CCmdTarget::OnCommand(kCmdContinuousUpdate, [this](UINT) {
    CWindow2D* window = GetCurrentTextWindow();
    if (!window || !window->SupportsContinuousUpdate()) return;
    window->m_bContinuousUpdate = !window->m_bContinuousUpdate;
    canvas::InsertHost().RefreshMessagePage();
    (void)RecordMacroCommand(int32_t(kCmdContinuousUpdate), 1, window->m_bContinuousUpdate ? 1 : 0);
  });
  CCmdTarget::OnCommand(kCmdDefaultBackground, [this](UINT) { OnToggleBackground(IsKeyDown(VK_CONTROL)); });

  // Mirrors the guard of textWindowCommand, so an item is greyed exactly when its command would do
  // nothing. The test for a window comes before the call of checked, which uses it
  // unconditionally.
  auto windowUpdate = [this](UINT id, auto checked) {
    CCmdTarget::OnUpdate(id, [this, checked](CCmdUI* cmd) {
      CWindow2D* window = m_bImeGuard ? nullptr : GetCurrentTextWindow();
      cmd->Enable(window != nullptr);
      cmd->SetCheck(window != nullptr && checked(window));
      cmd->handled = true;
    });
  };
  windowUpdate(kCmdNormalSpace, [](CWindow2D* w) { return w->m_bNormalSpace != 0; });
  windowUpdate(kCmdModifiedSpace, [](CWindow2D* w) { return w->m_bNormalSpace == 0; });
  windowUpdate(kCmdUseSceneCamera, [](CWindow2D* w) { return w->m_b3DTransform != 0; });
  windowUpdate(kCmdShowEffectProgress, [](CWindow2D* w) { return w->IsPlaying(); });
  CCmdTarget::OnUpdate(kCmdContinuousUpdate, [this](CCmdUI* cmd) {
    CWindow2D* window = GetCurrentTextWindow();
    const bool supported = window && window->SupportsContinuousUpdate();
    cmd->Enable(supported);
    cmd->SetCheck(supported && window->m_bContinuousUpdate);
    cmd->handled = true;
  });
}

// Without a hub or a receiver nothing is registered, and a later call is needed once both exist.
// The parameters carry raw pointers, so each sender has to match the types its handler casts to.
void CMfcglView::InstallElementMessages() {
  MessageHub* hub = GetMessageHub();
  if (!hub || !m_receiver) return;
  // These come from remote control and automation through the main frame.
  hub->SetHandler(m_receiver, kMsgUpdateMovie, [this](Message& m) {
    return OnUpdateMovieByName(UpdateUtf8(reinterpret_cast<const char16_t*>(m.wParam)),
                               UpdateUtf8(reinterpret_cast<const char16_t*>(m.lParam)), NameOrigin::Remote);
  });
  hub->SetHandler(m_receiver, kMsgUpdateImage, [this](Message& m) {
    return OnUpdateImageByName(UpdateUtf8(reinterpret_cast<const char16_t*>(m.wParam)),
                               UpdateUtf8(reinterpret_cast<const char16_t*>(m.lParam)), NameOrigin::Remote);
  });
  hub->SetHandler(m_receiver, kMsgUpdate3DTemplateText, [this](Message& m) {
    const auto* text = reinterpret_cast<const char16_t*>(m.lParam);
    return OnUpdate3DTemplateText(UpdateUtf8(reinterpret_cast<const char16_t*>(m.wParam)), text ? text : u"");
  });
  hub->SetHandler(m_receiver, kMsgUpdate3DObjectTexture, [this](Message& m) {
    return OnUpdate3DObjectTexture(UpdateUtf8(reinterpret_cast<const char16_t*>(m.wParam)),
                                   UpdateUtf8(reinterpret_cast<const char16_t*>(m.lParam)), NameOrigin::Remote);
  });
  hub->SetHandler(m_receiver, kMsgActivateTransition, [this](Message& m) {
    // A posted name comes in the message's block, which frees it; a sent one is the canvas's to free.
    if (std::unique_ptr<std::string> posted = m.block.Take<std::string>()) {
      // The scene may have gone while the message waited: only a scene the channel still holds is asked.
      auto* graph = reinterpret_cast<CSceneGraph*>(m.wParam);
      return HoldsSceneGraph(graph) ? OnActivateTransition(graph, posted.get()) : LRESULT(-1);
    }
    // A sent name must have been allocated with new. It is deleted after the activation has read
    // it, and a null name is allowed: the activation answers -1 and the delete does nothing.
    auto* name = reinterpret_cast<std::string*>(m.lParam);
    const LRESULT result = OnActivateTransition(reinterpret_cast<CSceneGraph*>(m.wParam), name);
    delete name;
    return result;
  });
  // Null text is passed on unchanged, unlike in the file messages, because OnTemplateSettings
  // gives it a meaning different from empty text.
  hub->SetHandler(m_receiver, kMsgTemplateSettings, [this](Message& m) {
    return OnTemplateSettings(int32_t(m.wParam), reinterpret_cast<const char16_t*>(m.lParam));
  });
  hub->SetHandler(m_receiver, kMsgCustomElementCall, [this](Message& m) {
    return LRESULT(OnCustomElementCall(reinterpret_cast<CNode*>(m.wParam),
                                       reinterpret_cast<const ElementCallRecord*>(m.lParam)));
  });
  hub->SetHandler(m_receiver, kMsgFontChange, [this](Message& m) {
    return OnFontChange(reinterpret_cast<const LOGFONTA*>(m.wParam), reinterpret_cast<const EFFPAR*>(m.lParam));
  });
}

// Replaces the file of a movie element. The checks go from the channel's state to the element and
// then to the name, so a refusal for a running preview is reported before anything about the
// movie.
LRESULT CMfcglView::UpdateMovieFile(CPrimitive* movie, const std::string& file, NameOrigin origin) {
  ICanvasViewHost& viewHost = canvas::ViewHost();
  ICanvasInsertHost& host = canvas::InsertHost();
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  // Busy without playing is treated as a preview, and the update is refused. A playing channel
  // passes, so a movie can be replaced on air.
  if (channel && channel->IsBusy() && !channel->IsPlaying()) {
    viewHost.ShowMessage(kMoviePreviewText);
    return kUpdatePreviewing;
  }
  if (!viewHost.HasMainFrame() || !movie || !host.IsMovieElement(movie)) return kUpdateNoMovie;
  if (!host.HasMovieManager(movie)) return kUpdateNotFound;
  const std::string name = StripBrackets(file);
  // A single dash is a command and not a file name: it clears the movie.
  if (name == "-") {
    host.ClearMovieFile(movie);
    return kUpdateDone;
  }
  // A blank name leaves the movie as it is and still answers success, so an empty field in an
  // automated update is no error.
  if (name.empty() || name == "\r" || name == " ") return kUpdateDone;
  // Starts as not found and changes to not loaded once a readable file was there but the host
  // refused it, so the caller can tell the two apart.
  LRESULT code = kUpdateMovieNotFound;
  std::optional<std::string> path = ResolveUpdateFile(name, "Movies", origin);
  if (path && UpdateFileReadable(*path)) {
    if (host.ChangeMovieFile(movie, *path)) {
      if (!channel || !channel->IsBusy()) Invalidate();
      return kUpdateDone;
    }
    code = kUpdateMovieNotLoaded;
  }
  CNode* node = movie->GetNode();
  char text[1200];
  // snprintf cuts a long name to fit the buffer. The message shows the name as given, not the
  // resolved path.
  std::snprintf(text, sizeof text, kMovieUpdateFailedText, node ? node->GetName().c_str() : "", name.c_str());
  viewHost.ShowMessage(text);
  return code;
}

LRESULT CMfcglView::OnUpdateMovieByName(const std::string& node, const std::string& file, NameOrigin origin) {
  CNode* found = FindUpdateNode(node);
  CPrimitive* element = found ? found->GetPrimitive() : nullptr;
  // A name that holds no movie: there is no movie element to update.
  if (!element || element->GetTypeId() != TypeMovie) return kUpdateNoMovie;
  return UpdateMovieFile(element, file, origin);
}

// Loads a new image into a 2D object found by name. A node of another class answers not found, and
// the file is tested before the GL context is touched.
LRESULT CMfcglView::OnUpdateImageByName(const std::string& node, const std::string& file, NameOrigin origin) {
  ICanvasViewHost& viewHost = canvas::ViewHost();
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  if (channel && channel->IsBusy() && !channel->IsPlaying()) {
    viewHost.ShowMessage(kBitmapPreviewText);
    return kUpdateImagePreviewing;
  }
  if (!viewHost.HasMainFrame()) return kUpdateNoMovie;
  CNode* found = FindUpdateNode(node);
  auto* image = found ? dynamic_cast<C2DObjectPrimitive*>(found->GetPrimitive()) : nullptr;
  if (!image) return kUpdateNotFound;
  std::optional<std::string> path = ResolveUpdateFile(file, "Images", origin);
  if (!path || !UpdateFileReadable(*path)) {
    char text[1200];
    std::snprintf(text, sizeof text, kFileNotFoundText, StripBrackets(file).c_str());
    viewHost.ShowMessage(text);
    // A missing file answers the not-found code, not success.
    return kUpdateNotFound;
  }
  // Remembered so that ReleaseCurrent can hand the context back as it was; a handler may run while
  // a caller is using it.
  const bool wasCurrent = IsContextCurrent();
  MakeCurrent();
  const bool loaded = image->OpenImage(*path, true);
  ReleaseCurrent(wasCurrent);
  if (!loaded) return kUpdateNotFound;
  // A busy channel gets no invalidate from here; an idle one has to be asked to redraw or the old
  // image would stay visible.
  if (!channel || !channel->IsBusy()) Invalidate();
  return kUpdateDone;
}

LRESULT CMfcglView::OnUpdate3DTemplateText(const std::string& node, const std::u16string& text) {
  CNode* found = FindUpdateNode(node);
  auto* templ = found ? dynamic_cast<C3DTemplate*>(found->GetPrimitive()) : nullptr;
  if (!templ) return kUpdateNotFound;
  const bool wasCurrent = IsContextCurrent();
  MakeCurrent();
  templ->SetText(text, false);
  ReleaseCurrent(wasCurrent);
  Invalidate();
  return kUpdateDone;
}

// The request has the form node:surface:layer. The file is tested first, so a missing file brings
// up the message even if the request is malformed as well.
LRESULT CMfcglView::OnUpdate3DObjectTexture(const std::string& request, const std::string& file, NameOrigin origin) {
  std::optional<std::string> path = ResolveUpdateFile(file, "Images", origin);
  if (!path || !UpdateFileReadable(*path)) {
    char text[1200];
    std::snprintf(text, sizeof text, kFileNotFoundText, StripBrackets(file).c_str());
    canvas::ViewHost().ShowMessage(text);
    return kUpdateNotFound;
  }
  // For "Cube:front:2" the colons are at 4 and 10, which gives "Cube", "front" and "2". A node
  // name with a colon in it cannot be addressed, because the first colon ends the name.
  const size_t first = request.find(':');
  const size_t second = first == std::string::npos ? std::string::npos : request.find(':', first + 1);
  if (second == std::string::npos) return kUpdateNotFound;
  const std::string nodeName = request.substr(0, first);
  const std::string surface = request.substr(first + 1, second - first - 1);
  const std::string layerText = request.substr(second + 1);
  if (nodeName.empty() || surface.empty() || layerText.empty()) return kUpdateNotFound;
  char* end = nullptr;
  const long layer = std::strtol(layerText.c_str(), &end, 10);
  // The whole text must be a number: "2x" leaves end at the "x" and "2:3" leaves it at the colon,
  // and both are refused. Layer 0 is valid.
  if (!end || *end != '\0' || layer < 0) return kUpdateNotFound;
  CNode* found = FindUpdateNode(nodeName);
  auto* model = found ? dynamic_cast<C3DObjectPrimitive*>(found->GetPrimitive()) : nullptr;
  if (!model) return kUpdateNotFound;
  // Unit 0 stands for all groups, so a single surface is passed as its index plus one: index 0
  // becomes unit 1.
  int32_t unit = 0;
  if (surface != kAllGroups) {
    const int32_t index = model->FindSurfaceUnit(surface);
    if (index < 0) return kUpdateNotFound;
    unit = index + 1;
  }
  const bool wasCurrent = IsContextCurrent();
  MakeCurrent();
  const bool set = model->SetTextValue(13, unit, path->c_str(), int32_t(layer));
  ReleaseCurrent(wasCurrent);
  if (!set) return kUpdateNotFound;
  Invalidate();
  return kUpdateDone;
}

// Compares addresses and does not look into the given graph, so it can be asked about one that may
// already be destroyed. Both the canvas side and the output side are searched, and either may be
// absent.
bool CMfcglView::HoldsSceneGraph(const CSceneGraph* graph) const {
  CFrameBuffer* channel = GetFrameBuffer();
  if (!graph || !channel) return false;
  std::vector<CSceneElements*> scenes;
  for (CSceneManager* side : {channel->GetCanvasSceneManager(), channel->GetOutputSceneManager()}) {
    if (!side) continue;
    scenes.clear();
    side->GetScenes(scenes);
    for (CSceneElements* record : scenes)
      if (record && record->GetSceneGraph() == graph) return true;
  }
  return false;
}

// Answers 0 when the graph activated the transition, and -1 for a null argument or a refusal.
LRESULT CMfcglView::OnActivateTransition(CSceneGraph* graph, const std::string* name) {
  if (!name || !graph) return -1;
  return graph->ActivateTransition(*name, true) ? 0 : -1;
}

// Applies one font and style to the whole selection. 3D characters and templates get font data of
// their own, text windows get the style through their engine, and other elements are passed over.
// The new style is stored in the document even when nothing is selected.
LRESULT CMfcglView::OnFontChange(const LOGFONTA* font, const EFFPAR* style) {
  if (!font || !style) return 0;
  CTimelineDoc* document = GetDocument();
  CSceneGraph* graph = GetActiveSceneGraph();
  if (!document) return 0;
  ICanvasViewHost& viewHost = canvas::ViewHost();
  const bool wasCurrent = IsContextCurrent();
  MakeCurrent();
  bool built3D = false;
  // Without a graph the loop has no first node and ends at once, so graph is not used in the step
  // expression.
  for (CNode* n = graph ? graph->GetNextSelected(nullptr) : nullptr; n; n = graph->GetNextSelected(n)) {
    CPrimitive* element = n->GetPrimitive();
    if (!element) continue;
    const int32_t type = element->GetTypeId();
    if ((type == TypeCharacter3D || type == Type3DTemplate)) {
      if (!IsFontFaceInstalled(font->lfFaceName)) {
        // A 3D element whose face is not installed keeps the font it has, is marked as lacking it,
        // and the loop goes on with the next element.
        element->SetIntValue(kFontAvailableValue, 0, 0);
        char text[160];
        std::snprintf(text, sizeof text, kFontUnavailableText, font->lfFaceName);
        viewHost.ShowMessage(text);
        continue;
      }
      auto made = std::make_unique<CFontData>();
      ENUMLOGFONTA* logFont = made->GetEnumLogFont();
      logFont->elfLogFont = *font;
      logFont->elfLogFont.lfCharSet = DEFAULT_CHARSET;
      std::strncpy(reinterpret_cast<char*>(logFont->elfFullName), font->lfFaceName, LF_FACESIZE - 1);
      made->SetName(font->lfFaceName);
      CFontData* shared = nullptr;
      // Ownership of the new font data moves into ShareFontData, so made is empty afterwards; the
      // elements must be given the pointer it returns through shared.
      m_nCurrentFontIndex = ShareFontData(std::move(made), &shared);
      element->SetIntValue(kFontAvailableValue, 0, 1);
      if (auto* templ = dynamic_cast<C3DTemplate*>(element))
        templ->SetFont(shared);
      else
        element->SetObjectValue(kFontDataValue, 0, shared);
      built3D = true;
      continue;
    }
    auto* window = dynamic_cast<CWindow2D*>(element);
    if (!window) continue;
    const int32_t kind = window->GetWindowKind();
    const bool clock = kind == CWindow2D::kClock || kind == CWindow2D::kTimerUp || kind == CWindow2D::kTimerDown;
    // A clock is stopped before its font changes; ApplyStyleToClock follows further down, once the
    // engine has the new style.
    if (clock) canvas::InsertHost().StopRunningClock(*window);
    // A copy for each window, because the identity written below must not reach the caller's
    // style.
    EFFPAR next = *style;
    // A style that changed is a new style: it gets an identity of its own.
    if (FontStylesDifferent(*font, next, document->GetStyleFont(), document->GetStyleEffects())) {
      const GUID identity = NewGuid();
      // Stops the build if the two identity types ever differ in size, since the memcpy would then
      // read or write past one of them.
      static_assert(sizeof identity == sizeof next.m_StyleGuid);
      std::memcpy(next.m_StyleGuid, &identity, sizeof next.m_StyleGuid);
      m_nFontChange = 0;
    }
    // Set before the element nodes are refreshed below, so that they pick up the new font and not
    // the previous one.
    window->Engine().DLObject().SetFontEffectData(*font, next);
    BeginTextEditUndo(window);
    // Characters animated as nodes of their own take the new font in their nodes.
    RefreshWindowElementNodes(window, nullptr);
    if (clock) {
      // A clock writes its style to the document inside the loop, before ApplyStyleToClock, which
      // receives just the window. Windows after it in the selection are then compared with this
      // style.
      document->GetStyleFont() = *font;
      document->GetStyleEffects() = next;
      viewHost.ApplyStyleToClock(*window);
    }
  }
  // Kept until after the loop because FontStylesDifferent compares each text window with the
  // document's previous style.
  document->GetStyleFont() = *font;
  document->GetStyleEffects() = *style;
  if (GetCurrentTextWindow()) viewHost.UpdateTemplateBarStyle(*font, style);
  // The view's own font changes when no 3D element was rebuilt; one rebuilt element in a mixed
  // selection is enough to leave it alone.
  if (!built3D) {
    m_LogFont = *font;
    m_bInitialised = true;
  }
  ReleaseCurrent(wasCurrent);
  Invalidate();
  return 1;
}

// A plain click flips the background flag. With Ctrl the flag can be switched on but not off, and
// the colour dialog opens: from off, Ctrl turns it on, stores it and redraws, and from on it goes
// straight to the dialog.
void CMfcglView::OnToggleBackground(bool ctrl) {
  ICanvasViewHost& viewHost = canvas::ViewHost();
  if (ctrl) {
    if (!m_bDefaultBackground) {
      m_bDefaultBackground = true;
      WriteBackgroundPreference(true);
      Invalidate();
    }
    viewHost.CheckToolbarButton(kCmdDefaultBackground, m_bDefaultBackground);
    canvas::InsertHost().ShowBackgroundColourDialog(m_BackgroundColor, m_bCheckerBackground);
    return;
  }
  m_bDefaultBackground = !m_bDefaultBackground;
  WriteBackgroundPreference(m_bDefaultBackground);
  viewHost.CheckToolbarButton(kCmdDefaultBackground, m_bDefaultBackground);
  Invalidate();
}

// Returns false without a window or without template data at the caret; the bar then keeps what it
// showed.
bool CMfcglView::LoadTemplateBar(CWindow2D* window) {
  if (!window) return false;
  CLegacyRowBased* record = window->Engine().GetLegacyData();
  if (!record) return false;
  CTimelineDoc* document = GetDocument();
  if (document) canvas::ViewHost().UpdateTemplateBarStyle(document->GetStyleFont(), &document->GetStyleEffects());
  // The field at the caret becomes the view's current field, by its place in field order.
  if (m_nTemplateFieldCount == 0 && m_nTemplateFieldIndex == 0) {
    int32_t count = 0;
    const std::vector<TemplateFieldRef> fields = CollectTemplateFields(&count, false);
    m_nTemplateFieldCount = count;
    CVelmar2dCGDLObject& engine = window->Engine().DLObject();
    for (size_t i = 0; i < fields.size(); ++i) {
      // The window alone is not enough, since one window can hold several fields; the region has
      // to be the record at the caret as well. If the third entry matches, the index becomes 2.
      if (fields[i].window == window && engine.Elements().GetTextRegionPtr(fields[i].region) == record) m_nTemplateFieldIndex = int32_t(i);
    }
  }
  return true;
}

// With indirect set the GL context is left alone, so the caller's own handling of it stays in
// force around the preparation.
void CMfcglView::PrepareTemplates(bool indirect) {
  CSceneGraph* graph = GetActiveSceneGraph();
  if (!graph) return;
  const bool wasCurrent = IsContextCurrent();
  if (!indirect) MakeCurrent();
  SceneGraphOps().PrepTemplates(*graph, true, false);
  if (!indirect) ReleaseCurrent(wasCurrent);
}

// Goes by the type id, so a 3D template answers false here although OnFontChange treats the two
// kinds alike.
bool CMfcglView::IsCurrentNode3DCharacter() const {
  CNode* node = m_pCurrentNode;
  CPrimitive* element = node ? node->GetPrimitive() : nullptr;
  return element && element->GetTypeId() == TypeCharacter3D;
}

// While the channel is busy the tick just reports its frame to the time display and the document,
// and does not invalidate. An idle channel, or none, leads to a redraw.
void CMfcglView::OnRenderTimerTick() {
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  if (channel && channel->IsBusy()) {
    const int32_t frame = channel->GetCurrentFrame();
    canvas::ViewHost().UpdateTimeDisplay(this, frame, true);
    if (CTimelineDoc* document = GetDocument()) document->SetCurrentFrame(frame);
    return;
  }
  Invalidate();
}

}  // namespace kesto

// ---- template fields and the custom element call ----

namespace kesto {

// Works in two ways. With text, even empty text, it sets the numbered field and answers not found
// if that fails. With null text the field number is not used: the current template's settings are
// echoed to a recording macro and an undo step is begun.
LRESULT CMfcglView::OnTemplateSettings(int32_t field, const char16_t* text) {
  if (text) return SetTemplateField(field, text, true) ? kUpdateDone : kUpdateNotFound;
  CSceneGraph* graph = GetActiveSceneGraph();
  CWindow2D* window = GetCurrentTextWindow();
  if (!window) return kUpdateDone;
  CLegacyRowBased* current = window->Engine().DLObject().ActiveTemplate();
  // During playback or under the IME guard the echo is skipped, but the undo step below is still
  // begun.
  if (graph && !graph->IsPlaying() && !m_bImeGuard && current) {
    // The field keeps the settings the template bar shows for it; they are echoed for the macro.
    const TemplateSettings& settings = current->m_Settings;
    ICanvasMacros* macros = canvas::ViewHost().GetMacros();
    if (macros && macros->IsMacroRecording()) {
      // The fixed text and six numbers of at most 11 characters stay under 250 characters, well
      // within the buffer. Another property added to the format needs its argument added in the
      // same place.
      char line[640];
      std::snprintf(line, sizeof line,
                    "With ActiveCanvas.Scene.SelectedTemplate(-1).KestoProperties\r\n\t.Justification %d\r\n"
                    "\t.TemplateID %d\r\n\t.SizeToFit %d\r\n\t.AllCaps %d\r\n\t.AutoErase %d\r\n\t.Priority %d\r\n"
                    "\t.EndUpdate\r\nEnd With\r\n",
                    settings.m_Justification, settings.m_TemplateId, settings.m_bSizeToFit ? 1 : 0,
                    settings.m_bCapitalsOnly ? 1 : 0, settings.m_bAutoErase ? 1 : 0, settings.m_Priority);
      macros->RecordMacroLine(line);
    }
  }
  BeginTextEditUndo(window);
  return kUpdateDone;
}

// The node has to belong to a scene, otherwise the call is refused as an invalid argument. An
// element that is neither a text window nor a 3D template leaves the result at E_NOTIMPL.
LRESULT CMfcglView::OnCustomElementCall(CNode* node, const ElementCallRecord* record) {
  CPrimitive* element = node && node->GetScene() ? node->GetPrimitive() : nullptr;
  if (!element || !record) return E_INVALIDARG;
  const std::string data = Utf16ToUtf8(record->text);
  HRESULT result = E_NOTIMPL;
  const bool wasCurrent = IsContextCurrent();
  MakeCurrent();
  if (auto* window = dynamic_cast<CWindow2D*>(element))
    result = window->SetRtfText(record->value, record->kind, record->mode, data.c_str());
  else if (auto* characters = dynamic_cast<C3DTemplate*>(element))
    result = characters->SetRtfText(record->kind, data.c_str());
  ReleaseCurrent(wasCurrent);
  // An HRESULT below zero is a failure, so the canvas is redrawn for success codes alone.
  if (result >= 0) Invalidate();
  return result;
}

}  // namespace kesto
