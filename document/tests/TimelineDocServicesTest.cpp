// The document's text-window clipboard, selected-element and selected-window operations, object
// counters, custom objects, the erase family and the commands that reach them through the chain.
#include <gtest/gtest.h>

#include "platform/MessageHub.h"

#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "document/TimelineDoc.h"
#include "document/TimelineDocCommands.h"
#include "document/ToggleFile.h"
#include "document/UndoList.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/CustomPrimitive.h"
#include "outside/velmar2dcg/BitmapFontRecord.h"
#include "outside/velmar2dcg/Velmar2dCGWnd.h"
#include "platform/Clipboard.h"
#include "platform/CommandTarget.h"
#include "platform/InputState.h"
#include "platform/Prompt.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "scene/AnimParam.h"
#include "scene/ElementSelection.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

// Stands in for the application around the document: calls are logged or counted so a test can
// compare them afterwards, and preferences come from a map the test fills.
class ServicesHost : public ITimelineDocHost {
public:
  void RecordMacroLine(const std::string& line) override { lines.push_back(line); }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  // A name the test has not put in the map gives back the caller's fallback, so the document then
  // runs on the default it passed in.
  int32_t GetPreference(const std::string& name, int32_t fallback) const override {
    auto it = preferences.find(name);
    return it == preferences.end() ? fallback : it->second;
  }
  // Logs the switch and also stores it under PREVIEW_MODE, so a later GetPreference sees the new
  // state. Tests that write the map directly leave no entry in loops.
  void SetLoopPreference(bool on) override {
    loops.push_back(on);
    preferences["PREVIEW_MODE"] = on ? 1 : 0;
  }
  void StopAudioDevice() override { ++audioStops; }
  // The comma expression counts the call and then returns 0.
  int32_t StopClipServerPorts() override { return ++portStops, 0; }
  std::vector<std::string> lines, messages;
  std::map<std::string, int32_t> preferences;
  std::vector<bool> loops;
  int audioStops = 0, portStops = 0;
};

// The canvas as the channels see it: no context, a fixed client area.
class ServicesChannelView : public IChannelView {
public:
  bool IsCanvasView() const override { return true; }
  CGLContext* GetContext() override { return nullptr; }
  // Reports success although GetContext returns null, so code that checks this result carries on
  // without a real graphics context.
  bool MakeContextCurrent(bool) override { return true; }
  RECT ClientRect() const override { return RECT{0, 0, 720, 486}; }
};

// One object plays both the view and the canvas. Its methods mostly log their argument or bump a
// counter and change nothing in the scene, so a scene change seen by a test was made by the
// document itself.
class ServicesCanvas : public ITimelineView, public ITimelineCanvas {
public:
  // Null until a test sets withChannelView; the channel copy test at the end turns it on before it
  // creates channels.
  IChannelView* AsChannelView() override { return withChannelView ? &view : nullptr; }
  TimelineViewKind GetViewKind() const override { return TimelineViewKind::Canvas; }
  void OnUpdate(ITimelineView*, uint32_t hint, void*) override { hints.push_back(hint); }
  void RecordMacroCommand(uint32_t id) override { echoed.push_back(id); }
  void InvalidateView() override { ++invalidated; }
  // Logs the id and returns true, which tells the caller that the frame handled the command.
  bool RouteToFrame(uint32_t id) override { return routed.push_back(id), true; }
  void GoToFrame(int32_t frame) override { frames.push_back(frame); }
  void BeginTextEditUndo(CWindow2D* window) override { editUndo.push_back(window); }
  bool HasKeyboardFocus() const override { return focus; }
  void OnDeleteKey() override { ++deleteKeys; }
  // The two axes report different sizes, 30 vertical and 80 horizontal, so a mix-up of axes shows
  // in the aligned positions. The second extent stays 0 to keep the sums simple.
  bool GetWindowExtents(CNode*, int32_t, bool vertical, double& first, double& second) override {
    first = vertical ? 30 : 80;
    second = 0;
    return true;
  }
  std::vector<uint32_t> echoed, routed, hints;
  std::vector<int32_t> frames;
  std::vector<CWindow2D*> editUndo;
  int invalidated = 0, deleteKeys = 0;
  bool focus = false;
  bool withChannelView = false;
  ServicesChannelView view;
};

