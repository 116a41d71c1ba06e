// Messages and pictures of the operator's work stored as browser records: numbers and titles from file
// names, produced and typed keywords, the 78-pixel picture thumbnail.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <tuple>

#include "browser/BrowserAssetAdding.h"
#include "browser/BrowserDoc.h"
#include "outside/velmar2dcg/Effpar.h"
#include "browser/tests/BrowserTestScratch.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

// Two backslashes mark keywords as produced; the literal "\\\\" is those two characters. With no
// texts the marker stands alone, otherwise a space goes before each text.
TEST(MessageKeywords, MarkerTextsAndLengthCut) {
  EXPECT_EQ(ProduceMessageKeywords({}), "\\\\");
  EXPECT_EQ(ProduceMessageKeywords({"News", "at ten"}), "\\\\ News at ten");
  // Uncut, the marker, two spaces and two texts of 200 characters would come to 404. The size must
  // equal the limit instead, and the cut has to leave the marker in front so that the result is
  // still recognised as produced.
  const std::string produced = ProduceMessageKeywords({std::string(200, 'a'), std::string(200, 'b')});
  EXPECT_EQ(produced.size(), kMaxProducedKeywords);
  EXPECT_EQ(produced.substr(0, 3), "\\\\ ");
  EXPECT_TRUE(AreProducedKeywords(produced));
  EXPECT_FALSE(AreProducedKeywords("weather, sport"));
  // This literal holds a single backslash, which is not enough to count as the marker.
  EXPECT_FALSE(AreProducedKeywords("\\single"));
}

// Runs the storing code on a scratch document with a host built from lambdas. They capture the
// fixture, so a test changes the scene by assigning m_texts and reads save requests from m_saved
// and message boxes from m_messages afterwards.
class AssetAddingTest : public testing::BrowserDocScratchTest {
protected:
  void SetUp() override {
    BrowserDocScratchTest::SetUp();

    m_host.hasCanvas = [] { return true; };
    // A stem made of digits gives its value, so "0042.KST" gives 42; an empty stem or one with
    // another character gives -1. std::stoi throws beyond the range of int, so file names that
    // reach this lambda must stay below that.
    m_host.fileNameNumber = [](const std::string& path) {
      const std::string stem = fs::path(path).stem().string();
      return !stem.empty() && stem.find_first_not_of("0123456789") == std::string::npos ? std::stoi(stem) : -1;
    };
    m_host.sceneTexts = [this] { return m_texts; };
    // Logs whether the caller regards the scene as saved already and reports success; the bitmap
    // and the string are left untouched.
    m_host.saveAndCapture = [this](bool alreadySaved, bool, CDib*, std::string*) {
      m_saved.push_back(alreadySaved);
      return true;
    };
    m_host.showMessage = [this](const std::string& text) { m_messages.push_back(text); };
  }
  // The temporary stream is destroyed at the end of its statement, so the file is written and
  // closed before the path is returned.
  std::string MessageFile(const std::string& name) {
    const std::string path = (m_folder / name).string();
    std::ofstream(path) << "message";
    return path;
  }
  // Compares the whole path exactly and gives null when no row has it. The pointer refers to the
  // list's own row, so look it up again after a store, which may take the row over.
  const MessageRecord* Find(const std::string& path) {
    for (int i = 0; i < m_doc->messages.GetSize(); ++i)
      if (m_doc->GetMessageAt(i)->pathAndFile == path) return m_doc->GetMessageAt(i);
    return nullptr;
  }

  MessageStoreHost m_host;
  std::vector<std::string> m_texts = {"Headline"};
  std::vector<bool> m_saved;
  std::vector<std::string> m_messages;
};

