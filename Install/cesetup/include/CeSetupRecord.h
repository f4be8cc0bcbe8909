// The device's record of the handheld installation: HKEY_LOCAL_MACHINE
// "Software\Apps\Marvane Handheld" with "Instl" (DWORD 1 while installed) and "InstallDir".
// The set-up library reads it; the set-up program writes it last and deletes it.
#pragma once

#include <string>

namespace cesetup {

enum class RecordState { None, ThisFolder, OtherFolder };

// Whether the device records an installation, and whether it names this install folder.
RecordState recordedInstallation(const std::u16string &installDir);
// The install folder of the recorded installation; empty when none is recorded.
std::u16string recordedFolder();
bool writeRecord(const std::u16string &installDir);
bool deleteRecord();

} // namespace cesetup
