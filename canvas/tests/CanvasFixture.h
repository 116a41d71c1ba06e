/*
 * Surrounds a real document, channel and canvas view with fakes that a test steers and reads
 * through public fields. SetUp installs the process-wide hooks first (settings folder, message
 * hub, view host, channel factory), then makes the document, the channel, the window and the view,
 * and links them. TearDown removes the view while the rest still stands, and clears the hooks
 * last. The host, the macros and the selection write into one log, so a test can check the order
 * of calls across them. Many fakes answer from a preset field and append their arguments to a
 * list.
 */
#pragma once
// A scene document with its canvas view on a memory output channel, for the canvas and application
// tests: a headless GL context, the settings in a folder of the test's own, a caller-pumped message
// hub, and recording stand-ins for what surrounds the canvas (the view host, the macro recorder and
// the selection object). SetUp builds the document, the memory channel (channel 1, current) and the
// canvas's window; CreateCanvas() runs the window creation, InitialUpdate() the first update.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "canvas/ChildFrame.h"
#include "gl_resources/contexts/GLSurface.h"
#include "canvas/MfcglView.h"
#include "animation/RowTabDialogs.h"
#include "document/TimelineDoc.h"
#include "gl_resources/contexts/ContextServices.h"
#include "gl_resources/contexts/GLExtensions.h"
#include "outside/velmar2dcg/MyDisplayData.h"
#include "platform/MessageHub.h"
#include "platform/Registry.h"
#include "platform/Wgl.h"
#include "platform/testing/EglFixture.h"
#include "playout/FrameBufferMemory.h"
#include "playout/FrameBufferMgr.h"
#include "render_device/ThreadDeviceState.h"
#include "scene/Primitive.h"

namespace kesto::canvas_testing {

// Automation's reference count, as the recorder and the clients hold it.
class FakeDispatch : public IDispatch {
public:
  unsigned long AddRef() override { return ++references; }
  // Only counts. The object is a member of its owner and nothing is deleted at zero, so a test can
  // still read the count after the last release.
  unsigned long Release() override { return --references; }
  // No name resolves and Invoke refuses every member, so this object serves for identity and
  // reference counts, not for calls.
  HRESULT GetIDsOfNames(std::string_view, DISPID&) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID, WORD, std::span<const Variant>, Variant*, ExcepInfo*, uint32_t*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
  // Starts at one for the owner's own reference, so a balanced client leaves it at 1 and not at 0.
  unsigned long references = 1;
};

// The selection object: keeps the registered names (a later registration of an id replaces the
// first) and answers RecordCommand with the recorder's codes.
class FakeSelection : public ISelection {
public:
  // Answered for an id without a registered name; a recorded command answers 0.
  static constexpr uint32_t kNoName = 0xA001F20D;
  explicit FakeSelection(std::vector<std::string>* log) : log(log) {}
  // Writes to the log while being destroyed, so the log must outlive the selection.
  ~FakeSelection() override { Log("selection deleted"); }
  void SetTarget(CMfcglView* view) override {
    target = view;
    Log(view ? "selection target set" : "selection target cleared");
  }
  void RegisterCommandName(UINT id, const std::string& name) override {
    // Gets one entry a call, so an id registered twice appears twice here but only once in the
    // names.
    order.push_back(id);
    names[id] = name;
  }
  // Does not look at the recording flag, so the caller has to decide beforehand whether to record.
  // For an Execute line the state is ignored.
  uint32_t RecordCommand(int32_t id, int32_t toggle, int32_t state) override {
    auto it = names.find(UINT(id));
    if (it == names.end()) return kNoName;
    // With the name Save, toggle 1 and state 0 give ActiveCanvas.Selection.Toggle "Save", false;
    // toggle 0 gives ActiveCanvas.Selection.Execute("Save"). Both end in a carriage return and a
    // line feed.
    lines.push_back(toggle ? "ActiveCanvas.Selection.Toggle \"" + it->second + "\", " + (state ? "true" : "false") + "\r\n"
                           : "ActiveCanvas.Selection.Execute(\"" + it->second + "\")\r\n");
    return 0;
  }
  IDispatch* GetDispatch() override {
    // The reference is taken for the caller, who has to release it.
    dispatch.AddRef();
    return &dispatch;
  }
  CVirtualDispatchLink* GetLink() override { return &link; }
  // Only logs the call and leaves the reference count as it is.
  void ReleaseDispatch() override { Log("selection dispatch released"); }
  void Log(const std::string& text) {
    // A selection may be made without a log; its calls then go unrecorded.
    if (log) log->push_back(text);
  }

