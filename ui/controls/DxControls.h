// The layout tags of the framework's controls.
#pragma once

namespace ZeDiruvu {

// Registers every control's layout tag with the window factory manager, in the order of the
// framework's tag table (the core registers its own containers first). Tags already taken are
// kept. Call once the framework's system object exists.
void DxRegisterControls();

} // namespace ZeDiruvu
