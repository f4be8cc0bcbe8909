// The Debian packages CPack makes of the install rules: each holds exactly its component's files
// below /usr, the desktop's maintainer scripts run marvane-install, and dpkg-shlibdeps filled
// the Depends. The packages are made into a folder of the test's own.
#include "InstallRoot.h"

#include <gtest/gtest.h>

using namespace installtest;

namespace {

bool found(const char *program) { return access(program, X_OK) == 0; }

// The files and links of a package.
std::set<std::string> packageFiles(const fs::path &package) {
  std::string listing;
  EXPECT_EQ(0, run({"/usr/bin/dpkg-deb", "--contents", package.string()}, &listing));
  std::set<std::string> files;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == 'd') continue; // folders
    std::string name = line.substr(line.find("./") + 2);
    name = name.substr(0, name.find(" -> "));
    files.insert(name);
  }
  return files;
}

std::string field(const fs::path &package, const char *name) {
  std::string value;
  run({"/usr/bin/dpkg-deb", "--field", package.string(), name}, &value);
  return value;
}

std::set<std::string> withPrefix(const std::set<std::string> &files, const std::string &prefix) {
  std::set<std::string> result;
  for (const std::string &file : files) result.insert(prefix + file);
  return result;
}

std::set<std::string> filesBelow(const fs::path &folder) {
  std::set<std::string> files;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it)
    if (!it->is_directory() || it->is_symlink()) files.insert(it->path().lexically_relative(folder).string());
  return files;
}