  std::vector<std::string>* log;
  CMfcglView* target = nullptr;
  std::vector<UINT> order;
  std::map<UINT, std::string> names;
  std::vector<std::string> lines;
  FakeDispatch dispatch;
  CVirtualDispatchLink link;
};

class FakeMacros : public ICanvasMacros {
public:
  explicit FakeMacros(std::vector<std::string>* log) : log(log) {}
  bool GetMacrosEnabled() const override { return enabled; }
  bool IsMacroRecording() const override { return recording; }
  void RegisterRecordingLink(CVirtualDispatchLink* link) override {
    links.push_back(link);
    log->push_back("link registered");
  }
  void UnregisterRecordingLink(CVirtualDispatchLink* link) override {
    // Removes every equal entry, so a link registered twice is gone after one call. An unknown
    // link changes nothing but is still logged.
    std::erase(links, link);
    log->push_back("link unregistered");
  }
  // Hands out the same object for any view and adds no reference, unlike the selection's
  // GetDispatch.
  IDispatch* EnableAutomation(CMfcglView*) override { return &viewDispatch; }
  std::unique_ptr<ISelection> CreateSelection() override {
    auto made = std::make_unique<FakeSelection>(log);
    // Keeps a plain pointer before the ownership moves to the caller. It is valid only while that
    // caller keeps the selection, and the next call overwrites it.
    selection = made.get();
    return made;
  }
  void BindCanvasProxies(CMfcglView* view) override {
    boundView = view;
    log->push_back(view ? "proxies bound" : "proxies unbound");
  }

  // Must be set before the first link or proxy call, which write to it without a check. The
  // fixture constructs the macros with null and points this at the host's log in SetUp.
  std::vector<std::string>* log;
  bool enabled = true;
  bool recording = false;
  std::vector<CVirtualDispatchLink*> links;
  void RecordMacroLine(const std::string& line) override { macroLines.push_back(line); }
  std::vector<std::string> macroLines;
  // The scene's own key echo held (0) and given back (1), in order.
  void GetProxyWithFlag(CSceneGraph*, int32_t flag) override { echoFlags.push_back(flag); }
  std::vector<int32_t> echoFlags;
  FakeSelection* selection = nullptr;  // owned by the view
  FakeDispatch viewDispatch;
  CMfcglView* boundView = nullptr;
};

class FakePlaylistWait : public IPlaylistWait {
public:
  // Both events are manual-reset and start unsignalled, so once a test sets one it satisfies any
  // number of waits until it is reset.
  FakePlaylistWait() : wait(CreateEventA(nullptr, TRUE, FALSE, nullptr)), stop(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  ~FakePlaylistWait() override {
    CloseHandle(wait);
    CloseHandle(stop);
  }
  HANDLE WaitEvent() const override { return wait; }
  HANDLE StopHandle() const override { return stop; }
  void PostNotice() override { ++notices; }
  HANDLE wait;
  HANDLE stop;
  int notices = 0;
};

// The application shell as the canvas sees it; logs the calls whose order matters.
class FakeViewHost : public ICanvasViewHost {
public:
  CTimelineDoc* GetActiveSceneDoc() override { return activeDocument; }
  bool IsSplashUp() const override { return splashUp; }
  void ShowSplashStatus(const std::string& text) override { splash.push_back(text); }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void RegisterTimeWindow(CMfcglView* view) override {
    timeWindow = view;
    log.push_back("time window registered");
  }
  void UnregisterTimeWindow(CMfcglView* view) override {
    // Cleared only when the leaving view is the registered one, so a view that closes late does
    // not remove another that registered after it.
    if (timeWindow == view) timeWindow = nullptr;
    log.push_back("time window unregistered");
  }
  void ClearPickBuffer() override { log.push_back("pick buffer cleared"); }
  bool HasMainFrame() const override { return mainFrame; }
  bool GetFullScreen2Mode() const override { return fullScreen2Mode; }
  int32_t GetCursorShape() const override { return cursorShape; }
  void CheckToolbarButton(UINT command, bool checked) override { checkedButtons[command] = checked; }
  void ClearStyleObjectPanel() override { log.push_back("style object panel cleared"); }
  void ReleaseZirnPanelMemory() override { log.push_back("zirn panel memory released"); }
  void SetTextCursorType(int32_t type) override { textCursorType = type; }
  void ClearCurrentFontData() override { log.push_back("current font data cleared"); }
  void* GetClockTimerDialog() override { return &clockTimerDialog; }
  // The composition window: it keeps the text it is given and types it into its view when fed.
  void* CreateImeWindow(CMfcglView* view) override {
    imeView = view;
    return &imeWindow;
  }
  void SetImeText(void*, const std::u16string& text) override { imeText = text; }
  // Needs CreateImeWindow first, which sets the view to type into. Each UTF-16 unit goes in as one
  // OnChar call, so a character outside the basic plane arrives as two. The text is kept
  // afterwards, so a second feed without ClearImeText types it again.
  void FeedImeText(void*, bool hide) override {
    // With no text nothing is typed, and neither the list of feeds nor the hidden flag changes.
    if (imeText.empty()) return;
    const int32_t mode = imeView->GetInputMode();
    // The characters are typed in input mode 4, and the mode found before is put back afterwards.
    imeView->SetInputMode(4);
    for (char16_t unit : imeText) imeView->OnChar(unit, 1, 0);
    imeView->SetInputMode(mode);
    imeFeeds.push_back(imeText);
    imeHidden = hide;
  }
  void ClearImeText(void*) override { imeText.clear(); }
  HCURSOR LoadCursor(CanvasCursor cursor) override {
    // Notes the request and then returns the base class's result, so the view gets the same cursor
    // as without the fake.
    cursors.push_back(cursor);
    return ICanvasViewHost::LoadCursor(cursor);
  }
  IPlaylistWait* GetPlaylistWait() override { return playlist; }
  ICanvasMacros* GetMacros() override { return macros; }
  std::vector<ICanvasCommandPlugin*> GetCommandPlugins() override { return plugins; }
  bool RouteToApplication(UINT id, int code, CCmdUI* cmd) override {
    // Without a handler set by the test the command counts as not taken; calling an empty
    // std::function would throw.
    return application ? application(id, code, cmd) : false;
  }
  bool RunCutEffectDialog(CFrameBuffer& channel, std::function<void()> store) override {
    // The channel is noted even when the dialog is answered with cancel; the store function runs
    // only on OK, and may be empty.
    cutEffectDialogs.push_back(&channel);
    if (!cutEffectDialogOk) return false;
    if (store) store();
    return true;
  }

