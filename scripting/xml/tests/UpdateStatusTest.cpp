// The status texts of an XML update and the location descriptions of its records.

#include "scripting/xml/FirstPass.h"
#include "scripting/xml/UpdateStatus.h"
#include "scripting/xml/XmlReader.h"

#include <gtest/gtest.h>

namespace kesto {
namespace {

// Whatever channel is asked for has scene 4, "News", so a name or number that differs in a record
// must come from the document.
class OneChannel : public IXmlUpdateChannels {
 public:
  int32_t CurrentChannelNumber() const override { return 1; }
  bool CurrentCanvasScene(int32_t, int32_t* index, std::string* name) const override {
    *index = 4;
    *name = "News";
    return true;
  }
};

TEST(XmlUpdateStatusTest, StatusTextsCarryTheLocation) {
  // Success puts the location in brackets, with a fixed phrase when it is empty; a failure puts it
  // after a colon.
  EXPECT_EQ(XmlUpdateStatusText(0, ""), "XML Update completed successfully (No node specified)");
  EXPECT_EQ(XmlUpdateStatusText(4, "FB(id=9) at line: 2"),
            "Frame buffer specified (or implied) could not be resolved: FB(id=9) at line: 2");
  // A code without a text of its own, negative ones included, still yields a printable string.
  EXPECT_STREQ(XmlUpdateMessage(2), "Unknown Error");
  EXPECT_STREQ(XmlUpdateMessage(-1), "Unknown Error");
  EXPECT_STREQ(XmlUpdateMessage(28), "Import of an image failed");
}

TEST(XmlUpdateStatusTest, RecordsDescribeWhereTheySit) {
  vlm::CElement* root = nullptr;
  ASSERT_EQ(vlm::ReadXmlText("<scene name='Late'><transition name='In'><textwindow name='T'><template/><template/></textwindow>"
                             "<image name='I' filename='a.png'/><event name='E' frame='5'/></transition></scene>",
                             &root),
            S_OK);
  // Keeps the parsed tree referenced for the rest of the test.
  vlm::Ref<vlm::CElement> held(root);
  vlm::Ref<vlm::CObject> top(root->GetChild(0));
  const auto records = ReadXmlUpdateRecords(*top->AsElement(), OneChannel());
  ASSERT_EQ(records->scenes[0]->transitions.size(), 1u);
  const CTempTransition& transition = *records->scenes[0]->transitions[0];
  ASSERT_EQ(transition.nodes.size(), 3u);
  EXPECT_EQ(DescribeXmlRecord(records.get()), "FB(id=1, not from XML)");
  // The scene shows both sources at once: its name Late is the document's, while id 4 comes from
  // the current scene because no number was given.
  EXPECT_EQ(DescribeXmlRecord(&transition),
            "FB(id=1, not from XML) -> Scene (name=Late, id=4) -> Transition (name=In)");
  const std::string prefix = DescribeXmlRecord(&transition);
  auto* window = dynamic_cast<CTemp2dText*>(transition.nodes[0]->element.get());
  EXPECT_EQ(DescribeXmlRecord(window), prefix + " -> Node (name=T) :: 2D Text Window ");
  // The position is counted from zero, so the second template reads "1 of 2". The window's own
  // text ends in a blank, which gives the two blanks before the next separator.
  EXPECT_EQ(DescribeXmlRecord(window->templates[1].get()), prefix + " -> Node (name=T) :: 2D Text Window  :: 2D Template (1 of 2)");
  EXPECT_EQ(DescribeXmlRecord(transition.nodes[1]->element.get()), prefix + " -> Node (name=I) :: Image (filename=a.png)");
  EXPECT_EQ(DescribeXmlRecord(transition.nodes[2]->element.get()), prefix + " -> Node (name=E) :: Event (frame=5)");
  // The cast gives the null pointer a record type, and that type decides which phrase comes back.
  EXPECT_EQ(DescribeXmlRecord(static_cast<const CTempScene*>(nullptr)), "No scene specified");
  EXPECT_EQ(DescribeXmlRecord(static_cast<const CTempNode*>(nullptr)), "No node specified");
}

}  // namespace
}  // namespace kesto
