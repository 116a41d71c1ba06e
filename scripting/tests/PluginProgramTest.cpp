// The running program with plug-ins in its "Plugins" folder: they load at start-up, hear the status
// texts, message boxes, channel frames and events while a scene plays, and are released at exit.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>

#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/Preferences.h"
#include "app/tests/RunningProgram.h"
#include "automation/KestoObject.h"
#include "control/ZltRequests.h"
#include "automation/ElementProxy.h"
#include "canvas/CanvasContextMenus.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "elements/CustomPrimitive.h"
#include "platform/MainFrameMessages.h"
#include "playout/ChannelHooks.h"
#include "scene/AnimParam.h"
#include "scene/KeyFrame.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "scripting/KestoPlugin.h"
#include "scripting/PluginEvents.h"
#include "scripting/ui/CustomMDIWindows.h"
#include "app/ui/MainWindow.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

constexpr int kPluginFrameWaitMs = 30000;

class PluginProgramTest : public testing::RunningProgramTest {
protected:
  void AddPlugin(const std::string& kind) {
    const std::filesystem::path folder = m_folder.Path() / "Plugins";
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms(0755));
    const std::filesystem::path target = folder / (kind + ".so");
    std::filesystem::copy_file(std::filesystem::path(KESTO_TEST_PLUGIN_DIR) / (kind + ".so"), target);
    std::filesystem::permissions(target, std::filesystem::perms(0755));
  }
  std::string PluginJournal(const std::string& progId) {
    CKestoPlugin* plugin = FindPluginByProgID(progId);
    if (plugin == nullptr) return "(no plug-in " + progId + ")";
    Variant text;
    plugin->CallNoArgs("Journal", VT_BSTR, &text);
    return text.Str();
  }
  static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
};

