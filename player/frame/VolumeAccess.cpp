/*
 * Provides one process-wide pair of volume functions; the default pair reads and writes a map from
 * control to volume.
 */
#include "player/frame/VolumeAccess.h"

#include <map>

namespace {

constexpr int kDefaultVolume = 50;

std::map<ZeDiruvu::CDxWindow*, int>& Remembered() {
    static std::map<ZeDiruvu::CDxWindow*, int> volumes;
    return volumes;
}

} // namespace

VolumeAccess& VolumeAccess::Program() {
    static VolumeAccess access{[](ZeDiruvu::CDxWindow* control) {
                                   auto it = Remembered().find(control);
                                   // Looking up with find keeps a mere read from adding an entry;
                                   // a control never set answers 50.
                                   return it == Remembered().end() ? kDefaultVolume : it->second;
                               },
                               [](ZeDiruvu::CDxWindow* control, int volume) {
                                   // Stored before the control is touched, so get already answers
                                   // the new value.
                                   Remembered()[control] = volume;
                                   CStringA text;
                                   text.Format("%d", volume);
                                   control->SetAttribute("volume", text, TRUE);
                                   control->Invalidate();
                               }};
    return access;
}
