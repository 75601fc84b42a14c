// Test points: named places in the program where a test can act at an exact moment, to force an
// interleaving of threads that otherwise happens only now and then (a thread preempted between two
// steps). A place calls ReachTestPoint with its name; a test installs a handler that is called
// there, on the thread that reached it, and may wait, record or signal before that thread goes on.
// Without a handler (always, outside such tests) reaching a point costs one atomic load.
#pragma once

#include <functional>
#include <string_view>

namespace plat {

// Called with the name of the point reached, on the thread that reached it.
using TestPointHandler = std::function<void(std::string_view point)>;

// Installs the handler for the whole process (every library sees the one layer); an empty one
// removes it. A handler being called when another is installed finishes its call.
void SetTestPointHandler(TestPointHandler handler);

// Calls the installed handler, if any, with `point`.
void ReachTestPoint(std::string_view point);

} // namespace plat
