// The update vocabulary and the first pass: names without case, attributes exactly, the value kinds,
// the implied levels, and the records a document reads into.

#include "scripting/xml/FirstPass.h"
#include "scripting/xml/XmlReader.h"
#include "scripting/xml/XmlVocabulary.h"

#include "platform/TextCodec.h"
#include "scene/AnimParam.h"

#include <gtest/gtest.h>

#include <map>

namespace kesto {
namespace {

// Channels with the current scene each has on its canvas side.
class ChannelTable : public IXmlUpdateChannels {
 public:
  // Fixed answers keep the tests independent of the program's real channels; a document that names
  // no channel falls back to this number.
  int32_t CurrentChannelNumber() const override { return current; }
  bool CurrentCanvasScene(int32_t channel, int32_t* index, std::string* name) const override {
    const auto at = scenes.find(channel);
    // For a channel missing from the table the outputs stay as they were, and only the result
    // tells the caller that there is no scene.
    if (at == scenes.end()) return false;
    *index = at->second.first;
    *name = at->second.second;
    return true;
  }

  int32_t current = 1;
  std::map<int32_t, std::pair<int32_t, std::string>> scenes{{1, {4, "Headlines"}}, {2, {7, "Weather"}}};
};

// The parsed tree is held beside the records made from it, so both live as long as a test looks at
// them. Members are destroyed in reverse order, so the records go before the tree.
struct Records {
  vlm::Ref<vlm::CElement> root;
  std::unique_ptr<CTempFrameBuffer> channel;
};

// Parses the text, then reads records from the root's first child, because the root wraps the
// update element itself. The default table is a temporary that lives until the calling expression
// ends, which covers its use here.
Records Read(std::string_view text, const ChannelTable& channels = ChannelTable()) {
  Records records;
  vlm::CElement* root = nullptr;
  // A function that returns a value cannot use an ASSERT macro, so a failed parse is recorded here
  // with its text and a null root returns early below.
  EXPECT_EQ(vlm::ReadXmlText(text, &root), S_OK) << text;
  records.root.Reset(root);
  if (!root) return records;
  vlm::Ref<vlm::CObject> top(root->GetChild(0));
  records.channel = ReadXmlUpdateRecords(*top->AsElement(), channels);
  return records;
}

// Checks that each level holds exactly one entry on the way down. The reference points into the
// records, so the caller has to keep them in a variable while using the node.
CTempNode& OnlyNode(const Records& records) {
  EXPECT_EQ(records.channel->scenes.size(), 1u);
  EXPECT_EQ(records.channel->scenes[0]->transitions.size(), 1u);
  EXPECT_EQ(records.channel->scenes[0]->transitions[0]->nodes.size(), 1u);
  return *records.channel->scenes[0]->transitions[0]->nodes[0];
}

TEST(XmlVocabularyTest, ValueKindsReadLeniently) {
  // Each text is read as an integer and as a colour, because the two differ on hexadecimal.
  // "0x00FF8000" is the integer 0, since reading stops at the x, but a full colour. "0xFF" is 0
  // for both, so the short form is not taken as hexadecimal.
  const struct {
    const char16_t* value;
    int32_t integer;
    uint32_t colour;
  } numbers[] = {
      {u"255", 255, 255},
      {u"  -12abc", -12, uint32_t(-12)},
      {u"+7", 7, 7},
      {u"0x00FF8000", 0, 0x00FF8000},
      {u"0X00ff8000", 0, 0x00FF8000},
      {u"0xFF", 0, 0},
      {u"red", 0, 0},
      {u"", 0, 0},
      {u"99999999999", 2147483647, 2147483647},
  };
  // Leading blanks and a sign are accepted and the reading ends at the first character that does
  // not fit: "  -12abc" gives -12, and as a colour the same bits unsigned. A number too large for
  // the type stops at 2147483647.
  for (const auto& row : numbers) {
    SCOPED_TRACE(Utf16ToUtf8(row.value));
    EXPECT_EQ(XmlInteger(row.value), row.integer);
    EXPECT_EQ(XmlColour(row.value), row.colour);
  }
  // The exponent counts, so 12.5e1 is 125, and the x behind it is ignored.
  EXPECT_DOUBLE_EQ(XmlReal(u" 12.5e1x"), 125.0);
  EXPECT_DOUBLE_EQ(XmlReal(u"+0.25"), 0.25);
  EXPECT_DOUBLE_EQ(XmlReal(u"left"), 0.0);
  // The result has three states: true, false and not a boolean. "1" falls in the third, which lets
  // a reader keep its default instead of storing a wrong value.
  EXPECT_EQ(XmlBoolean(u"TRUE"), std::optional<bool>(true));
  EXPECT_EQ(XmlBoolean(u"False"), std::optional<bool>(false));
  EXPECT_EQ(XmlBoolean(u"1"), std::nullopt);
  // Parts are trimmed and empty ones dropped, so "A, B,,C" gives three entries and a list of mere
  // separators gives none.
  EXPECT_EQ(SplitXmlParams("A, B,,C"), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(SplitXmlParams("\t\n, ,"), std::vector<std::string>());
}

TEST(XmlFirstPassTest, NamesIgnoreCaseAndAttributesDoNot) {
  const Records records = Read(
      "<Scene name='Late' number='2'><TEXTWINDOW Name='Ignored' text='Hi'><Font color='red'/></TEXTWINDOW></Scene>");
  const CTempScene& scene = *records.channel->scenes[0];
  EXPECT_TRUE(scene.fromDocument);
  EXPECT_EQ(scene.name, "Late");
  EXPECT_EQ(scene.number, 2);
  const CTempNode& node = OnlyNode(records);
  EXPECT_EQ(node.name, "") << "Name with a capital is not the name";
  auto* text = dynamic_cast<CTemp2dText*>(node.element.get());
  ASSERT_NE(text, nullptr);
  // The mixed-case element name still selected the text window record, while the attribute beside
  // it had to match exactly.
  EXPECT_EQ(text->GetType(), 11);
  EXPECT_EQ(text->text, "Hi");
  ASSERT_TRUE(text->font);
  EXPECT_TRUE(text->font->colorGiven) << "an unreadable colour still sets it";
  EXPECT_EQ(text->font->color, 0u);
}

// Levels missing from a document are filled in above the element that is there, with the channel
// table supplying the scene's name and number.
TEST(XmlFirstPassTest, ImpliedLevelsTakeTheChannelsCurrentScene) {
  {
    SCOPED_TRACE("a text window alone: current channel, its current scene, the default transition");
    const Records records = Read("<textwindow name='Title' text='x'/>");
    EXPECT_FALSE(records.channel->fromDocument);
    EXPECT_EQ(records.channel->number, 1);
    const CTempScene& scene = *records.channel->scenes[0];
    EXPECT_FALSE(scene.fromDocument);
    EXPECT_EQ(scene.name, "Headlines");
    EXPECT_EQ(scene.number, 4);
    EXPECT_EQ(scene.transitions[0]->name, "Default");
    EXPECT_FALSE(scene.transitions[0]->autocreate);
    EXPECT_EQ(OnlyNode(records).name, "Title");
  }
  {
    SCOPED_TRACE("two nodes in a framebuffer give two implied scenes of channel 2, autocreate inherited");
    const Records records = Read("<framebuffer number='2' autocreate='true'><node name='a'/><node name='b'/></framebuffer>");
    EXPECT_TRUE(records.channel->fromDocument);
    ASSERT_EQ(records.channel->scenes.size(), 2u);
    // Each node gets a scene of its own instead of sharing one, and the framebuffer's autocreate
    // passes down through the implied scene to the implied transition.
    for (const auto& scene : records.channel->scenes) {
      EXPECT_EQ(scene->name, "Weather");
      EXPECT_EQ(scene->number, 7);
      EXPECT_TRUE(scene->autocreate);
      ASSERT_EQ(scene->transitions.size(), 1u);
      EXPECT_TRUE(scene->transitions[0]->autocreate);
      EXPECT_EQ(scene->transitions[0]->nodes.size(), 1u);
    }
  }
  {
    SCOPED_TRACE("a number without a name keeps the current name; a channel without a scene gives -1");
    ChannelTable channels;
    // Only the number is replaced by the document's 3; the name still comes from channel 1's
    // current scene.
    const Records named = Read("<scene number='3'/>", channels);
    EXPECT_EQ(named.channel->scenes[0]->name, "Headlines");
    EXPECT_EQ(named.channel->scenes[0]->number, 3);
    // Channel 5 is not in the table, so there is no scene to borrow from: the name stays empty and
    // the number -1.
    const Records empty = Read("<framebuffer number='5'><scene autocreate='false'/></framebuffer>", channels);
    EXPECT_EQ(empty.channel->scenes[0]->name, "");
    EXPECT_EQ(empty.channel->scenes[0]->number, -1);
  }
  {
    SCOPED_TRACE("something that is no level element changes nothing");
    // The levels down to the transition are still built, so the empty node list can be reached
    // without a null check.
    const Records records = Read("<keyframe frame='3' posXr='1'/>");
    EXPECT_TRUE(records.channel->scenes[0]->transitions[0]->nodes.empty());
    // The unknown element is skipped together with its key frame, while the transition around it
    // is kept.
    const Records unknown = Read("<transition name='Out'><image2 name='x'><keyframe frame='1'/></image2></transition>");
    EXPECT_EQ(unknown.channel->scenes[0]->transitions[0]->name, "Out");
    EXPECT_TRUE(unknown.channel->scenes[0]->transitions[0]->nodes.empty());
  }
}

TEST(XmlFirstPassTest, ElementRecordsCarryTheirValues) {
  const Records records = Read(
      "<transition name='In' autocreate='TRUE'>"
      "<textwindow name='T' text='plain'><font color='1'/><font color='2'/><font color='0x00FF8000'/>"
      "<template number='2' name='Score' text='3:1'><font color='255'/></template><template name='Team'/></textwindow>"
      "<Crawl name='C' text='news'><template number='1'/></Crawl>"
      "<roll name='R'/>"
      "<image name='I' filename='/a.png' samesize='1'/>"
      "<image name='J' filename='/b.png' samesize='TRUE'/>"
      "<movie name='M' filename='/c.mov'/>"
      "<event frame='25'><activation params='A, B,,C' replace='true'/><activation params=' , '/></event>"
      "<event/>"
      "<node name='N' inpoint='10' outpoint='40' proportional='false'/>"
      "</transition>");
  const CTempTransition& transition = *records.channel->scenes[0]->transitions[0];
  EXPECT_TRUE(transition.autocreate);
  ASSERT_EQ(transition.nodes.size(), 9u);
  // Nodes stand in document order: text window, crawl, roll, two images, movie, two events and the
  // plain node, at indexes 0 to 8.
  const auto element = [&](size_t i) { return transition.nodes[i]->element.get(); };

  auto* text = dynamic_cast<CTemp2dText*>(element(0));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->GetTextKind(), 0);
  EXPECT_EQ(text->font->color, 0x00FF8000u) << "the last font counts";
  ASSERT_EQ(text->templates.size(), 2u);
  EXPECT_EQ(text->templates[0]->number, 2);
  EXPECT_EQ(text->templates[0]->name, "Score");
  EXPECT_EQ(text->templates[0]->text, "3:1");
  EXPECT_EQ(text->templates[0]->font->color, 255u);
  // A template points back to the text record that holds it.
  EXPECT_EQ(text->templates[0]->owner, text);
  // A template without a number keeps -1, and one without a font element has no font record at
  // all.
  EXPECT_EQ(text->templates[1]->number, -1);
  EXPECT_FALSE(text->templates[1]->font);

  auto* crawl = dynamic_cast<CTemp2dText*>(element(1));
  EXPECT_EQ(crawl->GetType(), 1024);
  EXPECT_EQ(crawl->GetTextKind(), 1);
  EXPECT_TRUE(crawl->templates.empty()) << "templates belong to text windows only";
  EXPECT_EQ(element(2)->GetType(), 1025);
  EXPECT_EQ(dynamic_cast<CTemp2dText*>(element(2))->GetTextKind(), 2);

  auto* image = dynamic_cast<CTempImage*>(element(3));
  EXPECT_EQ(image->fileName, "/a.png");
  EXPECT_FALSE(image->sameSize) << "1 is no boolean";
  EXPECT_TRUE(dynamic_cast<CTempImage*>(element(4))->sameSize);
  auto* movie = dynamic_cast<CTempMovie*>(element(5));
  EXPECT_EQ(movie->GetType(), 27);
  // The movie has no samesize attribute and still reports true, unlike the image above whose value
  // could not be read.
  EXPECT_TRUE(movie->sameSize);

  auto* event = dynamic_cast<CTempEvent*>(element(6));
  EXPECT_EQ(event->GetType(), 28);
  EXPECT_EQ(event->frame, 25);
  ASSERT_EQ(event->params.size(), 2u);
  EXPECT_EQ(event->params[0]->GetEventType(), 1);
  // The empty part between the two commas is dropped, so three parameters remain.
  EXPECT_EQ(event->params[0]->params, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_TRUE(event->params[0]->replace);
  // An activation whose list holds only a separator is still recorded, just without parameters.
  EXPECT_TRUE(event->params[1]->params.empty());
  EXPECT_EQ(dynamic_cast<CTempEvent*>(element(7))->frame, -1);

  const CTempNode& node = *transition.nodes[8];
  // A plain node carries only its own timing and has no element record.
  EXPECT_EQ(node.element, nullptr);
  EXPECT_EQ(node.inPoint, 10);
  EXPECT_EQ(node.outPoint, 40);
  EXPECT_FALSE(node.proportional);
  // Without attributes the in point is -1 and proportional is true, so the false above can only
  // have come from the document.
  EXPECT_EQ(transition.nodes[0]->inPoint, -1);
  EXPECT_TRUE(transition.nodes[0]->proportional);
}

TEST(XmlFirstPassTest, KeyFramesMergeByFrame) {
  const Records records = Read(
      "<node name='Logo'>"
      "<keyframe frame='10' posXr='1.5'/><keyframe frame='10' posYr='2' posXr='3'/>"
      "<keyframe frame='20' posZr='-4'/><keyframe frame='30'/><keyframe posXr='9'/><KeyFrame frame='40' posxr='1'/>"
      "</node>");
  const CTempNode& node = OnlyNode(records);
  // Frames 10 and 20 remain. Frame 30 carries no value, one key frame has no frame number, and
  // frame 40 spells the attribute posxr, which does not match posXr.
  ASSERT_EQ(node.keyFrames.size(), 2u);
  const CTempKeyFrame& ten = node.keyFrames.at(10);
  EXPECT_EQ(ten.frame, 10);
  EXPECT_EQ(ten.parent, &node);
  // The two key frames at 10 merge value by value. The first sets X to 1.5, the second adds Y 2
  // and sets X to 3, so the later X wins.
  EXPECT_EQ(ten.values, (std::map<int32_t, double>{{XPosition, 3.0}, {YPosition, 2.0}}));
  EXPECT_EQ(node.keyFrames.at(20).values, (std::map<int32_t, double>{{ZPosition, -4.0}}));
}

}  // namespace
}  // namespace kesto
