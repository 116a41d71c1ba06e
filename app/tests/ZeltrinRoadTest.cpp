// The Zeltrin road through the program as it starts: a controller logs in on the program's own telnet
// endpoint on loopback and reads stored messages with V; the replies come back on the session and
// the message reaches the memory output channel. Template data written with W fills the template's
// fields when it is read, and with "Transmit X On Read" the fields left empty are asked for with an X
// request that an R reply fills (or that the operator cancels). A 3D template named in a T update takes
// the text as typed characters.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>
#include <string>
#include <mutex>
#include <thread>

#include "app/tests/KeptFrame.h"
#include "app/tests/RunningProgram.h"
#include "app/ui/MemoryOutput.h"
#include "assets_db/BrowserDatabase.h"
#include "automation/KestoObject.h"
#include "canvas/MfcglView.h"
#include "control/TelnetLogin.h"
#include "control/ZltCmdProcess.h"
#include "control/ZltLink.h"
#include "control/TelnetServer.h"
#include "elements/3DTemplate.h"
#include "platform/MainFrameMessages.h"
#include "platform/MessageHub.h"
#include "media/MoviePrimitive.h"
#include "media/tests/MovieFixtures.h"
#include "platform/Registry.h"
#include "platform/TcpSocket.h"
#include "properties/PaletteStore.h"
#include "playout/FrameBuffer.h"
#include "playout/PlayState.h"
#include "playout/SceneManager.h"
#include "scene/NodeAnimation.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"
#include "text_geometry/tests/OutlineFixtures.h"

using namespace std::chrono_literals;

