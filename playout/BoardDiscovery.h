#pragma once
// What board discovery needs of the program and of the board back-end libraries: the command line,
// the three board families (Tarq boards through the Zirn library, AJA boards, Mako boards through the
// Leitch frame-store library), the GPI manager, the channel resolutions, the keyboard trigger hook and
// the board set-up record of the main frame. The program and the back-end subsystem implement it;
// every answer has a neutral default (no boards of any family), so discovery without back-ends still
// finds the Obel devices.
//
// Obel devices are the files of the board device pattern (kesto::gl::BoardDevicePattern); the emulated
// Quon board is found there like a real one. CQuonBoardContextMaker makes the board context of an Obel
// channel on the Quon board device.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "playout/ChannelHooks.h"

namespace kesto {

class CFrameBufferMgr;

// Results of ProbeObelDevice.
enum ObelProbe : int32_t { kObelFailedToOpen = 1, kObelFree = 2, kObelAbsent = 3 };
// The state word of a device driven by a channel of the manager.
constexpr int32_t kObelDriven = 0;

// Genlock sources of the board set-up page, bit by bit.
enum GenlockSource : int32_t {
  kGenlockRefIn = 1,
  kGenlockVideoIn = 2,
  kGenlockVideo2In = 4,
  kGenlockFreeRun = 8,
  kGenlockHdTrilevel = 16,
};

// The identity the Mako board query writes.
constexpr uint32_t kMakoBoardIdentity = 0x965610B5u;

class IBoardDiscoveryHost {
public:
  virtual ~IBoardDiscoveryHost() = default;

  // The program's command line as given (the board switches are searched in it).
  virtual std::string GetCommandLine() const { return {}; }

  // ---- Tarq boards (the Zirn board library) ----
  // Both board drivers (the Tarq host driver and the locked-memory driver) are loaded.
  virtual bool AreTarqDriversLoaded() { return false; }
  virtual bool LoadZirnLibrary() { return false; }
  // 0 when the library or its entry is missing.
  virtual int32_t GetTarqBoardCount() { return 0; }
  // The board-type entry for a family index; false when the entry is missing.
  virtual bool QueryTarqBoardType(int32_t index, uint32_t* type) {
    (void)index;
    (void)type;
    return false;
  }

  // ---- AJA boards ----
  virtual int32_t GetAjaBoardCount() { return 0; }
  virtual bool QueryAjaBoard(int32_t index, uint32_t* identity) {
    (void)index;
    (void)identity;
    return false;
  }

  // ---- Mako boards (the Leitch frame-store library) ----
  virtual int32_t GetMakoBoardCount() { return 0; }
  virtual bool QueryMakoBoard(int32_t index, uint32_t* identity) {
    (void)index;
    *identity = kMakoBoardIdentity;
    return true;
  }
  virtual std::string GetMakoVersionText() { return {}; }
  // The Mako renderers finish their set-up once every Mako board has its channel or renderer.
  virtual void FinishMakoSetup() {}

  // ---- the main frame ----
  virtual bool HasGpiManager() { return false; }
  // Creates the GPI manager dialog with the board count, its window hidden; false when the window
  // could not be made.
  virtual bool CreateGpiManager(int32_t boardCount) {
    (void)boardCount;
    return false;
  }
  virtual void SerializeChannelResolutions(bool save) { (void)save; }
  // Registers the manager for the keyboard trigger hook and installs the hook on the calling thread.
  virtual void InstallKeyboardHook(CFrameBufferMgr* manager) { (void)manager; }
  // The use code (2: preview) of a slot in the main frame's board set-up record; false without a record.
  virtual bool GetBoardUseCode(int32_t slot, int32_t* code) {
    (void)slot;
    (void)code;
    return false;
  }
};

// What the start-up render test drives on the canvas side and asks of the machine.
class IStartupRenderTest {
public:
  virtual ~IStartupRenderTest() = default;
  virtual int32_t ProcessorCount();
  // CPUID leaf 1: EBX bits 16 to 23 when EDX bit 28 is set, else 1.
  virtual int32_t LogicalProcessorsPerPackage();
  // GL_VENDOR or GL_RENDERER of the canvas context.
  virtual std::string GetGlString(bool vendor) = 0;
  // One character typed into the canvas window.
  virtual void TypeIntoCanvas(char character) = 0;
  // On the canvas's active scene graph: the timeline scaled to `duration` frames and the camera
  // target keyed to turn once; false without a scene graph.
  virtual bool KeyTestAnimation(int32_t duration) = 0;
  virtual void PreviewPlay(CFrameBuffer& channel) = 0;
  virtual bool IsPlaying() = 0;
  virtual void EraseDocumentScene() = 0;
};

// Makes the Quon board context of an Obel channel on its devices.
class CQuonBoardContextMaker : public ChannelServices::IBoardContextMaker {
public:
  std::unique_ptr<CQuonGLContext> Make(CFrameBuffer* channel, int32_t count, const int32_t* devices) override;
};

// The board number list of a command-line switch ("-SD102" gives 1, 2): digits 1 to 9 after the
// switch, zeros skipped, anything else ends the list.
std::vector<int32_t> BoardNumbersAfter(const std::string& upperCommandLine, size_t switchEnd);

}  // namespace kesto
