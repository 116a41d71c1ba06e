// The application object's message members in the running program: the kinds of message files by
// number, whole messages out and back in as data blocks (with their events, and bad blocks that
// change nothing), the block file, Read of the current number, Open's errors, and the file dialog.

#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/tests/RunningProgram.h"
#include "automation/ApplicationFiles.h"
#include "automation/AutomationClients.h"
#include "automation/KestoObject.h"
#include "automation/MessageData.h"
#include "canvas/MfcglView.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "scripting/KestoPlugin.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

// The connected automation clients as the program's events reach them: the event numbers, in order.
// Events come from the play threads too, so the list has a lock.
class EventRecorder : public IAutomationClients {
public:
  bool IsServing() const override { return true; }
  HRESULT Invoke(const char* method, const std::vector<Variant>& args) override {
    // The event number is the first argument, so an EventEx without arguments is passed over
    // before args[0] is read. Calls of other methods get S_OK too and leave no trace in the list.
    if (std::strcmp(method, "EventEx") != 0 || args.empty()) return S_OK;
    std::lock_guard guard(m_lock);
    m_events.push_back(args[0].I4());
    return S_OK;
  }
  // The events of a data block's load (3 loading, 4 loaded, 5 failed, 0 read), in order.
  std::vector<int32_t> LoadEvents() const {
    // Filters a copy under the lock, since a play thread may be adding events meanwhile. Other
    // event numbers stay in m_events but are left out here, so a recorded 3, 9, 4, 0 comes back as
    // 3, 4, 0 and can be compared exactly.
    std::lock_guard guard(m_lock);
    std::vector<int32_t> kept;
    for (int32_t event : m_events)
      if (event == 0 || event == 3 || event == 4 || event == 5) kept.push_back(event);
    return kept;
  }
  void Clear() {
    std::lock_guard guard(m_lock);
    m_events.clear();
  }

private:
  mutable std::mutex m_lock;
  std::vector<int32_t> m_events;
};

// The file dialog as a script's operator answers it.
class ScriptedFileDialog : public IFileDialogService {
public:
  std::optional<std::string> SelectFile(const FileDialogRequest& request) override {
    // The request is kept whether or not an answer is set, so the test can check afterwards what
    // was asked. The answer is not used up: it serves each further call until the test changes it,
    // and nullopt stands for no choice.
    asked.push_back(request);
    return answer;
  }
  std::optional<std::string> answer;
  std::vector<FileDialogRequest> asked;
};

// Turns a data block back into unsigned bytes; a variant without an array gives an empty vector.
// The elements are signed VT_I1 values, so the mask undoes the sign: -56 & 0xFF is 200.
std::vector<uint8_t> BytesOf(const Variant& block) {
  std::vector<uint8_t> bytes;
  const SafeArray* array = block.ArrayValue();
  if (array == nullptr) return bytes;
  for (size_t i = 0; i < array->TotalElements(); ++i) {
    Variant element;
    array->GetAt(i, element);
    bytes.push_back(uint8_t(element.IntValue() & 0xFF));
  }
  return bytes;
}

// The reverse of BytesOf: each byte is stored as a signed VT_I1 element, so 200 goes in as -56 and
// BytesOf reads 200 again.
Variant BlockOf(const std::vector<uint8_t>& bytes) {
  SafeArray array = SafeArray::Vector(VT_I1, uint32_t(bytes.size()));
  for (size_t i = 0; i < bytes.size(); ++i) array.PutAt(i, Variant::Integer(VT_I1, int8_t(bytes[i])));
  return Variant::Array(std::move(array));
}

class MessageDataProgramTest : public testing::RunningProgramTest {
protected:
  void SetUp() override {
    StartProgram("kesto-message-data");
    m_kesto = DispatchPtr::Attach(new CKestoObject());
    // Fetched after StartProgram, so what TearDown puts back is whatever the running program had
    // in place, not what stood there before the start.
    m_previousClients = GetAutomationClients();
    SetAutomationClients(&m_clients);
  }
  void TearDown() override {
    // The recorder is a member of this fixture, so the global pointer to it has to go before the
    // fixture does. The application object is released next, while the program is still up; the
    // base class ends the program last.
    SetAutomationClients(m_previousClients);
    m_kesto = DispatchPtr();
    testing::RunningProgramTest::TearDown();
  }

