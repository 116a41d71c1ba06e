#pragma once
// The canvas messages through which plug-ins, scripts and worker threads create and change property
// containers on the user-interface thread. A sender on another thread sends synchronously and reads
// the answer from the records it passed once the send returns.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/WinTypes.h"

namespace kesto {

class CMfcglView;
class CMyMapStringToOb;
struct PropertyValue;

namespace custom_messages {
constexpr UINT kDeleteNamespaces = 1200;  // wparam: CMyMapStringToOb*
constexpr UINT kAddNamespaces = 1201;     // wparam: type (-1 all), lparam: CMyMapStringToOb*
constexpr UINT kGetProperty = 1202;       // wparam: CCustProps*, lparam: PropertyRequest*
constexpr UINT kSetProperty = 1203;       // wparam: CCustProps*, lparam: PropertyRequest*
constexpr UINT kCreateContainer = 1215;   // wparam: type, lparam: std::string* (the new GUID)
constexpr UINT kFindContainer = 1216;     // wparam: const std::string* GUID, lparam: CPropertyContainer**
constexpr UINT kRemoveContainer = 1217;   // wparam: const std::string* GUID
constexpr UINT kSerializeContainer = 1218;  // wparam: const std::string* GUID, lparam: Archive*
constexpr UINT kCloneContainer = 1235;    // wparam: const std::string* GUID, lparam: std::string* (new GUID)
constexpr UINT kReadContainer = 1236;     // wparam: Archive*, lparam: std::string* (new GUID)
constexpr UINT kReadContainerBlock = 1237;  // wparam: MemoryBlock*, lparam: std::string* (length in, GUID out)
}  // namespace custom_messages

// 1202 and 1203: the property's name, its value, and whether the request succeeded.
struct PropertyRequest {
  std::string name;
  PropertyValue* value = nullptr;
  bool result = false;
};

// 1237: a block of memory with the size it really has; the length text the sender gives may not reach
// past it. An archive error while reading comes back in error (the result string is then empty).
struct MemoryBlock {
  const uint8_t* data = nullptr;
  size_t size = 0;
  std::string error;
};

// Routes the messages of the canvas's receiver to the application's property manager and registry.
void InstallCustomPropertyMessages(CMfcglView& view);
LRESULT HandleCustomPropertyMessage(UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace kesto
