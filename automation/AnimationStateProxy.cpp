/*
 * Offers the animation values of one frame as read-only automation properties. Table() builds a
 * single table shared by all instances; each getter keeps only a parameter id and reads the value
 * through Value() on the object it is called for.
 */
#include "automation/AnimationStateProxy.h"

#include "scene/AnimParam.h"

namespace kesto {

double CAnimationStateProxy::Value(int32_t param) const {
  // Valid ids run from 0 to kAnimParamCount - 1; the check comes first because the index below is
  // used as it is.
  if (!m_values || param < 0 || param >= kAnimParamCount) return 0.0;
  return (*m_values)[param];
}

namespace {

// One read-only member per shown parameter, in member-id order; 18 and 25 on have none.
struct StateMember {
  const char* name;
  int32_t param;
};
// No id is stored with an entry, so its position matters: add new members at the end.
constexpr StateMember kStateMembers[] = {
    {"XPosition", XPosition},       {"YPosition", YPosition},
    {"ZPosition", ZPosition},       {"XRotation", XRotation},
    {"YRotation", YRotation},       {"ZRotation", ZRotation},
    {"XScale", XScale},             {"YScale", YScale},
    {"ZScale", ZScale},             {"XCenter", XCenter},
    {"YCenter", YCenter},           {"ZCenter", ZCenter},
    {"RGBADiffuse", RGBADiffuse},   {"Focus", Focus},
    {"Shine", Shine},               {"LoopEnabled", LoopEnabled},
    {"Transp", Transparency},       {"EffectPct", EffectPct},
    {"LoopFrames", LoopFrames},     {"LoopIterations", LoopIterations},
    {"PauseEnabled", PauseEnabled}, {"PauseType", PauseType},
    {"PauseTimeout", PauseTimeout}, {"ITVEventType", ITVEventType},
};

}  // namespace

const DispatchTable& CAnimationStateProxy::Table() const {
  static const DispatchTable table = [] {
    std::vector<DispatchMember> members;
    for (const StateMember& m : kStateMembers) {
      DispatchMember member;
      member.name = m.name;
      member.kind = MemberKind::ReadOnly;
      // Value() returns a double, so flags such as LoopEnabled are also handed out as VT_R8.
      member.type = VT_R8;
      const int32_t param = m.param;
      member.get = [param](void* self, const DispatchArgs&) {
        return Variant(static_cast<CAnimationStateProxy*>(self)->Value(param));
      };
      members.push_back(std::move(member));
    }
    return DispatchTable(std::move(members));
  }();
  return table;
}

}  // namespace kesto