  // Adds a text node under the given name to the channel's present scene, the marker by which
  // HasNode later tells which message was loaded. Returns null when there is no scene or canvas,
  // or when the context or the engine window cannot be had, so callers assert on the result.
  CNode* AddText(const char* name) {
    CSceneGraph* graph = Channel()->GetSceneGraph();
    CMfcglView* canvas = m_session->Canvas();
    if (graph == nullptr || canvas == nullptr) return nullptr;
    // Taken before MakeCurrent, which would hide the earlier state. Both exits after MakeCurrent
    // hand it to ReleaseCurrent; a new exit has to do the same.
    const bool wasCurrent = canvas->GetWindowContext() != nullptr && canvas->GetWindowContext()->IsCurrent();
    if (!canvas->MakeCurrent()) return nullptr;
    auto* window = new CWindow2D(CWindow2D::kText);
    LOGFONTA font{};
    font.lfHeight = -48;
    std::strcpy(font.lfFaceName, "Arial");
    window->Engine().m_DefaultFont = font;
    if (!window->CreateEngineWindow(nullptr, 300, 100)) {
      // No node holds the window yet, so it is deleted here, and while the canvas context is still
      // current.
      delete window;
      canvas->ReleaseCurrent(wasCurrent);
      return nullptr;
    }
    window->Engine().DLObject().SetWideText(u"KESTO");
    auto* node = new CNode(window, graph, true);
    node->SetName(name);
    graph->AddNode(node, nullptr, -1, false);
    window->ResetTransformKeys();
    canvas->ReleaseCurrent(wasCurrent);
    return node;
  }

  // Asks the channel for its graph each time, as a load or PrepareNewScene may have changed it. A
  // channel without a graph also answers false.
  bool HasNode(const char* name) {
    CSceneGraph* graph = Channel()->GetSceneGraph();
    return graph != nullptr && graph->FindNodeByName(name) != nullptr;
  }

  // Invokes a member of the application object by name, as a script would. The HRESULT and the
  // error text go to m_last and m_lastError, which the next Call overwrites, so check them first.
  // Property reads and writes need their own flags.
  Variant Call(const char* name, std::vector<Variant> args = {}, WORD flags = DISPATCH_METHOD) {
    Variant result;
    ExcepInfo error;
    m_last = InvokeByName(m_kesto.Get(), name, flags, std::move(args), &result, &error);
    m_lastError = error.description;
    return result;
  }

  void WriteFile(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

  DispatchPtr m_kesto;
  EventRecorder m_clients;
  IAutomationClients* m_previousClients = nullptr;
  HRESULT m_last = S_OK;
  std::string m_lastError;
};

TEST_F(MessageDataProgramTest, MessageTypeTellsTheKindOfEachNumberedFile) {
  struct Case {
    int32_t number;
    std::vector<uint8_t> head;  // none: no file
    int32_t kind;
  };
  const std::vector<uint8_t> none;
  const Case cases[] = {
      {101, {0, 0, 0, 0, 9, 9}, 0},
      {102, {0x34, 0x12, 0x00, 0x12, 0}, 1},
      {103, {0x01, 0x00, 0x00, 0x27}, 2},
      {104, {'\'', 'M', '0', '1', '\r', '\n'}, 3},
      {105, {0, 0, 0x02, 0xC2, 1, 2}, 4},
      {106, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0}, 5},
      {107, {0x01, 0x00, 0x34, 0x12}, 6},
      {108, {0x0D, 0x00, 0x25, 0x05}, 7},
      {109, {0, 0, 0, 0x42, 7}, 8},
      {110, {0x02, 0x00, 0x9A, 0x02}, 9},
      {111, {0x01, 0x00, 0x00, 0x43}, -1},
      {112, {0x01, 0x02}, -1},  // short
      {113, none, -1},          // missing
  };
  for (const Case& c : cases) {
    // An empty head writes no file, so 113 asks about a number that has none. The other numbers
    // each get their own file, and no case can see another's bytes.
    if (!c.head.empty()) WriteFile(MessagePath(c.number), c.head);
    EXPECT_EQ(Call("MessageType", {Variant(c.number)}).I4(), c.kind) << c.number;
  }
}