  int32_t GetToolMode() const override { return toolMode; }
  int32_t GetCurrentMode() const override { return currentMode; }
  void SetCurrentMode(int32_t mode) override { currentMode = mode; }
  void SetStatusText(const std::string& text) override { statusTexts.push_back(text); }
  void ShowColouredStatus(const std::string& text, COLORREF colour) override {
    colouredStatus.push_back({text, colour});
  }
  void UpdateTimeDisplay(CMfcglView*, int32_t frame, bool playing) override { timeDisplays.push_back({frame, playing}); }
  void ActivateCanvasFrame() override { ++frameActivations; }
  bool IsHandledByPlugins(UINT message, UINT, POINT) override { return pluginTakes == message; }
  void SendStatusLine(const std::string& text) override { statusLines.push_back(text); }
  int32_t GetAltKeyCode(int32_t key) const override {
    auto it = altKeys.find(key);
    // An unlisted key answers -1.
    return it == altKeys.end() ? -1 : it->second;
  }
  void ShowRowShiftLock(bool locked) override { rowShiftLockShown.push_back(locked); }
  bool TakeSurfacePick(CPrimitive* element, int32_t surface) override {
    // A refused pick is not recorded, so the list holds only picks that were taken.
    if (!takesSurfacePicks) return false;
    surfacePicks.push_back({element, surface});
    return true;
  }
  bool GetFontBarGradient(bool face, int32_t number, AnchorInformation* anchors, int32_t* drawingCase) override {
    // On any other number the output arguments stay untouched. The drawing case comes back as 3
    // for the face and 5 otherwise, so a test can see which one the view asked for.
    if (number != gradientNumber) return false;
    *anchors = gradient;
    *drawingCase = face ? 3 : 5;
    return true;
  }
  bool IsOverstrike() const override { return overstrike; }
  void SetOverstrike(bool on) override {
    overstrike = on;
    overstrikeChanges.push_back(on);
  }
  void ShowStyleObject(CTimelineDoc*, CNode* node, bool refreshClockList) override {
    styleObjects.push_back({node, refreshClockList});
  }
  bool RunRowDialog(C2DRowDialog& dialog) override {
    // The row is noted before the edit callback runs, so the list shows what the canvas opened the
    // dialog on and not what the test changed.
    rowDialogs.push_back(dialog.GetRow());
    if (editRow) editRow(dialog);
    // With dialogOk off, OnOK is not called and nothing is applied. With it on, the dialog can
    // still refuse, and its answer is the result.
    return dialogOk && dialog.OnOK();
  }
  bool RunTabDialog(C2DTabDialog& dialog) override {
    tabDialogs.push_back({dialog.GetRow(), dialog.GetTab()});
    if (editTab) editTab(dialog);
    return dialogOk && dialog.OnOK();
  }
  UINT MapCharToKeyCode(UINT ch) const override {
    auto found = translation.find(ch);
    // A character without an entry stands for itself.
    return found == translation.end() ? ch : found->second;
  }
  void ShowTranslationPane(bool on) override { translationPanes.push_back(on); }
  void PostReadTypedNumber() override { ++typedNumberReads; }
  std::string GetKeyboardLanguage() const override { return keyboardLanguage; }
  bool SetToolbarButtonImage(UINT command, int32_t image) override {
    // Recorded even without a main frame; only the answer depends on it.
    toolbarImages.push_back({command, image});
    return mainFrame;
  }
  // Playout mode with each node's edit level, the template bar, the numeric entry and the focus.
  bool IsPlayoutMode() const override { return playoutMode; }
  int32_t GetPlayoutLevel(const CNode* node) const override {
    auto it = playoutLevels.find(node);
    // A node that is not listed has edit level 3.
    return it == playoutLevels.end() ? 3 : it->second;
  }
  bool IsTemplateBarVisible() const override { return templateBarShown; }
  bool RunNumericEntry(const std::string& title, int32_t minimum, int32_t maximum, int32_t* value) override {
    // The last value noted is the one the canvas offered, read before the answer overwrites it.
    numericEntries.push_back({title, minimum, maximum, *value});
    // An empty optional plays the part of cancel and leaves the caller's value alone. A set one is
    // handed back as it stands, without being held to the minimum and maximum.
    if (!numericEntryValue) return false;
    *value = *numericEntryValue;
    return true;
  }
  void SetCanvasFocus() override { ++focusRequests; }
  struct NumericEntry {
    std::string title;
    int32_t minimum, maximum, value;
  };
  bool playoutMode = false;
  std::map<const CNode*, int32_t> playoutLevels;
  bool templateBarShown = false;
  std::vector<NumericEntry> numericEntries;
  std::optional<int32_t> numericEntryValue;
  int focusRequests = 0;
  std::map<UINT, UINT> translation;
  std::vector<bool> translationPanes;
  int typedNumberReads = 0;
  std::string keyboardLanguage;
  std::vector<std::pair<UINT, int32_t>> toolbarImages;
  std::function<void(C2DRowDialog&)> editRow;
  std::function<void(C2DTabDialog&)> editTab;