// Builds a fresh document for each test, with the recording canvas attached and fixed input and
// clipboard objects installed in the global slots. The helpers below put nodes into its scene and
// send commands.
class TimelineDocServicesTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The test's own thread is registered as the UI thread before the document is constructed,
    // because the document is driven from this thread throughout.
    CTimelineDoc::SetUIThreadId(std::this_thread::get_id());
    doc = std::make_unique<CTimelineDoc>(&host);
    doc->AddView(&canvas);
    SetInputState(&keys);
    SetClipboard(&clipboard);
  }
  // The global slots are emptied first, since they point at members that die with the fixture. The
  // document goes while the host and canvas it was given still exist. gtest also runs this after a
  // failed ASSERT, so the next test starts with clean slots.
  void TearDown() override {
    SetInputState(nullptr);
    SetClipboard(nullptr);
    SetPrompt(nullptr);
    doc.reset();
  }
  // Asks the document again on every call. An erase may replace the scene record, so a reference
  // kept across one could be stale.
  CSceneGraph& Scene() { return *doc->GetSceneGraph(); }
  // Without an element the node gets a plain CPrimitive. Tests keep the returned pointer for
  // lookups and do not delete it.
  CNode* Add(const std::string& name, CPrimitive* element = nullptr) {
    auto* node = new CNode(element ? element : new CPrimitive(), &Scene(), true);
    node->SetName(name);
    Scene().AddNode(node, nullptr, -1, true);
    return node;
  }
  // A text window of two rows, all of its text selected and current.
  CWindow2D* AddSelectedWindow(const std::string& name, CNode** node = nullptr) {
    // The text is set after the window has been placed in a node of the scene. SelectNodes then
    // replaces whatever selection a test had, so a test that wants several nodes selected must
    // select them again after this call.
    auto* window = new CWindow2D();
    CNode* added = Add(name, window);
    window->Engine().DLObject().SetWideText(u"AB\rCD");
    window->Engine().DLObject().SelAll();
    doc->SelectNodes({added}, nullptr);
    doc->SetCurrentNode(added, nullptr);
    if (node) *node = added;
    return window;
  }
  // Passing null to GetNextNode starts the walk, and a null result ends it. Tests compare the
  // count before and after an operation.
  int NodeCount() {
    int count = 0;
    for (CNode* n = Scene().GetNextNode(nullptr); n; n = Scene().GetNextNode(n)) ++count;
    return count;
  }
  // The result tells whether the command target handled the id, not whether the command changed
  // anything.
  bool Run(CTimelineDocCommands& commands, UINT id) { return commands.OnCmdMsg(id, CN_COMMAND, nullptr); }
  // Sends the update query down the same path as a real command and reads the answer from the
  // state object; the return value of OnCmdMsg is not looked at.
  bool Enabled(CTimelineDocCommands& commands, UINT id) {
    CCmdUI state(id);
    commands.OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &state);
    return state.enabled;
  }

  ServicesHost host;
  ServicesCanvas canvas;
  FixedInputState keys;
  MemoryClipboard clipboard;
  // Declared last, so it would be destroyed before the host, canvas, keys and clipboard even
  // without the reset in TearDown.
  std::unique_ptr<CTimelineDoc> doc;
};

// A packed 24-bit picture of w x h, all grey.
std::vector<uint8_t> GreyDib(int w, int h) {
  // Rows of a DIB are padded to a multiple of four bytes. A width of 6 gives 18 bytes, rounded up
  // to 20; a width of 8 gives 24, which already fits.
  const size_t stride = (size_t(w) * 3 + 3) & ~size_t(3);
  // The whole buffer is filled with grey and the 40 header bytes are cleared afterwards, so the
  // pixels need no loop. A 6 x 6 picture takes 40 + 20 * 6 = 160 bytes.
  std::vector<uint8_t> dib(40 + stride * h, 0x80);
  auto put = [&](size_t at, uint32_t v) { std::memcpy(&dib[at], &v, 4); };
  std::memset(dib.data(), 0, 40);
  put(0, 40);
  put(4, uint32_t(w));
  put(8, uint32_t(h));
  // Planes and bit count are 16-bit little-endian fields. Writing the low byte is enough because
  // the header was zeroed above; the zeros left elsewhere also mean an uncompressed picture.
  dib[12] = 1;
  dib[14] = 24;
  return dib;
}

// ---- the text-window clipboard ----