// The steps build on each other: the block taken first is the reference for the cache checks, is
// later loaded into an emptied scene, and is then the source of the damaged blocks.
TEST_F(MessageDataProgramTest, WholeMessagesGoOutAsBlocksAndComeBackWithTheirEvents) {
  CNode* title = AddText("Title");
  ASSERT_NE(title, nullptr);
  const Variant first = Call("GetMessageData", {Variant::Missing()});
  ASSERT_EQ(m_last, S_OK);
  ASSERT_NE(first.ArrayValue(), nullptr);
  EXPECT_EQ(first.ArrayValue()->ElementType(), VT_I1);
  const std::vector<uint8_t> block = BytesOf(first);
  std::vector<uint8_t> message;
  ASSERT_TRUE(UnpackMessageData(block.data(), block.size(), message));
  // The cached copy: the same bytes again, and an edit shows only with refresh.
  EXPECT_EQ(BytesOf(Call("GetMessageData", {Variant::Missing()})), block);
  title->SetName("Renamed");
  EXPECT_EQ(BytesOf(Call("GetMessageData", {Variant::Bool(false)})), block);
  // This refreshed block carries the new name and is what the written file is compared with below.
  const std::vector<uint8_t> renamed = BytesOf(Call("GetMessageData", {Variant::Bool(true)}));
  EXPECT_NE(renamed, block);

  // The block file holds the length and the stream of the message as it stands.
  const std::filesystem::path file = m_folder.Path() / "renamed.kmd";
  EXPECT_NE(Call("WriteMessageData", {Variant(file.string())}).BoolValue(), VARIANT_FALSE);
  std::ifstream in(file, std::ios::binary);
  const std::vector<uint8_t> written{std::istreambuf_iterator<char>(in), {}};
  std::vector<uint8_t> fromFile, fromRenamed;
  ASSERT_TRUE(UnpackMessageData(written.data(), written.size(), fromFile));
  ASSERT_TRUE(UnpackMessageData(renamed.data(), renamed.size(), fromRenamed));
  // Compares the unpacked messages, not the packed blocks, so the check rests on the content and
  // not on both being packed into the same bytes.
  EXPECT_EQ(fromFile, fromRenamed);
  EXPECT_EQ(Call("WriteMessageData", {Variant((m_folder.Path() / "no-folder" / "x.kmd").string())}).BoolValue(),
            VARIANT_FALSE);

  // The first block back into the scene: the scene it was, with events 3, 4 and 0 in that order.
  Channel()->PrepareNewScene(20);
  // Without this check a leftover node could make the load below seem to work.
  ASSERT_FALSE(HasNode("Title"));
  m_clients.Clear();
  Call("SetMessageData", {first});
  ASSERT_EQ(m_last, S_OK) << m_lastError;
  EXPECT_TRUE(HasNode("Title"));
  // The block was taken before the rename, so the old name must come back and the new one must
  // not.
  EXPECT_FALSE(HasNode("Renamed"));
  EXPECT_EQ(m_clients.LoadEvents(), (std::vector<int32_t>{3, 4, 0}));

  // A cut, a lengthened and an over-cap block load nothing: the scene stays, no load begins.
  std::vector<uint8_t> cut(block.begin(), block.end() - 12);
  std::vector<uint8_t> lengthened = block;
  lengthened.insert(lengthened.end(), {1, 2, 3, 4});
  std::vector<uint8_t> overCap = block;
  // Only one byte changes, so this block is as long as the good one and has to be refused for what
  // it holds, not for its size.
  overCap[3] = 0x7F;
  // Looked up again because the earlier pointer belongs to the scene before PrepareNewScene. The
  // loop compares this address, not just the name, so a scene torn down and rebuilt with an equal
  // name would normally show.
  title = Channel()->GetSceneGraph()->FindNodeByName("Title");
  for (const auto& bad : {cut, lengthened, overCap, std::vector<uint8_t>{1, 2}}) {
    m_clients.Clear();
    Call("SetMessageData", {BlockOf(bad)});
    // A bad block is no script error: the call still returns S_OK, and only the unchanged scene
    // and the missing events tell that nothing was loaded.
    EXPECT_EQ(m_last, S_OK);
    EXPECT_EQ(Channel()->GetSceneGraph()->FindNodeByName("Title"), title) << bad.size() << " bytes";
    EXPECT_TRUE(m_clients.LoadEvents().empty()) << bad.size() << " bytes";
  }
  // An omitted argument does nothing; an empty one erases the scene.
  Call("SetMessageData", {Variant::Missing()});
  EXPECT_TRUE(HasNode("Title"));
  Call("SetMessageData", {Variant()});
  EXPECT_FALSE(HasNode("Title"));

  // The message GUID is the document's to keep.
  Call("MessageGUID", {Variant("{0D6C1F9E-2E44-4B1B-9C52-2A1D31E3A6B7}")}, DISPATCH_PROPERTYPUT);
  EXPECT_EQ(Call("MessageGUID", {}, DISPATCH_PROPERTYGET).Str(), "{0D6C1F9E-2E44-4B1B-9C52-2A1D31E3A6B7}");
}