  std::vector<std::string> statusLines;
  std::map<int32_t, int32_t> altKeys;
  std::vector<bool> rowShiftLockShown;
  bool overstrike = false;
  std::vector<bool> overstrikeChanges;
  std::vector<std::pair<CNode*, bool>> styleObjects;
  std::vector<int32_t> rowDialogs;
  std::vector<std::pair<int32_t, int32_t>> tabDialogs;
  bool dialogOk = true;

  int32_t toolMode = 0;
  int32_t currentMode = 0;
  UINT pluginTakes = 0;
  std::vector<std::string> statusTexts;
  std::vector<std::pair<std::string, COLORREF>> colouredStatus;
  std::vector<std::pair<int32_t, bool>> timeDisplays;
  int frameActivations = 0;
  std::vector<ICanvasCommandPlugin*> plugins;
  std::function<bool(UINT id, int code, CCmdUI* cmd)> application;
  // The channels the default transitions dialog was shown on; OK answers it.
  std::vector<CFrameBuffer*> cutEffectDialogs;
  bool cutEffectDialogOk = false;

  // The fixture leaves this null; a test that needs an active document sets it.
  CTimelineDoc* activeDocument = nullptr;
  bool splashUp = false;
  bool mainFrame = false;
  bool fullScreen2Mode = true;
  int32_t cursorShape = 1;
  int32_t textCursorType = -1;
  std::vector<std::string> splash;
  std::vector<std::string> messages;
  std::vector<std::string> log;
  std::map<UINT, bool> checkedButtons;
  std::vector<CanvasCursor> cursors;
  CMfcglView* timeWindow = nullptr;
  // Only the addresses of this and of imeWindow are used, as distinct handles that are not null.
  int clockTimerDialog = 0;
  int imeWindow = 0;
  bool takesSurfacePicks = false;
  std::vector<std::pair<CPrimitive*, int32_t>> surfacePicks;
  int32_t gradientNumber = -1;
  AnchorInformation gradient{};
  CMfcglView* imeView = nullptr;
  std::u16string imeText;
  std::vector<std::u16string> imeFeeds;
  bool imeHidden = false;
  IPlaylistWait* playlist = nullptr;
  ICanvasMacros* macros = nullptr;

