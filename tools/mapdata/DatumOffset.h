// The public formulas of the national map datum offset: how far a WGS-84 position moves in the
// offset datum the map pages use, and the region where the offset applies.
#pragma once

struct DatumOffset {
    double lng;
    double lat;
};

// The offset (offset datum minus WGS-84) at a WGS-84 position, in degrees.
DatumOffset ComputeDatumOffset(double lng, double lat);
// The rectangle in which the offset applies.
bool InOffsetRegion(double lng, double lat);