TEST_F(TimelineDocServicesTest, CopyWithSelectedTextCopiesTextAndCutDeletesOnlyThatText) {
  CNode* node = nullptr;
  CWindow2D* window = AddSelectedWindow("Title", &node);
  // Both the node and its text are selected here. The text must win, so the node format has to be
  // absent from the clipboard.
  doc->CopySelection();
  EXPECT_FALSE(clipboard.IsFormatAvailable(CTimelineDoc::NodeClipboardFormat()));
  ASSERT_TRUE(clipboard.GetText().has_value());
  EXPECT_EQ(*clipboard.GetText(), "AB\nCD") << "rows end in line feeds on the clipboard";

  // Selects the text again so that the cut does not depend on what the copy left selected.
  window->Engine().DLObject().SelAll();
  doc->OnEditCut();
  EXPECT_TRUE(Scene().ContainsNode(node)) << "the window stays";
  EXPECT_EQ(window->Engine().DLObject().GetWideText(), u"");
  EXPECT_EQ(*clipboard.GetText(), "AB\nCD");
  // One entry over the copy and the cut together: the text change is announced to the canvas once,
  // for this window, instead of going to the document's undo list.
  EXPECT_EQ(canvas.editUndo, std::vector<CWindow2D*>{window});
  EXPECT_EQ(doc->GetUndoList()->UndoableCount(), 0u) << "no node was deleted";
}

TEST_F(TimelineDocServicesTest, DeleteWithSelectedTextKeepsTheWindowAndDeletesTheOthers) {
  CNode* windowNode = nullptr;
  CWindow2D* window = AddSelectedWindow("Title", &windowNode);
  CNode* plain = Add("Plain");
  CNode* later = Add("Later");
  // Selecting nodes leaves the character selection inside the window alone, so the window still
  // counts as one with selected text.
  doc->SelectNodes({windowNode, plain, later}, nullptr);
  // Three nodes are selected but the result is 2, because the window loses its text and is not
  // counted as a deleted node.
  EXPECT_EQ(doc->DeleteSelectedNodes(true), 2);
  EXPECT_TRUE(Scene().ContainsNode(windowNode));
  EXPECT_FALSE(Scene().ContainsNode(plain));
  EXPECT_FALSE(Scene().ContainsNode(later));
  EXPECT_EQ(window->Engine().DLObject().GetWideText(), u"");
  // The structural-edit mark must not stay set once the deletion is over.
  EXPECT_FALSE(doc->IsStructuralEdit());
}