namespace kesto {
namespace {

constexpr auto kRoadWait = 30s;

std::string RoadChecksummed(const std::string& line) {
  int sum = 0;
  for (char c : line) sum += static_cast<signed char>(c);
  char digits[4];
  std::snprintf(digits, sizeof digits, "%02x", unsigned(sum & 0xFF));
  return line + digits + "\r\n";
}

// Runs the program's event loop until `done` holds or the bound runs out.
template <class Done>
bool PumpUntil(Done done) {
  const auto until = std::chrono::steady_clock::now() + kRoadWait;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

class ZeltrinRoadTest : public testing::RunningProgramTest {
protected:
  void SetUp() override {
    int port = 0;
    port = testing::FreeLoopbackPort();
    ASSERT_NE(port, 0);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\Zltemulation", &key), LONG(ERROR_SUCCESS));
    RegSetDword(key, "SerialPort", 4);
    RegSetDword(key, "Telnet Port", DWORD(port));
    if (transmitXOnRead) RegSetDword(key, "Transmit X On Read", 1);
    RegCloseKey(key);
    ASSERT_TRUE(TelnetLogin::Set("op", "secret"));
    StartProgram("kesto-zeltrin");
    CTelnetServer* server = GetZltLink().TelnetServer();
    ASSERT_NE(server, nullptr) << "the telnet endpoint did not open";
    std::string error;
    ASSERT_TRUE(m_client.Connect("127.0.0.1", server->Port(), &error)) << error;
    Await("User: ");
    Send("op\r\n");
    Await("Password: ");
    Send("secret\r\n");
    Await("\r\n");
  }

  void Send(const std::string& text) { m_client.Send(text.data(), text.size()); }
  // Everything received up to and including `text` (the program runs meanwhile); what came after it
  // waits for the next call.
  std::string Await(const std::string& text) {
    // Off the program's thread only the socket is read: that thread may sit in the wait dialog.
    auto received = [&] {
      char buffer[4096];
      const long count = m_client.Receive(buffer, sizeof buffer);
      if (count > 0) m_pending.append(buffer, size_t(count));
      return m_pending.find(text) != std::string::npos || count == 0;
    };
    if (std::this_thread::get_id() == m_programThread) {
      PumpUntil(received);
    } else {
      const auto until = std::chrono::steady_clock::now() + kRoadWait;
      while (!received() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(2ms);
    }
    const size_t at = m_pending.find(text);
    if (at == std::string::npos) return std::exchange(m_pending, {});
    std::string got = m_pending.substr(0, at + text.size());
    m_pending.erase(0, at + text.size());
    return got;
  }

  // A text window of the canvas scene with text in a large bold face, white unless `face` (0xBBGGRR)
  // says otherwise.
  void AddField(const char* name, const std::u16string& text, uint32_t face = 0xFFFFFF) {
    CSceneGraph* graph = Channel()->GetSceneGraph();
    CMfcglView* canvas = m_session->Canvas();
    ASSERT_NE(graph, nullptr);
    const bool wasCurrent = canvas->GetWindowContext() != nullptr && canvas->GetWindowContext()->IsCurrent();
    ASSERT_TRUE(canvas->MakeCurrent());
    auto* window = new CWindow2D(CWindow2D::kText);
    LOGFONTA font{};
    font.lfHeight = -48;
    font.lfWeight = 700;
    std::strcpy(font.lfFaceName, "Arial");
    window->Engine().m_DefaultFont = font;
    window->Engine().m_DefaultEff.m_NumEdges = 0;
    window->Engine().m_DefaultEff.m_FaceColor = face;
    ASSERT_TRUE(window->CreateEngineWindow(nullptr, 400, 80));
    window->Engine().DLObject().SetWideText(text.c_str());
    window->Engine().DLObject().Elements().GetTextRegionPtr(0)->UpdateIfNeeded();
    auto* node = new CNode(window, graph, true);
    node->SetName(name);
    graph->AddNode(node, nullptr, -1, false);
    window->ResetTransformKeys();
    canvas->ReleaseCurrent(wasCurrent);
  }
  // Saves the canvas scene under the number and empties the canvas.
  void Store(int32_t number) {
    ASSERT_TRUE(Document().OnSaveDocument(MessagePath(number)));
    Channel()->PrepareNewScene(20);
    ASSERT_EQ(Channel()->GetSceneGraph()->GetNodeCount(), 0u);
  }
  std::u16string FieldText(const char* name) {
    CSceneGraph* graph = Channel()->GetSceneGraph();
    CNode* node = graph != nullptr ? graph->FindNodeByName(name) : nullptr;
    auto* window = node != nullptr ? dynamic_cast<CWindow2D*>(node->GetPrimitive()) : nullptr;
    return window != nullptr ? window->Engine().DLObject().GetWideText() : u"<no field>";
  }
  // The first output frame after `after` frames that shows white ink.
  int InkOnAir(int64_t after) {
    int ink = 0;
    PumpUntil([&] {
      MemoryOutput& output = *m_session->Output();
      if (output.FrameCount() <= after) return false;
      ink = testing::WhiteInk(output.LatestFrame());
      return ink > 100;
    });
    return ink;
  }

  // Talks to the program on a thread of its own while the program's thread runs its events.
  template <class Talk>
  void Converse(Talk talk) {
    std::atomic<bool> done{false};
    std::thread controller([&] {
      talk();
      done.store(true);
    });
    PumpUntil([&] { return done.load(); });
    controller.join();
  }

  bool transmitXOnRead = false;
  std::thread::id m_programThread = std::this_thread::get_id();
  TcpSocket m_client;
  std::string m_pending;
};

TEST_F(ZeltrinRoadTest, AStoredMessageReadByNumberGoesToAirWithItsResultLine) {
  AddField("Text", u"KESTO");
  Store(4321);
  const int64_t before = m_session->Output()->FrameCount();
  Send("V\\5\\3\\1\\1\\4321\\1\\\\\r");
  EXPECT_EQ(Await("\r\n"), "*\r\n");
  EXPECT_EQ(Await("\r\n"), RoadChecksummed("*V\\5\\\\"));
  EXPECT_GT(InkOnAir(before), 100) << "the message's text is not on the output";
  // Without display the message stays on the canvas.
  Send("V\\5\\3\\1\\1\\4321\\0\\\\\r");
  EXPECT_EQ(Await("\r\n"), "*\r\n");
  EXPECT_EQ(Await("\r\n"), RoadChecksummed("*V\\5\\\\"));
  EXPECT_EQ(FieldText("Text"), u"KESTO");
  // A message that is not there: the same road answers with the result line's error.
  Send("V\\5\\3\\1\\1\\77\\1\\\\\r");
  EXPECT_EQ(Await("\r\n"), "*\r\n");
  EXPECT_EQ(Await("\r\n"), RoadChecksummed("V\\5\\000040b3\\\\"));
  // Unknown letters still answer "Invalid Operation".
  Send("K\\1\\\\\r");
  EXPECT_EQ(Await("\r\n"), "00004192\r\n");
}

// A Y key command reads with the warning boxes held back, for the command only: the same failed read
// with V shows the operator the "Message Reading Error" box.
TEST_F(ZeltrinRoadTest, AKeyCommandsFailedReadShowsNoWarningBoxAndTheNextReadDoes) {
  auto warningShown = [] {
    for (QWidget* widget : QApplication::allWidgets())
      if (widget->isWindow() && widget->isVisible() && widget->windowTitle() == "Message Reading Error") return true;
    return false;
  };
  // 0xC7 0xC7 0xF8: a read of message 77, which is not stored.
  Send("Y\\\xC7\xC7\xF8\\\\\r");
  const std::string reply = Await("\r\n");
  EXPECT_NE(reply.find("40b3"), std::string::npos) << reply;
  QApplication::processEvents();
  EXPECT_FALSE(warningShown()) << "the key command's read raised a warning box";
  Send("V\\5\\3\\1\\1\\77\\1\\\\\r");
  EXPECT_EQ(Await("\r\n"), "*\r\n");
  EXPECT_EQ(Await("\r\n"), RoadChecksummed("V\\5\\000040b3\\\\"));
  EXPECT_TRUE(PumpUntil(warningShown)) << "warnings stayed held back after the key command";
}

TEST_F(ZeltrinRoadTest, TemplateDataWrittenWithWFillsTheTemplateWhenRead) {
  // The template's own texts are blank: any ink on the output comes from the data.
  AddField("Title", u" ");
  AddField("Name", u" ");
  Store(45);
  Send("W\\123\\45\\KESTO\\\\\r");
  EXPECT_EQ(Await("\r\n"), "*\r\n");
  Send("U\\123\\0\\WEATHER\\\\\r");
  EXPECT_EQ(Await("\r\n"), "*\r\n");
  Send("V\\5\\3\\1\\1\\123\\0\\\\\r");
  EXPECT_EQ(Await("\r\n"), "*\r\n");
  EXPECT_EQ(Await("\r\n"), RoadChecksummed("*V\\5\\\\"));
  EXPECT_EQ(FieldText("Title"), u"WEATHER");
  EXPECT_EQ(FieldText("Name"), u" ") << "a field the data does not carry keeps its text";
  // U without a file changes the loaded scene itself.
  Send("U\\*\\1\\Live\\\\\r");
  EXPECT_EQ(Await("\r\n"), "*\r\n");
  EXPECT_EQ(FieldText("Name"), u"Live");
  Send("U\\@\\0T\\Title\\Hello\\\\\r");
  EXPECT_EQ(Await("\r\n"), "*\r\n");
  EXPECT_EQ(FieldText("Title"), u"Hello");
  Send("U\\*\\9\\x\\\\\r");
  EXPECT_EQ(Await("\r\n"), "000041d4\r\n");
  Send("U\\*\\0B\\Title\\x.png\\\\\r");
  EXPECT_EQ(Await("\r\n"), "000041d4\r\n") << "a picture missing from the images folder is refused";
  const int64_t before = m_session->Output()->FrameCount();
  Send("V\\5\\3\\1\\1\\123\\1\\\\\r");
  EXPECT_EQ(Await("\r\n"), "*\r\n");
  EXPECT_EQ(Await("\r\n"), RoadChecksummed("*V\\5\\\\"));
  EXPECT_GT(InkOnAir(before), 100) << "the field text is not on the output";
  // The field data of the read itself goes into the fields too.
  Send("V\\5\\3\\1\\1\\45\\0\\Sun\\Rain\\\\\r");
  EXPECT_EQ(Await("\r\n"), "*\r\n");
  EXPECT_EQ(Await("\r\n"), RoadChecksummed("*V\\5\\\\"));
  EXPECT_EQ(FieldText("Title"), u"Sun");
  EXPECT_EQ(FieldText("Name"), u"Rain");
}

// The colour and font codes C and F put in front of a field's text pick the look it goes to air in:
// colour n is entry n of the colour table's face colours, font n the style of the n-th font quick key
// (12: Alt + Shift + 2), whose colour a colour code still overrides. The codes never show as text, a
// code naming no style leaves the template's look, and data written again without codes brings it back.
TEST_F(ZeltrinRoadTest, ColourAndFontCodesOfAFieldPickItsLookOnAir) {
  ColorPaletteEntry red;
  red.bSolidColor = 1;
  red.RGBcolor = RGB(255, 0, 0);
  ASSERT_TRUE(m_shell->GetMainWindow()->Palettes()->SetEntry(0, 4, red));
  {
    CBrowserFontDatabase fonts;
    ASSERT_TRUE(fonts.OpenDSN(m_frame->GetFontDSN()));
    FontStyleRecord style;
    style.styleName = "Green serif";
    std::strcpy(style.font.lfFaceName, "Liberation Serif");
    style.font.lfHeight = -20;
    style.effects.m_NumEdges = 0;
    style.effects.m_FaceColor = RGB(0, 255, 0);
    style.hotKey = "Alt + Shift + 2";
    fonts.InsertFontStyle(style);
  }
  AddField("Title", u" ");
  Store(45);
  enum Ink { kWhite, kRed, kGreen };
  struct Case {
    const char* what;
    std::vector<std::string> codes;
    Ink ink;
    const char* face;
  };
  const Case cases[] = {
      {"colour 5", {"C\\123\\0\\5\\\\\r"}, kRed, "Arial"},
      {"no codes", {}, kWhite, "Arial"},
      {"font 12", {"F\\123\\0\\12\\\\\r"}, kGreen, "Liberation Serif"},
      {"font 12 and colour 5", {"F\\123\\0\\12\\\\\r", "C\\123\\0\\5\\\\\r"}, kRed, "Liberation Serif"},
      {"a font without a style", {"F\\123\\0\\3\\\\\r"}, kWhite, "Arial"},
  };
  auto inkOf = [](const OutputFrame& frame, Ink kind) {
    int count = 0;
    for (int32_t y = 0; y < frame.height; ++y)
      for (int32_t x = 0; x < frame.width; ++x) {
        const uint32_t p = frame.PixelFromTop(x, y);
        const int r = int(p & 0xFF), g = int((p >> 8) & 0xFF), b = int((p >> 16) & 0xFF);
        const bool hit = kind == kWhite ? r > 200 && g > 200 && b > 200
                         : kind == kRed ? r > 200 && g < 60 && b < 60
                                        : g > 200 && r < 60 && b < 60;
        count += hit ? 1 : 0;
      }
    return count;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Send("W\\123\\45\\KESTO\\\\\r");
    ASSERT_EQ(Await("\r\n"), "*\r\n");
    for (const std::string& code : c.codes) {
      Send(code);
      ASSERT_EQ(Await("\r\n"), "*\r\n");
    }
    // Read onto the canvas first, where the field's text and face are looked at, then to air.
    Send("V\\5\\3\\1\\1\\123\\0\\\\\r");
    ASSERT_EQ(Await("\r\n"), "*\r\n");
    ASSERT_EQ(Await("\r\n"), RoadChecksummed("*V\\5\\\\"));
    EXPECT_EQ(FieldText("Title"), u"KESTO") << "a code shows as text";
    CNode* node = Channel()->GetSceneGraph()->FindNodeByName("Title");
    ASSERT_NE(node, nullptr);
    const auto& paragraphs = static_cast<CWindow2D*>(node->GetPrimitive())->Engine().DLObject().Elements().GetTextRegionPtr(0)->Paragraphs();
    ASSERT_FALSE(paragraphs.empty() || paragraphs[0].entries.empty());
    EXPECT_STREQ(paragraphs[0].entries[0].m_Element->GetStyle()->m_Font.lfFaceName, c.face);
    const int64_t before = m_session->Output()->FrameCount();
    Send("V\\5\\3\\1\\1\\123\\1\\\\\r");
    ASSERT_EQ(Await("\r\n"), "*\r\n");
    ASSERT_EQ(Await("\r\n"), RoadChecksummed("*V\\5\\\\"));
    OutputFrame shown;
    const bool seen = PumpUntil([&] {
      MemoryOutput& output = *m_session->Output();
      if (output.FrameCount() <= before) return false;
      shown = output.LatestFrame();
      return inkOf(shown, c.ink) > 200;
    });
    EXPECT_TRUE(seen) << "the field's text is not on air in its colour";
    testing::KeepOutputFrame(shown, std::string("field-codes-") + c.what);
    for (const Ink other : {kWhite, kRed, kGreen}) {
      if (other != c.ink) EXPECT_LT(inkOf(shown, other), 20) << "ink of another colour on air: " << int(other);
    }
  }
}

// Colour and font codes in front of text sent in memory (U) or with a read (V) never show: a text
// window's template region and a plain text window take the code's look, a 3D template the bare text.
TEST_F(ZeltrinRoadTest, FieldCodesOfTextSentInMemoryOrWithAReadNeverShow) {
  ColorPaletteEntry entry;
  entry.bSolidColor = 1;
  entry.RGBcolor = RGB(255, 0, 0);
  ASSERT_TRUE(m_shell->GetMainWindow()->Palettes()->SetEntry(0, 4, entry));
  entry.RGBcolor = RGB(0, 255, 0);
  ASSERT_TRUE(m_shell->GetMainWindow()->Palettes()->SetEntry(0, 5, entry));
  AddField("Board", u" ");
  AddField("Plain", u" ");
  auto windowOf = [&](const char* name) {
    CNode* node = Channel()->GetSceneGraph()->FindNodeByName(name);
    return node != nullptr ? static_cast<CWindow2D*>(node->GetPrimitive()) : nullptr;
  };
  // The face colour of the first character of a window's region.
  auto faceOf = [&](const char* name, int region) -> COLORREF {
    CWindow2D* window = windowOf(name);
    const auto& paragraphs = window->Engine().DLObject().Elements().GetTextRegionPtr(region)->Paragraphs();
    if (paragraphs.empty() || paragraphs[0].entries.empty() || !paragraphs[0].entries[0].m_Element) return 0xFF000000u;
    return paragraphs[0].entries[0].m_Element->GetStyle()->m_Eff.m_FaceColor & 0xFFFFFF;
  };
  CMfcglView* canvas = m_session->Canvas();
  ASSERT_TRUE(canvas->MakeCurrent());
  windowOf("Board")->Engine().DLObject().AddTemplate(RECT{0, 0, 400, 80}, 4);
  windowOf("Board")->Engine().DLObject().SetActiveTemplate(0);
  canvas->ReleaseCurrent(false);
  static const std::unique_ptr<CFontData> font = fixtures::MakeFontData("DejaVu Sans");
  auto* score = new C3DTemplate();
  auto* node = new CNode(score, Channel()->GetSceneGraph(), true);
  node->SetName("Score");
  Channel()->GetSceneGraph()->AddNode(node, nullptr, -1, false);
  score->ResetTransformKeys();
  {
    CCharacterPrimitive first(CharacterRequest{'0', 0, font.get(), nullptr, 0});
    score->CopyAppearance(&first);
  }

  Send("U\\*\\4\\\t[C05]\t[F02]Rain\\\\\r");
  ASSERT_EQ(Await("\r\n"), "*\r\n");
  EXPECT_EQ(windowOf("Board")->Engine().DLObject().Elements().GetTextRegionPtr(1)->GetText(), u"Rain");
  EXPECT_EQ(faceOf("Board", 1), RGB(255, 0, 0));
  Send("U\\@\\0T\\Score\\\t[C05]3:1\\\\\r");
  ASSERT_EQ(Await("\r\n"), "*\r\n");
  EXPECT_EQ(score->GetTextBstr(false), u"3:1");
  Send("U\\@\\0T\\Plain\\\t[C05]Sun\\\\\r");
  ASSERT_EQ(Await("\r\n"), "*\r\n");
  EXPECT_EQ(FieldText("Plain"), u"Sun");
  EXPECT_EQ(faceOf("Plain", 0), RGB(255, 0, 0));

  // The field data of a read fills the template's fields in order, the region first.
  Store(47);
  Send("V\\5\\3\\1\\1\\47\\0\\\t[C06]Snow\\\\\r");
  ASSERT_EQ(Await("\r\n"), "*\r\n");
  ASSERT_EQ(Await("\r\n"), RoadChecksummed("*V\\5\\\\"));
  ASSERT_NE(windowOf("Board"), nullptr);
  EXPECT_EQ(windowOf("Board")->Engine().DLObject().Elements().GetTextRegionPtr(1)->GetText(), u"Snow");
  EXPECT_EQ(faceOf("Board", 1), RGB(0, 255, 0));
  const int64_t before = m_session->Output()->FrameCount();
  Send("V\\5\\3\\1\\1\\47\\1\\\t[C06]Snow\\\\\r");
  ASSERT_EQ(Await("\r\n"), "*\r\n");
  ASSERT_EQ(Await("\r\n"), RoadChecksummed("*V\\5\\\\"));
  int green = 0;
  OutputFrame shown;
  PumpUntil([&] {
    MemoryOutput& output = *m_session->Output();
    if (output.FrameCount() <= before) return false;
    shown = output.LatestFrame();
    green = 0;
    for (int32_t y = 0; y < shown.height; ++y)
      for (int32_t x = 0; x < shown.width; ++x) {
        const uint32_t p = shown.PixelFromTop(x, y);
        green += (p & 0xFF) < 60 && ((p >> 8) & 0xFF) > 200 && ((p >> 16) & 0xFF) < 60 ? 1 : 0;
      }
    return green > 200;
  });
  testing::KeepOutputFrame(shown, "field-codes-region");
  EXPECT_GT(green, 200) << "the region's text is not on air in the code's colour";
}

// With the custom folder of "Templates" on in the preferences, a template data message read by its
// number (the keypad's Enter, the browser) takes its description from that folder, not from the
// messages folder.
TEST_F(ZeltrinRoadTest, ATemplateDescriptionIsReadFromTheCustomTemplatesFolder) {
  const std::filesystem::path templates = m_folder.Path() / "custom-templates";
  std::filesystem::create_directories(templates);
  // The same number in both folders, with a field of its own in each.
  AddField("Name", u" ");
  Store(46);
  AddField("Title", u" ");
  ASSERT_TRUE(Document().OnSaveDocument((templates / "00000046.kst").string()));
  Channel()->PrepareNewScene(20);
  CPreferences* preferences = m_frame->GetPreferences();
  ASSERT_TRUE(preferences->SetCustomPath("TEMPLATES", templates.string()));
  ASSERT_TRUE(preferences->EnableCustomPath("TEMPLATES", true));
  Send("W\\124\\46\\CLOUDS\\\\\r");
  EXPECT_EQ(Await("\r\n"), "*\r\n");
  EXPECT_EQ(GetMessageHub()->Send(m_frame->GetReceiver(), msg::kReadMessage, WPARAM(124), 0), LRESULT(1));
  EXPECT_EQ(FieldText("Title"), u"CLOUDS") << "the description was not the custom folder's";
}

TEST_F(ZeltrinRoadTest, InMemoryUpdatesChangeAMovieAndAFieldOfTheCanvasScene) {
  AddField("Title", u"KESTO");
  // A movie node and a movies folder under the program's file root (its settings folder's "files").
  const std::filesystem::path movies = m_folder.Path() / "files" / "Movies";
  std::filesystem::create_directories(movies / "sub.avi");
  ASSERT_TRUE(m_frame->SetAssetDirectory("MOVIES", movies.string()));
  testing::MovieShape shape;
  testing::WriteMovie((movies / "clip.avi").string(), shape);
  testing::WriteMovie((movies.parent_path() / "outside.avi").string(), shape);
  ASSERT_EQ(mkfifo((movies / "pipe.avi").c_str(), 0600), 0);
  CSceneGraph* graph = Channel()->GetSceneGraph();
  ASSERT_NE(graph, nullptr);
  auto* movie = new CMoviePrimitive();
  auto* node = new CNode(movie, graph, true);
  node->SetName("Clip");
  graph->AddNode(node, nullptr, -1, false);
  movie->ResetTransformKeys();

  Send("U\\*\\0M\\Clip\\clip.avi\\\\\r");
  EXPECT_EQ(Await("\r\n"), "*\r\n");
  EXPECT_EQ(std::filesystem::path(movie->GetMovieFile()), movies / "clip.avi");
  // Names that leave the movies folder, a folder and a pipe are not opened.
  for (const char* name : {"../outside.avi", "sub.avi", "pipe.avi", "missing.avi"}) {
    Send(std::string("U\\*\\0M\\Clip\\") + name + "\\\\\r");
    EXPECT_EQ(Await("\r\n"), "000041d3\r\n") << name;
    EXPECT_EQ(std::filesystem::path(movie->GetMovieFile()), movies / "clip.avi") << name;
  }
  // A kind update of the text window's free text (a scene that is not playing takes it whole).
  Send("U\\*\\0N\\Title\\0\\R\\D\\Rain\\\\\r");
  EXPECT_EQ(Await("\r\n"), "*\r\n");
  EXPECT_EQ(FieldText("Title"), u"Rain");
  Send("U\\*\\0N\\Title\\0\\A\\D\\Snow\\\\\r");
  EXPECT_EQ(Await("\r\n"), "*\r\n");
  EXPECT_EQ(FieldText("Title"), u"Snow");
  Send("U\\*\\0N\\Nothing\\0\\R\\D\\x\\\\\r");
  EXPECT_EQ(Await("\r\n"), "000041d4\r\n") << "no node of that name";
}

TEST_F(ZeltrinRoadTest, ANamed3DTemplateTakesItsTextFromOutside) {
  CSceneGraph* graph = Channel()->GetSceneGraph();
  ASSERT_NE(graph, nullptr);
  // The fonts of characters are shared, not owned: this one lives as long as the process.
  static const std::unique_ptr<CFontData> font = fixtures::MakeFontData("DejaVu Sans");
  auto* characters = new C3DTemplate();
  auto* node = new CNode(characters, graph, true);
  node->SetName("Score");
  graph->AddNode(node, nullptr, -1, false);
  characters->ResetTransformKeys();
  {
    // The first character typed fixes the template's font.
    CCharacterPrimitive first(CharacterRequest{'0', 0, font.get(), nullptr, 0});
    characters->CopyAppearance(&first);
  }
  Send("U\\@\\0T\\Score\\3:1\\\\\r");
  EXPECT_EQ(Await("\r\n"), "*\r\n");
  EXPECT_EQ(characters->GetTextBstr(false), u"3:1");
  EXPECT_EQ(characters->Characters().size(), 3u);
  EXPECT_EQ(node->GetChildCount(), 3);
}

// A message read and then played holds at its key pause on air, and the controller releases it by
// firing the channel's end triggers; squeeze channels are refused while no board is live.
TEST_F(ZeltrinRoadTest, FiringAChannelsEndTriggersReleasesItsPauseOnAir) {
  AddField("Text", u"HOLD");
  CSceneGraph* graph = Channel()->GetSceneGraph();
  ASSERT_NE(graph, nullptr);
  bool made = true;  // the main animation is the events node's
  ASSERT_NE(graph->GetEventsNode(&made, graph->GetDefaultTransitionName()), nullptr);
  Store(88);
  Send("V\\5\\3\\1\\1\\88\\1\\\\\r");
  EXPECT_EQ(Await("\r\n"), "*\r\n");
  EXPECT_EQ(Await("\r\n"), RoadChecksummed("*V\\5\\\\"));
  // The read took the message to air, where it holds: its take has settled before the play is asked
  // for (a play asked for while the take's play thread still runs may be lost).
  CSceneManager* output = Channel()->GetOutputSceneManager();
  ASSERT_TRUE(PumpUntil([&] {
    CSceneElements* taken = output->PeekCurrentScene();
    return taken != nullptr && taken->GetState() == PS_HOLD && !output->IsPlaying() && !Channel()->IsPlaying();
  })) << "the read message does not hold on air";
  Send("V\\6\\1\\1\\\\\r");
  EXPECT_EQ(Await("\r\n"), "*\r\n");
  EXPECT_EQ(Await("\r\n"), RoadChecksummed("*V\\01\\\\"));
  CSceneGraph* onAir = nullptr;
  CNodeAnimation* main = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    onAir = output->GetCurrentSceneGraph();
    main = onAir != nullptr ? onAir->GetMainAnimation() : nullptr;
    // Well before its end (150 frames), so the pause comes while it plays.
    return main != nullptr && onAir->IsPlaying(false, false) && main->GetPlayFrame() > 0 && main->GetPlayFrame() < 120;
  })) << "the message does not play on air: " << (main != nullptr ? main->GetPlayFrame() : -1) << " "
         << (onAir != nullptr && onAir->IsPlaying(false, false));
  // The play comes to a key pause where it stands (as a pause key arms it; a play that falls behind
  // skips frames, so no key frame is sure to be drawn). The take before the play continued the main
  // animation: that release must not pass this pause over.
  {
    std::lock_guard drawing(onAir->RenderLock());
    ASSERT_TRUE(main->SetEndTrigger(1, 0));
  }
  // It holds: a round trip later the pause still waits.
  Send("V\\0\\\\\r");
  EXPECT_EQ(Await("\r\n"), "*\r\n");
  Await("\r\n");
  EXPECT_EQ(main->GetEndTriggerMode(), 1);
  EXPECT_TRUE(onAir->IsPlaying(false, false));
  const int32_t held = main->GetPlayFrame();

