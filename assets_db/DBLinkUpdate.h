#pragma once
// "Update DBLink Fields": every element of a scene whose database link is enabled takes the value of its
// field at its record - template fields and text windows their text, 2D images and movies a picture or
// movie file, 3D templates their text, the surface layers of 3D models and the style-list layers of 3D
// characters a picture file. The data source is opened by its name alone; the table and field
// names, which come from message files, reach the driver only when the source's catalogue lists them,
// and then as quoted identifiers.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "document/DBLinkSettings.h"

namespace kesto {

class CSceneGraph;

struct DBLinkRequest {
  std::string dataSource, table, field;
  int32_t record = 1;  // 1 for the first row
  DBLinkSettings settings;
};

// The value of the field at the record, formatted; none (with the reason in `error`) when the link is
// refused or the source cannot give it.
std::optional<std::string> FetchLinkedValue(const DBLinkRequest& link, std::string* error = nullptr);
// A numeric link shows a value that reads as a number with its decimal places; anything else as text.
std::string FormatLinkedValue(const std::string& value, const DBLinkSettings& settings);

struct DBLinkUpdateServices {
  // The file a stored picture or movie name stands for, when it is an existing regular file under the
  // configured root; none refuses it (the element keeps its old file).
  std::function<std::optional<std::string>(const std::string& stored)> resolveMediaFile;
  // Problems, for the log.
  std::function<void(const std::string& text)> log;
};

// Brings every linked element of the scene up to date; the number of elements that took a new value.
// The caller holds the rendering context that glyphs and pictures are made with.
int32_t UpdateDBLinkFields(CSceneGraph& scene, const DBLinkUpdateServices& services);

}  // namespace kesto
