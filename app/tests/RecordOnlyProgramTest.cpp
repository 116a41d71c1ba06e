// "Record Only:" in the running program: the playlist, the clocks and timers and a template data
// message are stored under the message number and read back through the program's own readers.

#include <gtest/gtest.h>

#include <QApplication>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "animation/ClockTimer.h"
#include "animation/ClockTimerDlg.h"
#include "app/tests/RunningProgram.h"
#include "app/ui/ProgramEventsPage.h"
#include "canvas/MfcglView.h"
#include "control/ZltTemplateData.h"
#include "document/RecordDialog.h"
#include "document/ui/RecordDialogView.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/3DTemplate.h"
#include "elements/CharacterPrimitive.h"
#include "platform/MainFrameMessages.h"
#include "platform/TextCodec.h"
#include "playlist/PlayListDoc.h"
#include "playlist/ui/PlayListViewFrame.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"
#include "text_geometry/tests/OutlineFixtures.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

// Passed to RecordMessage to bring up the dialog that RecordOnly answers.
constexpr int32_t kRecordWithOptionsFlag = 0x08;

// Runs the program with its playlist folder inside the test's own folder. The helpers answer the
// modal record dialog and put text, picture and other elements into the channel's scene graph.
class RecordOnlyProgramTest : public testing::RunningProgramTest {
protected:
  void SetUp() override {
    StartProgram("kesto-record-only");
    // A fatal failure leaves just the function it happened in, so without this check the code
    // would go on with a program that did not start.
    if (HasFatalFailure()) return;
    m_playlists = m_folder.Path() / "Playlists";
    fs::create_directories(m_playlists);
    ASSERT_TRUE(m_frame->SetAssetDirectory("PLAYLISTS", m_playlists.string()));
  }

  // Ctrl+keypad minus with the dialog answered: the kind chosen and OK. False when the dialog did not
  // offer the kind.
  bool RecordOnly(int32_t kind) {
    // The timer's callback writes to this local by reference, which works because RecordMessage
    // does not return until the dialog has closed.
    bool offered = false;
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, kind, &offered] {
      auto* dialog = qobject_cast<RecordDialogView*>(QApplication::activeModalWidget());
      // The dialog may not be up yet, or another widget may be the modal one; the timer then tries
      // again 10 ms later.
      if (dialog == nullptr) return;
      timer->stop();
      // The timer is inside its own signal here, so its deletion is left to the event loop.
      timer->deleteLater();
      QRadioButton* radio = dialog->KindButton(kind);
      offered = radio != nullptr && radio->isEnabled();
      // A button that is missing or disabled counts as not offered. The dialog must still be
      // closed, or RecordMessage would keep waiting in it.
      if (!offered) {
        dialog->reject();
        return;
      }
      radio->click();
      dialog->accept();
    });
    // Has to run before RecordMessage, which blocks in the dialog's event loop; that loop is what
    // fires the timer.
    timer->start();
    Document().RecordMessage(kRecordWithOptionsFlag);
    return offered;
  }

  // Runs `make` with the canvas's context current (glyphs and textures are made there).
  template <class Make>
  void WithCanvasContext(Make make) {
    CMfcglView* canvas = m_session->Canvas();
    // Noted before MakeCurrent changes it, then handed to ReleaseCurrent, so a caller that already
    // had the context current is told apart from one that had not.
    const bool wasCurrent = canvas->GetWindowContext() != nullptr && canvas->GetWindowContext()->IsCurrent();
    ASSERT_TRUE(canvas->MakeCurrent());
    make();
    canvas->ReleaseCurrent(wasCurrent);
  }

  // Wraps the element in a named node and adds it to the channel's graph without a parent. Callers
  // pass a newly made element and do not delete it afterwards.
  CNode* AddNode(CPrimitive* element, const char* name) {
    CSceneGraph* graph = Channel()->GetSceneGraph();
    auto* node = new CNode(element, graph, true);
    node->SetName(name);
    graph->AddNode(node, nullptr, -1, false);
    element->ResetTransformKeys();
    return node;
  }

  void AddTextWindow(const char* name, const std::u16string& text) {
    WithCanvasContext([&] {
      auto* window = new CWindow2D(CWindow2D::kText);
      LOGFONTA font{};
      // A negative height asks for a character height of 48 units, where a positive one would mean
      // the whole cell.
      font.lfHeight = -48;
      std::strcpy(font.lfFaceName, "Arial");
      window->Engine().m_DefaultFont = font;
      ASSERT_TRUE(window->CreateEngineWindow(nullptr, 400, 100));
      window->Engine().DLObject().SetWideText(text.c_str());
      AddNode(window, name);
    });
  }

  // A picture element the remote-control fields fill ("Zlt Update" on).
  void AddPictureField(const char* name, const std::string& path) {
    auto* image = new C2DObjectPrimitive();
    image->imagePath = path;
    image->remoteUpdate = 1;
    AddNode(image, name);
  }

  fs::path m_playlists;
};