TEST_F(AssetAddingTest, SavedMessageFilesGetNumberAndTitleFromTheirNames) {
  // A numeric name is titled by its number, so "0042" loses its zeros. For "Intro" the host
  // answers -1, which has to arrive in the record as number 0 with the stem as title.
  struct Case {
    const char* name;
    int number;
    const char* title;
  } cases[] = {{"0042.KST", 42, "42"}, {"Intro.KST", 0, "Intro"}};
  for (const Case& c : cases) {
    const std::string path = MessageFile(c.name);
    SaveMessageToBrowser(*m_doc, m_host, path);
    const MessageRecord* record = Find(path);
    ASSERT_NE(record, nullptr) << c.name;
    EXPECT_EQ(record->messageNumber, c.number) << c.name;
    EXPECT_EQ(record->title, c.title) << c.name;
    EXPECT_EQ(record->keywords, "\\\\ Headline");
    EXPECT_EQ(record->author, CurrentUserName());
  }
  EXPECT_EQ(m_saved, (std::vector<bool>{true, true})) << "a saved file is not saved again";
  EXPECT_TRUE(m_messages.empty());
}

TEST_F(AssetAddingTest, StoringAgainKeepsTypedKeywordsAndRenewsProducedOnes) {
  // Both rows start with produced keywords; overwriting one of them with text that lacks the
  // marker is what turns it into a typed one.
  const std::string produced = MessageFile("0007.KST"), typed = MessageFile("0008.KST");
  SaveMessageToBrowser(*m_doc, m_host, produced);
  SaveMessageToBrowser(*m_doc, m_host, typed);
  MessageRecord* record = const_cast<MessageRecord*>(Find(typed));
  ASSERT_NE(record, nullptr);
  record->keywords = "weather";
  m_doc->UpdateMessageRecord(record);

  // The host reads m_texts when it is called, so the next stores see the changed scene.
  m_texts = {"Changed"};
  SaveMessageToBrowser(*m_doc, m_host, produced);
  SaveMessageToBrowser(*m_doc, m_host, typed);
  // Four stores over two paths must leave two rows.
  EXPECT_EQ(m_doc->messages.GetSize(), 2) << "the old rows were taken over";
  ASSERT_NE(Find(produced), nullptr);
  ASSERT_NE(Find(typed), nullptr);
  EXPECT_EQ(Find(produced)->keywords, "\\\\ Changed");
  EXPECT_EQ(Find(typed)->keywords, "weather");
}

TEST_F(AssetAddingTest, CurrentSceneIsSavedBeforeItIsStored) {
  // The fixture sets neither messageNumber nor messagePath; storing the current scene needs both
  // from the host.
  m_host.messageNumber = [] { return 12; };
  const std::string path = MessageFile("0012.KST");
  m_host.messagePath = [path] { return path; };
  // An empty path means the current scene: path and number come from the host, and saveAndCapture
  // is told false, that is, not saved yet.
  SaveMessageToBrowser(*m_doc, m_host, "");
  ASSERT_NE(Find(path), nullptr);
  EXPECT_EQ(Find(path)->title, "12");
  EXPECT_EQ(m_saved, std::vector<bool>{false});

  // Without a canvas nothing is stored.
  m_host.hasCanvas = [] { return false; };
  // The file does exist, so the missing canvas is what keeps the count at 1.
  SaveMessageToBrowser(*m_doc, m_host, MessageFile("0013.KST"));
  EXPECT_EQ(m_doc->messages.GetSize(), 1);
}

TEST_F(AssetAddingTest, PictureFilesGetA78PixelThumbnail) {
  // Scaled to a width of 78 with its proportions kept, the height becomes 500 * 78 / 1000 = 39.
  QImage image(1000, 500, QImage::Format_RGB32);
  image.fill(Qt::blue);
  const std::string path = (m_folder / "wide.png").string();
  ASSERT_TRUE(image.save(QString::fromStdString(path)));
  ASSERT_TRUE(AddPictureFile(*m_doc, path, true));
  ASSERT_EQ(m_doc->pictures.GetSize(), 1);
  const BitmapRecord* record = m_doc->GetBitmapAt(0);
  EXPECT_EQ(record->title, "wide");
  EXPECT_EQ(record->author, CurrentUserName());
  EXPECT_EQ(record->largeThumbnail.Width(), 78);
  EXPECT_EQ(record->largeThumbnail.Height(), 39);

  // A file that is no picture adds nothing.
  const std::string text = (m_folder / "notes.png").string();
  // The name ends in .png, so the refusal has to come from reading the contents, not from the
  // extension.
  std::ofstream(text) << "not a picture";
  EXPECT_FALSE(AddPictureFile(*m_doc, text, true));
  EXPECT_EQ(m_doc->pictures.GetSize(), 1);
}

