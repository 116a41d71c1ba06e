// Drags of browser records: the formats, the bounded reads of the drag data, the generic target's
// refusals (the same browser, another process id, a stale serial), the picture files of the desktop
// with their notice sequences, the playlist's message drops, and a browser window taking a record
// dropped from another one.
#include "browser/BrowserDragDrop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "assets_db/AssetLists.h"
#include "browser/tests/BrowserTestScratch.h"
#include "browser/ui/BrowserDragQt.h"

namespace kesto {
namespace {

// Kinds 0 and 9 lie outside the named range 1 to 5, and both must still give a readable string,
// because EXPECT_STREQ compares the characters behind the pointer. The kind streamed at the end
// tells which row failed.
TEST(BrowserDragFormats, NamesAndMimeTypes) {
  const std::pair<int, const char*> names[] = {{1, "KestoBitmap"}, {2, "KestoMessage"}, {3, "KestoFont"},
                                               {4, "KestoTavisk"}, {5, "KestoMorvent"}, {0, "KestoUnknown"},
                                               {9, "KestoUnknown"}};
  for (const auto& [kind, name] : names) EXPECT_STREQ(FormatNameOf(kind), name) << kind;
  EXPECT_EQ(MimeTypeOf(1), "application/x-kesto-bitmap");
  EXPECT_EQ(MimeTypeOf(3), "application/x-kesto-font");
}

// Reads follow the order of the writes, and each one reports failure through its return value when
// the bytes run out or a length makes no sense.
TEST(BrowserDragFormats, SharedStringFileReadsOnlyWhatIsThere) {
  CSharedStringFile out;
  out.WriteInt(-7);
  out.WriteString("name");
  CSharedStringFile in(out.Bytes());
  int32_t value = 0;
  std::string text;
  ASSERT_TRUE(in.ReadInt(&value));
  EXPECT_EQ(value, -7);
  ASSERT_TRUE(in.ReadString(text));
  EXPECT_EQ(text, "name");
  EXPECT_FALSE(in.ReadInt(&value)) << "nothing left";

  CSharedStringFile lying;
  // ReadString takes this 1000 as the length of the text, while only the four bytes of the next
  // integer follow it.
  lying.WriteInt(1000);  // a length beyond the bytes
  lying.WriteInt(0);
  CSharedStringFile read(lying.Bytes());
  EXPECT_FALSE(read.ReadString(text));
  CSharedStringFile negative;
  // A negative length needs its own check: turned into an unsigned size, -1 would become a huge
  // number.
  negative.WriteInt(-1);
  CSharedStringFile readNegative(negative.Bytes());
  EXPECT_FALSE(readNegative.ReadString(text));
  // Three bytes are one short of an int32_t, so the read must fail instead of building a value
  // from a part.
  CSharedStringFile shortInt(std::vector<uint8_t>{1, 2, 3});
  EXPECT_FALSE(shortInt.ReadInt(&value));
}

// Records 1 to 3 of a source list.
struct SourceList {
  // The braces make three default records here, not one record built from 3; the constructor's
  // loop relies on indexes 0 to 2.
  std::vector<MessageRecord> records{3};
  SourceList() {
    for (int i = 0; i < 3; ++i) {
      records[size_t(i)].id = i + 1;
      // Seven zeros and one digit make the eight-digit file name, so record 3 becomes
      // C:\Messages\00000003.kst. The padding only works for ids of one digit.
      records[size_t(i)].pathAndFile = "C:\\Messages\\0000000" + std::to_string(i + 1) + ".kst";
    }
  }
  // The function keeps the address of this list and hands out pointers into its vector. The list
  // must therefore outlive every drag begun with it, and the vector must not grow meanwhile. An id
  // without a record gives nullptr.
  std::function<void*(int32_t)> Lookup() {
    return [this](int32_t id) -> void* {
      for (MessageRecord& r : records)
        if (r.id == id) return &r;
      return nullptr;
    };
  }
};

// Builds the drag data a target would see, holding exactly one format. The bytes and the type are
// captured by value, so the result may outlive the arguments. Process membership is a flag of its
// own, which lets a test offer good bytes as if they came from elsewhere.
DropData Offer(int kind, const std::vector<uint8_t>& bytes, bool fromThisProcess = true) {
  DropData data;
  data.fromThisProcess = fromThisProcess;
  const std::string type = MimeTypeOf(kind);
  data.get = [type, bytes](const std::string& wanted) -> std::optional<std::vector<uint8_t>> {
    if (wanted != type) return std::nullopt;
    return bytes;
  };
  return data;
}

// Collects what a target sends to its owner. The function from Owner() writes through the address
// of this object, so the object must stay alive and in place while a target holds that function.
struct Notices {
  std::vector<std::pair<UINT, WPARAM>> seen;
  std::vector<std::string> texts;
  std::vector<void*> records;
  std::function<LRESULT(UINT, WPARAM, LPARAM)> Owner() {
    return [this](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
      seen.push_back({message, wParam});
      // What lParam points to depends on the message: a std::string for these two, a
      // BrowserDropRecord for kMsgAssetDropped. Casting without looking at the message would read
      // the wrong type. The text is copied, while for a record only the pointer is kept.
      if (message == kMsgPictureFileDropped || message == kMsgMorventFontDropped)
        texts.push_back(*reinterpret_cast<const std::string*>(lParam));
      if (message == kMsgAssetDropped) records.push_back(reinterpret_cast<const BrowserDropRecord*>(lParam)->record);
      return 1;
    };
  }
};

// One target belonging to browser 2 is offered good and bad message drags. OnDragOver answers with
// a cursor effect and OnDrop with success, so both paths have to apply the same checks.
TEST(BrowserDropTarget, RefusesTheSameBrowserForgedAndStaleData) {
  SourceList source;
  Notices notices;
  CBrowserAssetDropTarget target;
  target.AddFormat(kDragMessage);
  target.ownerFrame = 2;
  target.ownerParam = 44;
  target.owner = notices.Owner();

  const std::vector<uint8_t> fromSelf = BrowserDrag::Begin(kDragMessage, 2, 2, source.Lookup());
  EXPECT_EQ(target.OnDragOver(Offer(kDragMessage, fromSelf)), kDropNone) << "back onto the same browser";
  // The arguments are the kind, the source browser and the record id. Source 1 differs from
  // ownerFrame 2, and id 2 is found in the list.
  const std::vector<uint8_t> fromOther = BrowserDrag::Begin(kDragMessage, 1, 2, source.Lookup());
  EXPECT_EQ(target.OnDragOver(Offer(kDragMessage, fromOther)), kDropCopy);
  EXPECT_EQ(target.OnDragOver(Offer(kDragFont, fromOther)), kDropNone) << "a format the target does not take";
  EXPECT_EQ(target.OnDragOver(Offer(kDragMessage, fromOther, false)), kDropNone) << "a drag of another program";
  EXPECT_EQ(target.OnDragOver(Offer(kDragMessage, fromSelf)), kDropNone) << "the earlier drag is stale";

  // Taken while the drag is live, so that each forged block below differs from a good one in a
  // single field: the process id, the serial or the record id.
  const uint32_t serial = BrowserDrag::CurrentSerial();
  const std::vector<uint8_t> otherProcess = BrowserDrag::Forge(kDragMessage, int32_t(::getpid()) + 1, serial, 1, 2);
  EXPECT_EQ(target.OnDragOver(Offer(kDragMessage, otherProcess)), kDropNone);
  EXPECT_FALSE(target.OnDrop(Offer(kDragMessage, otherProcess)));
  const std::vector<uint8_t> stale = BrowserDrag::Forge(kDragMessage, int32_t(::getpid()), serial - 1, 1, 2);
  EXPECT_FALSE(target.OnDrop(Offer(kDragMessage, stale)));
  // Process and serial match here, so the refusal can only come from the source's lookup, which
  // returns nullptr for 99.
  const std::vector<uint8_t> unknownId = BrowserDrag::Forge(kDragMessage, int32_t(::getpid()), serial, 1, 99);
  EXPECT_FALSE(target.OnDrop(Offer(kDragMessage, unknownId))) << "no record of that id in the source list";
  // Checked before the good drop, so the single notice counted below belongs to that drop alone.
  EXPECT_TRUE(notices.seen.empty());

  // The refused offers before this one must not have ended the live drag, as its bytes are still
  // accepted.
  ASSERT_TRUE(target.OnDrop(Offer(kDragMessage, fromOther)));
  ASSERT_EQ(notices.seen.size(), 1u);
  EXPECT_EQ(notices.seen[0], (std::pair<UINT, WPARAM>{kMsgAssetDropped, 44}));
  // Compares addresses: the owner gets the source list's own record, and id 2 sits at index 1.
  EXPECT_EQ(notices.records[0], &source.records[1]);

  // The same bytes succeeded just above, so ending the drag is what makes them worthless.
  BrowserDrag::End();
  EXPECT_FALSE(target.OnDrop(Offer(kDragMessage, fromOther))) << "a drag that ended";
  target.RemoveFormat(kDragMessage);
  // Removing a format that is already gone must do no harm.
  target.RemoveFormat(kDragMessage);
  EXPECT_TRUE(target.Formats().empty());
}

// These drags carry the names themselves in the bytes and use no lookup, so each count and length
// has to be checked against the bytes that remain.
TEST(BrowserDropTarget, MorventNamesAreReadWithTheirLengthsChecked) {
  Notices notices;
  CBrowserAssetDropTarget target;
  target.AddFormat(kDragMorvent);
  target.ownerFrame = 2;
  target.owner = notices.Owner();
  EXPECT_TRUE(target.OnDrop(Offer(kDragMorvent, BrowserDrag::BeginNames(1, {}))));
  EXPECT_TRUE(notices.seen.empty()) << "no names, no notices";
  EXPECT_TRUE(target.OnDrop(Offer(kDragMorvent, BrowserDrag::BeginNames(1, {"Slot A", "Slot B"}))));
  EXPECT_EQ(notices.texts, (std::vector<std::string>{"Slot A", "Slot B"}));

  // A count far beyond the bytes, and a name longer than what follows.
  std::vector<uint8_t> bytes = BrowserDrag::BeginNames(1, {});
  // An empty list ends with its four-byte count of 0. Cutting that off leaves the header intact,
  // and a false count can take its place.
  bytes.resize(bytes.size() - 4);
  CSharedStringFile count;
  count.WriteInt(0x7FFFFFFF);
  bytes.insert(bytes.end(), count.Bytes().begin(), count.Bytes().end());
  EXPECT_FALSE(target.OnDrop(Offer(kDragMorvent, bytes)));
  std::vector<uint8_t> cut = BrowserDrag::BeginNames(1, {"A long font name"});
  cut.resize(cut.size() - 3);
  EXPECT_FALSE(target.OnDrop(Offer(kDragMorvent, cut)));
  // Still the two slots from the good drop: neither damaged block delivered a name.
  EXPECT_EQ(notices.texts.size(), 2u);
  BrowserDrag::End();
}

TEST(BrowserDropTarget, PictureFilesAndTheirNotices) {
  struct Case {
    std::string path;
    bool picture;
  };
  const Case cases[] = {
      {"/pics/clip0001", true},   {"/pics/photo.jpeg", false}, {"/pics/photo.jpg", true}, {"/pics/logo.Png", true},
      {"/pics/scene.kst", false}, {"/pics/still.vpb", true},   {"abc", false},            {"/" + std::string(256, 'a') + ".png", false},
  };
  // The last path has 1 + 256 + 4 = 261 characters and is refused although it ends in .png. Case
  // does not matter (.Png), but .jpeg is not taken where .jpg is. The message is cut to 40
  // characters to keep the long path out of it.
  for (const Case& c : cases) EXPECT_EQ(IsPictureFile(c.path), c.picture) << c.path.substr(0, 40);

  Notices notices;
  CBrowserBitmapAssetDropTarget target;
  target.owner = notices.Owner();
  DropData three;
  three.files = {"/a/one.png", "/a/notes.txt", "/a/two.bmp", "/a/0003"};
  EXPECT_EQ(target.OnDragOver(three), kDropCopy);
  ASSERT_TRUE(target.OnDrop(three));
  // Several pictures are framed by kMsgPictureDrop with 1 before and 0 after. Four files with one
  // text file among them give three file notices, five notices in all.
  EXPECT_EQ(notices.seen, (std::vector<std::pair<UINT, WPARAM>>{{kMsgPictureDrop, 1},
                                                                {kMsgPictureFileDropped, 0},
                                                                {kMsgPictureFileDropped, 0},
                                                                {kMsgPictureFileDropped, 0},
                                                                {kMsgPictureDrop, 0}}));
  EXPECT_EQ(notices.texts, (std::vector<std::string>{"/a/one.png", "/a/two.bmp", "/a/0003"}));
  notices = {};
  target.owner = notices.Owner();
  DropData one;
  one.files = {"/a/one.png"};
  ASSERT_TRUE(target.OnDrop(one));
  // A single picture gets no opening notice, only the closing one, so an owner cannot count on
  // having seen the 1 first.
  EXPECT_EQ(notices.seen, (std::vector<std::pair<UINT, WPARAM>>{{kMsgPictureFileDropped, 0}, {kMsgPictureDrop, 0}}));
  DropData text;
  text.files = {"/a/notes.txt"};
  EXPECT_EQ(target.OnDragOver(text), kDropNone);
  // The switch overrides the file check: the same picture was accepted a moment ago.
  target.acceptFiles = false;
  EXPECT_EQ(target.OnDragOver(one), kDropNone) << "a browser showing another kind";
}

TEST(BrowserDropTarget, PlaylistTakesMessagesAndMessageFiles) {
  SourceList source;
  CPlayListDropTarget target;
  std::vector<std::string> inserted;
  bool rowOk = false;
  // Captured by reference, so changing rowOk later changes the target's answer without setting the
  // callback again.
  target.canDrop = [&] { return rowOk; };
  target.insertFile = [&](const std::string& path) { inserted.push_back(path); };
  const std::vector<uint8_t> drag = BrowserDrag::Begin(kDragMessage, 1, 3, source.Lookup());
  EXPECT_EQ(target.OnDragOver(Offer(kDragMessage, drag)), kDropNone) << "the playlist refuses the point";
  rowOk = true;
  EXPECT_EQ(target.OnDragOver(Offer(kDragMessage, drag)), kDropCopy);
  ASSERT_TRUE(target.OnDrop(Offer(kDragMessage, drag)));
  // The playlist receives a path, not a record: id 3 is looked up in the source list and its
  // pathAndFile is passed on.
  EXPECT_EQ(inserted, std::vector<std::string>{"C:\\Messages\\00000003.kst"});
  DropData files;
  // The text file is passed over and the extension matches in capitals too. The .KST path is the
  // last one inserted, so show.ccf after it adds nothing.
  files.files = {"/m/readme.txt", "/m/00000010.KST", "/m/show.ccf"};
  EXPECT_EQ(target.OnDragOver(files), kDropCopy);
  ASSERT_TRUE(target.OnDrop(files));
  EXPECT_EQ(inserted.back(), "/m/00000010.KST") << "the first message file";
  BrowserDrag::End();

  // Qt's side: the mime data of a drag, the desktop's files as local URLs.
  QMimeData mime;
  mime.setData(QString::fromStdString(MimeTypeOf(kDragMessage)), QByteArray("abcd"));
  // Only the local file becomes a path; the web address is left out although its name ends in
  // .kst.
  mime.setUrls({QUrl::fromLocalFile("/m/00000011.kst"), QUrl("http://example.com/x.kst")});
  const DropData data = DropDataOf(&mime, true);
  EXPECT_EQ(data.files, std::vector<std::string>{"/m/00000011.kst"});
  ASSERT_TRUE(data.get(MimeTypeOf(kDragMessage)).has_value());
  EXPECT_EQ(data.get(MimeTypeOf(kDragMessage))->size(), 4u);
  EXPECT_FALSE(data.get(MimeTypeOf(kDragFont)).has_value());
}

TEST(BrowserDropTarget, ADropEventWithoutOurSourceIsRefused) {
  // A drop event that comes from outside the program carries no source widget, whatever its data says.
  testing::BrowserTestApp();
  SourceList source;
  // The bytes come from a live drag, so they would pass the checks on their content, and only the
  // missing source can cause the refusal.
  const std::vector<uint8_t> bytes = BrowserDrag::Begin(kDragMessage, 1, 1, source.Lookup());
  QMimeData mime;
  mime.setData(QString::fromStdString(MimeTypeOf(kDragMessage)),
               QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
  // The event keeps a pointer to the mime data, which therefore has to outlive it.
  QDropEvent event(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QString path;
  EXPECT_FALSE(BrowserMessageDropPath(&event, &path));
  EXPECT_TRUE(path.isEmpty());
  EXPECT_FALSE(DropDataOf(&event).fromThisProcess);
  BrowserDrag::End();
}

TEST(BrowserDropTarget, CanvasTakesPicturesOnImageElementsStillsAndMessages) {
  SourceList source;
  Notices notices;
  CCanvasAssetDropTarget target;
  target.owner = notices.Owner();
  // An image element covers x 100 to 199.
  int imageNode = 0;
  // The range is half open, so 199 still hits and 200 does not. The address of imageNode merely
  // serves as a recognisable node value that the target hands back in wParam.
  target.hitTest = [&](POINT p) -> void* { return p.x >= 100 && p.x < 200 ? &imageNode : nullptr; };
  std::vector<std::string> opened;
  target.openMessage = [&](const MessageRecord& m) { opened.push_back(m.pathAndFile); };

  const std::vector<uint8_t> message = BrowserDrag::Begin(kDragMessage, 1, 1, source.Lookup());
  DropData over = Offer(kDragMessage, message);
  // This point lies on the image element, where a picture would give the move effect. A message
  // ignores that and goes to openMessage, without any notice to the owner.
  over.point = POINT{150, 10};
  EXPECT_EQ(target.OnDragOver(over), kDropCopy) << "a message is never the move cursor";
  ASSERT_TRUE(target.OnDrop(over));
  EXPECT_EQ(opened, std::vector<std::string>{"C:\\Messages\\00000001.kst"});
  EXPECT_TRUE(notices.seen.empty());

  BitmapRecord picture;
  picture.id = 5;
  // Starts a new drag in place of the message one, with a lookup that knows id 5 only. It returns
  // the local picture, which must live until the drag ends.
  const std::vector<uint8_t> bytes =
      BrowserDrag::Begin(kDragPicture, 1, 5, [&](int32_t id) -> void* { return id == 5 ? &picture : nullptr; });
  struct Case {
    LONG x;
    DropEffect effect;
    WPARAM node;
  };
  // On the element the effect is a move and the notice names the node; beside it the effect is a
  // copy and the node is 0. 199 is the last column inside.
  const Case cases[] = {{150, kDropMove, WPARAM(&imageNode)}, {20, kDropCopy, 0}, {199, kDropMove, WPARAM(&imageNode)}};
  for (const Case& c : cases) {
    DropData data = Offer(kDragPicture, bytes);
    data.point = POINT{c.x, 40};
    EXPECT_EQ(target.OnDragOver(data), c.effect) << c.x;
    // Emptied on each pass, so that exactly one notice per drop can be checked.
    notices = {};
    target.owner = notices.Owner();
    ASSERT_TRUE(target.OnDrop(data)) << c.x;
    ASSERT_EQ(notices.seen.size(), 1u);
    EXPECT_EQ(notices.seen[0], (std::pair<UINT, WPARAM>{kMsgAssetDropped, c.node})) << c.x;
    EXPECT_EQ(notices.records[0], &picture);
  }
  // The bytes are those of the valid picture drag; only the format they are offered under differs.
  EXPECT_FALSE(target.OnDrop(Offer(kDragFont, bytes))) << "fonts are not the canvas's";

  TaviskRecord still;
  still.texts[1] = "S0042";
  // The number given here is a position rather than a record id, so 0 is valid and means the first
  // entry.
  const std::vector<uint8_t> stillBytes = BrowserDrag::Begin(kDragTavisk, 1, 0, [&](int32_t i) -> void* { return i == 0 ? &still : nullptr; });
  DropData onImage = Offer(kDragTavisk, stillBytes);
  onImage.point = POINT{150, 40};
  EXPECT_EQ(target.OnDragOver(onImage), kDropCopy) << "only pictures of the browser replace";
  notices = {};
  target.owner = notices.Owner();
  ASSERT_TRUE(target.OnDrop(onImage));
  EXPECT_EQ(notices.records, std::vector<void*>{&still});
  BrowserDrag::End();
  EXPECT_EQ(target.OnDragOver(Offer(kDragPicture, bytes)), kDropNone) << "the drag ended";
}

// Each row plays events against a fresh source. Started and cancelled are both final: a later
// move, button or time step must not change them.
TEST(BrowserDropSource, APressBecomesADragByLeavingItsRectangleOrAfterTenSeconds) {
  enum Event { kMove, kButton, kEscape, kTime };
  // x matters only to kMove and ms only to kTime; the other rows fill the unused field with 0.
  struct Step {
    Event event;
    LONG x;
    int64_t ms;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    CBrowserDropSource::State end;
  };
  // The pressed row: x 0 to 99, y 0 to 19; pressed at 1000 ms.
  const Case cases[] = {
      {"moves inside the row keep waiting", {{kMove, 10, 0}, {kMove, 99, 0}, {kTime, 0, 10999}}, CBrowserDropSource::kWaiting},
      {"leaving the row starts it", {{kMove, 50, 0}, {kMove, 100, 0}}, CBrowserDropSource::kStarted},
      {"ten seconds start it in place", {{kTime, 0, 11000}}, CBrowserDropSource::kStarted},
      {"a release first cancels", {{kButton, 0, 0}, {kMove, 300, 0}, {kTime, 0, 20000}}, CBrowserDropSource::kCancelled},
      {"Escape cancels", {{kEscape, 0, 0}, {kTime, 0, 11000}}, CBrowserDropSource::kCancelled},
      {"a started drag stays started", {{kMove, 300, 0}, {kButton, 0, 0}}, CBrowserDropSource::kStarted},
  };
  for (const Case& c : cases) {
    CBrowserDropSource source;
    EXPECT_EQ(source.GetState(), CBrowserDropSource::kIdle);
    source.OnBeginDrag(RECT{0, 0, 100, 20}, 1000);
    // Pressed at 1000 ms with a wait of 10000, at 4000 there are 11000 - 4000 = 7000 ms left. By
    // the same sum 10999 still waits and 11000 starts the drag.
    EXPECT_EQ(source.MsLeft(4000), 7000) << c.what;
    for (const Step& s : c.steps) {
      // y stays at 5, inside the row, so x alone decides. The right edge of a RECT is exclusive:
      // 99 is inside and 100 has left it.
      if (s.event == kMove) source.OnMouseMove(POINT{s.x, 5});
      if (s.event == kButton) source.OnButton();
      if (s.event == kEscape) source.OnEscape();
      if (s.event == kTime) source.OnTime(s.ms);
    }
    EXPECT_EQ(source.GetState(), c.end) << c.what;
  }
}

// The widget's wait reports the armed item through a callback, by leaving the rectangle or by
// time, and at most once for each Arm.
TEST(BrowserDropSource, TheWidgetsWaitStartsOnceAndOnlyWhileArmed) {
  testing::BrowserTestApp();
  DragStartWait wait;
  std::vector<int> started;
  wait.Arm(7, QRect(0, 0, 100, 100), [&](int item) { started.push_back(item); });
  EXPECT_TRUE(wait.Waiting());
  // y 99 is the last row of a rectangle 100 high, so this move must not start the drag.
  wait.MouseMoved(QPoint(50, 99));
  wait.TimeUp(9999);
  EXPECT_TRUE(started.empty()) << "still inside and before the time";
  wait.TimeUp();
  EXPECT_EQ(started, std::vector<int>{7});
  // Far outside the rectangle, yet the wait was used up by the start above and has to be armed
  // again.
  wait.MouseMoved(QPoint(500, 500));
  EXPECT_EQ(started.size(), 1u) << "a drag starts once";
  wait.Arm(8, QRect(0, 0, 100, 100), [&](int item) { started.push_back(item); });
  wait.Cancel();
  // Both triggers are tried after Cancel, since either one left active would start item 8.
  wait.TimeUp();
  wait.MouseMoved(QPoint(500, 500));
  EXPECT_EQ(started.size(), 1u) << "cancelled by a button";
  wait.Arm(9, QRect(0, 0, 100, 100), [&](int item) { started.push_back(item); });
  // x 100 is the first column outside a rectangle 100 wide. The start also shows that a cancelled
  // wait can be armed again.
  wait.MouseMoved(QPoint(100, 10));
  EXPECT_EQ(started.back(), 9);
}

}  // namespace
}  // namespace kesto