TEST_F(PluginProgramTest, ThePluginsFolderLoadsAtStartUpAndItsPluginsHearTheProgramUntilExit) {
  AddPlugin("two_classes");
  AddPlugin("event_only");
  StartProgram("kesto_plugin_program");
  CPluginList* list = GetPluginList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Count(), 3u);
  CKestoPlugin* first = FindPluginByProgID("Kesto.Test.First.1");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetRootObject()->GetPrefix(), "Kesto.Test.First.1::");

  // A status-bar text, and a message box before it shows.
  m_frame->SetStatusText("Plug-in check");
  EXPECT_TRUE(Has(PluginJournal("Kesto.Test.First.1"), "Status 2 Plug-in check\n"));
  m_prompt.Answer(IDNO);
  EXPECT_EQ(AskUser("Really?", "Kesto", MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_TRUE(Has(PluginJournal("Kesto.Test.Second.1"), "Status 1 Really?\n"));

  // The Zeltrin endpoint's lines and the channels' status texts come through the channel events.
  ASSERT_NE(ChannelServices::ChannelEvents(), nullptr);
  ChannelServices::ChannelEvents()->FireKestoStatus(kStatusZeltrin, "*");
  EXPECT_TRUE(Has(PluginJournal("Kesto.Test.First.1"), "Status 5 *\n"));

  // While the memory channel plays, its play thread reports every rendered frame (kind 4).
  auto request = std::make_unique<PlayRequest>();
  request->channel = 1;
  ASSERT_EQ(m_hub->Send(m_frame->GetReceiver(), msg::kChannelPlay, WPARAM(-1), 0, ParamBlock(std::move(request))), 1);
  MemoryOutput& output = *m_session->Output();
  ASSERT_TRUE(output.WaitForFrames(0, kPluginFrameWaitMs)) << "the channel did not play";
  // The empty scene plays one frame; the loop's end is reported as frame -1.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPluginFrameWaitMs);
  std::string journal = PluginJournal("Kesto.Test.First.1");
  while (!Has(journal, "Frame 1 -1 4 (other thread)\n") && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    journal = PluginJournal("Kesto.Test.First.1");
  }
  EXPECT_TRUE(Has(journal, "Frame 1 0 4 (other thread)\n")) << journal;
  EXPECT_TRUE(Has(journal, "Frame 1 -1 4 (other thread)\n")) << journal;
  EXPECT_TRUE(Has(journal, "EventEx 30 1 (other thread)\n")) << journal;
  // The play run's events reach the plug-in with KestoEvent only as numbers.
  EXPECT_TRUE(Has(PluginJournal("Kesto.Test.EventOnly.1"), "Event 30 (other thread)\n")) << PluginJournal("Kesto.Test.EventOnly.1");
  EXPECT_EQ(first->GetThreadMode(), 1);

  m_app->ExitInstance();
  EXPECT_EQ(list->Count(), 0u);
  m_app.reset();
}

TEST_F(PluginProgramTest, APluginHearsTheAddUpdateAndDestroyOfItsCustomElements) {
  AddPlugin("object_events");
  StartProgram("kesto_plugin_gadgets");
  ASSERT_NE(FindPluginByProgID("Kesto.Test.Gadgets.1"), nullptr);
  CTimelineDoc& document = Document();
  const size_t before = document.GetCustomObjects().GetSize();
  document.AddCustomObject(std::make_unique<CCustomPrimitive>("Gadget"));
  // An element of a type nobody registered raises nothing.
  document.AddCustomObject(std::make_unique<CCustomPrimitive>());
  CCustomPrimitive* gadget = document.GetCustomObject(int32_t(before));
  ASSERT_NE(gadget, nullptr);
  EXPECT_EQ(gadget->GetType(), 32);  // the plug-in's type is the first registered one
  EXPECT_EQ(document.GetCustomObject(int32_t(before + 1))->GetType(), 25);
  const std::string id = std::to_string(gadget->GetListId());
  EXPECT_EQ(PluginJournal("Kesto.Test.Gadgets.1"), "OnInitialize\nOnGadgetAdded Gadget " + id + " 5\n");

  // The element object's Update raises the update event; its Class and Properties work for scripts too.
  IDispatch* object = CreateElementProxy(-1, gadget, nullptr);
  ASSERT_NE(object, nullptr);
  DispatchPtr hold = DispatchPtr::Attach(object);
  auto get = [&](const char* name) {
    Variant out;
    EXPECT_EQ(InvokeByName(object, name, DISPATCH_PROPERTYGET, {}, &out), S_OK) << name;
    return out;
  };
  EXPECT_EQ(get("Class").Str(), "Gadget");
  EXPECT_EQ(get("Type").I4(), 5);
  EXPECT_EQ(get("ID").I4(), gadget->GetListId());
  Variant none;
  EXPECT_EQ(InvokeByName(object, "Update", DISPATCH_METHOD, {}, &none), S_OK);
  EXPECT_TRUE(Has(PluginJournal("Kesto.Test.Gadgets.1"), "OnGadgetUpdate Gadget " + id + " 5\n"));

  // A change of the canvas raster asks every custom element of the document to update itself once.
  auto updates = [&] {
    const std::string journal = PluginJournal("Kesto.Test.Gadgets.1");
    const std::string line = "OnGadgetUpdate Gadget " + id + " 5\n";
    size_t count = 0;
    for (size_t at = journal.find(line); at != std::string::npos; at = journal.find(line, at + line.size())) ++count;
    return count;
  };
  CMfcglView* canvas = m_session->Canvas();
  ASSERT_NE(canvas, nullptr);
  ASSERT_EQ(canvas->GetDocument(), &document);
  const size_t updatesBefore = updates();
  SceneRaster raster = canvas->GetDefaultRaster();
  raster.width += 16;
  EXPECT_TRUE(canvas->ApplyRaster(raster, false, true));
  EXPECT_EQ(updates(), updatesBefore + 1);
  canvas->ResetRaster(true);
  EXPECT_EQ(updates(), updatesBefore + 2);

  document.RemoveCustomObject(gadget->GetListId());
  EXPECT_TRUE(Has(PluginJournal("Kesto.Test.Gadgets.1"), "OnGadgetDestroyed Gadget " + id + " 5\n"))
      << PluginJournal("Kesto.Test.Gadgets.1");
}

// A plug-in's items registered under an object type's name join the right-button menu of such an
// object (and of no other) and run the plug-in's method with the item's text.
TEST_F(PluginProgramTest, ItemsForAnObjectTypeJoinThatObjectsMenuAndRunTheirMethod) {
  AddPlugin("object_menus");
  StartProgram("kesto_plugin_menus");
  ASSERT_NE(FindPluginByProgID("Kesto.Test.Menus.1"), nullptr);
  CMfcglView* canvas = m_session->Canvas();
  ASSERT_NE(canvas, nullptr);
  CNode* node = canvas->InsertObject(CWindow2D::kText);
  ASSERT_NE(node, nullptr);
  std::optional<CanvasMenu> menu = canvas->BuildTextWindowMenu(dynamic_cast<CWindow2D*>(node->GetPrimitive()), true);
  ASSERT_TRUE(menu.has_value());
  const CanvasMenuItem* spellOut = nullptr;
  bool trace = false;
  for (const CanvasMenuItem& item : menu->items) {
    if (item.text == "Spell Out") spellOut = &item;
    trace = trace || item.text == "Trace";
  }
  ASSERT_NE(spellOut, nullptr);
  EXPECT_FALSE(trace) << "the 2D images' item stays in their menu";
  EXPECT_GE(spellOut->id, UINT(kFirstPluginCommand));
  EXPECT_LE(spellOut->id, UINT(kLastPluginCommand));
  EXPECT_TRUE(m_app->OnPluginCommand(spellOut->id));
  EXPECT_TRUE(Has(PluginJournal("Kesto.Test.Menus.1"), "Menu Spell Out\n")) << PluginJournal("Kesto.Test.Menus.1");
}

TEST_F(PluginProgramTest, TheReadEventRunsTheCanvasScenesOnReadMacroWithNoPlugins) {
  StartProgram("kesto_plugin_onread");
  ASSERT_NE(GetPluginList(), nullptr);
  EXPECT_EQ(GetPluginList()->Count(), 0u);
  // The preference exists (off by default) and may be switched on.
  EXPECT_EQ(m_frame->GetPreferences()->GetInt("RUN EMBEDDED MACROS"), 0);
  ASSERT_TRUE(m_frame->GetPreferences()->SetInt("RUN EMBEDDED MACROS", 1));
  CSceneGraph* graph = Channel()->GetSceneGraph();
  ASSERT_NE(graph, nullptr);
  graph->SetOnReadMacro("Kesto.Status = \"onRead ran\"", false);
  const Variant channel(1);
  FireKestoEventEx(0, &channel, nullptr);
  EXPECT_EQ(m_shell->GetMainWindow()->statusBar()->currentMessage().toStdString(), "onRead ran");
  // Other events run nothing.
  m_frame->SetStatusText("before");
  FireKestoEventEx(4, &channel, nullptr);
  EXPECT_EQ(m_shell->GetMainWindow()->statusBar()->currentMessage().toStdString(), "before");
}


// Once the embedded macro has run, the canvas brings the scene's text windows up to date and every
// plug-in hears event 12 as a plain event.
TEST_F(PluginProgramTest, PluginsHearEvent12OnceTheOnReadMacroHasRun) {
  AddPlugin("status_reply");
  StartProgram("kesto_plugin_event12");
  ASSERT_NE(FindPluginByProgID("Kesto.Test.Reply.1"), nullptr);
  ASSERT_TRUE(m_frame->GetPreferences()->SetInt("RUN EMBEDDED MACROS", 1));
  CSceneGraph* graph = Channel()->GetSceneGraph();
  ASSERT_NE(graph, nullptr);
  const Variant channel(1);
  // Without a macro nothing is brought up to date.
  FireKestoEventEx(0, &channel, nullptr);
  EXPECT_FALSE(Has(PluginJournal("Kesto.Test.Reply.1"), "Event 12")) << PluginJournal("Kesto.Test.Reply.1");
  graph->SetOnReadMacro("Kesto.Status = \"onRead ran\"", false);
  FireKestoEventEx(0, &channel, nullptr);
  const std::string journal = PluginJournal("Kesto.Test.Reply.1");
  EXPECT_EQ(m_shell->GetMainWindow()->statusBar()->currentMessage().toStdString(), "onRead ran");
  EXPECT_TRUE(Has(journal, "\nEvent 12\n")) << journal;
  EXPECT_FALSE(Has(journal, "EventEx 12")) << journal;
}


// A transition that has run to its end on the output is told to every plug-in once; a plug-in that
// accepts the database-link offer keeps the program's own update from running.
TEST_F(PluginProgramTest, PluginsHearAFinishedTransitionOnceAndMayTakeTheDatabaseLinksOver) {
  AddPlugin("status_reply");
  StartProgram("kesto_plugin_notices");
  ASSERT_NE(FindPluginByProgID("Kesto.Test.Reply.1"), nullptr);
  CMfcglView* canvas = m_session->Canvas();
  CNode* node = canvas->InsertObject(CWindow2D::kText);
  ASSERT_NE(node, nullptr);
  auto* window = dynamic_cast<CWindow2D*>(node->GetPrimitive());
  ASSERT_NE(window, nullptr);
  CSceneGraph* graph = Document().GetCurrentChannel()->GetSceneGraph();
  // Something that moves for a second keeps the scene playing.
  auto* mover = new CNode(new CPrimitive, graph, true);
  mover->SetName("Mover");
  graph->AddNode(mover, nullptr, -1, true);
  mover->SetOutFrame(30, false, false);
  ASSERT_TRUE(mover->SetKey(XPosition, 0, 0.0, ModeDefault, true));
  ASSERT_TRUE(mover->SetKey(XPosition, 30, 1.0, ModeDefault, true));
  ASSERT_TRUE(graph->ActivateTransition(graph->GetDefaultTransitionName(), false));

  // The link names a source nobody could read: only the plug-in's answer counts.
  CLegacyRowBased::DBLink& link = window->Engine().DLObject().Elements().GetTextRegionPtr(0)->m_DBLink;
  link = {"Nowhere", "News", "Title", 1, 1};
  const std::u16string before = window->Engine().DLObject().GetWideText();
  ASSERT_TRUE(m_shell->GetMainWindow()->Commands().Execute(33515));
  const int32_t serial = graph->GetRecord() != nullptr ? graph->GetRecord()->GetSerial() : 0;
  EXPECT_TRUE(Has(PluginJournal("Kesto.Test.Reply.1"), "DBLink 1 " + std::to_string(serial) + "\n"))
      << PluginJournal("Kesto.Test.Reply.1");
  EXPECT_EQ(window->Engine().DLObject().GetWideText(), before);

  // The scene plays its second on the memory channel and ends.
  auto request = std::make_unique<PlayRequest>();
  request->channel = 1;
  ASSERT_EQ(m_hub->Send(m_frame->GetReceiver(), msg::kChannelPlay, WPARAM(-1), 0, ParamBlock(std::move(request))), 1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPluginFrameWaitMs);
  std::string journal = PluginJournal("Kesto.Test.Reply.1");
  while (!Has(journal, "Frame 1 -1 4") && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    journal = PluginJournal("Kesto.Test.Reply.1");
  }
  ASSERT_TRUE(Has(journal, "Frame 1 -1 4")) << "the play did not end: " << journal;
  size_t notices = 0;
  for (size_t at = journal.find("Transition 1 "); at != std::string::npos; at = journal.find("Transition 1 ", at + 1))
    ++notices;
  EXPECT_EQ(notices, 1u) << journal;
  EXPECT_TRUE(Has(journal, " Default 2")) << journal;
}

// Plug-in windows opened through the application object: one window per title, the client held between
// its limits while a side is dragged, and the hosted control reached only under the opener's prefix.
class PluginWindowProgramTest : public PluginProgramTest {
protected:
  static Variant Member(IDispatch* object, const char* name, std::vector<Variant> args = {}) {
    Variant result;
    ExcepInfo error;
    EXPECT_EQ(InvokeByName(object, name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, std::move(args), &result, &error),
              S_OK)
        << name << ": " << error.description;
    return result;
  }
  static int32_t Open(IDispatch* root, const char* title, std::array<int32_t, 8> numbers, const char* progId) {
    std::vector<Variant> args{Variant(title)};
    for (int32_t n : numbers) args.emplace_back(n);
    args.emplace_back(progId);
    return Member(root, "MDIFrame", std::move(args)).I4();
  }
  CCustomMDIFrame* Frame(int32_t handle) {
    for (QMdiSubWindow* window : m_shell->GetMainWindow()->DocumentArea()->subWindowList())
      if (auto* frame = dynamic_cast<CCustomMDIFrame*>(window); frame != nullptr && frame->Handle() == handle)
        return frame;
    return nullptr;
  }
  // Drags one side of the frame so that its client would be width x height; the client it gets.
  static QSize Drag(CCustomMDIFrame* frame, int side, int width, int height) {
    const QSize nonClient = frame->size() - frame->widget()->size();
    QRect rect = frame->geometry();
    rect.setSize(QSize(width, height) + nonClient);
    if (side == kSizeLeft) rect.moveRight(frame->geometry().right());
    frame->OnSizing(side, rect);
    frame->setGeometry(rect);
    return frame->widget()->size();
  }
};

TEST_F(PluginWindowProgramTest, AWindowPerTitleHeldBetweenItsLimitsWithItsControlForItsOpenerOnly) {
  AddPlugin("window_controls");
  StartProgram("kesto_plugin_window_program");
  DispatchPtr owner = DispatchPtr::Attach(new CKestoObject());
  static_cast<CKestoObject*>(owner.Get())->SetPrefix("Kesto.Test.Owner");
  DispatchPtr stranger = DispatchPtr::Attach(new CKestoObject());
  static_cast<CKestoObject*>(stranger.Get())->SetPrefix("Someone.Else");

  const int32_t panel = Open(owner.Get(), "Panel", {20, 30, 300, 150, 400, 300, 200, 100}, "kesto.test.panel.1");
  ASSERT_NE(panel, 0);
  EXPECT_EQ(Open(owner.Get(), "Panel", {0, 0, 50, 50, 60, 60, 10, 10}, "Kesto.Test.PlainPanel.1"), panel)
      << "the open window of the title is brought forward";
  int titled = 0;
  for (QMdiSubWindow* window : m_shell->GetMainWindow()->DocumentArea()->subWindowList())
    titled += window->windowTitle() == "Panel" ? 1 : 0;
  EXPECT_EQ(titled, 1);
  CCustomMDIFrame* frame = Frame(panel);
  ASSERT_NE(frame, nullptr);
  EXPECT_FALSE(frame->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(frame->pos(), QPoint(20, 30));
  EXPECT_EQ(frame->size(), QSize(300, 150)) << "the size given is the frame's";
  ASSERT_NE(frame->widget()->findChild<QWidget*>("TestPanel"), nullptr) << "the module's widget is hosted";

  // Dragging a side holds the client between the limits; the left edge moves, the right stays.
  struct Case {
    int side, width, height;
    QSize client;
  };
  for (const Case& c : {Case{kSizeLeft, 500, 150, {400, 150}}, Case{kSizeLeft, 100, 150, {200, 150}},
                        Case{kSizeBottomRight, 250, 400, {250, 300}}, Case{kSizeTopLeft, 350, 50, {350, 100}}}) {
    const int right = frame->geometry().right();
    EXPECT_EQ(Drag(frame, c.side, c.width, c.height), c.client) << c.side << " " << c.width << "x" << c.height;
    if (c.side == kSizeLeft) EXPECT_EQ(frame->geometry().right(), right);
  }
  // The workspace's own resizing is held too.
  frame->resize(frame->size() + QSize(600, 600));
  EXPECT_EQ(frame->widget()->size(), QSize(400, 300));

  // The control, with its own application object under the opener's prefix.
  Variant control = Member(owner.Get(), "MDIFrameControl", {Variant(panel)});
  ASSERT_NE(control.DispatchValue(), nullptr);
  EXPECT_EQ(Member(control.DispatchValue(), "HasKesto"), Variant::Bool(true));
  EXPECT_EQ(Member(control.DispatchValue(), "KestoGet", {Variant("StartUpStatus")}), Variant(3));
  EXPECT_EQ(Member(stranger.Get(), "MDIFrameControl", {Variant(panel)}), Variant::Dispatch(nullptr));
  EXPECT_EQ(Member(owner.Get(), "MDIFrameControl", {Variant(panel + 1)}), Variant::Dispatch(nullptr));

  // A control without "SetKesto" is hosted without an application object.
  const int32_t plain = Open(owner.Get(), "Plain", {0, 0, 100, 100, 500, 500, 0, 0}, "Kesto.Test.PlainPanel.1");
  ASSERT_NE(plain, 0);
  EXPECT_NE(plain, panel);
  Variant plainControl = Member(owner.Get(), "MDIFrameControl", {Variant(plain)});
  ASSERT_NE(plainControl.DispatchValue(), nullptr);
  EXPECT_EQ(Member(plainControl.DispatchValue(), "HasKesto"), Variant::Bool(false));

  // An unknown class leaves an empty window with the made document's limits; zero limits are limits.
  const int32_t empty = Open(owner.Get(), "Empty", {0, 0, 300, 300, 400, 400, 0, 0}, "No.Such.Control.1");
  ASSERT_NE(empty, 0);
  EXPECT_EQ(Drag(Frame(empty), kSizeBottomRight, 300, 300), QSize(100, 100));
  const int32_t zero = Open(owner.Get(), "Zero", {0, 0, 80, 80, 0, 0, 0, 0}, "Kesto.Test.PlainPanel.1");
  EXPECT_EQ(Frame(zero)->widget()->size(), QSize(0, 0));
  EXPECT_EQ(Drag(Frame(zero), kSizeBottomRight, 90, 90), QSize(0, 0));

  // A closed window is forgotten: its title opens a new one.
  Frame(plain)->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Member(owner.Get(), "MDIFrameControl", {Variant(plain)}), Variant::Dispatch(nullptr));
  EXPECT_NE(Open(owner.Get(), "Plain", {0, 0, 100, 100, 500, 500, 0, 0}, "Kesto.Test.PlainPanel.1"), plain);
}

}  // namespace
}  // namespace kesto
