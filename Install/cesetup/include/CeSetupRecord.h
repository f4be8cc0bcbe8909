// The device's record of the handheld installation: HKEY_LOCAL_MACHINE
// "Software\Apps\Marvane Handheld" with "Instl" (DWORD 1 while installed), "InstallDir" and
// "Services" (the library files of the services registered, one a string). The set-up library
// reads it; the set-up program writes it last and deletes it.
#pragma once

#include <string>
#include <vector>

namespace cesetup {

enum class RecordState { None, ThisFolder, OtherFolder };

// Whether the device records an installation, and whether it names this install folder.
RecordState recordedInstallation(const std::u16string &installDir);
bool writeRecord(const std::u16string &installDir, const std::vector<std::string> &services);
// The services the record lists; none for a record an earlier set-up wrote.
std::vector<std::string> recordedServices();
bool writeRecordedServices(const std::vector<std::string> &services);
// The install folder of the recorded installation; empty when none is recorded.
std::u16string recordedFolder();
bool deleteRecord();

} // namespace cesetup
