// mapdata_builder OUTPUT [--key TEXT] [--grid LNGFROM LNGTO LATFROM LATTO]
// Makes the player's map-offset database (see MapDataBuilder.h); the key defaults to the
// player's default key text. The grid is in tenths of a degree.
#include "MapDataBuilder.h"

#include "player/map/MapSettings.h"

#include <platform/numbers.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT [--key TEXT] [--grid LNG0 LNG1 LAT0 LAT1]\n",
                     argv[0]);
        return 2;
    }
    MapDataOptions options;
    options.key = kDefaultMapDataKey;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--key") && i + 1 < argc) {
            options.key = argv[++i];
        } else if (!std::strcmp(argv[i], "--grid") && i + 4 < argc) {
            int* fields[] = {&options.lngFrom, &options.lngTo, &options.latFrom, &options.latTo};
            for (int* field : fields) {
                if (!plat::ParseInt(argv[++i], *field)) {
                    std::fprintf(stderr, "not a number: %s\n", argv[i]);
                    return 2;
                }
            }
        } else {
            std::fprintf(stderr, "unknown argument: %s\n", argv[i]);
            return 2;
        }
    }
    const std::string error = BuildMapData(argv[1], options);
    if (!error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