TEST_F(TimelineDocServicesTest, PasteIntoATextWindowTakesTextOrAPictureAndNodesWin) {
  CWindow2D* window = AddSelectedWindow("Title");
  // The window stays the current node but starts empty and without selected text, so the text
  // after a paste is exactly what the paste put in.
  window->Engine().DLObject().ClearSelection();
  window->Engine().DLObject().SetWideText(u"");
  // The first three flags say what lies on the clipboard and textFlag is the second argument of
  // PasteSelection. The last two numbers are increases, not totals.
  struct Case {
    const char* name;
    bool text, picture, nodes, textFlag;
    std::u16string expectedText;
    size_t pictures;
    int addedNodes;
  };
  // The line end "\r\n" of the clipboard becomes a single "\r" in the window, and a picture
  // appears in the text as the object replacement character U+FFFC.
  const Case cases[] = {
      {"text alone", true, false, false, false, u"X\rY", 0, 0},
      {"picture alone", false, true, false, false, u"\uFFFC", 1, 0},
      {"picture wins without the text flag", true, true, false, false, u"\uFFFC", 1, 0},
      {"text flag takes the text", true, true, false, true, u"X\rY", 0, 0},
      {"nodes win over both", true, true, true, true, u"", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> nodes;
    // Node data is made by a real copy, and its bytes are taken before the clipboard is emptied
    // below. The window is then selected again, because the copy needed another current node and
    // the paste should be offered the window.
    if (c.nodes) {
      CNode* copied = Add("Copied");
      doc->SelectNodes({copied}, nullptr);
      doc->SetCurrentNode(copied, nullptr);
      ASSERT_TRUE(doc->CopySelectionToClipboard());
      nodes = *clipboard.GetData(CTimelineDoc::NodeClipboardFormat());
      doc->SelectNodes({window->GetNode()}, nullptr);
      doc->SetCurrentNode(window->GetNode(), nullptr);
    }
    clipboard.Empty();
    if (c.text) clipboard.SetText("X\r\nY");
    if (c.picture) clipboard.SetData(CF_DIB, GreyDib(8, 4));
    if (c.nodes) clipboard.SetData(CTimelineDoc::NodeClipboardFormat(), nodes);
    // Both counts are taken after the source node for the copy was added, so that node is not
    // mistaken for a pasted one. The picture count is compared as a difference because earlier
    // rows have already added entries.
    const size_t picturesBefore = window->m_ObjectTable.Count();
    const int before = NodeCount();
    doc->PasteSelection(false, c.textFlag);
    EXPECT_EQ(window->Engine().DLObject().GetWideText(), c.expectedText);
    EXPECT_EQ(window->m_ObjectTable.Count() - picturesBefore, c.pictures);
    EXPECT_EQ(NodeCount() - before, c.addedNodes);
    // Empties the window so the next row does not find text from this one.
    window->Engine().DLObject().SetWideText(u"");
  }
}

TEST_F(TimelineDocServicesTest, CopiedNodesTakeTheLastSelectedPictureAlong) {
  auto* image = new C2DObjectPrimitive();
  ASSERT_TRUE(image->SetImageFromDib(GreyDib(6, 6)));
  CNode* picture = Add("Picture", image);
  CNode* plain = Add("Plain");
  doc->SelectNodes({picture, plain}, nullptr);
  // The current node is the plain one. The picture must still reach the clipboard, so it is found
  // through the selection and not through the current node.
  doc->SetCurrentNode(plain, nullptr);
  doc->CopySelection();
  EXPECT_TRUE(clipboard.IsFormatAvailable(CTimelineDoc::NodeClipboardFormat()));
  EXPECT_TRUE(clipboard.IsFormatAvailable(CF_DIB));
}

TEST_F(TimelineDocServicesTest, DeleteGoesToTheCanvasWhenItHasTheFocus) {
  CNode* node = Add("A");
  doc->SelectNodes({node}, nullptr);
  // With the focus on the canvas the document hands the key over. This canvas merely counts it, so
  // the node survives; without focus the same call deletes the node.
  canvas.focus = true;
  doc->OnEditDelete();
  EXPECT_EQ(canvas.deleteKeys, 1);
  EXPECT_TRUE(Scene().ContainsNode(node));
  canvas.focus = false;
  doc->OnEditDelete();
  EXPECT_FALSE(Scene().ContainsNode(node));
}

// ---- selected elements and windows ----

TEST_F(TimelineDocServicesTest, FlagsGoToTheSelectedElementsForCodesUpTo36) {
  auto* selected = new CPrimitive();
  auto* other = new CPrimitive();
  CNode* a = Add("A", selected);
  Add("B", other);
  doc->SelectNodes({a}, nullptr);
  doc->ApplyToSelectedElements(30, true);
  EXPECT_EQ(selected->lockAspect, 1);
  EXPECT_EQ(other->lockAspect, 0);
  // The opposite of the present value is passed below, so a code that did get through would show
  // as a change.
  const int repeat = selected->textureUnits[0].repeat;
  doc->ApplyToSelectedElements(39, !repeat);  // beyond the codes the document hands on
  EXPECT_EQ(selected->textureUnits[0].repeat, repeat);
  EXPECT_GE(canvas.invalidated, 1);
}

// An element that hears of the selection.
class SelectionAwareElement : public CPrimitive, public IElementSelection {
public:
  explicit SelectionAwareElement(std::vector<std::string>& log, std::string name) : m_log(log), m_name(std::move(name)) {}
  bool OnSelectionGained() override { return m_log.push_back(m_name + " gained"), true; }
  bool OnSelectionLost() override { return m_log.push_back(m_name + " lost"), true; }

private:
  std::vector<std::string>& m_log;
  std::string m_name;
};

TEST_F(TimelineDocServicesTest, ElementsHearWhenTheyGainOrLoseTheSelection) {
  std::vector<std::string> log;
  CNode* a = Add("A", new SelectionAwareElement(log, "A"));
  CNode* b = Add("B", new SelectionAwareElement(log, "B"));
  doc->SelectNode(a, true, false, false, nullptr);
  // Selecting B replaces A. The log pins the order: A hears of its loss before B hears of its
  // gain, and neither is told twice.
  doc->SelectNode(b, true, false, false, nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"A gained", "A lost", "B gained"}));
}

TEST_F(TimelineDocServicesTest, AClickedMixerMovesTheCanvasToItsInFrame) {
  auto* mixer = new CPrimitive();
  mixer->typeId = TypeSDMixer;
  CNode* node = Add("Mix", mixer);
  node->SetInFrame(25, true);
  CNode* plain = Add("Plain");
  // 0x01 is the Windows virtual key of the left mouse button. With it down, the plain node moves
  // nothing and the mixer sends frame 25; with it up, the mixer sends nothing, which leaves a
  // single entry.
  keys.SetKeyDown(0x01, true);
  doc->AddToSelection(plain, nullptr);
  doc->AddToSelection(node, nullptr);
  keys.SetKeyDown(0x01, false);
  doc->AddToSelection(node, nullptr);
  EXPECT_EQ(canvas.frames, std::vector<int32_t>{25});
}

