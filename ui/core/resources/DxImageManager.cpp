/*
 * Hands out shared images by name, decoding an archive entry on its first request and answering
 * later ones from the cache.
 */
#include "ui/core/resources/DxImageManager.h"

#include "ui/core/resources/DxSystem.h"
#include "ui/core/resources/DxZipArchive.h"

#include <platform/text.h>

namespace ZeDiruvu {

namespace {

void ReleaseImage(CDxImgBase** image) {
    if (*image)
        (*image)->Release();
}

} // namespace

CDxImageManager::CDxImageManager() : CDxSingletonMap(&ReleaseImage) {}

CDxImgBase* CDxImageManager::GetImage(const CStringA& name) {
    if (CDxImgBase** cached = Find(name)) {
        (*cached)->AddRef();
        return *cached;
    }
    CDxSystem* system = CDxSingleton<CDxSystem>::GetInstance();
    CDxZipArchive* archive = system ? system->GetArchive() : nullptr;
    if (!archive)
        return nullptr;
    // Skin files are UTF-8, and so are the names they give.
    std::wstring entry = plat::Utf8ToWide(name.Str());
    // Null means the entry could not be extracted. Data that fails to decode still gives an image
    // object, which is cached like the others and reports IsNull.
    CDxImgBase* image = archive->LoadImageFromEntry(entry.c_str());
    if (!image)
        return nullptr;
    Add(name, image);
    // The cache keeps its own reference, so the caller needs a separate one to release.
    image->AddRef();
    return image;
}

} // namespace ZeDiruvu
