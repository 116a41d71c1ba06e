#include "automation/ScriptEnums.h"

#include <array>
#include <cstdio>
#include <strings.h>

#include "automation/AutomationErrors.h"

namespace kesto {
namespace {

constexpr const char* kShiftStates[] = {"",      "scCtrl",      "scAlt",      "scCtrlAlt",
                                        "scShift", "scCtrlShift", "scAltShift", "scCtrlAltShift"};
constexpr const char* kKeyFrameParameters[] = {
    "kfXPos",       "kfYPos",       "kfZPos",        "kfXRot",          "kfYRot",           "kfZRot",
    "kfXScale",     "kfYScale",     "kfZScale",      "kfXCenter",       "kfYCenter",        "kfZCenter",
    "kfRGBADiffuse", "kfFocus",     "kfShine",       "kfLoopEnabled",   "kfTransp",         "kfEffectPct",
    "kfUnused",     "kfLoopFrames", "kfLoopIterations", "kfPauseEnabled", "kfPauseType",    "kfPauseTimeout"};
constexpr const char* kKeyFrameInterpolations[] = {"kfLinear",  "kfSpline",    "kfJump",     "kfEaseIn",
                                                   "kfEaseOut", "kfEaseInOut", "kfEaseOutIn"};
constexpr const char* kOffsets[] = {"soAbsolute", "soRelative"};
constexpr const char* kObjectTypes[] = {"otText",     "otCrawl",       "otRoll",         "otTypeOn",    "otClock",
                                        "otTimer",    "otImage",       "otBkgCentered",  "otBkgSizeToFit",
                                        "otTavisk",   "otMorventMsg",  "ot3DObj",        "otTimerUp",   "otTimerDown",
                                        "otMovie",    "ot3DTemplate",  "otSplineWnd"};
constexpr const char* kEraseModes[] = {"EraseTextActiveWindow", "EraseAllText",  "EraseScene",   "EraseAllOutput",
                                       "EraseActiveOutput",     "EraseOutput1",  "EraseOutput2", "EraseOutput3",
                                       "EraseOutput4",          "EraseTemplatesLeaveText", "EraseScenes"};
constexpr const char* kPlayModes[] = {"PlayPreview", "PlayOutput", "PlayOutputAll", "PlayOutputCurrentFrame"};
constexpr const char* kPlayWaits[] = {"PlayImmediate", "PlayWait"};
constexpr const char* kElementTypes[] = {
    "Unknown",        "ThreeDCharacter", "WavefrontObject", "ThreeDStudioObject", "ImageObject",
    "OrthographicCamera", "PerspectiveCamera", "GlobalLight", "DirectionalLight", "PositionalLight",
    "Spotlight",      "TextWindow",      "LoopObject",      "PauseObject",        "Clip",
    "VideoRegion",    "ClockTimer",      "AnimatedElement", "Mix",                "Flipbook",
    "ITVEvent",       "MultiFXObj",      "SplineWindow",    "SqueezeBackRegion",  "ThreeDTemplate",
    "Custom",         "ProxyBased",      "Movie"};
constexpr const char* kElementObjectKinds[] = {"ImageElement",  "TemplateElement",       "WindowElement",
                                               "BrowserBitmapElement", "BrowserMessageElement", "StaticElement",
                                               "FlipbookElement", "RowElement",          "ClipElement",
                                               "Character2D",   "MovieElement",          "ThreeDObjectElement"};
constexpr const char* kRollDirections[] = {"BottomToTop", "TopToBottom"};
constexpr const char* kTextDirections[] = {"RightToLeft", "LeftToRight"};
constexpr const char* kMatchTypes[] = {"MTExact", "MTBegins", "MTEnds", "MTContains"};

const std::array<std::span<const char* const>, kScriptEnumCount> kTables = {
    kShiftStates, kKeyFrameParameters, kKeyFrameInterpolations, kOffsets,         kObjectTypes,
    kEraseModes,  kPlayModes,          kPlayWaits,              kElementTypes,    kElementObjectKinds,
    kRollDirections, kTextDirections,  kMatchTypes};

constexpr ScriptErrorConstant kErrorConstants[] = {
    {"ekstErrAbort", kAutoErrAbort},
    {"ekstErrFileNotFound", kAutoErrFileNotFound},
    {"ekstErrInvalidItem", kAutoErrInvalidItem},
    {"ekstErrNotEnoughValues", kAutoErrNotEnoughValues},
    {"ekstErrInvalidArgument", kAutoErrInvalidArgument},
    {"ekstErrOutOfMemory", kAutoErrOutOfMemory},
};

}  // namespace

std::span<const char* const> ScriptEnumNames(ScriptEnum table) { return kTables.at(size_t(table)); }

std::string ScriptEnumName(ScriptEnum table, int32_t value) {
  std::span<const char* const> names = ScriptEnumNames(table);
  if (value < 0 || size_t(value) >= names.size()) return {};
  return names[size_t(value)];
}

std::optional<int32_t> ScriptEnumValue(ScriptEnum table, std::string_view name) {
  if (name.empty()) return std::nullopt;
  std::span<const char* const> names = ScriptEnumNames(table);
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string_view candidate = names[i];
    if (candidate.size() == name.size() && strncasecmp(candidate.data(), name.data(), name.size()) == 0)
      return int32_t(i);
  }
  return std::nullopt;
}

std::span<const ScriptErrorConstant> ScriptErrorConstants() { return kErrorConstants; }

std::string BuildScriptConstants() {
  std::string code;
  char line[160];
  for (std::span<const char* const> names : kTables) {
    for (size_t value = 0; value < names.size(); ++value) {
      if (names[value][0] == '\0') continue;
      std::snprintf(line, sizeof line, "Public Const %s = %d\r\n", names[value], int(value));
      code += line;
    }
  }
  for (const ScriptErrorConstant& constant : kErrorConstants) {
    std::snprintf(line, sizeof line, "Public Const %s = &H%X\r\n", constant.name, unsigned(constant.value));
    code += line;
  }
  code += "Function ActiveCanvas\r\nSet ActiveCanvas = Kesto.ActiveCanvas\r\nEnd Function\r\n";
  return code;
}

std::string GetModifierConstantName(bool ctrl, bool alt, bool shift) {
  return ScriptEnumName(ScriptEnum::ShiftState, (ctrl ? 1 : 0) | (alt ? 2 : 0) | (shift ? 4 : 0));
}

std::string QuoteScriptText(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size());
  for (char c : text) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted;
}

}  // namespace kesto
