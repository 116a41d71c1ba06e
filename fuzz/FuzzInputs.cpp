/*
 * Shared set-up for the fuzz targets: it registers the program's element and effect kinds, and
 * turns a run's bytes into a file for readers that take a path. Registration and the scratch
 * folder are each set up on first use and then kept for the process, while the input file is
 * rewritten on every call.
 */
#include "fuzz/FuzzInputs.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "animation/ClockTimer.h"
#include "animation/EventPrimitive.h"
#include "animation/SplineWindow.h"
#include "elements/2DCharPrimitive.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/3DObjectPrimitive.h"
#include "elements/3DTemplate.h"
#include "elements/CharacterPrimitive.h"
#include "elements/FlipbookPrimitive.h"
#include "elements/SceneObjects.h"
#include "elements/SqueezeBackPrimitive.h"
#include "elements/VideoRegionPrimitive.h"
#include "media/clip/ClipElements.h"
#include "gl_resources/effects/ObjectEffects.h"
#include "gl_resources/textures/SceneImagePool.h"
#include "gl_resources/textures/TextureManager.h"
#include "media/MoviePrimitive.h"
#include "text2d/Window2D.h"

namespace kesto::fuzz {

void RegisterProgramElements() {
  // The initialiser of a static runs once per process, so this can be called for every input
  // without registering anything twice.
  static const bool once = [] {
    RegisterImageElements();
    Register3DObjectElements();
    RegisterCharacterElement();
    Register3DTemplateElement();
    Register2DCharElement();
    RegisterTextWindowElement();
    RegisterSceneObjectElements();
    RegisterClockElements();
    RegisterSplineWindowElement();
    RegisterEventElement();
    RegisterMovieElement();
    RegisterClipElements();
    RegisterFlipbookElement();
    RegisterVideoRegionElement();
    RegisterSqueezeBackElement();
    // Element records make their object effects through the kinds the GL resources register.
    gl::InstallObjectEffectCreator();
    gl::RegisterObjectShaderKinds();
    // Lives as long as the process: elements reach it until the very end.
    static CTextureManager* pool = new CTextureManager();
    InstallTexturePool(pool);
    return true;
  }();
  (void)once;
}

const std::filesystem::path& ScratchFolder() {
  static const std::filesystem::path folder = [] {
    // Memory-backed when the machine has it: the targets write every input once.
    const std::filesystem::path base = std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                             : std::filesystem::temp_directory_path();
    // The process number keeps fuzzers running side by side from overwriting each other's input.
    std::filesystem::path made = base / ("kesto-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(made);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(ScratchFolder(), ec);
    });
    return made;
  }();
  return folder;
}

std::string WriteInput(const uint8_t* data, size_t size, const char* extension) {
  // One file per extension: a second call with the same extension replaces the first input, so
  // read it before writing the next.
  const std::filesystem::path file = ScratchFolder() / (std::string("input") + extension);
  // The stream closes as the function returns, so the caller finds the bytes flushed to the file.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  return file.string();
}

}  // namespace kesto::fuzz