// An open mixer panel hears message 1191 with each SD mixer element the document selects, and only those.
TEST_F(TimelineDocServicesTest, SelectingAMixerElementTellsTheMixerPanel) {
  // The test never pumps the hub itself, so the message has to reach the handler without that.
  QueueMessageHub hub(QueueMessageHub::Mode::CallerPumps);
  SetMessageHub(&hub);
  const ReceiverId panel = hub.AddReceiver("Video Mixer Control");
  std::vector<LPARAM> heard;
  hub.SetHandler(panel, CTimelineDoc::kMsgShowMixerElement, [&](Message& m) {
    heard.push_back(m.lParam);
    return LRESULT(1);
  });
  auto* mixer = new CPrimitive();
  mixer->typeId = TypeSDMixer;
  CNode* node = Add("Mix", mixer);
  CNode* plain = Add("Plain");
  // Of the four selections in this test just one should be heard: here no panel is registered, the
  // next picks a plain element, the third is the match, and the last comes after the receiver was
  // set back to 0.
  doc->AddToSelection(node, nullptr);  // no panel yet
  CTimelineDoc::SetMixerPanelReceiver(panel);
  doc->AddToSelection(plain, nullptr);
  doc->AddToSelection(node, nullptr);
  CTimelineDoc::SetMixerPanelReceiver(0);
  doc->AddToSelection(node, nullptr);
  // The hub is a local of this test and TearDown does not clear its slot, so it must be detached
  // before it goes out of scope.
  SetMessageHub(nullptr);
  // The message carries the pointer to the element, not to its node.
  EXPECT_EQ(heard, std::vector<LPARAM>{reinterpret_cast<LPARAM>(mixer)});
}

TEST_F(TimelineDocServicesTest, SelectedWindowOperationsTouchTextWindowsOnly) {
  CNode* window = nullptr;
  AddSelectedWindow("Title", &window);
  CNode* plain = Add("Plain");
  doc->SelectNodes({window, plain}, nullptr);

  doc->SetKeyOnSelectedWindows(XPosition, 5, 2.5, nullptr);
  EXPECT_TRUE(window->GetKeyAt(XPosition, 5, nullptr, nullptr));
  EXPECT_FALSE(plain->GetKeyAt(XPosition, 5, nullptr, nullptr));
  // Cleared so that the two hints counted below come from the next call alone.
  canvas.hints.clear();
  doc->SetKeyOnSelectedWindows(kAnimParamCount, 5, 1.0, nullptr);  // no key, still announced
  EXPECT_EQ(canvas.hints.size(), 2u);

  // Aligned over the span 0 .. 50: the canvas reports a 30-high window, 80 wide.
  doc->AlignSelectedWindowsVertically(YPosition, 7, 0, 50);
  double value = 0;
  ASSERT_TRUE(window->GetParamValue(YPosition, &value, 7, 0));
  // The result matches the end of the span less the window's height: 50 - 30 = 20.
  EXPECT_DOUBLE_EQ(value, 20.0);
  doc->AlignSelectedWindowsHorizontally(XPosition, 7, 0, 50);
  ASSERT_TRUE(window->GetParamValue(XPosition, &value, 7, 0));
  // The same sum on the other axis gives 50 - 80 = -30. A window wider than the span ends up with
  // a negative position and is not clamped to 0.
  EXPECT_DOUBLE_EQ(value, -30.0);

  // Two nodes are selected but one is a text window, so the operation reports 1, and for the same
  // reason there are not several windows at the frame.
  EXPECT_EQ(doc->ForSelectedWindows(2), 1);
  EXPECT_FALSE(doc->HasSeveralWindowsAtFrame());
  CNode* second = nullptr;
  AddSelectedWindow("Second", &second);
  // Adding the second window selected it alone, so both are selected again here.
  doc->SelectNodes({window, second}, nullptr);
  EXPECT_TRUE(doc->HasSeveralWindowsAtFrame());
}

// ---- object counters and custom objects ----

