/*
 * Keeps resolution settings in a map keyed by channel number, so a caller can fill the public
 * members, pass the object as an IResolutionChannels and read back what the setters left. Get
 * copies an entry out and gives nullopt for a number the map lacks, without adding it.
 */
#pragma once

#include <map>
#include <optional>
#include <string>

#include "app/CanvasResolution.h"

namespace kesto {

// Channels held in memory: what the dialog reads and what Apply leaves in them.
class MemoryResolutionChannels : public IResolutionChannels {
public:
  int CurrentNumber() const override { return current; }
  std::optional<Values> Get(int number) const override {
    const auto found = channels.find(number);
    if (found == channels.end()) return std::nullopt;
    return found->second;
  }
  std::string DisplayName(int number) const override { return "FB" + std::to_string(number) + " (SD)"; }
  // Like the setters below, this goes through operator[], so a number not yet in the map gains an
  // entry with default values.
  void SetRaster(int number, const VideoResolution& raster) override { channels[number].raster = raster; }
  void SetAutoStandards(int number, int mode) override { channels[number].autoStandards = mode; }
  void SetImportAspect(int number, int mode) override { channels[number].importAspect = mode; }
  void SetAntialias(int number, bool on, int mode) override {
    channels[number].antialias = on;
    channels[number].antialiasMode = mode;
  }
  void SyncDisplayPixelAspect() override { ++syncs; }

  std::map<int, Values> channels;
  int current = 1;
  int syncs = 0;
};

}  // namespace kesto
