// Makes the player's map-offset database: the table MapData (LNG, LAT, OFFSET_LNG, OFFSET_LAT),
// one row per 0.1-degree cell of the offset region, each with the datum offset at the cell's
// own coordinates, written plain and then enciphered with the page codec under `key`.
#pragma once

#include <string>

struct MapDataOptions {
    std::string key;
    // The grid, in tenths of a degree (inclusive); the default covers the offset region.
    int lngFrom = 720, lngTo = 1378;
    int latFrom = 8, latTo = 558;
};

// Writes `path` atomically (a temporary file renamed over it). Empty on success, else the error.
std::string BuildMapData(const std::string& path, const MapDataOptions& options);