// The first call runs with no playlist open and expects the kind not to be offered. After one is
// opened, number 12 must give 00000012.ply and no other file in the folder.
TEST_F(RecordOnlyProgramTest, TheOpenPlaylistIsRecordedInThePlaylistsFolder) {
  EXPECT_FALSE(RecordOnly(kRecordPlaylist)) << "offered without an open playlist";
  CPlayListDoc* playlist = OpenPlaylistDocument(m_shell->GetMainWindow()->DocumentArea(), {});
  ASSERT_NE(playlist, nullptr);
  Document().SetMessageNumber(12);
  ASSERT_TRUE(RecordOnly(kRecordPlaylist));
  const fs::path file = m_playlists / "00000012.ply";
  ASSERT_TRUE(fs::is_regular_file(file)) << "nothing recorded at " << file;
  for (const auto& entry : fs::directory_iterator(m_playlists))
    EXPECT_EQ(entry.path(), file) << "a temporary file was left";
  // The playlist window reads what was recorded.
  EXPECT_NE(OpenPlaylistDocument(m_shell->GetMainWindow()->DocumentArea(), file.string()), nullptr);
  // The text after << is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(m_prompt.Asked().empty()) << m_prompt.Asked().front().text;
}

TEST_F(RecordOnlyProgramTest, ClocksAndTimersAreRecordedAndReadBackAsClocks) {
  WithCanvasContext([&] {
    auto* clock = new CClockTimer(nullptr, CWindow2D::kTimerUp);
    LOGFONTA font{};
    font.lfHeight = -72;
    std::strcpy(font.lfFaceName, "Arial");
    clock->Engine().m_DefaultFont = font;
    ASSERT_TRUE(clock->CreateEngineWindow(nullptr, 300, 100));
    ASSERT_EQ(clock->SetFormat("0mm:ss"), 0);
    ASSERT_EQ(clock->SetResetText("12:34"), 0);
    clock->Value()->Reset();
    clock->UpdateText(true);
    AddNode(clock, "Timer 1");
  });
  // The asserts above leave just the lambda or the helper, so the test has to stop itself here.
  if (HasFatalFailure()) return;
  // Without the clock page there is nothing that lists the clocks: nothing is written.
  Document().SetMessageNumber(7);
  // This part is skipped if the page already exists. RecordOnly still returns true in it, since
  // its result says that the kind was offered, not that a file was written; the missing file and
  // the number still at 7 show that.
  if (ProgramClockPage(false) == nullptr) {
    ASSERT_TRUE(RecordOnly(kRecordClocks));
    EXPECT_FALSE(fs::exists(MessagePath(7)));
    EXPECT_EQ(Document().GetMessageNumber(), 7);
  }

  auto* page = static_cast<CClockTimerDlg*>(ProgramClockPage(true));
  ASSERT_NE(page, nullptr);
  // Lists the new clock on the page before recording, as the page is where the record finds its
  // clocks.
  page->UpdateClockTimerList(true);
  ASSERT_TRUE(RecordOnly(kRecordClocks));
  ASSERT_TRUE(fs::is_regular_file(MessagePath(7)));
  EXPECT_EQ(Document().GetMessageNumber(), 8) << "the record with options advances the number";

  // The message read knows a clock file by its first bytes and puts its clocks on the canvas.
  Channel()->PrepareNewScene(20);
  // The scene is emptied first, so a "Timer 1" found after the read can come only from the file.
  ASSERT_EQ(Channel()->GetSceneGraph()->GetNodeCount(), 0u);
  EXPECT_EQ(SendToFrame(msg::kReadMessage, WPARAM(7), 0), 1);
  // The graph is fetched again after the read rather than kept from before, as the read may have
  // put another in its place.
  CSceneGraph* read = Channel()->GetSceneGraph();
  CNode* node = read != nullptr ? read->FindNodeByName("Timer 1") : nullptr;
  ASSERT_NE(node, nullptr) << "the clock did not come back";
  CClockTimer* clock = CClockTimer::AsClockTimer(node);
  ASSERT_NE(clock, nullptr);
  EXPECT_EQ(clock->GetFormatText(), "0mm:ss");
  EXPECT_EQ(clock->GetResetText(), "12:34");
}