TEST_F(MessageDataProgramTest, ReadTakesTheCurrentNumberAndOpenReportsWhatItCannotFind) {
  ASSERT_NE(AddText("Stored"), nullptr);
  ASSERT_TRUE(Document().OnSaveDocument(MessagePath(4242)));
  // Emptying the scene between the two saves gives the files different content: 4242 holds
  // "Stored" and 77 does not, so HasNode tells which one was read.
  Channel()->PrepareNewScene(20);
  ASSERT_TRUE(Document().OnSaveDocument(MessagePath(77)));
  ASSERT_FALSE(HasNode("Stored"));

  // A text names no message: the current number is read.
  Call("Message", {Variant(int32_t(4242))}, DISPATCH_PROPERTYPUT);
  EXPECT_EQ(Call("Message", {}, DISPATCH_PROPERTYGET).I4(), 4242);
  // Were the text "77" taken as a number, the message without text would load and "Stored" would
  // be missing.
  Call("Read", {Variant("77"), Variant::Missing()});
  ASSERT_EQ(m_last, S_OK) << m_lastError;
  EXPECT_TRUE(HasNode("Stored")) << "the named message was read, not the current one";
  // A number becomes the current one and is read: message 77 has no text.
  Call("Read", {Variant(int32_t(77)), Variant::Missing()});
  EXPECT_FALSE(HasNode("Stored"));

  // Open reads a file; a path or an asset reference that leads nowhere raises "not found".
  Call("Open", {Variant(MessagePath(4242)), Variant::Missing()});
  ASSERT_EQ(m_last, S_OK) << m_lastError;
  EXPECT_TRUE(HasNode("Stored"));
  for (const std::string& path : {(m_folder.Path() / "missing" / "5.kst").string(),
                                  std::string("GUID://{00000000-0000-0000-0000-000000000005}")}) {
    Call("Open", {Variant(path), Variant::Missing()});
    EXPECT_EQ(m_last, DISP_E_EXCEPTION) << path;
    EXPECT_EQ(m_lastError, "File specified in Kesto.Open was not found") << path;
  }
  // The property answers the message folder itself, whereas the fixture's MessagePath(number)
  // gives a file.
  EXPECT_EQ(Call("MessagePath", {}, DISPATCH_PROPERTYGET).Str(), m_messages.string());
}

// Messages 10 and 12 each hold one text of their own, with a gap at 11, so both directions have to
// step over a missing number.
TEST_F(MessageDataProgramTest, ReadNextAndReadPrevStepToTheNextExistingMessage) {
  ASSERT_NE(AddText("Ten"), nullptr);
  ASSERT_TRUE(Document().OnSaveDocument(MessagePath(10)));
  Channel()->PrepareNewScene(20);
  ASSERT_NE(AddText("Twelve"), nullptr);
  ASSERT_TRUE(Document().OnSaveDocument(MessagePath(12)));
  // Leaves neither text in the scene, so whatever HasNode finds below came from a read.
  Channel()->PrepareNewScene(20);

  Call("Message", {Variant(int32_t(10))}, DISPATCH_PROPERTYPUT);
  Call("ReadNext");
  EXPECT_TRUE(HasNode("Twelve")) << "11 does not exist: the next one is 12";
  // Sets the number outright, so the step back does not depend on what ReadNext left as the
  // current one.
  Call("Message", {Variant(int32_t(12))}, DISPATCH_PROPERTYPUT);
  Call("ReadPrev");
  EXPECT_TRUE(HasNode("Ten"));
  EXPECT_FALSE(HasNode("Twelve"));
  // Nothing within the read-next range: nothing is read.
  Call("Message", {Variant(int32_t(100))}, DISPATCH_PROPERTYPUT);
  Call("ReadNext");
  // "Ten" is still there from the ReadPrev above, which shows that a search without a result
  // leaves the scene alone.
  EXPECT_TRUE(HasNode("Ten"));
}

