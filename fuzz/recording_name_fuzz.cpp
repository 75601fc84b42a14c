// Input: a file name as read from a card (UTF-8 bytes, odd bytes included). Whatever it is, the
// name checks, the grouping and the search filter read only inside it; a name taken as a recording
// gives a group whose title is the name without its extension. The same bytes as a mount table
// must parse without fault.
#include "player/recordings/FolderScan.h"
#include "player/recordings/RecordingName.h"
#include "player/recordings/RemovableVolumes.h"

#include <platform/files.h>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::wstring name = plat::WidePathFromUtf8(bytes);
    if (name.find(L'\0') != std::wstring::npos)
        return 0; // no file name holds a NUL
    const std::wstring title = name.substr(0, name.rfind(L'.'));

    CRecordGroup group(IsPerChannelFileName(name), title.c_str());
    (void)group.GetStartKey();
    (void)group.IsAlarm();
    (void)group.IsSameRecording(title.c_str());

    ScanCondition filter;
    filter.filter = true;
    filter.date = {2013, 1, 0, 7, 0, 0, 0, 0};
    filter.endTime.wHour = 23;
    filter.alarmTypes = {TRUE, FALSE, TRUE, FALSE};
    (void)filter.Accepts(title.c_str());

    if (IsRecordingFileName(name)) {
        RecordGroupList groups;
        CFolderScanner scanner(ScanCondition{}, groups);
        scanner.AddRecording(L"/card", name);
        scanner.AddRecording(L"/card/other", name);
        if (groups.empty() || groups.size() > 2 || groups[0]->GetTitle() != title.c_str())
            std::abort();
        // A title of three or more tokens is one recording in both folders.
        if (SplitRecordingTitle(title).size() >= 3 && groups.size() != 1)
            std::abort();
    }

    for (const MountEntry& entry : ParseMountInfo(bytes))
        (void)VolumeHolding({{entry.mountPoint, entry.source, ""}}, entry.mountPoint);
    return 0;
}