TEST_F(TimelineDocServicesTest, ObjectCountersPerKindTravelWithTheMessage) {
  struct Case {
    int32_t kind;
    int16_t next;
  };
  // Counters start at 0 and are raised before they are returned, so the first number handed out is
  // 1.
  EXPECT_EQ(doc->NextObjectCounter(3), 1);
  EXPECT_EQ(doc->NextObjectCounter(3), 2);
  EXPECT_EQ(doc->NextObjectCounter(4), 1);
  EXPECT_EQ(doc->NextObjectCounter(5), 2) << "kind 5 counts with kind 4";
  EXPECT_EQ(doc->GetObjectCounter(4), 2);
  // Kind 8 lies past the last counter: asking for a number yields 0, and the setter below likewise
  // refuses a kind of -1.
  EXPECT_EQ(doc->NextObjectCounter(8), 0);
  EXPECT_FALSE(doc->SetObjectCounter(-1, 3));
  // The counter keeps 16 bits, so the call succeeds but 0x12345 is stored as 0x2345.
  EXPECT_TRUE(doc->SetObjectCounter(6, 0x12345));
  EXPECT_EQ(doc->GetObjectCounter(6), int16_t(0x2345));
  EXPECT_TRUE(doc->SetObjectCounter(7, 9));

  CToggleFile file;
  ASSERT_TRUE(doc->WriteToFile(file, false));
  // All eight counters are zeroed between writing and reading, so any other value found afterwards
  // came from the file. Kind 7 was 9 when written and stays 0, which shows it was not stored.
  for (int32_t kind = 0; kind < 8; ++kind) doc->SetObjectCounter(kind, 0);
  file.SeekToBegin();
  ASSERT_TRUE(doc->ReadFromFile(file, false));
  EXPECT_EQ(doc->GetObjectCounter(3), 2);
  EXPECT_EQ(doc->GetObjectCounter(4), 2);
  EXPECT_EQ(doc->GetObjectCounter(6), int16_t(0x2345));
  EXPECT_EQ(doc->GetObjectCounter(7), 0) << "the message keeps the first seven";
}

TEST_F(TimelineDocServicesTest, CustomObjectsAreFoundAndRemovedByIdentifier) {
  for (const char* type : {"CMix", "Hotspot", "Ticker"}) doc->AddCustomObject(std::make_unique<CCustomPrimitive>(type));
  EXPECT_EQ(doc->CountCustomObjects(), 3);
  ASSERT_NE(doc->GetCustomObject(1), nullptr);
  // The identifier is read from the object instead of assumed. GetCustomObject goes by position,
  // while FindCustomObject and RemoveCustomObject go by this identifier.
  const int32_t middle = doc->GetCustomObject(1)->GetListId();
  EXPECT_EQ(doc->FindCustomObject(middle)->GetObjectTypeName(), "Hotspot");
  doc->RemoveCustomObject(middle);
  EXPECT_EQ(doc->CountCustomObjects(), 2);
  EXPECT_EQ(doc->FindCustomObject(middle), nullptr);
  // Removal closes the gap: Ticker moves from position 2 to 1. That makes 2 out of range, and
  // positions out of range give null.
  EXPECT_EQ(doc->GetCustomObject(1)->GetObjectTypeName(), "Ticker");
  EXPECT_EQ(doc->GetCustomObject(-1), nullptr);
  EXPECT_EQ(doc->GetCustomObject(2), nullptr);
  doc->RemoveCustomObject(999);  // unknown: nothing changes
  EXPECT_EQ(doc->CountCustomObjects(), 2);
  doc->ClearCustomObjects();
  EXPECT_EQ(doc->CountCustomObjects(), 0);
}

// ---- the bitmap font of the style ----

TEST_F(TimelineDocServicesTest, BitmapFontIsHeldWithAShareAcrossASceneCloseAfterARead) {
  auto* font = new BitmapFontRecord("Pictures");
  doc->GetStyleEffects().SetBitmapFontPointer(font);
  std::strcpy(doc->GetStyleFont().lfFaceName, "Style Face");
  // Not just after a read: the style keeps its own font, which takes the style's face.
  doc->OnChannelSceneClosed(doc->GetActiveScene());
  // The close did not follow a read, so the document set no font aside. The share count stands at
  // 1, rises to 2 with the extra user, and must stay at 2 through both the release and the restore
  // that find nothing held.
  EXPECT_EQ(doc->GetHeldBitmapFont(), nullptr);
  EXPECT_EQ(doc->GetStyleEffects().GetBitmapFontPointer(), font);
  EXPECT_EQ(font->FaceName(), "Style Face");
  EXPECT_EQ(font->ShareCount(), 1);
  font->IncrementShareCount();  // a second user, so the record outlives what follows
  doc->ReleaseHeldBitmapFont(nullptr);
  EXPECT_EQ(font->ShareCount(), 2);
  doc->RestoreHeldBitmapFont();  // nothing held: nothing changes
  EXPECT_EQ(font->ShareCount(), 2);
  font->Release();
  font->Release();
}

// ---- erase ----