TEST(Packages, EachHoldsItsComponentAndTheDesktopsScriptsRunTheInstaller) {
  for (const char *tool : {"/usr/bin/dpkg-deb", "/usr/bin/dpkg-shlibdeps"})
    if (!found(tool)) GTEST_SKIP() << tool << " is missing (scripts/install-deps.sh installs dpkg-dev)";
  InstallRoot root;
  const fs::path packages = root.path() / "packages";
  std::string output;
  ASSERT_EQ(0, run({CPACK_PROGRAM, "-G", "DEB", "--config", std::string(BUILD_DIR) + "/CPackConfig.cmake", "-B",
                    packages.string()},
                   &output))
      << output;
  const struct {
    const char *component, *package;
  } cases[] = {{"desktop", "marvane"}, {"handheld", "marvane-handheld"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.package);
    const fs::path deb = packages / (std::string(c.package) + "_" + PACKAGE_VERSION + "_amd64.deb");
    ASSERT_TRUE(fs::exists(deb)) << output;
    fs::remove_all(root.prefix());
    fs::remove_all(root.path() / "etc");
    ASSERT_TRUE(root.install(c.component));
    // below /usr, ufw's profile in /etc and the privileged service's unit in /lib beside it
    std::set<std::string> installed = withPrefix(filesBelow(root.prefix()), "usr/");
    if (fs::exists(root.path() / "etc"))
      for (const std::string &file : withPrefix(filesBelow(root.path() / "etc"), "etc/")) installed.insert(file);
    if (fs::exists(root.unitFolder())) installed.merge(withPrefix(filesBelow(root.unitFolder()), "lib/systemd/system/"));
    EXPECT_EQ(installed, packageFiles(deb));
    fs::remove_all(root.path() / "lib");
    EXPECT_EQ(c.package + std::string("\n"), field(deb, "Package"));
    EXPECT_NE(std::string::npos, field(deb, "Depends").find("libc6")) << "Depends not filled";
  }
  const fs::path handheld = packages / (std::string("marvane-handheld_") + PACKAGE_VERSION + "_amd64.deb");
  const fs::path desktop = packages / (std::string("marvane_") + PACKAGE_VERSION + "_amd64.deb");
  EXPECT_NE(std::string::npos, field(handheld, "Depends").find(std::string("marvane (= ") + PACKAGE_VERSION + ")"));
  EXPECT_NE(std::string::npos, field(handheld, "Description").find("marvane-ce-setup remove"));
  EXPECT_NE(std::string::npos, field(desktop, "Depends").find("libqt6widgets6"));
  // the print client, from the library scan, once
  const std::string depends = field(desktop, "Depends");
  EXPECT_NE(std::string::npos, depends.find("libcups2"));
  EXPECT_EQ(depends.find("libcups2"), depends.rfind("libcups2")) << depends;
  // the fonts the window layer draws with, adduser for the description's command; Samba and the
  // print server for sharing
  for (const fs::path &deb : {desktop, handheld})
    EXPECT_NE(std::string::npos, field(deb, "Depends").find("fonts-dejavu-core")) << deb;
  EXPECT_NE(std::string::npos, depends.find("fonts-wine"));
  EXPECT_NE(std::string::npos, depends.find("adduser"));
  EXPECT_NE(std::string::npos, field(desktop, "Recommends").find("samba"));
  EXPECT_NE(std::string::npos, field(desktop, "Recommends").find("cups-daemon"));
  EXPECT_NE(std::string::npos, field(desktop, "Description").find("adduser USER marvane"));

  // every file the set-up records, in the package of its width: the registered servers, the
  // privileged service, the handheld's Help page
  const std::set<std::string> desktopFiles = packageFiles(desktop), handheldFiles = packageFiles(handheld);
  std::ifstream servers(COM_SERVER_LIST);
  int listed = 0;
  for (std::string name, width; servers >> name >> width; ++listed)
    EXPECT_EQ(1u, (width == "wide" ? handheldFiles : desktopFiles).count("usr/lib/marvane/" + name)) << name;
  EXPECT_GT(listed, 10);
  EXPECT_EQ(1u, desktopFiles.count("usr/lib/marvane/NEB_PWS"));
  // the privileged service's unit and bus files are the desktop package's own
  for (const char *file : {"lib/systemd/system/ZIVEve.service",
                           "usr/share/dbus-1/system-services/" MARVANE_SERVICE_BUS_NAME ".service",
                           "usr/share/dbus-1/system.d/" MARVANE_SERVICE_BUS_NAME ".conf"})
    EXPECT_EQ(1u, desktopFiles.count(file)) << file;
  for (const char *page : {"usr/lib/marvane/handheld-help.htm", "usr/lib/marvane/quickref.htm"})
    EXPECT_EQ(1u, handheldFiles.count(page)) << page;

  // the desktop's maintainer scripts
  const fs::path control = root.path() / "control";
  ASSERT_EQ(0, run({"/usr/bin/dpkg-deb", "--control",
                    (packages / (std::string("marvane_") + PACKAGE_VERSION + "_amd64.deb")).string(), control.string()},
                   &output))
      << output;
  EXPECT_NE(std::string::npos, readFile(control / "postinst").find("/usr/lib/marvane/marvane-install\" configure"));
  EXPECT_EQ(std::string::npos, readFile(control / "postinst").find("ldconfig"));
  EXPECT_NE(std::string::npos, readFile(control / "prerm").find("/usr/lib/marvane/marvane-install\" remove"));
  EXPECT_NE(std::string::npos, readFile(control / "postrm").find("purge"));
  // what lets the product's port through firewalld and ufw; ufw's profile is a configuration file
  EXPECT_EQ(1u, desktopFiles.count("usr/lib/firewalld/services/marvane.xml"));
  EXPECT_EQ(1u, desktopFiles.count("etc/ufw/applications.d/marvane"));
  EXPECT_EQ("/etc/ufw/applications.d/marvane\n", readFile(control / "conffiles"));
  // systemd is told where it runs, and only there
  EXPECT_NE(std::string::npos, readFile(control / "postinst").find("deb-systemd-invoke try-restart ZIVEve.service"));
  EXPECT_NE(std::string::npos, readFile(control / "prerm").find("deb-systemd-invoke stop ZIVEve.service"));
  for (const char *script : {"postinst", "prerm", "postrm"})
    EXPECT_NE(std::string::npos, readFile(control / script).find("[ -d /run/systemd/system ]")) << script;
  for (const char *script : {"postinst", "prerm", "postrm"})
    EXPECT_EQ(0, access((control / script).c_str(), X_OK)) << script;
}

} // namespace
