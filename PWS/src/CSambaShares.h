// The folder shares as Samba shares: a configuration file of the service's own
// (<machine folder>/samba/shares.conf) that the main Samba configuration includes. The file is
// made from the share store alone and always written whole (a temporary file renamed over it),
// after which smbd is told to reload. A share's access list becomes its `valid users` and
// `write list`; a share without a list, or with one that admits no one, is not available. Share
// names and paths reach the file only when Samba reads them back as they were.
#pragma once

#include <functional>
#include <string>
#include <vector>

class CSambaShares {
public:
  // A share name that Samba would read as another name, a section of its own or a setting is refused.
  static bool acceptsName(const std::string &name);
  // Likewise a folder path: one line, no substitution ('%'), quoting or line continuation, and
  // no blank at its end (Samba drops it, which would name another folder).
  static bool acceptsPath(const std::string &path);
  static std::string configPath();

  // Writes the folder shares of the store whose folders exist and has smbd reload; the names of
  // the shares left out for a missing folder go to `missing`. True where Samba is not installed.
  static bool apply(std::vector<std::string> *missing = nullptr);

  // At the service's start: a file that is not wholly the service's own is kept aside (renamed
  // with a suffix), the main configuration is made to include the file, and the file is
  // written from the store. Each event is handed to `report`, to be logged.
  static void bringInLine(const std::function<void(const std::string &)> &report);

  // When the service is unregistered: the main configuration no longer includes the file (one
  // the service made holding nothing else goes), the file goes and smbd reloads. The share store
  // stays: a service registered again serves the shares again. False, reported, when the main
  // configuration could not be written back.
  static bool withdraw(const std::function<void(const std::string &)> &report);
};
