// What tests of the client library may do besides calling the exports. Kept apart from the
// library's internals so that a test can include it with the POSIX socket headers.
#pragma once

namespace clientlib {

// Destroys every client and starts the handle numbers again at 1, so that the tests of one
// process each begin as a freshly loaded library.
void ResetForTesting();

} // namespace clientlib
