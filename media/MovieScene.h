#pragma once
// What a scene asks of its movie elements as a whole while it plays on air: whether those that must
// play to their end have done so, and carrying free-running counters over from a scene it replaces.

#include <cstdint>

namespace kesto {

class CSceneGraph;

// False as soon as an active movie element set to play to its end has not reached its last frame at
// the scene frame; true otherwise (also for a scene without such a movie).
bool HaveMoviesFinished(CSceneGraph& graph, int32_t frame);

// Each movie element of `graph` whose node has the name of a node of `old` showing the same movie takes
// over that element's free-run counter (a started one only). Answers how many took one over.
int TakeOverMovieCounters(CSceneGraph& graph, CSceneGraph& old);

}  // namespace kesto