TEST_F(AssetAddingTest, DroppedPictureFilesAddTheirRecordsMessageFilesGoToTheMainWindow) {
  QImage image(40, 20, QImage::Format_RGB32);
  image.fill(Qt::red);
  std::vector<std::string> files;
  for (const char* name : {"one.png", "two.PNG", "0001"}) {
    files.push_back((m_folder / name).string());
    // The format is passed explicitly because "0001" has no extension from which Qt could choose
    // one.
    ASSERT_TRUE(image.save(QString::fromStdString(files.back()), "PNG"));
  }
  files.push_back((m_folder / std::string(270, 'x')).string() + ".png");  // too long a path: skipped
  std::vector<std::pair<int32_t, std::string>> opened;
  std::vector<std::string> stored;
  DroppedFilesHost host;
  host.hasCanvas = [] { return true; };
  // A nonzero result tells AddDroppedFiles that the main window took the message, which is its
  // condition for storing it.
  host.openMessage = [&](int32_t number, const std::string& path) {
    opened.emplace_back(number, path);
    return LRESULT(1);
  };
  host.saveMessage = [&](const std::string& path) { stored.push_back(path); };
  AddDroppedFiles(*m_doc, kAssetPictures, files, host);
  EXPECT_EQ(m_doc->pictures.GetSize(), 3);
  EXPECT_TRUE(m_doc->pictures.WatchSwitch()) << "watching is resumed";
  EXPECT_TRUE(opened.empty());

  // Shown messages: each file goes to the main window, and what it opened is stored; without a canvas
  // nothing happens.
  const std::string message = MessageFile("0042.KST");
  // The number handed over is parsed from the name: 42 for "0042.KST" and 0 for "Intro.KST", which
  // is opened all the same.
  AddDroppedFiles(*m_doc, kAssetMessages, {message, MessageFile("Intro.KST")}, host);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], (std::pair<int32_t, std::string>{42, message}));
  EXPECT_EQ(opened[1].first, 0);
  EXPECT_EQ(stored.size(), 2u);
  host.hasCanvas = [] { return false; };
  AddDroppedFiles(*m_doc, kAssetMessages, {message}, host);
  EXPECT_EQ(opened.size(), 2u);
  // A file the main window refuses is not stored.
  host.hasCanvas = [] { return true; };
  // This replacement logs nothing in opened, so the unchanged count of stored is what shows the
  // refusal.
  host.openMessage = [](int32_t, const std::string&) { return LRESULT(0); };
  AddDroppedFiles(*m_doc, kAssetMessages, {message}, host);
  EXPECT_EQ(stored.size(), 2u);
}

TEST(DroppedFiles, MessageNumbersAndPasteRule) {
  // Names without a usable number give 0: letters, a sign, an empty stem, and 12345678901, which
  // exceeds the int32_t maximum of 2147483647.
  struct Number {
    const char* path;
    int32_t number;
  } numbers[] = {{"/m/0042.KST", 42}, {"/m/Intro.KST", 0}, {"0007.kst", 7}, {"/m/.KST", 0},
                 {"/m/12345678901.KST", 0}, {"/m/-5.KST", 0}, {"KST", 0}};
  for (const Number& c : numbers) EXPECT_EQ(DroppedMessageNumber(c.path), c.number) << c.path;
  // One fitting file among the list is enough to enable pasting. A bare "0001" counts as a
  // picture, ".kst" is accepted in lower case, and the font kind accepts neither messages nor
  // pictures.
  struct Paste {
    int kind;
    std::vector<std::string> files;
    bool enabled;
  } pastes[] = {
      {kAssetPictures, {"/a/notes.TXT"}, false},
      {kAssetPictures, {"/a/notes.TXT", "/a/logo.png"}, true},
      {kAssetPictures, {"/a/0001"}, true},
      {kAssetMessages, {"/a/logo.png"}, false},
      {kAssetMessages, {"/a/0001.kst"}, true},
      {kAssetFonts, {"/a/0001.KST", "/a/logo.png"}, false},
      {kAssetPictures, {}, false},
  };
  for (const Paste& c : pastes) EXPECT_EQ(PasteEnabled(c.kind, c.files), c.enabled) << c.kind << " " << c.files.size();
}