  // The focus, the automation flags and the automation server's clients (the events they were sent).
  bool CanvasHasFocus() const override { return hasFocus; }
  bool IsAutomationUi() const override { return automationUi; }
  bool IsDrivenByAutomationClient() const override { return automationDriven; }
  bool HasServerEventConnection() const override { return eventConnection; }
  HRESULT FireServerEvent(int32_t dispid, const std::vector<int32_t>& args) override {
    // Without a client the event is refused and not recorded, so the list holds only events that
    // were sent.
    if (!eventConnection) return E_NOTIMPL;
    serverEvents.push_back({dispid, args});
    return S_OK;
  }
  bool hasFocus = true;
  bool automationUi = false;
  bool automationDriven = false;
  bool eventConnection = false;
  std::vector<std::pair<int32_t, std::vector<int32_t>>> serverEvents;
};

// The canvas's window: a pbuffer surface of the client size.
class FakeViewWindow : public IViewWindow {
public:
  FakeViewWindow(int32_t width, int32_t height) : surface(width, height), client{0, 0, width, height} {
    surface.Resize(width, height);
  }
  bool Exists() const override { return exists; }
  RECT ClientRect() const override { return client; }
  void* AcquireDC() override { return surface.AcquireDC(); }
  void ReleaseDC(void* dc) override { surface.ReleaseDC(dc); }
  void Present() override { surface.Present(); }
  void Invalidate() override { ++invalidations; }
  ITextFramePainter* PictureLabelPainter() override { return pictureLabels; }

  CPbufferSurface surface;
  // ClientRect answers from this field and not from the surface, so a test that changes the size
  // has to change both to keep them in step.
  RECT client;
  // Set to false, this makes the window report itself as gone while the object stays valid, so a
  // test can try a view whose window no longer exists.
  bool exists = true;
  int invalidations = 0;
  ITextFramePainter* pictureLabels = nullptr;  // as a window surface's, when set
};

// Installed as the channel factory. It ignores the channel number it is given, so every channel
// made through it is a memory channel.
inline std::unique_ptr<CFrameBuffer> MakeMemoryChannel(int32_t, IChannelManager* manager) {
  return std::make_unique<CFrameBufferMemory>(manager, 8);
}

// Gives back the thread's GL state to the test's own context.
inline void ReleaseViewContexts() {
  kesto::wglMakeCurrent(nullptr, nullptr);
  kesto::render::ForgetThreadContext();
}

// The view type is a parameter so that a test can put in a derived view that records calls. The
// type needs a default constructor; CanvasFixture is the form with the plain view.
template <class View = CMfcglView>
class BasicCanvasFixture : public kesto::testing::EglTest {
protected:
  static constexpr int32_t kWidth = 160;
  static constexpr int32_t kHeight = 120;
  // The video format of the memory channel: progressive.
  static constexpr int32_t kProgressiveFormat = 0x20;

