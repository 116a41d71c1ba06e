// Crawl, roll and type-on timing: rates and durations, generated pause keys, the stop at a generated
// pause, and the type-on fade. The motion itself is the node's effect-percentage track (0 at the
// in-frame, 100 at the out-frame); everything here reads or writes that track and the pause tracks.

#include "text2d/CrawlTiming.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <cwctype>

#include "platform/Variant.h"
#include "render_device/GL.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/SceneServices.h"
#include "text2d/Window2D.h"

namespace kesto {

// ---- the arithmetic ---------------------------------------------------------------------------------

namespace {

// The distance the text travels: along x for a crawl, along y for a roll.
double Travel(const TimingExtent& t) {
  // With a centred stop the travel ends half a window short of the extreme element's far edge,
  // less the offset: a crawl with edge 1000, a window 720 wide and offset 10 travels 1000 - 360 -
  // 10 = 630 pixels. Otherwise it is the whole extent of the bounds.
  const bool crawl = t.kind == CWindow2D::kCrawl;
  if (t.centrePause) {
    const double edge = crawl ? t.extreme.right : t.extreme.bottom;
    const double window = crawl ? t.drawn[2] - t.drawn[0] : t.drawn[3] - t.drawn[1];
    return edge - window * 0.5 - t.pauseOffset;
  }
  return crawl ? double(t.bounds.right) - t.bounds.left : double(t.bounds.bottom) - t.bounds.top;
}

}  // namespace

// The unit depends on the kind, so a rate cannot be carried from one kind to another. Type-on with
// fade leaves the last kFadeFrames out of the division: 60 characters in 64 frames at 30 frames a
// second give 60 * 30 / 60 = 30 characters a second. Crawl and roll ignore frameRate.
double CCrawlTiming::Rate(const TimingExtent& t, int frames, float frameRate) {
  if (t.kind == CWindow2D::kTypeOn) {
    const int f = t.fade ? frames - kFadeFrames : frames;
    return f > 0 ? t.visibleCharacters * double(frameRate) / f : 0.0;
  }
  if (t.kind != CWindow2D::kCrawl && t.kind != CWindow2D::kRoll) return 0.0;
  return frames > 0 ? Travel(t) / frames : 0.0;
}

// Inverts Rate and rounds up, so the text is never cut short: a travel of 1000 at 3 pixels a frame
// takes 334 frames, and 60 characters at 30 a second with fade take 60 + 4.
int CCrawlTiming::Duration(const TimingExtent& t, double rate, float frameRate) {
  // Written as a negation so that a NaN rate is turned away together with zero and negative ones.
  if (!(rate > 0)) return -1;
  if (t.kind == CWindow2D::kTypeOn)
    return int(std::ceil(t.visibleCharacters / rate * double(frameRate))) + (t.fade ? kFadeFrames : 0);
  if (t.kind != CWindow2D::kCrawl && t.kind != CWindow2D::kRoll) return -1;
  return int(std::ceil(Travel(t) / rate));
}

// Each pause falls one frame before its row's first character is due, at the percentage of the
// character before it. With n = 40, last = 80 and inFrame = 10, a row starting at 20 gives frame
// 50 - 1 = 49 and (0.5 - 0.025) * 100 = 47.5 percent.
std::vector<CCrawlTiming::PauseKey> CCrawlTiming::TypeOnRowPauses(const std::vector<int>& rowStarts, int n, int last,
                                                                 int inFrame) {
  std::vector<PauseKey> keys;
  if (n <= 0) return keys;
  for (int k : rowStarts) {
    const double u = double(k) / n;
    keys.push_back({RoundToLong(u * last + inFrame) - 1, (u - 1.0 / n) * 100.0});
  }
  return keys;
}

// Notes a frame when the count of whole windows passes its highest value so far. With 2.5 windows
// of text and percentages 0, 20, 40, 60, 80, 100 the counts are 0, 0, 1, 1, 2, 2, giving inFrame +
// 2 and inFrame + 4. A percentage that falls and climbs again adds nothing, and a jump over
// several windows adds one frame.
std::vector<int> CCrawlTiming::WindowFullPauses(const std::vector<double>& percent, double windowsOfText, int inFrame) {
  std::vector<int> frames;
  double most = 0;
  for (size_t i = 0; i < percent.size(); ++i) {
    const double n = std::floor(windowsOfText * percent[i] * 0.01);
    if (n > most) {
      most = n;
      frames.push_back(inFrame + int(i));
    }
  }
  return frames;
}

// Divides the distance that brings the block's centre to the window's centre by the whole span. A
// crawl block from 900 to 1100 in a window 720 wide, with no offset, has (2000 - 720) / 2 = 640 to
// go; over a span of 2000 that is 32 percent. A zero span gives 100.
double CCrawlTiming::CentrePausePercent(int kind, const RECT& block, const RECT& map, int windowWidth,
                                        int windowHeight, float pauseOffset, double extra) {
  double h = 1.0;
  if (kind == CWindow2D::kRoll) {
    const double span = map.bottom + extra;
    h = span != 0 ? ((block.top + block.bottom - windowHeight) * 0.5 - pauseOffset) / span : 1.0;
  } else if (kind == CWindow2D::kCrawl) {
    const double span = map.right + extra;
    h = span != 0 ? ((block.left + block.right - windowWidth) * 0.5 - pauseOffset) / span : 1.0;
  }
  return h * 100.0;
}

// Block `id` starts to fade at its share of the top key frame. With k = 100, total = 50 and id =
// 10 it starts at frame 20, so frame 22 shows it at 2 * 0.25 = 0.5. A negative k, which means no
// key was found, hides the block.
float CCrawlTiming::TimelineAlpha(int k, int c, int id, int total, int limit, bool fields) {
  if (total <= 0 || c < 0 || id > limit || k < 0) return 0.0f;
  // The last block takes k unchanged, because dividing and multiplying back could round up to a
  // frame later.
  if (id != total) k = int(std::ceil(double(k) / total * id));
  const float alpha = float(c - k) * RampStep(fields);
  return std::clamp(alpha, 0.0f, 1.0f);
}

// ---- the window's rate and duration -----------------------------------------------------------------

namespace {

// The pause offset is stored in an integer property as the bit pattern of a float, so it must be
// copied bit for bit; a numeric conversion would give another value.
float FloatFromBits(int bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

}  // namespace

bool CWindow2D::InitAnimationKeys() {
  CNode* n = GetNode();
  if (!IsAnimatedTextKind() || !n) return false;
  // Both results are taken before they are tested, so the out key is set whatever the first call
  // returned.
  const bool atIn = n->SetKey(EffectPct, n->GetInFrame(), 0.0, ModeDefault, true);
  const bool atOut = n->SetKey(EffectPct, n->GetOutFrame(), 100.0, ModeDefault, true);
  if (atIn || atOut) UpdatePauseKeys(true);
  return atIn || atOut;
}

// Without `derive` this reports what is stored, and 0 means no rate. With it a stored 0 counts as
// unset, and the rate is worked out from the node's present duration without being stored.
double CWindow2D::GetAnimationRate(bool derive) {
  if (!IsAnimatedTextKind()) return 0.0;
  Variant stored{0.0};
  const bool present = GetProperty(kAnimationRateProperty, &stored, kInternalProperties);
  if (present && (!derive || stored.R8() != 0.0)) return stored.R8();
  // The stored rate of a window that never had one is 0, as the registered default is.
  if (!derive) return 0.0;
  if (CNode* n = GetNode()) return ComputeRate(n->GetDuration() - 1, kTimingFrameRate);
  return 0.0;
}

void CWindow2D::SetAnimationRate(double rate) {
  const Variant value{rate};
  SetProperty(kAnimationRateProperty, &value, kInternalProperties);
}

int CWindow2D::GetPauseData() {
  Variant stored{int32_t(0)};
  return GetProperty(kPauseDataProperty, &stored, kInternalProperties) ? stored.I4() : 0;
}

void CWindow2D::SetPauseData(int bits) {
  const Variant value{int32_t(bits)};
  SetProperty(kPauseDataProperty, &value, kInternalProperties);
}

// Counts what type-on reveals: images and characters other than white space and code 0, leaving
// out entries that are not live in their region's erase generation. The rate, the duration and the
// row pauses all divide by this count, so they must share one rule.
int CWindow2D::CountVisibleCharacters() {
  int count = 0;
  CMyElementOL& ol = m_Engine.DLObject().Elements();
  for (int i = 0; i < ol.GetNumberOfTextRegions(); ++i) {
    const CLegacyRowBased& region = *ol.GetTextRegionPtr(i);
    const uint16_t generation = region.EraseGeneration();
    for (const Paragraph& p : region.Paragraphs())
      for (const CLegacyRowEntry& e : p.entries) {
        if (!e.m_Element || !e.IsLive(generation)) continue;
        const CMyElementObj& el = *e.m_Element;
        if (el.IsImage()) ++count;
        else if (el.GetKind() == CMyElementObj::kCharacter && !std::iswspace(wint_t(el.GetCode())) && el.GetCode())
          ++count;
      }
  }
  return count;
}

namespace {

struct PauseValues {
  int enabled = 0, type = 0, timeout = 0;
};

// The setting at the in-frame says which pauses to generate and how they end; the keys made from
// it carry the value 5 in PauseEnabled.
PauseValues PauseAtIn(CNode& n) {
  PauseValues p;
  n.GetPause(n.GetInFrame(), &p.enabled, &p.type, &p.timeout);
  return p;
}

}  // namespace

double CWindow2D::ComputeRate(int frames, float frameRate) {
  CNode* n = GetNode();
  if (!IsAnimatedTextKind() || !n) return 0.0;
  const PauseValues pause = PauseAtIn(*n);
  TimingExtent t;
  t.kind = m_nKind;
  // Mode 6 with type 4 ends the motion at the centred position, so the shorter travel applies.
  // UpdatePauseKeys keys the out-frame to match.
  t.centrePause = pause.enabled == 6 && pause.type == 4;
  t.pauseOffset = t.centrePause ? FloatFromBits(GetPauseData()) : 0.0f;
  t.bounds = GetTextBounds(-2, &t.extreme);
  std::copy(m_DrawnRect, m_DrawnRect + 4, t.drawn);
  if (m_nKind == kTypeOn) t.visibleCharacters = CountVisibleCharacters();
  t.fade = m_bFade != 0;
  return CCrawlTiming::Rate(t, frames, frameRate);
}

int CWindow2D::ComputeDuration(double rate, float frameRate) {
  CNode* n = GetNode();
  const int unchanged = n ? n->GetDuration() - 1 : 0;
  if (!IsAnimatedTextKind() || !n) return unchanged;
  const PauseValues pause = PauseAtIn(*n);
  TimingExtent t;
  t.kind = m_nKind;
  t.centrePause = pause.enabled == 6 && pause.type == 4;
  t.pauseOffset = t.centrePause ? FloatFromBits(GetPauseData()) : 0.0f;
  t.bounds = GetTextBounds(-1, &t.extreme);  // the window's rectangle takes part: never shorter than it
  std::copy(m_DrawnRect, m_DrawnRect + 4, t.drawn);
  if (m_nKind == kTypeOn) t.visibleCharacters = CountVisibleCharacters();
  t.fade = m_bFade != 0;
  const int frames = CCrawlTiming::Duration(t, rate, frameRate);
  return frames < 0 ? unchanged : frames;  // no usable rate leaves the timing as it is
}

bool CWindow2D::ApplyAnimationRate() {
  CNode* n = GetNode();
  const double rate = GetAnimationRate(false);
  if (!IsAnimatedTextKind() || !n || rate == 0.0) return false;
  const int a = n->GetInFrame() + ComputeDuration(rate, kTimingFrameRate);
  ITextContentHost& host = ContentHost();
  const int b = host.LastOutFrame(*this);
  // The timeline is scaled when it ends before the new out-frame or when this node is what ends
  // it; otherwise only the node's own out-frame moves. With a = 344, b = 300 scales, while b = 500
  // and a node ending at 200 moves just the node.
  if (b < a || b == n->GetOutFrame()) host.ScaleTimeline(*this, a, 130);
  else n->SetOutFrame(a, true, true);
  host.NotifyViews(*this, 3);
  return true;
}

// ---- generated pauses -------------------------------------------------------------------------------

void CWindow2D::UpdatePauseKeys(bool rebuild) {
  CNode* n = GetNode();
  if (!IsAnimatedTextKind() || !n) return;
  if (rebuild) {
    RebuildTextBlocks(GL(-1));  // which comes back here without rebuild once the blocks stand
    return;
  }
  CTextBlockMap& map = BlockMap(GL(-1));
  CNodeAnimation* anim = n->GetActiveAnimation();
  if (map.IsEmpty() || !anim) return;
  const PauseValues pause = PauseAtIn(*n);
  const int in = n->GetInFrame(), out = n->GetOutFrame();

  if (pause.enabled == 0) {
    // Below every frame from 0 on, so the "a > previous" test in CheckGeneratedPause can succeed
    // again from the start.
    m_nLastPauseFrame = -1;
    if (m_pSavedAnimation) {
      anim->CopyFrom(*m_pSavedAnimation);
      m_pSavedAnimation.reset();
      // The copy was taken with the pause already on; it stays off.
      n->SetPause(in, 0, 0, 0);
      n->RebuildFrameCache();
    }
    return;
  }
  // Keeps the animation as it was before generated keys go in, for the branch above to restore. An
  // existing copy is not replaced, since by then the animation may already hold generated keys.
  if (pause.enabled != 6 && !m_pSavedAnimation) {
    m_pSavedAnimation = std::make_shared<CNodeAnimation>(*anim);
    m_pSavedAnimation->SetInFrameValue(anim->GetInFrame());  // a copy starts at frame 0
  }

  if (pause.enabled == 2 && m_nKind == kTypeOn) {
    int group = INT_MIN;
    const std::unique_ptr<CTextBlockMap> firsts = map.FirstBlocksOfGroups(group);
    std::vector<int> rowStarts;
    for (const auto& [key, block] : firsts->Blocks())
      if (block) rowStarts.push_back(key);
    // The block keys serve as character indexes here. The value 5 keyed below is what
    // CheckGeneratedPause looks for.
    for (const auto& key : CCrawlTiming::TypeOnRowPauses(rowStarts, CountVisibleCharacters(), n->GetDuration() - 1, in)) {
      n->SetKey(EffectPct, key.frame, key.percent, ModeDefault, true);
      n->SetKey(PauseEnabled, key.frame, 5.0, ModeDefault, true);
    }
    n->RebuildFrameCache();
    n->AllocFieldCache(true);
    return;
  }
  if (m_nKind != kCrawl && m_nKind != kRoll) return;
  const RECT mb = map.Bounds();

  if (pause.enabled == 4) {
    const double window = m_nKind == kRoll ? m_DrawnRect[3] - m_DrawnRect[1] : m_DrawnRect[2] - m_DrawnRect[0];
    if (!(window > 0)) return;
    const double s = (m_nKind == kRoll ? double(mb.bottom) - mb.top : double(mb.right) - mb.left) / window;
    // Reading the track frame by frame makes the pauses follow whatever curve it holds. The
    // out-frame itself is left out.
    std::vector<double> percent;
    for (int f = in; f < out; ++f) {
      double p = 0;
      n->GetParamValue(EffectPct, &p, f, 0);
      percent.push_back(p);
    }
    for (int f : CCrawlTiming::WindowFullPauses(percent, s, in)) n->SetKey(PauseEnabled, f, 5.0, ModeDefault, true);
    return;
  }

  if (pause.enabled == 6) {
    const CTextBlock* first = map.Blocks().begin()->second;
    const double rate = GetAnimationRate(false);
    const double travel = rate != 0.0 ? (n->GetDuration() - 1) * rate : 0.0;
    // CentrePausePercent adds this to the map's edge, so the span becomes the travel at the stored
    // rate: 300 frames at 4 pixels are 1200, and an edge of 1000 needs 200 more. Without a rate
    // the span is the edge itself.
    const double extra = rate != 0.0 ? travel - (m_nKind == kCrawl ? mb.right : mb.bottom) : 0.0;
    const double v = CCrawlTiming::CentrePausePercent(m_nKind, first->m_Bounds, mb, m_nWidth, m_nHeight,
                                                      FloatFromBits(GetPauseData()), extra);
    // The motion stops for good at the centre, so the out-frame gets v instead of 100.
    if (pause.type == 4) {
      n->SetKey(EffectPct, out, v, ModeDefault, true);
      n->KeyAllParameters(out, 0, ModeDefault, true);
      return;
    }
    // Removes pauses generated earlier, which may sit on other frames now. The in-frame setting
    // goes with the tracks, so it is written back from the values read above.
    n->DeleteTrack(PauseEnabled);
    n->DeleteTrack(PauseType);
    n->DeleteTrack(PauseTimeout);
    n->SetPause(in, pause.enabled, pause.type, pause.timeout);
    // Searches backwards for the last frame that has not passed v; the 0.001 admits a value equal
    // to v but for rounding. At one percent a frame from frame 0 and v = 32 that is frame 32. The
    // out-frame is keyed to 100 again because a type 4 pass may have left it at v.
    for (int j = out; j >= in; --j) {
      double p = 0;
      if (!n->GetParamValue(EffectPct, &p, j, 0) || !(p < v + 0.001)) continue;
      n->SetKey(EffectPct, j, v, ModeDefault, true);
      n->SetKey(PauseEnabled, j, 5.0, ModeDefault, true);
      if (pause.type >= 3 && pause.type <= 6) n->KeyAllParameters(j, 0, ModeDefault, true);
      n->SetKey(EffectPct, out, 100.0, ModeLinear, true);
      return;
    }
  }
}

bool CWindow2D::CheckGeneratedPause() {
  CNode* n = GetNode();
  if (!n) return false;
  const int a = n->GetPlaybackFrame();
  bool reached = false;
  // Field 1 neither tests nor advances the frame, so a frame is judged once. Drawing the same
  // frame again finds previous equal to a and does not report the pause twice.
  if (GetCurrentField() != 1) {
    const int previous = m_nLastPauseFrame.exchange(a);
    double value = 0;
    // Only the generated key itself stops playback, not the frames that follow it.
    reached = a > previous && n->GetKeyAt(PauseEnabled, a, &value, nullptr) && value == 5.0;
  }
  CNodeAnimation* anim = n->GetActiveAnimation();
  if (!anim) return reached;
  // While a trigger is set, it is only polled, and the host's waiting node is cleared once the
  // poll succeeds. A new trigger is not set over it.
  if (anim->GetEndTriggerMode() != 0) {
    if (anim->PollEndTrigger(GetCurrentFrame(), GetCurrentField())) ContentHost().SetWaitingNode(*this, nullptr);
    return reached;
  }
  if (reached) {
    const PauseValues pause = PauseAtIn(*n);
    ContentHost().SetWaitingNode(*this, n);
    anim->SetEndTrigger(pause.type, pause.timeout);
  }
  return reached;
}

bool CWindow2D::HasPauseAtFrameZero(int* enabled, int* type, int* timeout) {
  CNode* n = GetNode();
  int e = 0, t = 0, d = 0;
  if (n) n->GetPause(0, &e, &t, &d);
  if (enabled) *enabled = e;
  if (type) *type = t;
  if (timeout) *timeout = d;
  return e != 0;
}

// ---- type-on fade -----------------------------------------------------------------------------------

float CWindow2D::GetTypeOnAlpha(CTextBlock& block, CGL* /*device*/) {
  INodeChannel* channel = GetFrameBuffer();
  if (!channel) return 1.0f;
  const bool fields = channel->FieldsOn();
  const bool outputSide = ContentHost().ChannelOutputSide(channel);

  auto timeline = [&]() -> float {
    CNode* n = GetNode();
    CNodeAnimation* anim = n ? n->GetActiveAnimation() : nullptr;
    if (m_nKind != kTypeOn || !m_bFade || !anim) return 1.0f;
    int k = anim->GetTrack(EffectPct) ? anim->FindLargestValueFrame(EffectPct) : -1;
    int c = channel->GetDisplayFrame() - n->GetInFrame();
    if (fields && k >= 0) {
      // Frames become fields on both sides of the comparison: frame 12 in field 2 is 25. RampStep
      // halves its step to match, so the fade still lasts four frames.
      k *= 2;
      c = c * 2 + (channel->GetCurrentField() == 2 ? 1 : 0);
    }
    return CCrawlTiming::TimelineAlpha(k, c, block.m_nOrder, m_nTypeOnBlocks, m_nTypeOnLimit, fields);
  };
  auto ramp = [&]() -> float {
    // A block beyond the last one drawn starts again from transparent. The value from before the
    // step is returned, so successive draws without fields give 0, 0.25, 0.5, 0.75 and 1.
    if (block.m_nOrder > m_nLastDrawnBlock) block.m_fAlpha = 0.0f;
    const float before = block.m_fAlpha;
    if (block.m_fAlpha < 1.0f) block.m_fAlpha = std::min(1.0f, block.m_fAlpha + CCrawlTiming::RampStep(fields));
    return before;
  };

  // The timeline alpha depends on the frame alone, so a held view can show any frame in any order.
  // The ramp changes the block with every draw and suits running output; a scene that is not
  // playing, away from the output side, shows its blocks opaque.
  if (channel->IsHeldByView() && !(channel->IsPlaying() && outputSide)) return timeline();
  if (!IsScenePlaying() && !outputSide) return 1.0f;
  return ramp();
}

}  // namespace kesto