  Send("V\\5\\15\\1\\\\\r");
  EXPECT_EQ(Await("\r\n"), "*\r\n");
  EXPECT_EQ(Await("\r\n"), RoadChecksummed("*V\\5\\\\"));
  // The pause is over and the play goes on from where it held (the play thread takes the release at
  // its next frame; at its end the main animation holds its last frame, so the scene stays on air).
  EXPECT_TRUE(PumpUntil([&] { return main->GetEndTriggerMode() == 0 && main->GetPlayFrame() > held; }))
      << "the play still holds at frame " << main->GetPlayFrame() << " (pause " << main->GetEndTriggerMode() << ")";

  Send("V\\6\\11\\1\\\\\r");
  EXPECT_EQ(Await("\r\n"), "000041c5\r\n") << "a squeeze channel without a live board";
}

// The pixels of an output frame that are red ink.
int RedInk(const OutputFrame& frame) {
  int ink = 0;
  for (int32_t y = 0; y < frame.height; ++y)
    for (int32_t x = 0; x < frame.width; ++x) {
      const uint32_t pixel = frame.PixelFromTop(x, y);
      if ((pixel & 0xFF) > 200 && ((pixel >> 8) & 0xFF) < 80 && ((pixel >> 16) & 0xFF) < 80) ++ink;
    }
  return ink;
}

// A controller's line that reads a message and takes it to air in one go: the message it replaces on
// air leaves at once, not through its way out (here a long "Effect Out" that would keep the old
// message on air beside the new one for ten seconds).
struct ReadWithTakeCase {
  const char* what;
  const char* line;  // %d: the message number
};

class ZeltrinReadWithTakeTest : public ZeltrinRoadTest, public ::testing::WithParamInterface<ReadWithTakeCase> {
protected:
  void ReadToAir(int32_t number) {
    char line[64];
    std::snprintf(line, sizeof line, GetParam().line, number);
    Send(line);
    ASSERT_EQ(Await("\r\n"), "*\r\n");
    const std::string result = Await("\r\n");
    ASSERT_EQ(result.rfind("*V\\", 0), 0u) << result;
  }
};

TEST_P(ZeltrinReadWithTakeTest, TheMessageItReplacesOnAirLeavesAtOnce) {
  AddField("Old", u"OLD");
  CSceneGraph* graph = Channel()->GetSceneGraph();
  CNode* old = graph->FindNodeByName("Old");
  ASSERT_NE(old, nullptr);
  const std::string standing = graph->GetDefaultTransitionName();
  ASSERT_TRUE(old->AddTransitionFromCurrent("Effect Out", standing, 0));
  CNodeAnimation* out = old->FindTransition("Effect Out");
  ASSERT_NE(out, nullptr);
  out->SetLastFrame(299, false, false);
  ASSERT_TRUE(graph->ActivateTransition(standing, false));
  Store(70);
  AddField("New", u"NEW", 0x0000FF);
  Store(71);

  MemoryOutput& output = *m_session->Output();
  CSceneManager* side = Channel()->GetOutputSceneManager();
  ReadToAir(70);
  if (HasFatalFailure()) return;
  ASSERT_GT(InkOnAir(0), 100) << "the old message is not on air";
  ASSERT_TRUE(PumpUntil([&] { return !side->IsPlaying(); }));
  const int64_t before = output.FrameCount();
  ReadToAir(71);
  if (HasFatalFailure()) return;
  // The first frame that shows the new message shows it alone.
  OutputFrame frame;
  ASSERT_TRUE(PumpUntil([&] {
    if (output.FrameCount() <= before) return false;
    frame = output.LatestFrame();
    return RedInk(frame) > 100;
  })) << "the new message is not on air";
  EXPECT_LT(testing::WhiteInk(frame), 20) << "the old message stays on air beside the new one";
}

INSTANTIATE_TEST_SUITE_P(Table, ZeltrinReadWithTakeTest,
                         ::testing::Values(ReadWithTakeCase{"ReadWithDisplay", "V\\5\\3\\1\\1\\%d\\1\\\\\r"},
                                           ReadWithTakeCase{"ReadByNumber", "V\\7\\L\\%d\\\\\r"}),
                         [](const ::testing::TestParamInfo<ReadWithTakeCase>& info) { return std::string(info.param.what); });

// A controller that asks for the play straight behind the read that takes the message to air (no wait
// between the two lines) sees the message play, pair after pair, as a controller firing them would
// send them. The message is a heavy one: its take's frame takes long to draw, so the play comes while
// the take still runs and must not be lost when the take ends.
TEST_F(ZeltrinRoadTest, APlaySentRightBehindTheReadsTakePlaysTheMessage) {
  AddField("Text", u"BACK TO BACK");
  for (int row = 0; row < 180; ++row)
    AddField(("Row" + std::to_string(row)).c_str(), u"THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789");
  CSceneGraph* graph = Channel()->GetSceneGraph();
  bool made = true;  // the main animation is the events node's
  ASSERT_NE(graph->GetEventsNode(&made, graph->GetDefaultTransitionName()), nullptr);
  CNodeAnimation* stored = graph->GetMainAnimation();
  ASSERT_NE(stored, nullptr);
  // A short play, so that each pair's play has ended before the next pair comes.
  stored->SetLastFrame(9, false, false);
  const int32_t last = stored->GetLastFrame();
  Store(89);
  CSceneManager* output = Channel()->GetOutputSceneManager();
  for (int pair = 0; pair < 3; ++pair) {
    Send("V\\5\\3\\1\\1\\89\\1\\\\\r" "V\\6\\1\\1\\\\\r");
    ASSERT_EQ(Await("\r\n"), "*\r\n") << "pair " << pair;
    ASSERT_EQ(Await("\r\n"), RoadChecksummed("*V\\5\\\\")) << "pair " << pair;
    ASSERT_EQ(Await("\r\n"), "*\r\n") << "pair " << pair;
    ASSERT_EQ(Await("\r\n"), RoadChecksummed("*V\\01\\\\")) << "pair " << pair;
    // The message the read took (the output's scene) plays to its last frame and the play thread
    // comes to rest.
    CSceneElements* taken = output->GetOutputScene();
    ASSERT_NE(taken, nullptr) << "pair " << pair;
    CNodeAnimation* main = taken->GetSceneGraph()->GetMainAnimation();
    ASSERT_NE(main, nullptr) << "pair " << pair;
    const bool played = PumpUntil(
        [&] { return main->GetPlayFrame() >= last && !output->IsPlaying() && !Channel()->IsPlaying(); });
    ASSERT_TRUE(played) << "pair " << pair << ": the message holds on air unplayed at frame " << main->GetPlayFrame();
  }
}

class ZeltrinExternalUpdateTest : public ZeltrinRoadTest {
protected:
  void SetUp() override {
    transmitXOnRead = true;
    ZeltrinRoadTest::SetUp();
    if (HasFatalFailure()) return;
    AddField("Title", u"From template");
    AddField("Name", u"Template");
    Store(45);
    // Field 0 is left empty: its text comes from outside.
    Send("W\\124\\45\\\\Rain\\\\\r");
    EXPECT_EQ(Await("\r\n"), "*\r\n");
  }
  const std::string request = RoadChecksummed("X\\1\\0124\\0124\\00Title\\\\");
};

TEST_F(ZeltrinExternalUpdateTest, AnRReplyFillsTheFieldsTheXRequestAskedFor) {
  Converse([&] {
    Send("V\\5\\3\\1\\1\\124\\0\\\\\r");
    EXPECT_EQ(Await("\r\n"), "*\r\n");
    EXPECT_EQ(Await("\r\n"), request);
    EXPECT_EQ(GetZltCmdProcess().GetState(), CZltCmdProcess::kAwaitingUpdate);
    // One field too many: refused, and the wait goes on.
    Send("R\\1\\Sun\\x\\\\\r");
    EXPECT_EQ(Await("\r\n"), "00004131\r\n");
    Send("R\\1\\Sun\\\\\r");
    EXPECT_EQ(Await("\r\n"), "*\r\n");
    EXPECT_EQ(Await("\r\n"), RoadChecksummed("*V\\5\\\\"));
  });
  EXPECT_EQ(FieldText("Title"), u"Sun");
  EXPECT_EQ(FieldText("Name"), u"Rain");
  EXPECT_EQ(GetZltCmdProcess().GetState(), CZltCmdProcess::kIdle);
  // Outside the wait an R is no operation.
  Send("R\\1\\Sun\\\\\r");
  EXPECT_EQ(Await("\r\n"), "00004192\r\n");
}

TEST_F(ZeltrinExternalUpdateTest, CancellingTheWaitKeepsTheTemplateAsRead) {
  // The operator's ESC, given once the request is out.
  std::atomic<bool> cancel{false};
  QString title;
  QTimer operatorHand;
  operatorHand.setInterval(20);
  QObject::connect(&operatorHand, &QTimer::timeout, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!cancel.load() || dialog == nullptr || dialog->objectName() != "ZltWaitMsgDialog") return;
    title = dialog->windowTitle();
    cancel.store(false);
    QMetaObject::invokeMethod(dialog, "reject");
  });
  operatorHand.start();
  Converse([&] {
    Send("V\\5\\3\\1\\1\\124\\0\\\\\r");
    EXPECT_EQ(Await("\r\n"), "*\r\n");
    EXPECT_EQ(Await("\r\n"), request);
    cancel.store(true);
    EXPECT_EQ(Await("\r\n"), RoadChecksummed("*V\\5\\\\"));
  });
  EXPECT_EQ(title, "Zeltrin");
  EXPECT_EQ(FieldText("Title"), u"From template");
  EXPECT_EQ(FieldText("Name"), u"Rain");
  EXPECT_EQ(GetZltCmdProcess().GetState(), CZltCmdProcess::kIdle);
  Send("R\\1\\Sun\\\\\r");
  EXPECT_EQ(Await("\r\n"), "00004192\r\n");
  EXPECT_EQ(FieldText("Title"), u"From template");
}

}  // namespace
}  // namespace kesto

