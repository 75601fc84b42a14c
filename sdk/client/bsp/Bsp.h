// Structure bodies: the bounded stream, structures, arrays and their value accessors.
#pragma once

#include "sdk/client/bsp/BArray.h"
#include "sdk/client/bsp/BField.h"
#include "sdk/client/bsp/BItem.h"
#include "sdk/client/bsp/BStruct.h"
#include "sdk/client/bsp/LittleEndian.h"
#include "sdk/client/bsp/Stream.h"