TEST_F(MessageDataProgramTest, RecordSavesTheCurrentNumberAndActivateFrameFindsWindowsByTitle) {
  ASSERT_NE(AddText("Recorded"), nullptr);
  Call("Message", {Variant(int32_t(55))}, DISPATCH_PROPERTYPUT);
  Call("Record");
  ASSERT_EQ(m_last, S_OK) << m_lastError;
  EXPECT_TRUE(std::filesystem::exists(MessagePath(55)));
  Channel()->PrepareNewScene(20);
  Call("Read", {Variant(int32_t(55)), Variant::Missing()});
  EXPECT_TRUE(HasNode("Recorded"));

  QMdiArea* area = m_shell->GetMainWindow()->DocumentArea();
  ASSERT_NE(area, nullptr);
  ASSERT_FALSE(area->subWindowList().isEmpty());
  // The title is put in upper case so that a window titled in mixed case is found only if the
  // comparison ignores case.
  const std::string title = area->subWindowList().front()->windowTitle().toUpper().toStdString();
  ASSERT_FALSE(title.empty());
  EXPECT_NE(Call("ActivateFrame", {Variant(title)}).BoolValue(), VARIANT_FALSE) << title;
  EXPECT_EQ(Call("ActivateFrame", {Variant("No Such Window")}).BoolValue(), VARIANT_FALSE);
}

// A record that cannot be saved is the script's error, with the reason, so that kesto-auto fails too.
TEST_F(MessageDataProgramTest, ARecordThatCannotBeSavedRaisesTheAutomationError) {
  ASSERT_NE(AddText("Lost"), nullptr);
  // Taking the whole message folder away makes the save fail; the last file check also shows that
  // recording does not create the folder anew.
  std::filesystem::remove_all(m_messages);
  Call("Message", {Variant(int32_t(56))}, DISPATCH_PROPERTYPUT);
  Call("Record");
  EXPECT_EQ(m_last, DISP_E_EXCEPTION);
  EXPECT_NE(m_lastError.find("Cannot save Kesto file"), std::string::npos) << m_lastError;
  EXPECT_NE(m_lastError.find("does not exist"), std::string::npos) << m_lastError;
  EXPECT_FALSE(std::filesystem::exists(MessagePath(56)));
  Call("AltRecord");
  EXPECT_EQ(m_last, DISP_E_EXCEPTION);
}

TEST_F(MessageDataProgramTest, FileSelectShowsTheFilterItIsGivenAndAnswersTheChoice) {
  // Kept so that it can be put back: the scripted dialog is a local of this test, and the program
  // must not be left pointing at it.
  IFileDialogService* program = GetFileDialogService();
  ASSERT_NE(program, nullptr) << "the program has no file dialog";
  ScriptedFileDialog dialog;
  SetFileDialogService(&dialog);
  dialog.answer = "/data/rundown.txt";
  EXPECT_EQ(Call("FileSelect", {Variant("Rundowns ( *.txt ; *.log )"), Variant::Missing()}).Str(), "/data/rundown.txt");
  dialog.answer.reset();
  EXPECT_EQ(Call("FileSelect", {Variant(int32_t(5)), Variant::Missing()}).Str(), "");
  EXPECT_EQ(Call("FileSelect", {Variant("no brackets"), Variant::Missing()}).Str(), "");
  // Put back before the ASSERT below, which would leave the test at once on failure and skip the
  // restore. The checks above are EXPECTs, which carry on.
  SetFileDialogService(program);
  ASSERT_EQ(dialog.asked.size(), 3u);
  EXPECT_EQ(dialog.asked[0].title, "Select File");
  EXPECT_EQ(dialog.asked[0].description, "Rundowns ( *.txt ; *.log )");
  // The pattern is the part between the brackets with its spaces removed: "( *.txt ; *.log )"
  // becomes "*.txt;*.log", while the description keeps the text as given.
  EXPECT_EQ(dialog.asked[0].pattern, "*.txt;*.log");
  EXPECT_TRUE(dialog.asked[0].hideReadOnly);
  EXPECT_TRUE(dialog.asked[0].promptOverwrite);
  // The number 5 and the text without brackets offer no pattern, so both requests fall back to all
  // files.
  EXPECT_EQ(dialog.asked[1].pattern, "*.*");
  EXPECT_EQ(dialog.asked[2].pattern, "*.*");
}

}  // namespace
}  // namespace kesto
