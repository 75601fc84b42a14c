#include "player/map/MapCorrect.h"

#include "foundations/AppPaths.h"
#include "player/map/MapSettings.h"

#include <platform/files.h>
#include <platform/numbers.h>

#include <cmath>
#include <string>
#include <sys/stat.h>

namespace {

// An SQLite database holds at least one page, of 512 bytes at least.
constexpr off_t kSmallestDatabase = 512;

} // namespace

BOOL CMapCorrect::Open() {
    const CString path = GetExeDirectory() + L"MapData.dat";
    return Open(path.GetString());
}

BOOL CMapCorrect::Open(const wchar_t* path) {
    // Only a regular file of at least one page can be the database: an empty file would read as
    // an empty database, and opening a FIFO would wait for a writer forever.
    struct stat st {};
    if (stat(plat::Utf8Path(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size < kSmallestDatabase) {
        return FALSE;
    }
    try {
        // The shipped file is only read: no journal, WAL or shared memory beside it is used or
        // made, and none can keep the player from starting.
        m_db.OpenImmutable(path);
        m_db.SetKey(ReadMapDataKey().c_str());
        // A wrong key, damaged pages or a database without the table show here, not at every
        // position later.
        if (!m_db.HasTable(L"MapData")) {
            m_db.Close();
            return FALSE;
        }
        return TRUE;
    } catch (const CSqlException&) {
        try {
            m_db.Close();
        } catch (const CSqlException&) {
        }
        return FALSE;
    }
}

void CMapCorrect::Close() {
    try {
        m_db.Close();
    } catch (const CSqlException&) {
    }
}

bool CMapCorrect::CellOf(double value, double* cell) {
    const double scaled = std::trunc((value + 0.05) * 10.0);
    // The 32-bit conversion of the original arithmetic: a negative cell wrapped to one beyond
    // any coordinate, which never matched; larger values have no cell either.
    if (!(scaled >= 0.0 && scaled < 2147483648.0)) {
        return false;
    }
    *cell = static_cast<double>(static_cast<uint32_t>(scaled)) / 10.0;
    return true;
}

BOOL CMapCorrect::Correct(double* lng, double* lat) {
    double cellLng, cellLat;
    // The switch is read for every position: unticking it in the options stops the correction at
    // once.
    if (!ReadGpsCalibration() || !CellOf(*lng, &cellLng) || !CellOf(*lat, &cellLat)) {
        return FALSE;
    }
    double dLng = 0.0, dLat = 0.0;
    if (!QueryOffset(cellLng, cellLat, &dLng, &dLat)) {
        return FALSE;
    }
    *lng += dLng;
    *lat += dLat;
    return TRUE;
}

BOOL CMapCorrect::QueryOffset(double cellLng, double cellLat, double* dLng, double* dLat) {
    // Numbers only, printed independently of the process locale.
    const std::wstring sql = L"select OFFSET_LNG, OFFSET_LAT from MapData where LNG=" +
                             plat::FormatDoubleW(cellLng, 1) + L" and LAT=" +
                             plat::FormatDoubleW(cellLat, 1) + L";";
    try {
        CSqlQuery query = m_db.ExecuteQuery(sql.c_str());
        if (query.IsEof()) {
            return FALSE;
        }
        *dLng = query.GetFloatField(L"OFFSET_LNG", 0.0);
        *dLat = query.GetFloatField(L"OFFSET_LAT", 0.0);
        return TRUE;
    } catch (const CSqlException&) {
        return FALSE;
    }
}