TEST(CanvasImport, TitlesKindsAndTheImportEvent) {
  std::vector<std::tuple<std::string, std::string, int32_t>> imports;
  std::vector<int32_t> events;
  std::vector<std::string> boxes;
  // The host lambdas capture these by reference, so assigning them later changes the answers of
  // the same host.
  bool succeed = true;
  std::string stillName = "0010";
  CanvasImportHost host;
  host.importImage = [&](const std::string& path, const std::string& title, int32_t kind) {
    imports.emplace_back(path, title, kind);
    return succeed;
  };
  host.fireEvent = [&](int32_t event) { events.push_back(event); };
  // Returns true even with an empty name, so the message box further down is caused by the
  // emptiness of the name.
  host.taviskStillName = [&](const std::string&, std::string& name) {
    name = stillName;
    return true;
  };
  host.showMessage = [&](const std::string& text) { boxes.push_back(text); };

  BitmapRecord untitled;
  // With no title in the record, the import is titled by the file's stem, "Sky Line".
  untitled.pathAndFile = "/pictures/Sky Line.tga";
  EXPECT_TRUE(ImportRecordPicture(untitled, host));
  BitmapRecord titled = untitled;
  titled.title = "Skyline";
  succeed = false;
  EXPECT_FALSE(ImportRecordPicture(titled, host));
  EXPECT_EQ(events, std::vector<int32_t>{kEventPictureImported}) << "only an import that made something fires";

  succeed = true;
  EXPECT_TRUE(ImportTaviskStill(titled, host));
  stillName.clear();
  EXPECT_FALSE(ImportTaviskStill(titled, host));
  EXPECT_EQ(boxes, std::vector<std::string>{"Tavisk File Does Not Exist"});
  EXPECT_TRUE(ImportQuantelImage(titled, host));
  using Import = std::tuple<std::string, std::string, int32_t>;
  // Five calls leave four entries: the failed import was still attempted, while the still without
  // a name never reached importImage.
  EXPECT_EQ(imports, (std::vector<Import>{{"/pictures/Sky Line.tga", "Sky Line", kImportPictureFile},
                                          {"/pictures/Sky Line.tga", "Skyline", kImportPictureFile},
                                          {"/pictures/Sky Line.tga", "Skyline", kImportTaviskStill},
                                          {"/pictures/Sky Line.tga", "Skyline", kImportQuantelImage}}));
}

TEST_F(AssetAddingTest, FontStyleRecordsTakeANewGuidUnlessABitmapFontKeepsItsOwn) {
  LOGFONTA font{};
  std::strcpy(font.lfFaceName, "DejaVu Sans");
  font.lfHeight = -40;
  EFFPAR effects{};
  // A recognisable pattern, so that a GUID copied through unchanged would be noticed.
  std::memset(effects.m_StyleGuid, 0x11, 16);
  FontStyleRecord record;
  MakeFontStyleRecord(record, font, effects, &m_doc->fontStyles);
  EXPECT_NE(std::memcmp(record.effects.m_StyleGuid, effects.m_StyleGuid, 16), 0) << "no bitmap font: a new GUID";
  EXPECT_EQ(record.id, m_doc->fontStyles.GetSize());
  EXPECT_EQ(record.thumbnailFromFont, 1);
  EXPECT_EQ(record.rgbFontNumber, 0);
  EXPECT_TRUE(record.largeThumbnail.IsValid());
  EXPECT_TRUE(record.styleName.empty());
  EXPECT_FALSE(record.typeface.empty());
}

}  // namespace
}  // namespace kesto
