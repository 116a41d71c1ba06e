// The application object's members on plug-ins, windows, modes and settings: the plug-in objects,
// saving under a path, the HTML browser, the overlay shapes, the advanced mode and the canvas size, the
// text switches of the 2D engine, logging, named properties and the program's profile values.
//
// Work on documents and windows runs on the user-interface thread; a call from another thread hands it
// there.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "automation/ApplicationWindows.h"
#include "automation/AutomationErrors.h"
#include "automation/AutomationHost.h"
#include "automation/AutomationMessages.h"
#include "automation/AutomationShell.h"
#include "automation/BrowserObjects.h"
#include "automation/CanvasProxy.h"
#include "automation/DrawList.h"
#include "automation/ImageProxy.h"
#include "automation/KestoObject.h"
#include "canvas/MfcglView.h"
#include "control/ZltCmdProcess.h"
#include "control/ZltTemplateData.h"
#include "document/TimelineDoc.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/ITVElement.h"
#include "outside/velmar2dcg/MyElementObj.h"
#include "outside/velmar2dcg/Velmar2dCGWnd.h"
#include "outside/velmar2dcg/WordManager.h"
#include "platform/Logger.h"
#include "platform/Profile.h"
#include "platform/Registry.h"
#include "playlist/PlayListDisplay.h"
#include "playout/FrameBuffer.h"

