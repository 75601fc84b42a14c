#include "DatumOffset.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979324;
constexpr double kAxis = 6378245.0; // semi-major axis of the datum's ellipsoid
constexpr double kEccentricity2 = 0.00669342162296594323; // its first eccentricity squared

double Waves(double a, double b) {
    return (20.0 * std::sin(6.0 * a * kPi) + 20.0 * std::sin(2.0 * a * kPi)) * 2.0 / 3.0 + b;
}

double LatitudeShift(double x, double y) {
    double r =
        -100.0 + 2.0 * x + 3.0 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * std::sqrt(std::fabs(x));
    r = Waves(x, r);
    r += (20.0 * std::sin(y * kPi) + 40.0 * std::sin(y / 3.0 * kPi)) * 2.0 / 3.0;
    r += (160.0 * std::sin(y / 12.0 * kPi) + 320.0 * std::sin(y * kPi / 30.0)) * 2.0 / 3.0;
    return r;
}

double LongitudeShift(double x, double y) {
    double r = 300.0 + x + 2.0 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * std::sqrt(std::fabs(x));
    r = Waves(x, r);
    r += (20.0 * std::sin(x * kPi) + 40.0 * std::sin(x / 3.0 * kPi)) * 2.0 / 3.0;
    r += (150.0 * std::sin(x / 12.0 * kPi) + 300.0 * std::sin(x / 30.0 * kPi)) * 2.0 / 3.0;
    return r;
}

} // namespace

bool InOffsetRegion(double lng, double lat) {
    return lng >= 72.004 && lng <= 137.8347 && lat >= 0.8293 && lat <= 55.8271;
}

DatumOffset ComputeDatumOffset(double lng, double lat) {
    double dLat = LatitudeShift(lng - 105.0, lat - 35.0);
    double dLng = LongitudeShift(lng - 105.0, lat - 35.0);
    const double radLat = lat / 180.0 * kPi;
    double magic = std::sin(radLat);
    magic = 1.0 - kEccentricity2 * magic * magic;
    const double sqrtMagic = std::sqrt(magic);
    dLat = (dLat * 180.0) / ((kAxis * (1.0 - kEccentricity2)) / (magic * sqrtMagic) * kPi);
    dLng = (dLng * 180.0) / (kAxis / sqrtMagic * std::cos(radLat) * kPi);
    return {dLng, dLat};
}
