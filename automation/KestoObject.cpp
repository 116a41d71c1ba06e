/*
 * Carries out script calls that wait, run macros, register object types and properties or update
 * scenes from XML, and builds the table that ties each script name to its member function. A call
 * passes from that table to a member, which hands the work to a host, registry or endpoint and
 * wraps the answer in a Variant. Where such a service is absent, members tend to answer 0 or a
 * null object instead of raising. The prefix from SetPrefix completes namespace names in later
 * registrations, and XMLUpdate leaves its status and text behind for XMLError and XMLErrorString.
 */
#include "automation/KestoObject.h"

#include "properties/FontBarDispatch.h"
#include "properties/FontDlgBar.h"

#include <vector>

#include "automation/AutomationErrors.h"
#include "automation/AutomationHost.h"
#include "automation/AutomationShell.h"
#include "automation/CanvasProxy.h"
#include "automation/ValueObjects.h"
#include "automation/WindowsGLProxy.h"
#include "automation/CustProps.h"
#include "automation/CustomProperties.h"
#include "automation/RegisteredObjectManager.h"
#include "automation/ScriptingHost.h"
#include "automation/MovieProxy.h"
#include "canvas/MfcglView.h"
#include "platform/Logger.h"

namespace kesto {
namespace {

// An object-typed answer holding null, which a script can test as an object; an Empty Variant
// would have no object type.
Variant NoObject() { return Variant::Dispatch(nullptr); }
Variant Int(int32_t value) { return Variant(value); }

std::string TrimBlanks(const std::string& text) {
  size_t first = text.find_first_not_of(" \t");
  // A text of nothing but blanks has no first character to keep. Leaving here also guarantees that
  // the search from the end finds one.
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

bool EndsWith(const std::string& text, const std::string& tail) {
  // The length is compared first, because the unsigned subtraction would wrap round for a text
  // shorter than the tail.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The object mask of the registration members: one type name or a list of them.
std::vector<std::string> ParseObjectMask(const Variant& mask) {
  std::vector<std::string> names;
  // Any code other than 0 becomes the script's error here, so the registration members never go on
  // with a half-read list.
  if (uint32_t code = VariantToStringList(mask, names, -1); code != 0) {
    RaiseAutomationError(code, "Unable to parse primitive mask");
  }
  return names;
}

// Puts the Zeltrin link's two program-wide switches back however the command ends.
class ZeltrinSwitches {
public:
  // The initialisers read both settings before the body changes either, so the destructor has the
  // true earlier values to put back.
  explicit ZeltrinSwitches(IZeltrinEndpoint& endpoint)
      : m_endpoint(endpoint), m_unicode(endpoint.GetUnicodeIO()), m_open(endpoint.GetConnectionsOpen()) {
    m_endpoint.SetUnicodeIO(false);  // the command text is 8-bit
    // Connections that are already open are left alone; only closed ones are opened for the
    // command.
    if (!m_open) m_endpoint.SetConnectionsOpen(true);
  }
  // Runs also when an error leaves the command early, which is why the settings are restored here
  // and not after the call. Connections opened just for the command are closed again.
  ~ZeltrinSwitches() {
    m_endpoint.SetUnicodeIO(m_unicode);
    m_endpoint.SetConnectionsOpen(m_open);
  }
  // A copy would put the settings back a second time, possibly over a newer change.
  ZeltrinSwitches(const ZeltrinSwitches&) = delete;
  ZeltrinSwitches& operator=(const ZeltrinSwitches&) = delete;

private:
  // A reference, not an owner: the endpoint must outlive this object.
  IZeltrinEndpoint& m_endpoint;
  bool m_unicode;
  bool m_open;
};

void CheckAbort() {
  // Wait calls this before it starts and after each round of message handling, so a pressed Escape
  // ends a long wait with an error and not as a normal return.
  if (IsThreadAbortFlagSet()) RaiseAutomationError(kAutoErrAbort, "Escape key hit");
}

}  // namespace

void CKestoObject::SetPrefix(const std::string& prefix) {
  // The prefix always ends in exactly the separator it needs: " News " becomes "News::", and
  // "News::" stays as it is. An empty text gives "::".
  m_prefix = TrimBlanks(prefix);
  if (!EndsWith(m_prefix, "::")) m_prefix += "::";
}

std::string CKestoObject::QualifyNamespace(const std::string& name) const {
  // A name with "::" anywhere counts as complete. With the prefix "News::", "Score" becomes
  // "News::Score" while "Other::Score" is left alone.
  return name.find("::") != std::string::npos ? name : m_prefix + name;
}

// ---- scripting ----

void CKestoObject::SetStatus(const DispatchArgs&, const Variant& value) { GetAutomationHost().SetStatusText(value.Str()); }

Variant CKestoObject::GetActiveCanvas(const DispatchArgs&) {
  if (GetBoundCanvasView() == nullptr) return NoObject();
  // Each call makes a new proxy, so two answers are different objects even for the same canvas.
  // The Variant takes over the new object's reference.
  auto* canvas = new CActiveCanvasProxy();
  // The proxy gets a copy of this object's prefix as it is now, before the script can use it.
  canvas->SetApplicationPrefix(m_prefix);
  return Variant::AttachDispatch(canvas);
}

Variant CKestoObject::Wait(const DispatchArgs& args) {
  // The sign chooses the kind of wait: a positive count waits that many frames' time, 0 waits
  // until input is idle, and a negative one waits while the foreground window is in a modal loop.
  const int16_t frames = args.I2(0);
  IAutomationHost& host = GetAutomationHost();
  std::optional<double> rate = host.CanvasFrameRate();
  // Without a canvas there is no frame to wait for; a rate of 0 would make the wait endless.
  if (!rate || !(*rate > 0)) return {};
  CheckAbort();
  if (frames == 0) {
    host.WaitForInputIdle();
    return {};
  }
  IWaitClock& clock = GetWaitClock();
  if (frames > 0) {
    // Frames become milliseconds, cut to a whole number: 30 frames at a rate of 30 give 1000, and
    // 10 frames at 59.94 give 166.
    const auto wait = uint64_t(double(frames) * 1000.0 / *rate);
    const uint64_t deadline = clock.TickCount() + wait;
    // The time is slept in steps of 10 ms so that messages are handled and an abort is noticed in
    // between. A wait of 166 ms has 16 steps; one under 10 ms has none.
    for (uint64_t step = 0; step < wait / 10; ++step) {
      clock.Sleep(10);
      PumpPendingMessages();
      CheckAbort();
      // Handling messages can take longer than the step itself, so the clock, not the number of
      // steps, decides when the time is over.
      if (clock.TickCount() > deadline) return {};
    }
    uint64_t now = clock.TickCount();
    // Sleeps off what the whole steps left, such as the last 6 of 166 ms. The test comes first
    // because the unsigned difference would wrap round to a huge wait once the deadline has
    // passed.
    if (now < deadline) clock.Sleep(uint32_t(deadline - now));
    return {};
  }
  // From here on the count is negative and its size does not matter.
  host.WaitForInputIdle();
  clock.Sleep(0);
  // Taken once, before the loop: the wait follows this one window and ends when it leaves its
  // modal loop. With no window it ends at once.
  void* window = host.TakeForegroundWindow();
  while (window != nullptr && host.IsInModalLoop(window)) {
    PumpPendingMessages();
    CheckAbort();
    clock.Sleep(10);  // the dialog's own loop runs inside the pump; this only keeps the wait from spinning
  }
  return {};
}

Variant CKestoObject::ZltCommand(const DispatchArgs& args) {
  IZeltrinEndpoint* endpoint = GetZeltrinEndpoint();
  if (endpoint == nullptr) return Int(0);
  // Must stay a named local: it lives until the command's result has been taken and only then
  // restores the switches.
  ZeltrinSwitches switches(*endpoint);
  // The line end is added here, so scripts pass the command without one.
  return Int(endpoint->ExecuteCommand(args.Str(0) + "\r\n", 0, true));
}

int32_t CKestoObject::RunScriptText(const std::string& script) {
  IMacroHost* macros = GetMacroHost();
  // Without a macro engine nothing ran: say so rather than answer success.
  if (macros == nullptr) return int32_t(kAutoErrMacroNoEngine);
  // The two branches answer different things. With no macro running the script runs now and its
  // own result comes back; otherwise it is only posted, and 1 or 0 tells whether the posting was
  // accepted.
  if (!macros->IsMacroRunning()) return macros->RunMacroScript(script);
  return macros->PostMacroText(script) ? 1 : 0;
}

Variant CKestoObject::ExecuteMacro(const DispatchArgs& args) { return Int(RunScriptText(args.Str(0))); }

Variant CKestoObject::ExecuteEmbeddedMacro(const DispatchArgs&) {
  std::string script = GetAutomationHost().CurrentSceneOnReadMacro();
  // The missing script is reported as the returned number, not raised, so callers have to look at
  // the answer.
  if (script.empty()) return Int(int32_t(kAutoErrMacroDoesNotExist));
  return Int(RunScriptText(script));
}

// ---- extension ----

Variant CKestoObject::RegisterMenuItem(const DispatchArgs& args) {
  // The host takes the second script argument first and the first one second; keep the swap when
  // changing either side.
  return Int(GetAutomationHost().RegisterPluginMenuItem(args.Str(1), args.Str(0), args.Str(2)));
}

Variant CKestoObject::RegisterObject(const DispatchArgs& args) {
  // The answer is 0 whether or not there is a type manager, so it does not show that the type was
  // registered.
  if (CRegisteredObjectManager* types = GetAutomationHost().RegisteredObjects()) types->RegisterType(args.Str(0));
  return Int(0);
}

Variant CKestoObject::RegisterObjectEventHandler(const DispatchArgs& args) {
  IAutomationHost& host = GetAutomationHost();
  CRegisteredObjectManager* types = host.RegisteredObjects();
  if (types == nullptr) return Int(0);
  // The handler is registered together with the plugin being initialised at this moment, so
  // calling this later may tie it to a different plugin or to none. The event number is passed on
  // as 16 bits.
  return Int(types->AddEventHandler(args.Str(0), uint16_t(args.I4(1)), args.Str(2), host.PluginBeingInitialised()));
}

Variant CKestoObject::RegisterObjectProperty(const DispatchArgs& args) {
  // Parsed before the services are looked up, so a bad mask raises its error even when there is no
  // registry to add to.
  std::vector<std::string> typeNames = ParseObjectMask(args[4]);
  const std::string ns = QualifyNamespace(args.Str(0));
  // Written with its full namespace because this class has a member of the same name, which would
  // be found first.
  CCustomProperties* registry = ::kesto::GetCustomProperties();
  CRegisteredObjectManager* types = GetAutomationHost().RegisteredObjects();
  if (registry == nullptr || types == nullptr) return Int(0);
  // The fourth argument always arrives as text, so the property value starts out as a text Variant
  // whatever the type number in the third says.
  registry->AddProperty(ns, args.Str(1), args.I4(2), PropertyValue(Variant(args.Str(3))),
                        types->ResolveTypeNames(typeNames), args.Str(5), GetOpenScene());
  return Int(0);
}

Variant CKestoObject::RegisterObjectPropertyEditor(const DispatchArgs& args) {
  std::vector<std::string> typeNames = ParseObjectMask(args[2]);
  const std::string ns = QualifyNamespace(args.Str(0));
  CCustomProperties* registry = ::kesto::GetCustomProperties();
  CRegisteredObjectManager* types = GetAutomationHost().RegisteredObjects();
  if (registry == nullptr || types == nullptr) return Int(0);
  // The namespace is completed by the same rule as in RegisterObjectProperty, so a short name
  // given to both under one prefix leads to the same property.
  registry->AddEditor(ns, args.Str(1), types->ResolveTypeNames(typeNames));
  return Int(0);
}

Variant CKestoObject::GetCustomProperties(const DispatchArgs& args) {
  const CCustomProperties* registry = ::kesto::GetCustomProperties();
  const CRegisteredObjectManager* types = GetAutomationHost().RegisteredObjects();
  int32_t typeNumber = 0;
  // An unknown type name gives a null object, the same answer as a missing registry, and not an
  // error.
  if (!registry || !types || !types->LookupType(args.Str(0), &typeNumber)) return NoObject();
  return Variant::AttachDispatch(registry->CreatePropertiesObject(typeNumber));
}

Variant CKestoObject::GetNamespace(const DispatchArgs& args) {
  const CCustomProperties* registry = ::kesto::GetCustomProperties();
  IDispatch* ns = registry ? registry->GetNamespaceObject(args.I4(0)) : nullptr;
  // A null from the registry is turned into the null object, so scripts see one kind of "nothing"
  // for a missing registry and a missing namespace.
  return ns ? Variant::AttachDispatch(ns) : NoObject();
}

Variant CKestoObject::GetNamespaceCount(const DispatchArgs&) {
  CCustomProperties* registry = ::kesto::GetCustomProperties();
  return Int(registry ? registry->GetNamespaceCount() : 0);
}

Variant CKestoObject::GetFontNames(const DispatchArgs&) {
  std::string joined;
  for (const std::string& name : GetAutomationHost().FontNames()) {
    // The comma goes only between names, so unlike the list from GetComponents this one has no
    // comma at its end.
    if (!joined.empty()) joined += ",";
    joined += name;
  }
  return Variant(joined);
}

Variant CKestoObject::GetFontBar(const DispatchArgs&) {
  IDispatch* bar = MakeFontBarDispatch(GetFontDlgBar());
  // The dispatch object is made anew for each call; when none can be made the script gets a null
  // object.
  return bar ? Variant::AttachDispatch(bar) : NoObject();
}
Variant CKestoObject::GetPalettes(const DispatchArgs&) { return NoObject(); }
Variant CKestoObject::GetPreferences(const DispatchArgs&) { return NoObject(); }
// A GL object over the render device of the type asked for (1 the Quon board, 2 the window, -1 the
// calling thread's).
Variant CKestoObject::GL(const DispatchArgs& args) {
  auto* gl = new CWindowsGLProxy(args.I4(0));
  // The proxy has to be created before it is known whether the type asked for has a device.
  // Without one it is never attached to a Variant, so its reference must be released here or it
  // would leak.
  if (gl->Device() == nullptr) {
    gl->Release();
    return NoObject();
  }
  return Variant::AttachDispatch(gl);
}

Variant CKestoObject::Version(const DispatchArgs&) { return Variant::AttachDispatch(new CKestoVersion()); }

Variant CKestoObject::SetCGPlugin(const DispatchArgs& args) {
  GetAutomationHost().SetCGPlugin(args.Dispatch(0));
  return {};
}

Variant CKestoObject::XMLUpdate(const DispatchArgs& args) {
  SceneBuilderContext context;
  CMfcglView* view = GetBoundCanvasView();
  // Without a canvas the update still runs, with null document and view; whatever it does must
  // cope with that.
  context.document = view ? view->GetDocument() : nullptr;
  context.view = view;
  // The view is captured by value, as a pointer, so the callback does not depend on the local
  // variable. Without a view it adds nothing and returns null.
  context.addMovie = [view](const std::string& path) { return view ? AddMovieToCanvas(path, view) : nullptr; };
  context.channels = GetAutomationServices().ChannelManager();
  context.log = [](const std::string& line) {
    GetAutomationShell().WriteLog(line, "SceneBuilder", LOG_LEVEL_ROUTINE);
  };
  XmlUpdateResult result;
  const HRESULT code = GetScriptingHost().XMLUpdate(args.I4(0), args[1], context, &result);
  // Stored after each update, good or bad, so an earlier error does not linger. The text is moved
  // out, so the result must not be used for it afterwards.
  SetXmlError(result.status, std::move(result.text));
  // The script gets the call's HRESULT here, while the status inside the result is a separate
  // number, read through XMLError.
  return Int(code);
}

// Belongs to this object's last XMLUpdate; another application object keeps its own.
Variant CKestoObject::XMLError(const DispatchArgs&) { return Int(m_xmlErrorCode); }
Variant CKestoObject::XMLErrorString(const DispatchArgs&) { return Variant(m_xmlErrorText); }

// ---- the member table ----

namespace {

DispatchTable MakeApplicationTable() {
  using K = CKestoObject;
  // Each entry gives the script name, the argument types, the result type and the member called.
  // The types in braces must match what the member reads by index: RegisterObjectProperty lists
  // six and reads arguments 0 to 5. The numbers written beside the entries are their places in the
  // list, 1 to 106, so an entry put in the middle would shift all that follow; new ones belong at
  // the end.
  return MemberList<K>()
          .WriteOnly("Status", VT_BSTR, &K::SetStatus)                         // 1
          .ReadOnly("ActiveCanvas", VT_DISPATCH, &K::GetActiveCanvas)          // 2
          .Method("Wait", {VT_I2}, VT_EMPTY, &K::Wait)                          // 3
          .Method("Open", {VT_BSTR, VT_VARIANT}, VT_EMPTY, &K::Open)             // 4
          .Method("FileSelect", {VT_VARIANT, VT_VARIANT}, VT_BSTR, &K::FileSelect)  // 5
          .Method("Record", {}, VT_EMPTY, &K::Record)                          // 6
          .Method("Read", {VT_VARIANT, VT_VARIANT}, VT_EMPTY, &K::Read)        // 7
          .Method("ReadNext", {}, VT_EMPTY, &K::ReadNext)                      // 8
          .Method("ReadPrev", {}, VT_EMPTY, &K::ReadPrev)                      // 9
          .Method("FontKey", {VT_BSTR}, VT_EMPTY, &K::FontKey)                 // 10
          .Method("ColorKey", {VT_BSTR}, VT_BOOL, &K::ColorKey)                // 11
          .Method("ActivateFrame", {VT_BSTR}, VT_BOOL, &K::ActivateFrame)      // 12
          .Method("AltRecord", {}, VT_EMPTY, &K::AltRecord)                    // 13
          .Method("CtrlRecord", {VT_VARIANT, VT_VARIANT}, VT_BOOL, &K::CtrlRecord)  // 14
          .Method("ZltCommand", {VT_BSTR}, VT_I4, &K::ZltCommand)              // 15
          .Method("ExecuteMacro", {VT_BSTR}, VT_I4, &K::ExecuteMacro)          // 16
          .Method("ExecuteEmbeddedMacro", {}, VT_I4, &K::ExecuteEmbeddedMacro)  // 17
          .Method("RegisterMenuItem", {VT_BSTR, VT_BSTR, VT_BSTR}, VT_I4, &K::RegisterMenuItem)  // 18
          .Method("RegisterObject", {VT_BSTR}, VT_I4, &K::RegisterObject)                         // 19
          .Method("RegisterObjectEventHandler", {VT_BSTR, VT_I4, VT_BSTR}, VT_I4, &K::RegisterObjectEventHandler)
          .Method("RegisterObjectProperty", {VT_BSTR, VT_BSTR, VT_I4, VT_BSTR, VT_VARIANT, VT_BSTR}, VT_I4,
                  &K::RegisterObjectProperty)  // 21
          .Method("RegisterObjectPropertyEditor", {VT_BSTR, VT_BSTR, VT_VARIANT}, VT_I4,
                  &K::RegisterObjectPropertyEditor)  // 22
          .Method("UnregisterAll", {}, VT_I4, &K::UnregisterAll)  // 23
          .ReadOnly("Browsers", VT_DISPATCH, &K::Browsers)       // 24
          .ReadOnly("FontBrowser", VT_BSTR, &K::FontBrowser)     // 25
          .Method("SaveAs", {VT_VARIANT}, VT_EMPTY, &K::SaveAs)  // 26
          .Method("ShowInBrowser", {VT_BSTR}, VT_EMPTY, &K::ShowInBrowser)  // 27
          .Method("Image", {}, VT_DISPATCH, &K::Image)  // 28
          .Method("Plugins", {VT_VARIANT}, VT_DISPATCH, &K::Plugins)  // 29
          .Method("DrawList", {VT_VARIANT}, VT_EMPTY, &K::DrawList)  // 30
          .ReadOnlyWithArgument("CustomProperties", {VT_BSTR}, VT_DISPATCH, &K::GetCustomProperties)  // 31
          .ReadOnlyWithArgument("Namespace", {VT_I4}, VT_DISPATCH, &K::GetNamespace)                 // 32
          .Property("Message", VT_I4, &K::GetMessage, &K::SetMessage)  // 33
          .Property("MessagePath", VT_BSTR, &K::GetMessagePath, &K::SetMessagePath)  // 34
          .Method("MessageType", {VT_I4}, VT_I4, &K::MessageType)  // 35
          .Method("OpenPlaylist", {VT_BSTR}, VT_DISPATCH, &K::OpenPlaylist)  // 36
          .Method("ActivePlaylist", {}, VT_DISPATCH, &K::ActivePlaylist)  // 37
          .Method("CreatePlaylist", {}, VT_DISPATCH, &K::CreatePlaylist)  // 38
          .Method("CreateCustomPlaylist", {VT_BSTR, VT_BSTR, VT_VARIANT}, VT_DISPATCH, &K::CreateCustomPlaylist)  // 39
          .ReadOnly("FontNames", VT_BSTR, &K::GetFontNames)      // 40
          .ReadOnly("FontBar", VT_DISPATCH, &K::GetFontBar)      // 41
          .ReadOnly("Palettes", VT_DISPATCH, &K::GetPalettes)    // 42
          .Method("ReadMorvent", {VT_BSTR, VT_VARIANT}, VT_BOOL, &K::ReadMorvent)  // 43
          .Method("Version", {}, VT_DISPATCH, &K::Version)       // 44
          .Method("CloseWindow", {VT_BSTR}, VT_EMPTY, &K::CloseWindow)  // 45
          .ReadOnly("NamespaceCount", VT_I4, &K::GetNamespaceCount)  // 46
          .Method("MDIFrame", {VT_BSTR, VT_I4, VT_I4, VT_I4, VT_I4, VT_I4, VT_I4, VT_I4, VT_I4, VT_BSTR}, VT_I4,
                  &K::MDIFrame)  // 47
          .Method("MDIFrameControl", {VT_I4}, VT_DISPATCH, &K::MDIFrameControl)  // 48
          .Method("SaveSerialized", {VT_BSTR, VT_BSTR, VT_VARIANT, VT_VARIANT}, VT_BOOL, &K::SaveSerialized)  // 49
          .Method("GetSerialized", {VT_BSTR, VT_BSTR, VT_VARIANT, VT_VARIANT}, VT_BOOL, &K::GetSerialized)  // 50
          .Method("HasSerialized", {VT_BSTR, VT_BSTR}, VT_I4, &K::HasSerialized)  // 51
          .Method("GetRegistry", {VT_BSTR, VT_BSTR, VT_VARIANT}, VT_VARIANT, &K::GetRegistry)  // 52
          .Method("SetRegistry", {VT_BSTR, VT_BSTR, VT_VARIANT}, VT_EMPTY, &K::SetRegistry)  // 53
          .Property("ActiveFrameBuffer", VT_I4, &K::GetActiveFrameBuffer, &K::SetActiveFrameBuffer)  // 54
          .ReadOnly("FrameBuffers", VT_I4, &K::GetFrameBuffers)  // 55
          .Method("FrameBuffer", {VT_I4}, VT_DISPATCH, &K::FrameBuffer)  // 56
          .Method("FrameBufferScene", {VT_I4}, VT_DISPATCH, &K::FrameBufferScene)  // 57
          .WriteOnly("SetPropertyManager", VT_I4, &K::SetPropertyManager)  // 58
          .Method("TransferView", {VT_VARIANT}, VT_EMPTY, &K::TransferView)  // 59
          .Method("FrameBufferPlaying", {VT_I4}, VT_BOOL, &K::FrameBufferPlaying)  // 60
          .Method("WaitForNextFrame", {VT_I4}, VT_I4, &K::WaitForNextFrame)  // 61
          .Method("FrameBufferPlayingHw", {VT_I4}, VT_BOOL, &K::FrameBufferPlayingHw)  // 62
          .ReadOnly("PlayListPlaying", VT_BOOL, &K::GetPlayListPlaying)  // 63
          .Method("GetComponents", {VT_I4}, VT_BSTR, &K::GetComponents)  // 64
          .Method("SetupChannel", {VT_I4, VT_BSTR, VT_I4}, VT_BOOL, &K::SetupChannel)  // 65
          .Property("FileSaveAddsToBrowser", VT_BOOL, &K::GetFileSaveAddsToBrowser, &K::SetFileSaveAddsToBrowser)  // 66
          .Property("MessageGUID", VT_BSTR, &K::GetMessageGUID, &K::SetMessageGUID)  // 67
          .Method("GetMessageData", {VT_VARIANT}, VT_VARIANT, &K::GetMessageData)  // 68
          .Method("WriteMessageData", {VT_BSTR}, VT_BOOL, &K::WriteMessageData)  // 69
          .Method("SetMessageData", {VT_VARIANT}, VT_EMPTY, &K::SetMessageData)  // 70
          .Method("SetCGPlugin", {VT_DISPATCH}, VT_EMPTY, &K::SetCGPlugin)  // 71
          .Property("AdvancedMode", VT_BOOL, &K::GetAdvancedMode, &K::SetAdvancedMode)  // 72
          .Method("BasicModeSize", {VT_I4, VT_I4, VT_I4, VT_I4, VT_VARIANT}, VT_EMPTY, &K::BasicModeSize)  // 73
          .ReadOnly("StartUpStatus", VT_I4, &K::GetStartUpStatus)  // 74
          .Method("GL", {VT_I4}, VT_DISPATCH, &K::GL)  // 75
          .Property("LastCGRead", VT_VARIANT, &K::GetLastCGRead, &K::SetLastCGRead)  // 76
          .ReadOnly("AdvancedModeSave", VT_BOOL, &K::GetAdvancedModeSave)  // 77
          .WriteOnly("ClientHWND", VT_I4, &K::SetClientHWND)  // 78
          .Property("FrameRate", VT_R4, &K::GetFrameRate, &K::SetFrameRate)  // 79
          .Method("RunAdvancedMode", {VT_BSTR}, VT_EMPTY, &K::RunAdvancedMode)  // 80
          .Method("VideoCapture", {}, VT_DISPATCH, &K::VideoCapture)  // 81
          .Method("ConfigureHw", {VT_VARIANT}, VT_EMPTY, &K::ConfigureHw)  // 82
          .ReadOnly("Preferences", VT_DISPATCH, &K::GetPreferences)  // 83
          .Method("ExecuteSabrCommand", {VT_BSTR, VT_I4}, VT_BOOL, &K::ExecuteSabrCommand)  // 84
          .Method("TriggerGPI", {VT_I4}, VT_I4, &K::TriggerGPI)  // 85
          .Method("IsDeviceAvailable", {VT_BSTR}, VT_BOOL, &K::IsDeviceAvailable)  // 86
          .PropertyWithArgument("Properties", {VT_BSTR}, VT_VARIANT, &K::GetProperties, &K::SetProperties)  // 87
          .Method("InputLangChange", {VT_I4, VT_I4}, VT_I4, &K::InputLangChange)  // 88
          .Property("RTLMode", VT_BOOL, &K::GetRTLMode, &K::SetRTLMode)  // 89
          .Method("AcquirePlaylistCS", {VT_I4}, VT_BOOL, &K::AcquirePlaylistCS)  // 90
          .Method("ReleasePlaylistCS", {}, VT_I4, &K::ReleasePlaylistCS)  // 91
          .Method("GetPlaylistLock", {}, VT_I4, &K::GetPlaylistLock)  // 92
          .Method("GetNextIDForCS", {}, VT_I4, &K::GetNextIDForCS)  // 93
          .Property("LoggingMode", VT_BOOL, &K::GetLoggingMode, &K::SetLoggingMode)  // 94
          .Method("LogFile", {VT_VARIANT}, VT_BSTR, &K::LogFile)  // 95
          .Method("GetScene", {VT_I4}, VT_DISPATCH, &K::GetScene)  // 96
          .Method("XMLUpdate", {VT_I4, VT_VARIANT}, VT_I4, &K::XMLUpdate)  // 97
          .Method("XMLError", {}, VT_I4, &K::XMLError)                // 98
          .Method("XMLErrorString", {}, VT_BSTR, &K::XMLErrorString)  // 99
          .Method("OpenBrowser", {VT_VARIANT}, VT_BOOL, &K::OpenBrowser)  // 100
          .Method("GetProperty", {VT_BSTR}, VT_VARIANT, &K::GetProperty)  // 101
          .Method("SetProperty", {VT_BSTR, VT_VARIANT}, VT_EMPTY, &K::SetProperty)  // 102
          .Property("UnicodeOnly", VT_BOOL, &K::GetUnicodeOnly, &K::SetUnicodeOnly)  // 103
          .Property("ComplexScripting", VT_BOOL, &K::GetComplexScripting, &K::SetComplexScripting)  // 104
          .Property("DigitSubstitution", VT_BOOL, &K::GetDigitSubstitution, &K::SetDigitSubstitution)  // 105
          .Property("SupportEmbeddedCommands", VT_BOOL, &K::GetSupportEmbeddedCommands, &K::SetSupportEmbeddedCommands)  // 106
      .Build();
}

}  // namespace

const DispatchTable& CKestoObject::Table() const {
  // Built on the first call and then shared by all application objects. It holds member pointers
  // and no object state, and C++ guarantees that a local static is set up once even when threads
  // arrive together.
  static const DispatchTable table = MakeApplicationTable();
  return table;
}

void RegisterApplicationClass() {
  // Each creation gives a new object, so the prefix, the last CG read and the XML error are not
  // shared between scripts that create their own.
  auto make = []() -> IDispatch* { return new CKestoObject(); };
  // Both names lead to the same factory, so a script gets the same class with either of them.
  RegisterDispatchClass(kApplicationProgId, make);
  RegisterDispatchClass(kApplicationProgIdVersion, make);
}

void UnregisterApplicationClass() {
  // Both names have to be withdrawn, in step with the registration; one left behind would still
  // create objects.
  UnregisterDispatchClass(kApplicationProgId);
  UnregisterDispatchClass(kApplicationProgIdVersion);
}

}  // namespace kesto
