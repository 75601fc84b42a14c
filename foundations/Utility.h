// The shared utility functions: program paths, path splitting, folders and file facts, text
// conversions, text parsing and file-type registration.
#pragma once

#include "foundations/AppPaths.h"
#include "foundations/FileTree.h"
#include "foundations/FileType.h"
#include "foundations/PathNames.h"
#include "foundations/TextConvert.h"
#include "foundations/TextParse.h"