namespace kesto {
namespace {

class ZeltrinFlexibleTemplatesTest : public ZeltrinRoadTest {
protected:
  void TearDown() override {
    SetFlexible(0);  // the switch is the program's own, beyond this test
    ZeltrinRoadTest::TearDown();
  }
  // The automation root's option, as a script or an automation client sets it.
  void SetFlexible(int32_t on) {
    ASSERT_EQ(InvokeByName(m_kesto.Get(), "SetProperty", DISPATCH_METHOD, {Variant("Zlt.FlexibleTemplates"), Variant(on)},
                           nullptr),
              S_OK);
    Variant now;
    ASSERT_EQ(InvokeByName(m_kesto.Get(), "GetProperty", DISPATCH_METHOD, {Variant("Zlt.FlexibleTemplates")}, &now), S_OK);
    ASSERT_EQ(now, Variant(on));
  }
  DispatchPtr m_kesto = DispatchPtr::Attach(new CKestoObject());
};

// With "Zlt.FlexibleTemplates" on, template data names its description by file name: written with W
// and read with V, the data fills the description found first in the custom "Templates" folder (when
// that is on), the data's own folder and the messages folder. Off, the name is no message number and
// nothing is read.
TEST_F(ZeltrinFlexibleTemplatesTest, TheDescriptionIsFoundByItsFileName) {
  const std::filesystem::path templates = m_folder.Path() / "flexible-templates";
  std::filesystem::create_directories(templates);
  // A description of the same name in both folders, with a field of its own in each.
  AddField("Name", u" ");
  ASSERT_TRUE(Document().OnSaveDocument((m_messages / "LOWER3RD.kst").string()));
  Channel()->PrepareNewScene(20);
  AddField("Title", u" ");
  ASSERT_TRUE(Document().OnSaveDocument((templates / "LOWER3RD.kst").string()));
  Channel()->PrepareNewScene(20);
  CPreferences* preferences = m_frame->GetPreferences();
  ASSERT_TRUE(preferences->SetCustomPath("TEMPLATES", templates.string()));

  const struct {
    const char* what;
    bool customFolder;
    const char* filled;
    const char* left;
  } cases[] = {
      {"the messages folder's description", false, "Name", "Title"},
      {"the custom folder's description comes first", true, "Title", "Name"},
  };
  ASSERT_NO_FATAL_FAILURE(SetFlexible(1));
  for (const auto& c : cases) {
    ASSERT_TRUE(preferences->EnableCustomPath("TEMPLATES", c.customFolder));
    Send("W\\125\\LOWER3RD\\Snow\\\\\r");
    EXPECT_EQ(Await("\r\n"), "*\r\n") << c.what;
    Send("V\\5\\3\\1\\1\\125\\0\\\\\r");
    EXPECT_EQ(Await("\r\n"), "*\r\n") << c.what;
    EXPECT_EQ(Await("\r\n"), RoadChecksummed("*V\\5\\\\")) << c.what;
    EXPECT_EQ(FieldText(c.filled), u"Snow") << c.what;
    EXPECT_EQ(FieldText(c.left), u"<no field>") << c.what;
  }

  ASSERT_NO_FATAL_FAILURE(SetFlexible(0));
  Channel()->PrepareNewScene(20);
  Send("V\\5\\3\\1\\1\\125\\0\\\\\r");
  EXPECT_EQ(Await("\r\n"), "*\r\n");
  EXPECT_NE(Await("\r\n"), RoadChecksummed("*V\\5\\\\")) << "without the switch the name is no message";
  EXPECT_EQ(FieldText("Title"), u"<no field>");
  EXPECT_EQ(FieldText("Name"), u"<no field>");
}

// The automation root's "Support Embedded Commands" is the switch of the program's Zeltrin endpoint:
// on when the settings hold none, and what a script sets is what the endpoint and the settings hold.
TEST_F(ZeltrinFlexibleTemplatesTest, TheEmbeddedCommandsSwitchIsTheEndpointsOwn) {
  auto member = [&] {
    Variant on;
    EXPECT_EQ(InvokeByName(m_kesto.Get(), "SupportEmbeddedCommands", DISPATCH_PROPERTYGET, {}, &on), S_OK);
    return on;
  };
  auto stored = [] {
    HKEY key = nullptr;
    DWORD value = 99;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\Zltemulation", &key) != LONG(ERROR_SUCCESS)) return value;
    if (RegGetDword(key, "Support Embedded Commands", &value) != LONG(ERROR_SUCCESS)) value = 99;
    RegCloseKey(key);
    return value;
  };
  EXPECT_EQ(member(), Variant::Bool(true)) << "on by default, as the endpoint starts";
  for (int32_t on : {0, 1, 0}) {
    ASSERT_EQ(InvokeByName(m_kesto.Get(), "SupportEmbeddedCommands", DISPATCH_PROPERTYPUT, {Variant(on)}, nullptr), S_OK);
    EXPECT_EQ(GetZltCmdProcess().IsSupportEmbeddedCommands(), on != 0);
    EXPECT_EQ(stored(), DWORD(on));
    EXPECT_EQ(member(), Variant::Bool(on != 0));
  }
  // The settings dialog sets the endpoint's switch: the member answers with it.
  GetZltCmdProcess().SetSupportEmbeddedCommands(true);
  EXPECT_EQ(member(), Variant::Bool(true));
}

}  // namespace
}  // namespace kesto
