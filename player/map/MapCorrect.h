// Shifts GPS positions by the offsets of the map-offset database ("MapData.dat" beside the
// program): one row per 0.1-degree cell, the offsets added to the position. Used on the UI
// thread only.
#pragma once

#include "foundations/Singleton.h"
#include "player/db/SqlDB.h"

#include <platform/types.h>

class CMapCorrect : public CSingleton<CMapCorrect> {
public:
    CMapCorrect() = default;

    // Opens "MapData.dat" in the program's folder read-only and immutable (never creates or
    // writes it or anything beside it), keys it and checks that it holds the table; FALSE when
    // it is missing, not a regular file, empty, damaged or under another key.
    BOOL Open();
    BOOL Open(const wchar_t* path);
    void Close();
    // Replaces both values by the corrected position and answers TRUE when the cell is found;
    // FALSE with both values untouched otherwise (no cell, a negative coordinate, the database
    // not open, or the GPS correction switched off in the settings as they are now).
    BOOL Correct(double* lng, double* lat);
    BOOL QueryOffset(double cellLng, double cellLat, double* dLng, double* dLat);

    // The cell of a coordinate: (v + 0.05) * 10, truncated, divided by 10, all in double. False
    // for coordinates below the cell 0.0 (west and south never match) and for no number.
    static bool CellOf(double value, double* cell);

private:
    CSqlDB m_db;
};