namespace kesto {
namespace {

constexpr UINT kWindowWork = 1637;           // window work handed to the user-interface thread
constexpr UINT kEnableLogger = 41135;        // the main frame's "Enable Logger" command
constexpr UINT kInputLanguageMessage = 1622;  // the main window's input-language change
// Cap on either side of a raw canvas image. With 4 bytes a pixel it limits a picture to 16384 *
// 16384 * 4 = 1073741824 bytes.
constexpr int32_t kMaxRawImageSide = 16384;
constexpr const char* kZeltrinSettings = "Software\\Velmar\\Kesto\\Zltemulation";
constexpr const char* kEmbeddedCommands = "Support Embedded Commands";

IApplicationWindows* g_windows = nullptr;
// Answers while no windows object is set, so GetApplicationWindows can return a reference and its
// callers need no null test.
IApplicationWindows g_noWindows;
// Atomic because IsAdvancedMode reads it on the calling thread, without going through the
// user-interface thread.
std::atomic<bool> g_advancedMode{false};
// Set by the first SetClientHWND call, which makes later ones return at once;
// ResetAdvancedModeForTests clears it.
bool g_clientSet = false;

// The canvas view's stored size and pixel aspect, as BasicModeSize leaves them.
struct StoredCanvas {
  int32_t width = 0;
  int32_t height = 0;
  double pixelAspect = 0.0;
};
StoredCanvas g_storedCanvas;

Variant NoObject() { return Variant::Dispatch(nullptr); }

// Hands the work over and returns its result. Callers capture their locals by reference and read
// values back afterwards, so the work must have finished when this returns; a posted message in
// its place would leave those references dangling.
template <class Work>
LRESULT OnInterface(Work&& work) {
  return RunOnUserInterface(kWindowWork, [&]() -> LRESULT { return work(); });
}

std::string Lower(std::string text) {
  // std::tolower is defined for EOF and the values of unsigned char, so a plain negative char,
  // such as a byte of a UTF-8 letter, must not reach it.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  // Text made of blanks alone has no character to keep; without this return, substr would start at
  // npos and throw.
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// Decides in GetRegistry and SetRegistry whether a value is handled as a number. Other types, a
// double or a Boolean included, take the text path there.
bool IsSmallInteger(const Variant& value) { return value.Type() == VT_I2 || value.Type() == VT_I4; }

// Text such as "abc" fails the conversion and counts as 0, so callers cannot tell it from a real
// 0.
int32_t IntOrZero(const Variant& value) {
  Variant converted;
  return SUCCEEDED(VariantChangeType(converted, value, 0, VT_I4)) ? int32_t(converted.IntValue()) : 0;
}

std::string TextOrEmpty(const Variant& value) {
  Variant converted;
  return SUCCEEDED(VariantChangeType(converted, value, 0, VT_BSTR)) ? converted.Str() : std::string();
}

// A value that cannot be converted reads as false, so the setters treat it like a script's False.
bool BoolOf(const Variant& value) {
  Variant converted;
  return SUCCEEDED(VariantChangeType(converted, value, 0, VT_BOOL)) && converted.BoolValue() != VARIANT_FALSE;
}

// A section of the program's own profile: below the root, never a path that climbs out of it.
bool IsOwnSection(const std::string& section) {
  // Tested before the split, because a leading backslash would merely produce an empty first part,
  // which the loop below accepts.
  if (!section.empty() && (section.front() == '\\' || section.front() == '/')) return false;
  std::istringstream parts(section);
  for (std::string part; std::getline(parts, part, '\\');) {
    // Trimming first catches a part such as " .. " as well. Reports\..\Other fails at its second
    // part and Reports\Daily passes; an empty section has no parts and is accepted.
    const std::string name = Trimmed(part);
    if (name == "." || name == ".." || name.find('/') != std::string::npos) return false;
  }
  return true;
}

// The bytes of the DrawList argument: a byte array (or a reference to one), never more than it holds.
bool DrawListBytes(const Variant& value, std::vector<uint8_t>& out) {
  const Variant given = FollowReferences(value).Dereferenced();
  const SafeArray* array = given.ArrayValue();
  if (array == nullptr || array->Dimensions() != 1) return false;
  if (array->ElementType() == VT_UI1 || array->ElementType() == VT_I1) {
    if (array->ElementType() == VT_UI1) {
      out.assign(array->Bytes().begin(), array->Bytes().end());
      return true;
    }
  }
  // An array of integers: each element one 32-bit word (a script's Array(1, 10, 20, ...)).
  out.clear();
  for (size_t i = 0; i < array->TotalElements(); ++i) {
    Variant element;
    if (FAILED(array->GetAt(i, element))) return false;
    const Variant plain = FollowReferences(element).Dereferenced();
    Variant word;
    // One element that does not convert to a 32-bit integer fails the whole array. By then out may
    // hold the words of earlier elements, so a caller must use it only after a true result.
    if (FAILED(VariantChangeType(word, plain, 0, VT_I4))) return false;
    const auto bits = uint32_t(word.IntValue());
    // Low byte first: Array(1, 10) becomes 01 00 00 00 0A 00 00 00. The shift works on the
    // unsigned copy, so -1 simply gives four FF bytes.
    for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(bits >> shift));
  }
  return true;
}

// The main window's part, then the flag: the switch of AdvancedMode and RunAdvancedMode.
void SwitchToAdvancedMode() {
  OnInterface([] {
    GetApplicationWindows().ShowAdvancedMode();
    return LRESULT(0);
  });
  // The flag follows the window work, so a thread that sees it turn true through this path knows
  // ShowAdvancedMode has returned.
  g_advancedMode.store(true);
}

void LogPlugin(int level, const std::string& line) {
  if (AutomationLogging()) GetAutomationShell().WriteLog(line, "Plugin", level);
}

}  // namespace

// Keeps the bare pointer without owning it: the object must stay alive until another one, or null,
// is set here.
void SetApplicationWindows(IApplicationWindows* windows) { g_windows = windows; }
IApplicationWindows& GetApplicationWindows() { return g_windows ? *g_windows : g_noWindows; }
bool IsAdvancedMode() { return g_advancedMode.load(); }
void ClearAdvancedMode() { g_advancedMode.store(false); }
void ResetAdvancedModeForTests() {
  g_advancedMode.store(false);
  g_clientSet = false;
}

// Reads a file of two 32-bit words, width and height, followed by 4 bytes a pixel. *width and
// *height are written only on success, while *rgba may already be resized when the last read
// fails, so callers must go by the result.
bool ReadRawCanvasImage(const std::string& path, int32_t* width, int32_t* height, std::vector<uint8_t>* rgba) {
  std::error_code error;
  if (path.empty() || !std::filesystem::is_regular_file(path, error)) return false;
  const uint64_t length = std::filesystem::file_size(path, error);
  if (error || length < 8) return false;
  std::ifstream in(path, std::ios::binary);
  uint8_t head[8];
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
  auto word = [&](int at) {
    // Put together byte by byte, low byte first, so the result does not depend on the machine's
    // byte order: 80 07 00 00 gives 1920.
    return uint32_t(head[at]) | uint32_t(head[at + 1]) << 8 | uint32_t(head[at + 2]) << 16 | uint32_t(head[at + 3]) << 24;
  };
  const uint64_t w = word(0), h = word(4);
  if (w == 0 || h == 0 || w > uint64_t(kMaxRawImageSide) || h > uint64_t(kMaxRawImageSide)) return false;
  // The size must match exactly, computed in 64 bits: 1920 x 1080 needs 1920 * 1080 * 4 + 8 =
  // 8294408 bytes. The test comes before the resize, so the header cannot ask for more memory than
  // the file has data.
  if (length != w * h * 4 + 8) return false;
  rgba->resize(size_t(w * h * 4));
  if (!in.read(reinterpret_cast<char*>(rgba->data()), std::streamsize(rgba->size()))) return false;
  // Swaps the first and third byte of each pixel and leaves the other two: 10 20 30 FF becomes 30
  // 20 10 FF.
  for (size_t i = 0; i < rgba->size(); i += 4) std::swap((*rgba)[i], (*rgba)[i + 2]);
  *width = int32_t(w);
  *height = int32_t(h);
  return true;
}

// ---- plug-ins and further members ----

Variant CKestoObject::Plugins(const DispatchArgs& args) {
  const Variant key = FollowReferences(args[0]).Dereferenced();
  IApplicationWindows& windows = GetApplicationWindows();
  // A string asks for the plug-in of that name; another type, or no key, asks for the collection.
  // A null answer reaches the script as an object value holding nothing.
  IDispatch* object = key.Type() == VT_BSTR ? windows.MakePluginObject(key.Str()) : windows.MakePluginCollection();
  return object ? Variant::AttachDispatch(object) : NoObject();
}

Variant CKestoObject::SaveAs(const DispatchArgs& args) {
  const Variant given = FollowReferences(args[0]).Dereferenced();
  if (given.Type() != VT_BSTR) return {};
  std::string path = given.Str();
  // extension() includes its dot, so fewer than 2 characters means there is no real extension:
  // "show" becomes "show.kst", while "show.v2" stays as it is.
  if (std::filesystem::path(path).extension().string().size() < 2) path += ".kst";
  OnInterface([&] {
    CTimelineDoc* document = CTimelineDoc::GetActiveSceneDoc();
    if (document == nullptr) return LRESULT(0);
    document->SetPathName(path, false);
    // A failed save stops here, without the browser entry, the "Saved" status or the view update.
    // The script gets the same empty value either way.
    if (!document->OnSaveDocument(path)) return LRESULT(0);
    IAutomationFrame* frame = AutomationMainFrame();
    // HasPreferences is asked first, here and in the two FileSaveAddsToBrowser members, so the
    // preference is not requested from a frame that has none.
    if (frame != nullptr && frame->HasPreferences() && frame->GetPreferenceInt("AUTOBROWSERSAVE") != 0)
      GetApplicationWindows().AddSavedMessageToBrowser(path);
    GetAutomationHost().SetStatusText("Saved");
    document->UpdateAllViews(nullptr, 0, nullptr);
    return LRESULT(1);
  });
  return {};
}

Variant CKestoObject::ShowInBrowser(const DispatchArgs& args) {
  const std::string& address = args.Str(0);
  OnInterface([&] {
    GetApplicationWindows().ShowInBrowser(address);
    return LRESULT(0);
  });
  return {};
}

Variant CKestoObject::Browsers(const DispatchArgs&) { return Variant::AttachDispatch(new CBrowsersProxy()); }

Variant CKestoObject::FontBrowser(const DispatchArgs&) {
  std::string name;
  OnInterface([&] {
    name = GetApplicationWindows().BrowserFontDataSource();
    return LRESULT(0);
  });
  return Variant(name);
}

Variant CKestoObject::OpenBrowser(const DispatchArgs& args) {
  const Variant given = FollowReferences(args[0]).Dereferenced();
  // An argument that is not a string becomes an empty name, which is still passed on; the Boolean
  // result comes from the windows object.
  const std::string name = given.Type() == VT_BSTR ? given.Str() : std::string();
  const LRESULT opened = OnInterface([&] { return LRESULT(GetApplicationWindows().OpenBrowserOn(name) ? 1 : 0); });
  return Variant::Bool(opened != 0);
}

Variant CKestoObject::MDIFrame(const DispatchArgs& args) {
  int32_t handle = 0;
  OnInterface([&] {
    // The number returned here is what MDIFrameControl takes to reach the window's control. Both
    // calls pass m_prefix along with it.
    handle = GetApplicationWindows().OpenPluginWindow(args.Str(0), args.I4(1), args.I4(2), args.I4(3), args.I4(4),
                                                      args.I4(5), args.I4(6), args.I4(7), args.I4(8), args.Str(9),
                                                      m_prefix);
    return LRESULT(0);
  });
  return Variant(handle);
}

Variant CKestoObject::MDIFrameControl(const DispatchArgs& args) {
  const int32_t handle = args.I4(0);
  IDispatch* control = nullptr;
  OnInterface([&] {
    control = GetApplicationWindows().PluginWindowControl(handle, m_prefix);
    return LRESULT(0);
  });
  if (control == nullptr) return Variant::Dispatch(nullptr);
  return Variant::AttachDispatch(control);
}

Variant CKestoObject::Image(const DispatchArgs&) { return Variant::AttachDispatch(new CImageProxy()); }

Variant CKestoObject::DrawList(const DispatchArgs& args) {
  std::vector<uint8_t> bytes;
  // Decoding comes before the hand-over, so an argument that does not decode leaves the present
  // draw list untouched.
  if (!DrawListBytes(args[0], bytes)) return {};
  OnInterface([&] {
    CMfcglView* view = GetBoundCanvasView();
    CTimelineDoc* document = view ? view->GetDocument() : nullptr;
    if (document == nullptr) return LRESULT(0);
    const RECT client = view->ClientRect();
    // The new bytes replace the list as a whole, together with the canvas height in pixels and the
    // document's elements. The Invalidate after it requests the repaint that makes the change
    // visible.
    ReplaceDrawList(bytes, client.bottom - client.top, document->GetITVElementList());
    view->Invalidate();
    return LRESULT(1);
  });
  return {};
}

Variant CKestoObject::GetFileSaveAddsToBrowser(const DispatchArgs&) {
  IAutomationFrame* frame = AutomationMainFrame();
  return Variant::Bool(frame != nullptr && frame->HasPreferences() && frame->GetPreferenceInt("AUTOBROWSERSAVE") != 0);
}

void CKestoObject::SetFileSaveAddsToBrowser(const DispatchArgs&, const Variant& value) {
  IAutomationFrame* frame = AutomationMainFrame();
  if (frame != nullptr && frame->HasPreferences()) frame->SetPreferenceInt("AUTOBROWSERSAVE", BoolOf(value) ? 1 : 0);
}

// ---- modes and the canvas size ----

Variant CKestoObject::GetAdvancedMode(const DispatchArgs&) { return Variant::Bool(IsAdvancedMode()); }

void CKestoObject::SetAdvancedMode(const DispatchArgs&, const Variant& value) {
  // False has no effect here: once on, the mode is left through ClearAdvancedMode or the test
  // reset, not through this property.
  if (!BoolOf(value)) return;
  AutomationLog("Plugin", LOG_LEVEL_ROUTINE, "Advanced Mode invoked by %s", m_prefix.c_str());
  SwitchToAdvancedMode();
}

Variant CKestoObject::GetAdvancedModeSave(const DispatchArgs&) {
  return Variant::Bool(GetApplicationWindows().AdvancedModeSaveAnswer());
}

Variant CKestoObject::RunAdvancedMode(const DispatchArgs& args) {
  // The switch comes before the file is read, so the mode changes even when the path names no
  // usable picture; the work below then skips the image and just refreshes the view.
  SwitchToAdvancedMode();
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
  const bool pixels = ReadRawCanvasImage(args.Str(0), &width, &height, &rgba);
  const std::string path = args.Str(0);
  OnInterface([&] {
    CMfcglView* view = GetBoundCanvasView();
    CTimelineDoc* document = view ? view->GetDocument() : nullptr;
    if (document == nullptr) return LRESULT(0);
    if (pixels) {
      // Batching covers the hand-over of the image and ends before UpdateAllViews. The two calls
      // form a pair, so an early return added between them would leave batching on.
      document->SetUpdatesBatched(true, true);
      auto* image = new C2DObjectPrimitive();
      std::vector<uint32_t> words(size_t(width) * size_t(height));
      // SetImagePixels takes 32-bit words while the reader delivers bytes. The reader's size check
      // makes both buffers width * height * 4 bytes long, which this copy relies on.
      std::memcpy(words.data(), rgba.data(), rgba.size());
      image->SetImagePixels(words.data(), width, height, true);
      image->imagePath = path;
      document->SetHeld2DObject(image);
      document->SetUpdatesBatched(false, true);
      document->UpdateAllViews(nullptr, 0, nullptr);
      if (CFrameBuffer* channel = view->GetCurrentFrameBuffer()) channel->SetFieldMode(0);
    }
    document->SetUpdatesBatched(true, true);
    document->SetUpdatesBatched(false, true);
    view->Invalidate();
    return LRESULT(1);
  });
  return {};
}

Variant CKestoObject::BasicModeSize(const DispatchArgs& args) {
  const int32_t width = args.I4(0), height = args.I4(1);
  AutomationLog("Plugin", LOG_LEVEL_ROUTINE, "BasicModeSize set to (%d x %d) by %s", width, height, m_prefix.c_str());
  const Variant aspect = FollowReferences(args[4]).Dereferenced();
  IApplicationWindows& windows = GetApplicationWindows();
  OnInterface([&] {
    // The format changes only when it does not come from the channel and the aspect arrives as a
    // real number. An integer aspect such as 1, or none, leaves the format alone, but the new
    // width and height below still apply.
    if (!windows.CanvasFormatFromChannel() && (aspect.Type() == VT_R4 || aspect.Type() == VT_R8)) {
      // Keeps four decimals: 1.066667 is scaled to 10666.67, rounded to 10667 and stored as
      // 1.0667.
      const double rounded = std::round(aspect.RealValue() * 10000.0) / 10000.0;
      g_storedCanvas.pixelAspect = rounded;
      SetCanvasFormat(args.I4(2), args.I4(3), rounded, 0.0);
    }
    if (CMfcglView* view = GetBoundCanvasView()) view->Invalidate();
    windows.ResizeCanvasClient(width, height);
    g_storedCanvas.width = width;
    g_storedCanvas.height = height;
    return LRESULT(0);
  });
  return {};
}

Variant CKestoObject::InputLangChange(const DispatchArgs& args) {
  const int32_t word = args.I4(0), locale = args.I4(1);
  AutomationLog("Plugin", LOG_LEVEL_ROUTINE, "Kesto.InputLangChange called (%d, %X) => %s (%s)", word, unsigned(locale),
                "", "");
  // The keyboard layout belongs to the desktop session here; the main window follows the change itself.
  IAutomationFrame* frame = AutomationMainFrame();
  // Without a main window to ask, the script gets 0, the same answer as for a change the window
  // did not process.
  if (frame == nullptr || frame->GetHub() == nullptr) return Variant(int32_t(0));
  // Sent rather than posted, because the reply decides the result. The cast through uint32_t keeps
  // a negative word from being sign-extended where WPARAM is wider than 32 bits.
  const LRESULT reply =
      frame->GetHub()->Send(frame->GetReceiver(), kInputLanguageMessage, WPARAM(uint32_t(word)), LPARAM(locale));
  if (reply != 0) {
    LogPlugin(LOG_LEVEL_ROUTINE, "Kesto.InputLangChange Processed By Main Window");
    return Variant(int32_t(1));
  }
  LogPlugin(LOG_LEVEL_ROUTINE, "Kesto.InputLangChange Not Processed By Main Window");
  return Variant(int32_t(0));
}

void CKestoObject::SetClientHWND(const DispatchArgs&, const Variant& value) {
  // The first call wins whatever its value: the flag is set before the conversion, so a value that
  // turns into 0 counts too and later handles are ignored.
  if (g_clientSet) return;
  g_clientSet = true;
  const int32_t handle = IntOrZero(FollowReferences(value).Dereferenced());
  OnInterface([&] {
    GetApplicationWindows().SetAutomatedClient(handle);
    return LRESULT(0);
  });
}

// ---- the 2D engine's text switches ----

Variant CKestoObject::GetUnicodeOnly(const DispatchArgs&) { return Variant::Bool(CMyCharObj::M_bUnicodeOnly); }
void CKestoObject::SetUnicodeOnly(const DispatchArgs&, const Variant& value) {
  // A static member, so the switch holds for the whole program and not for one scene or script.
  // The windows object is told after the store, with the value now in force.
  CMyCharObj::M_bUnicodeOnly = BoolOf(value);
  GetApplicationWindows().TextSwitchChanged("UnicodeOnly", CMyCharObj::M_bUnicodeOnly);
}

Variant CKestoObject::GetComplexScripting(const DispatchArgs&) { return Variant::Bool(CWordManager::Enabled); }
void CKestoObject::SetComplexScripting(const DispatchArgs&, const Variant& value) {
  CWordManager::Enabled = BoolOf(value);
  GetApplicationWindows().TextSwitchChanged("ComplexScripting", CWordManager::Enabled);
}

Variant CKestoObject::GetDigitSubstitution(const DispatchArgs&) { return Variant::Bool(CWordManager::DigitSubstitute); }
void CKestoObject::SetDigitSubstitution(const DispatchArgs&, const Variant& value) {
  CWordManager::DigitSubstitute = BoolOf(value);
  GetApplicationWindows().TextSwitchChanged("DigitSubstitution", CWordManager::DigitSubstitute);
  // Switching off ends here and leaves ComplexScripting as it was. Switching on also forces
  // ComplexScripting on and reports that second change to the windows object.
  if (!CWordManager::DigitSubstitute) return;
  CWordManager::Enabled = true;
  GetApplicationWindows().TextSwitchChanged("ComplexScripting", true);
}

Variant CKestoObject::GetRTLMode(const DispatchArgs&) { return Variant::Bool(CVelmar2dCGWnd::M_bRightToLeft); }
void CKestoObject::SetRTLMode(const DispatchArgs&, const Variant& value) {
  CVelmar2dCGWnd::M_bRightToLeft = BoolOf(value);
  // Right-to-left mode brings CWordManager::Enabled with it; switching the mode off does not take
  // Enabled back.
  if (CVelmar2dCGWnd::M_bRightToLeft) CWordManager::Enabled = true;
}

// ---- logging ----

Variant CKestoObject::GetLoggingMode(const DispatchArgs&) { return Variant::Bool(GetAutomationShell().IsLogging()); }

void CKestoObject::SetLoggingMode(const DispatchArgs&, const Variant& value) {
  // The command below carries no on or off value, so it is sent only when the wanted state differs
  // from the present one.
  if (BoolOf(value) == GetAutomationShell().IsLogging()) return;
  OnInterface([] {
    if (IAutomationFrame* frame = AutomationMainFrame()) frame->RunCommand(kEnableLogger);
    return LRESULT(0);
  });
}

Variant CKestoObject::LogFile(const DispatchArgs& args) {
  // With logging off the script gets an empty string, and the windows object is not asked for a
  // name.
  if (!GetAutomationShell().IsLogging()) return Variant(std::string());
  const bool flag = OptionalBool(FollowReferences(args[0]).Dereferenced()) != 0;
  return Variant(GetApplicationWindows().LogFileName(flag));
}

// ---- settings ----

// The program-wide switch is the Zeltrin endpoint's, which reads it from the Zeltrin settings at
// start (on when none is stored) and which the settings dialog sets too.
Variant CKestoObject::GetSupportEmbeddedCommands(const DispatchArgs&) {
  return Variant::Bool(GetZltCmdProcess().IsSupportEmbeddedCommands());
}

void CKestoObject::SetSupportEmbeddedCommands(const DispatchArgs&, const Variant& value) {
  // Nonzero means on: a script's True converts to -1 and is stored as 1, while text that is not a
  // number gives 0 and switches the commands off.
  const int32_t on = IntOrZero(FollowReferences(value).Dereferenced());
  HKEY key = nullptr;
  // Storing is best effort. If the key cannot be opened, the running command processor is still
  // switched below, but the choice is not written.
  if (RegCreateKeyEx(HKEY_CURRENT_USER, kZeltrinSettings, &key) == LONG(ERROR_SUCCESS)) {
    RegSetDword(key, kEmbeddedCommands, on != 0 ? 1 : 0);  // as the Zeltrin settings dialog writes it
    RegCloseKey(key);
  }
  GetZltCmdProcess().SetSupportEmbeddedCommands(on != 0);
}

Variant CKestoObject::GetProperty(const DispatchArgs& args) {
  // Names are compared in lower case, so scripts may spell them in mixed case. A name that matches
  // neither test gives an empty value.
  const std::string key = Lower(args.Str(0));
  if (key == "tirel.modalsuppressor")
    return Variant(int32_t(GetApplicationWindows().IsModalSuppressorRunning() ? 1 : 0));
  if (key == "zlt.flexibletemplates") return Variant(int32_t(IsFlexibleTemplates() ? 1 : 0));
  return {};
}

Variant CKestoObject::SetProperty(const DispatchArgs& args) {
  const std::string key = Lower(args.Str(0));
  const Variant value = FollowReferences(args[1]).Dereferenced();
  // Without this return an empty name would fall through to the last branch and be stored as a
  // playlist setting.
  if (key.empty()) return {};
  if (key == "tirel.modalsuppressor") {
    const bool on = IntOrZero(value) != 0;
    OnInterface([&] {
      GetApplicationWindows().SetModalSuppressor(on);
      return LRESULT(0);
    });
  } else if (key == "zlt.flexibletemplates") {
    SetFlexibleTemplates(IntOrZero(value) != 0);
  } else if (key == "gpi.playlist.take.dwell") {
    SetPlaylistGpiTakeDwell(IntOrZero(value));
  } else {
    // Passes the name as the script spelled it; the lower-case key serves only the comparisons
    // above.
    SetPlaylistSetting(args.Str(0), value);
  }
  return {};
}

Variant CKestoObject::GetProperties(const DispatchArgs& args) { return GetProperty(args); }

void CKestoObject::SetProperties(const DispatchArgs& args, const Variant& value) {
  // A property assignment brings its value separately, so it is packed as the second argument and
  // both forms run through the same branches of SetProperty.
  DispatchArgs both({args[0], value});
  SetProperty(both);
}

Variant CKestoObject::GetRegistry(const DispatchArgs& args) {
  const std::string& section = args.Str(0);
  const std::string& key = args.Str(1);
  const Variant fallback = FollowReferences(args[2]).Dereferenced();
  // The type of the default picks the kind of entry: 5 reads a number, "5" reads text. A section
  // that IsOwnSection refuses answers with the default, as if nothing were stored.
  if (IsSmallInteger(fallback)) {
    const int32_t value = IsOwnSection(section) ? GetProfileInt(section, key, int32_t(fallback.IntValue()))
                                                : int32_t(fallback.IntValue());
    return Variant(value);
  }
  const std::string text = TextOrEmpty(fallback);
  return Variant(IsOwnSection(section) ? GetProfileString(section, key, text) : text);
}

Variant CKestoObject::SetRegistry(const DispatchArgs& args) {
  const std::string& section = args.Str(0);
  const std::string& key = args.Str(1);
  const Variant value = FollowReferences(args[2]).Dereferenced();
  // A refused section is dropped without an error, in line with GetRegistry, which answers it with
  // the default.
  if (!IsOwnSection(section)) return {};
  if (IsSmallInteger(value)) {
    WriteProfileInt(section, key, int32_t(value.IntValue()));
    return {};
  }
  // Everything but the two integer types is stored as text, so a double is written in its text
  // form; a value with no text form is written as an empty string.
  WriteProfileString(section, key, TextOrEmpty(value));
  return {};
}

}  // namespace kesto