TEST_F(TimelineDocServicesTest, ClearSceneAsksOnlyWhenErasesAreConfirmed) {
  ScriptedPrompt prompt;
  SetPrompt(&prompt);
  // An answer of 0 means that no reply is scripted for the row, and asked is the number of
  // questions this row should add.
  struct Case {
    int32_t confirm;
    bool noQuestion;
    int answer;
    bool erased;
    size_t asked;
  };
  // With confirmation off nobody is asked. With it on, No keeps the scene and Yes clears it, while
  // noQuestion skips the prompt even though the preference is on.
  const Case cases[] = {{0, false, 0, true, 0}, {1, false, IDNO, false, 1}, {1, false, IDYES, true, 1},
                        {1, true, 0, true, 0}};
  // The prompt keeps its questions from row to row, so the expectation is a running total: 0, 1,
  // 2, 2.
  size_t asked = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "confirm " << c.confirm << " noQuestion " << c.noQuestion);
    Add("Kept?");
    host.preferences["CONFIRMONERASE"] = c.confirm;
    if (c.answer) prompt.Answer(c.answer);
    EXPECT_EQ(doc->ClearScene(c.noQuestion), c.erased);
    EXPECT_EQ(Scene().FindNodeByName("Kept?") == nullptr, c.erased);
    asked += c.asked;
    // Stops the test on a mismatch, so that back() below is not called on an empty list.
    ASSERT_EQ(prompt.Asked().size(), asked);
    if (c.asked) {
      EXPECT_EQ(prompt.Asked().back().text, "Clear scene of all objects?");
    }
    // The refused row leaves its node behind, so the channel is erased before the next row. This
    // erase must not ask anything itself, or the running total would no longer match.
    doc->EraseChannel(28);
  }
}

TEST_F(TimelineDocServicesTest, EraseSceneAndOutputsEcho) {
  Add("Gone");
  doc->EraseScene();
  EXPECT_EQ(Scene().FindNodeByName("Gone"), nullptr);
  doc->EraseByChoice(4, 0x14);
  doc->EraseActiveOutput();
  // Three calls give four lines, and the comparison fixes their order as well as their text.
  EXPECT_EQ(host.lines, (std::vector<std::string>{"ActiveCanvas.Scene.Erase(EraseScene)\r\n",
                                                  "ActiveCanvas.Scene.Erase(EraseAllOutput)\r\n",
                                                  "ActiveCanvas.Scene.Erase(EraseActiveOutput)\r\n",
                                                  "FrameBuffer(ActiveFrameBuffer).ClearClip\r\n"}));
  // Ports and audio are each stopped once over all three erases, not once per erase.
  EXPECT_EQ(host.portStops, 1);
  EXPECT_EQ(host.audioStops, 1);
}

TEST_F(TimelineDocServicesTest, AnEraseTakesTheUndoEventsOfWhatItErased) {
  CNode* a = Add("A");
  doc->SelectNodes({a}, nullptr);
  // The delete leaves one undo event that refers to the erased scene's content; erasing the scene
  // must drop it, as it could no longer be undone sensibly.
  doc->DeleteSelectedNodes(false);
  ASSERT_EQ(doc->GetUndoList()->UndoableCount(), 1u);
  doc->EraseByChoice(2, 0x14);
  EXPECT_EQ(doc->GetUndoList()->UndoableCount(), 0u);
  Add("B");
  doc->EraseByChoice(2, 28);  // the scene record itself goes
  EXPECT_EQ(doc->GetUndoList()->UndoableCount(), 0u);
  // After such an erase the document must still offer a scene graph, since callers use the result
  // of GetSceneGraph without a check.
  EXPECT_NE(doc->GetSceneGraph(), nullptr);
}

TEST_F(TimelineDocServicesTest, KeyFramesOfAllObjectsGoOnlyWithClearsOfPersistentElements) {
  Add("A");
  doc->KeyFrameObjects(false);
  ASSERT_EQ(doc->GetUndoList()->UndoableCount(), 1u);
  // Same event, two masks: 0x04 leaves it in the list and 0x08 removes it.
  doc->ResetUndoForScene(0x04, doc->GetSceneGraph());
  EXPECT_EQ(doc->GetUndoList()->UndoableCount(), 1u);
  doc->ResetUndoForScene(0x08, doc->GetSceneGraph());
  EXPECT_EQ(doc->GetUndoList()->UndoableCount(), 0u);
}

// ---- commands ----

