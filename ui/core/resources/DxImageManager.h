// The image cache: every skin naming the same archive entry shares one decoded image. Names are
// cached exactly as written (case-sensitive) and looked up in the archive by their UTF-8 reading;
// a missing entry is not cached, so a later request tries again.
#pragma once

#include "ui/core/resources/DxImgBase.h"
#include "ui/core/resources/DxSingleton.h"

#include <platform/cstring.h>

namespace ZeDiruvu {

class CDxImageManager : public CDxSingletonMap<CDxImageManager, CDxImgBase*, CStringA> {
public:
    CDxImageManager();

    // A shared image with one reference for the caller, or NULL when the archive has no such
    // entry (or no archive is installed).
    CDxImgBase* GetImage(const CStringA& name);
};

} // namespace ZeDiruvu
