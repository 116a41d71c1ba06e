#pragma once
// The exchange dialogs' server calls block the user-interface thread for at most their time-out; while
// one waits it asks the watch installed here (a few times a second, on that thread), and true gives
// the call up. The program's dialogs install a watch that offers a Cancel while a call takes long.

#include <functional>

namespace kesto {

using ServerCallWatch = std::function<bool()>;
void SetServerCallWatch(ServerCallWatch watch);
// What a waiting call asks: the watch installed at that moment, false without one.
bool ServerCallGivenUp();

}  // namespace kesto