TEST_F(TimelineDocServicesTest, TimePositionAndPasteCommandsRouteAndEcho) {
  // The command target gets a function instead of a pointer, so the document is looked up when the
  // function is called.
  CTimelineDocCommands commands([this] { return doc.get(); });
  for (UINT id : {doccmd::kStepForward, doccmd::kStepBackward, doccmd::kGoToBeginning, doccmd::kGoToEnd})
    ASSERT_TRUE(Run(commands, id));
  // The ids arrive in the order of the loop. All four are routed to the frame, but just the two
  // jumps are echoed to the macro, and audio is stopped once over the four.
  EXPECT_EQ(canvas.routed, (std::vector<uint32_t>{32907, 32911, 32910, 32908}));
  EXPECT_EQ(canvas.echoed, (std::vector<uint32_t>{32910, 32908}));
  EXPECT_EQ(host.audioStops, 1);

  canvas.echoed.clear();
  // The clipboard is still empty, yet the command counts as handled and is echoed. The two
  // commands after it are handled without an echo.
  ASSERT_TRUE(Run(commands, doccmd::kPaste));
  ASSERT_TRUE(Run(commands, doccmd::kPasteUnicodeKey));
  ASSERT_TRUE(Run(commands, doccmd::kNextFrameBuffer));  // the base channel does not step frame buffers
  EXPECT_EQ(canvas.echoed, std::vector<uint32_t>{doccmd::kPaste});

  // Pasting text needs a text window and text on the clipboard. The three checks add one condition
  // at a time: neither, the window alone, then both.
  EXPECT_FALSE(Enabled(commands, doccmd::kPasteUnicodeText));
  AddSelectedWindow("Title");
  EXPECT_FALSE(Enabled(commands, doccmd::kPasteUnicodeText));
  clipboard.SetText("words");
  EXPECT_TRUE(Enabled(commands, doccmd::kPasteUnicodeText));
  EXPECT_TRUE(Enabled(commands, doccmd::kPasteUnicodeKey));
  // Erasing needs a canvas, not the board control panel: every channel kind goes off air.
  EXPECT_TRUE(Enabled(commands, doccmd::kEraseAllOutputs)) << "no board control panel";
  EXPECT_TRUE(Enabled(commands, doccmd::kEraseActiveOutput)) << "no board control panel";
}

TEST_F(TimelineDocServicesTest, GroupAndUngroupEnableRules) {
  CTimelineDocCommands commands([this] { return doc.get(); });
  CNode* a = Add("A");
  CNode* b = Add("B");
  EXPECT_FALSE(Enabled(commands, doccmd::kGroup));
  EXPECT_FALSE(Enabled(commands, doccmd::kUngroup));
  doc->SelectNodes({a, b}, nullptr);
  EXPECT_TRUE(Enabled(commands, doccmd::kGroup));
  EXPECT_FALSE(Enabled(commands, doccmd::kUngroup)) << "two selected";
  doc->SelectNodes({a}, nullptr);
  EXPECT_FALSE(Enabled(commands, doccmd::kUngroup)) << "neither parent nor children";
  // Just a is selected at this point, so the group takes a and leaves b outside. That is what
  // gives the two different parents in the later check.
  CNode* group = doc->GroupSelected(doc->GetSceneGraph());
  ASSERT_NE(group, nullptr);
  doc->SelectNodes({group}, nullptr);
  EXPECT_TRUE(Enabled(commands, doccmd::kUngroup));
  doc->SelectNodes({a, b}, nullptr);
  EXPECT_FALSE(Enabled(commands, doccmd::kGroup)) << "different parents";
  auto* templateElement = new CPrimitive();
  templateElement->typeId = Type3DTemplate;
  CNode* templ = Add("Template", templateElement);
  doc->SelectNodes({group}, nullptr);
  // The first argument is the new parent, so the group now sits under the template. It still has a
  // child, and ungrouping must be refused because of the parent alone.
  ASSERT_TRUE(doc->MoveNodeToGroup(templ, group, nullptr));
  EXPECT_FALSE(Enabled(commands, doccmd::kUngroup)) << "its parent is a 3D template";
}

TEST_F(TimelineDocServicesTest, CopyToTheNextChannelRunsWithLoopingOff) {
  // Set before the channels are created, so that the document can get a channel view from the
  // canvas.
  canvas.withChannelView = true;
  for (int i = 0; i < 2; ++i)
    ASSERT_NE(doc->GetChannelManager()->CreateChannel(kBoardKindBase, 0, nullptr, false), nullptr);
  doc->SetActiveChannel(1, 1);
  // Written straight into the map, so it leaves no entry in loops and the log below holds just the
  // document's own switches.
  host.preferences["PREVIEW_MODE"] = 1;
  Add("Copied");
  doc->OnCopyToNextChannel();
  // Looping is turned off for the copy and back on afterwards, and the document ends on channel 1,
  // where it started. In the second run looping is already off, so the preference must not be
  // touched at all.
  EXPECT_EQ(host.loops, (std::vector<bool>{false, true}));
  EXPECT_EQ(doc->GetCurrentChannelNumber(), 1);
  host.loops.clear();
  host.preferences["PREVIEW_MODE"] = 0;
  doc->OnCopyToNextChannel();
  EXPECT_TRUE(host.loops.empty());
}

}  // namespace
}  // namespace kesto
