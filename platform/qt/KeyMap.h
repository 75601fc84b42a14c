// Qt keys to Win32 virtual keys.
#pragma once

#include <platform/types.h>

#include <Qt>

namespace plat::qt {

// The virtual key of a Qt key (0 for keys with none). `keypad`: the key came from the keypad.
UINT VirtualKeyOf(int qtKey, bool keypad);

} // namespace plat::qt