  void SetUp() override {
    EglTest::SetUp();
    m_pixelAspect = CMyDisplayData::M_dPixelAspect;
    // The format is shared by all elements, so a temporary one is enough to read it. It is read
    // before the document and the view exist, and TearDown puts it back.
    CPrimitive().GetVideoFormat(&m_raster);
    m_folder = std::filesystem::temp_directory_path() /
               ("kesto-canvas-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process id and test name keep parallel runs apart. The folder is emptied first because a run
    // that broke off could have left settings under the same name.
    std::filesystem::remove_all(m_folder);
    // A parameterised test's name contains a slash, as in AnswerNone/FrameCount, so the path can
    // be two levels deep and the parent has to be made too.
    std::filesystem::create_directories(m_folder);
    Registry::SetFolder(m_folder);
    SetMessageHub(&hub);
    // Linked before the view is made, since building and destroying a view already goes through
    // the macros and the selection.
    macros.log = &host.log;
    host.macros = &macros;
    canvas::SetViewHost(&host);
    // Set before the channel is created, so that CreateChannel builds a memory channel; the cast
    // below checks that it did.
    CFrameBufferMgr::SetChannelFactory(&MakeMemoryChannel);
    SetGLExtensionSource({});
    ASSERT_TRUE(RunGLDiscovery());
    document = std::make_unique<CTimelineDoc>();
    CFrameBufferMgr::ChannelPtr made =
        document->GetChannelManager()->CreateChannel(kBoardKindTarq, 0, nullptr, false);
    ASSERT_TRUE(made);
    memory = dynamic_cast<CFrameBufferMemory*>(made.get());
    ASSERT_TRUE(memory);
    ASSERT_TRUE(memory->SetVideoFormat(kProgressiveFormat));
    ASSERT_TRUE(memory->InitBoard(0, nullptr, false));
    window = std::make_unique<FakeViewWindow>(kWidth, kHeight);
    view = std::make_unique<View>();
    view->SetDocument(document.get());
    view->SetParentFrame(&frame);
    frame.SetActiveView(view.get());
    // The view needs both links: SetDocument lets it reach the document, and AddView lets the
    // document's notices reach it.
    document->AddView(view.get());
  }

  void TearDown() override {
    // The view's OnDestroy runs first, while its channel, document and window still exist. The
    // view then goes before the document it points to.
    DestroyCanvas();
    view.reset();
    document.reset();
    // Done before the window is released, so its surface is no longer current on this thread when
    // it is destroyed.
    ReleaseViewContexts();
    window.reset();
    CFrameBufferMgr::SetChannelFactory(nullptr);
    // The host and the hub are members of the fixture. Left installed, these process-wide pointers
    // would dangle once the test object is gone.
    canvas::SetViewHost(nullptr);
    SetMessageHub(nullptr);
    Registry::SetFolder({});
    std::filesystem::remove_all(m_folder);
    // A loaded picture publishes the canvas's raster as the video format of every element, and text
    // windows take the display's pixel aspect from it: both are the process's, and the next test starts
    // with those this one found (its text would otherwise be laid out narrower or wider).
    CPrimitive::KeepVideoFormat(m_raster);
    CMyDisplayData::M_dPixelAspect = m_pixelAspect;
    EglTest::TearDown();
  }

  // Window creation, with the channel bound to the canvas as the channel manager binds it.
  void CreateCanvas() {
    ASSERT_EQ(view->OnCreate(window.get()), 0);
    // Set only after OnCreate has answered 0, so a view whose creation failed never gets an
    // OnDestroy.
    m_created = true;
    view->AttachChannel(memory);
  }
  void InitialUpdate() {
    CreateCanvas();
    view->OnInitialUpdate();
  }
  void DestroyCanvas() {
    // GoogleTest calls TearDown even after a fatal failure in SetUp, so the view may be missing
    // here. The flag also lets a test destroy the canvas itself without TearDown doing it a second
    // time.
    if (!m_created || !view) return;
    view->OnDestroy();
    m_created = false;
  }

  // In this mode posted messages wait until the test or the code under test pumps them, so a test
  // decides when handlers run.
  QueueMessageHub hub{QueueMessageHub::Mode::CallerPumps};
  FakeViewHost host;
  FakeMacros macros{nullptr};
  std::unique_ptr<CTimelineDoc> document;
  CFrameBufferMemory* memory = nullptr;  // channel 1, owned by the document's channel manager
  CChildFrame frame;
  std::unique_ptr<FakeViewWindow> window;
  std::unique_ptr<View> view;

private:
  std::filesystem::path m_folder;
  bool m_created = false;
  SceneRaster m_raster;
  double m_pixelAspect = 1.0;
};

using CanvasFixture = BasicCanvasFixture<>;

}  // namespace kesto::canvas_testing
