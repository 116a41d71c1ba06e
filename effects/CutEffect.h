#pragma once
// Cut transitions: what draws the outgoing or the incoming scene of a channel over a number of frames,
// faded, pushed, wiped or turned by the transition's progress. The channel renders the scene into its
// cut frame buffer; the transition draws that texture into the channel's target.
//
// A transition is shared by its users (a channel's default slot, a playlist line, a scene record); the
// last release deletes it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/Registry.h"
#include "scene/SceneServices.h"

namespace kesto {

class CFrameBuffer;

// A transition's length outside 0 to 999 frames runs this many frames.
constexpr int32_t kDefaultCutEffectFrames = 15;
int32_t SaneCutFrames(int32_t frames);

// The transition kinds, by their names.
enum class CutEffectKind { Dissolve, Static, Push, Wipe, Hinge, PageTurn };

struct CCutEffectParams {
  int32_t frames = kDefaultCutEffectFrames;
  bool primary = false;       // drawn last, over the other transition
  int32_t interpolation = 0;  // 0 linear, 3 ease in, 4 ease out, 5 ease in and out, 6 ease out and in
  int32_t easeFrames = 0;     // the length of an ease
  int32_t width = 0;          // the size the transition renders at
  int32_t height = 0;
  int32_t direction = 0;      // 0 from the left, 1 from the right, 2 from the top, 3 from the bottom
  bool fade = false;          // a moving transition also fades
  void CopyFrom(const CCutEffectParams& other) { *this = other; }
};

class CCutEffect : public ICutEffect {
public:
  CCutEffect(CutEffectKind kind, std::string name, std::unique_ptr<CCutEffectParams> params);
  ~CCutEffect() override;
  CCutEffect(const CCutEffect&) = delete;
  CCutEffect& operator=(const CCutEffect&) = delete;

  // ---- sharing: the maker holds the first use ----
  void AddUser() override;
  void ReleaseUser() override;  // the last release deletes the transition
  // Registers a named user once; false when it is already registered.
  bool AddUser(const void* user);
  int32_t UserCount() const { return m_uses.load(); }

  const std::string& GetName() const { return m_name; }
  CutEffectKind GetKind() const { return m_kind; }
  CCutEffectParams* GetParams() const { return m_params.get(); }
  // The frame count the channel runs: the parameters' sane count, 15 without parameters.
  int32_t GetFrames() const;
  // The side a moving transition comes from ("Left", "Right", "Top", "Bottom"); empty for a
  // transition that does not move or has no parameters.
  std::string GetDirectionText() const;

  // Reads (load) or writes the parameters under value names of a word and the prefix ("FRAMES IN").
  virtual bool Serialize(bool load, HKEY key, const std::string& prefix);
  // The progress of each frame, from one percentage to the other, eased by the parameters.
  void BuildKeyframes(double from, double to);
  // Progress (0 to 1) at frame n; the last key beyond the end.
  double ProgressAt(int32_t n) const;

  // The texture the transition draws from: a texture of the channel's, not owned.
  bool PrepareSceneTexture(uint32_t texture, int32_t width, int32_t height);
  // A frame of RGBA pixels becomes the transition's own texture (a context must be current).
  bool TakeSceneTexture(int32_t width, int32_t height, const uint8_t* pixels);
  uint32_t GetSceneTexture() const { return m_texture; }

  // Draws frame n for a field mode into the current target; `outgoing` draws the scene leaving.
  virtual void RenderFrame(int32_t n, int32_t fieldMode, bool outgoing);

  // ---- what the channel keeps on the transition ----
  int32_t frameCounter = 0;
  std::atomic<bool> ready{false};
  CFrameBuffer* channel = nullptr;

private:
  friend void ReleaseCutEffect(CCutEffect* effect, const void* user);
  void ReleaseOwnTexture();

  CutEffectKind m_kind;
  std::string m_name;
  std::unique_ptr<CCutEffectParams> m_params;
  std::atomic<int32_t> m_uses{1};
  std::mutex m_usersLock;
  std::set<const void*> m_users;
  std::vector<double> m_keys;  // progress by frame
  uint32_t m_texture = 0;
  bool m_ownTexture = false;
  int32_t m_textureWidth = 0;
  int32_t m_textureHeight = 0;
};

// The names of the transitions, in the order the dialog lists them ("None" first).
const std::vector<std::string>& CutEffectNames();
// A new transition of that name (case-insensitive), none for "None" or an unknown name.
CCutEffect* CreateCutEffect(const std::string& name, int32_t frames, bool primary);
std::unique_ptr<CCutEffectParams> CreateCutEffectParams(const std::string& name);
// Removes a named user and releases its use.
void ReleaseCutEffect(CCutEffect* effect, const void* user);

}  // namespace kesto
