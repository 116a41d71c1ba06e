#pragma once
// How an XML update reports its end: the message of each status code, the status text with the
// location of a failure, and the location description of each update record.

#include "scripting/xml/TempRecords.h"

#include <cstdint>
#include <string>

namespace kesto {

constexpr int32_t kXmlUpdateCompleted = 0;
constexpr int32_t kXmlUpdateUnknownError = 1;
constexpr int32_t kXmlUpdateNoInternalPointer = 3;
constexpr int32_t kXmlUpdateChannelUnresolved = 4;
constexpr int32_t kXmlUpdateSceneUnresolved = 5;
constexpr int32_t kXmlUpdateTransitionUnresolved = 6;
constexpr int32_t kXmlUpdateBadChannelNumber = 15;
constexpr int32_t kXmlUpdateImageUnresolved = 19;
constexpr int32_t kXmlUpdateTextWindowUnresolved = 21;
constexpr int32_t kXmlUpdateTemplateUnresolved = 22;
constexpr int32_t kXmlUpdateMovieUnresolved = 23;
constexpr int32_t kXmlUpdateEventUnresolved = 25;
constexpr int32_t kXmlUpdateUnknownNodeType = 26;
constexpr int32_t kXmlUpdateNodeTypeDiffers = 27;
constexpr int32_t kXmlUpdateImageImportFailed = 28;

// "Unknown Error" for a code without a message of its own.
const char* XmlUpdateMessage(int32_t code);
// The message, then ": " and the location, or " (No node specified)" without one.
std::string XmlUpdateStatusText(int32_t code, const std::string& location);

// Where a record sits, outermost first ("FB(id=1) -> Scene (name=News, id=4) -> ..."); each takes
// the text for a missing record when given none.
std::string DescribeXmlRecord(const CTempFrameBuffer* channel);
std::string DescribeXmlRecord(const CTempScene* scene);
std::string DescribeXmlRecord(const CTempTransition* transition);
std::string DescribeXmlRecord(const CTempNode* node);
std::string DescribeXmlRecord(const CTempPrimitive* element);
std::string DescribeXmlRecord(const CTemp2dTemplate* field);

}  // namespace kesto