// Checks the field values twice: as the record host gathers them, and as read back from the stored
// file. The expected order, Gone, Logo, Score, Title, is the reverse of the order in which the
// elements are added below.
TEST_F(RecordOnlyProgramTest, TemplateDataCarries3DTemplatesAndPictureFieldsBeforeTheTextFields) {
  const fs::path picture = m_folder.Path() / "Images" / "logo.png";
  fs::create_directories(picture.parent_path());
  std::ofstream(picture) << "png";
  // Static, so the font data outlives the elements made with its raw pointer.
  static const std::unique_ptr<CFontData> font = fixtures::MakeFontData("DejaVu Sans");
  AddTextWindow("Title", u"KESTO");
  auto* score = new C3DTemplate();
  AddNode(score, "Score");
  {
    // Lives just for this block: the template takes over its appearance and must be able to lay
    // out "3:1" after it is gone.
    CCharacterPrimitive first(CharacterRequest{'0', 0, font.get(), nullptr, 0});
    score->CopyAppearance(&first);
  }
  WithCanvasContext([&] { score->SetText(u"3:1", false); });
  // A stored Windows path with backslashes, and a picture whose file is gone.
  std::string stored = picture.string();
  // The recorded value is expected with forward slashes again, equal to the real path. The other
  // picture has no file, and its value becomes a single space, not an empty string.
  std::replace(stored.begin(), stored.end(), '/', '\\');
  AddPictureField("Logo", stored);
  AddPictureField("Gone", (m_folder.Path() / "Images" / "gone.png").string());

  // The description is message 45; the data goes to 123.
  ASSERT_TRUE(Document().OnSaveDocument(MessagePath(45)));
  // Ties the scene on the canvas to message 45 as its description before the data is recorded
  // under 123.
  Channel()->SetSceneBaseName(MessagePath(45));
  const std::vector<TemplateFieldValue> values = Document().RecordHost().GetTemplateFields();
  ASSERT_EQ(values.size(), 4u);
  EXPECT_EQ(values[0].name, "Gone");
  EXPECT_EQ(values[0].value, u" ");
  EXPECT_EQ(values[1].name, "Logo");
  EXPECT_EQ(values[1].value, Utf8ToUtf16(picture.string()));
  EXPECT_EQ(values[2].name, "Score");
  EXPECT_EQ(values[2].value, u"3:1");
  EXPECT_EQ(values[3].name, "Title");
  EXPECT_EQ(values[3].value, u"KESTO");

  Document().SetMessageNumber(123);
  ASSERT_TRUE(RecordOnly(kRecordTemplateData));
  std::vector<std::u16string> fields;
  ASSERT_TRUE(ReadTemplateDataFields(MessagePath(123), &fields)) << "no template data at " << MessagePath(123);
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[0], u" ");
  EXPECT_EQ(fields[1], Utf8ToUtf16(picture.string()));
  EXPECT_EQ(fields[2], u"3:1");
  EXPECT_EQ(fields[3], u"KESTO");
}

}  // namespace
}  // namespace kesto
