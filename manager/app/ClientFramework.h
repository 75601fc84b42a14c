// The framework as the client runs it: the system object, the skin archive bound to it, the
// archive's strings, default font (string 0, size -12), class sheet, skins and styles, and the
// controls' and host windows' layout tags. The application and the tests start it the same way.
#pragma once

#include <platform/cstring.h>
#include <platform/types.h>

namespace ZeDiruvu {
class CDxSystem;
class CDxZipArchive;
} // namespace ZeDiruvu

class CClientFramework {
public:
    CClientFramework() = default;
    ~CClientFramework();
    CClientFramework(const CClientFramework&) = delete;
    CClientFramework& operator=(const CClientFramework&) = delete;

    // Creates the system object and opens the archive; FALSE when the archive cannot be opened
    // (the system object stays until Close or destruction). The resource files' results are not
    // examined: the framework works with what it loaded.
    BOOL Open(HINSTANCE instance, const CString& archivePath);
    // Deletes the archive, then the system object.
    void Close();
    ZeDiruvu::CDxSystem* GetSystem() const { return m_system; }

private:
    ZeDiruvu::CDxSystem* m_system = nullptr;
    ZeDiruvu::CDxZipArchive* m_archive = nullptr;
};
