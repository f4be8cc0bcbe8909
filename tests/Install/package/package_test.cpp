// The Debian packages CPack makes of the install rules: each holds exactly its component's files
// below /usr, the desktop's maintainer scripts run marvane-install, and dpkg-shlibdeps filled
// the Depends. The packages are made into a folder of the test's own.
#include "InstallRoot.h"

#include <gtest/gtest.h>

#include <algorithm>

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

// --- hardening of what runs as root -------------------------------------------------------

// The programs that run as root: the installer the maintainer scripts run, regsvr32, the
// privileged service and the IPsec tools it runs. Beside them the installer's helper library and
// the desktop's COM servers, which regsvr32 loads to register them, and every library of ours
// these link.
const char *const kRootPrograms[] = {"NEB_PWS", "marvane-install", "regsvr32", "ipsecpol", "ipseccmd", "ipseccmdsp2"};

std::vector<std::string> wordsOf(const std::string &text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::string readelf(const std::vector<std::string> &options, const fs::path &file) {
  std::vector<std::string> arguments = {"/usr/bin/readelf"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.push_back(file.string());
  std::string output;
  run(arguments, &output);
  return output;
}

// The names of the functions a file takes from other libraries.
std::set<std::string> imports(const fs::path &file) {
  std::set<std::string> names;
  std::istringstream lines(readelf({"--dyn-syms", "-W"}, file));
  for (std::string line; std::getline(lines, line);) {
    const std::vector<std::string> words = wordsOf(line);
    if (words.size() >= 8 && words[6] == "UND") names.insert(words[7].substr(0, words[7].find('@')));
  }
  return names;
}

// The C library's functions that have a checking variant (__<name>_chk) for fortified calls.
std::set<std::string> fortifiableFunctions() {
  std::set<std::string> names;
  for (const char *libc : {"/lib/x86_64-linux-gnu/libc.so.6", "/usr/lib/x86_64-linux-gnu/libc.so.6", "/lib64/libc.so.6"}) {
    if (!fs::exists(libc)) continue;
    std::istringstream lines(readelf({"--dyn-syms", "-W"}, libc));
    for (std::string line; std::getline(lines, line);) {
      const std::vector<std::string> words = wordsOf(line);
      if (words.size() < 8 || words[6] == "UND") continue;
      const std::string name = words[7].substr(0, words[7].find('@'));
      if (name.size() > 6 && name.rfind("__", 0) == 0 && name.compare(name.size() - 4, 4, "_chk") == 0)
        names.insert(name.substr(2, name.size() - 6));
    }
    break;
  }
  return names;
}

// Whether the file's line tables (the build's copy keeps them) show the C library's fortified
// wrappers: code compiled with _FORTIFY_SOURCE inlines them.
bool showsFortifiedWrappers(const fs::path &file) {
  const std::string lines = readelf({"--debug-dump=line"}, file);
  for (const char *header : {"string_fortified.h", "stdio2.h", "fcntl2.h", "poll2.h", "socket2.h", "wchar2.h"})
    if (lines.find(header) != std::string::npos) return true;
  return false;
}

// What the file lacks of Debian's hardening, one fault a line: read-only relocations bound at
// start, position independence (programs), the stack protector and, where the file calls a C
// library function that has a checking variant, fortified calls: a checking variant called, or
// the fortified wrappers in the build's copy (a call whose buffer size the compiler cannot know,
// or knows to be enough, stays the plain function).
std::string hardeningFaults(const fs::path &file, const fs::path &built, bool program,
                            const std::set<std::string> &fortifiable) {
  std::string faults;
  const std::string segments = readelf({"-lW"}, file), dynamic = readelf({"-dW"}, file);
  if (segments.find("GNU_RELRO") == std::string::npos) faults += "no read-only relocations\n";
  const size_t flags1 = dynamic.find("(FLAGS_1)");
  const std::string flags1Line = flags1 == std::string::npos ? "" : dynamic.substr(flags1, dynamic.find('\n', flags1) - flags1);
  if (dynamic.find("BIND_NOW") == std::string::npos && flags1Line.find(" NOW") == std::string::npos)
    faults += "not bound at start\n";
  if (program && flags1Line.find("PIE") == std::string::npos) faults += "not position-independent\n";
  const std::set<std::string> taken = imports(file);
  if (!taken.count("__stack_chk_fail")) faults += "no stack protector\n";
#if MARVANE_FORTIFIED
  std::string plain;
  bool checked = false;
  for (const std::string &name : taken) {
    checked = checked || (name.rfind("__", 0) == 0 && name.size() > 6 && name.compare(name.size() - 4, 4, "_chk") == 0 &&
                          fortifiable.count(name.substr(2, name.size() - 6)));
    if (fortifiable.count(name)) plain += " " + name;
  }
  if (!plain.empty() && !checked && !showsFortifiedWrappers(built))
    faults += "calls" + plain + " and shows no fortified call\n";
#else
  (void)built;
  (void)fortifiable;
#endif
  return faults;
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

  // what runs as root, as the desktop package ships it, is hardened
  const fs::path unpacked = root.path() / "desktop-files";
  ASSERT_EQ(0, run({"/usr/bin/dpkg-deb", "-x", desktop.string(), unpacked.string()}, &output)) << output;
  const fs::path built = fs::path(COM_SERVER_LIST).parent_path(), shipped = unpacked / "usr/lib/marvane";
  std::vector<std::string> rootRun(std::begin(kRootPrograms), std::end(kRootPrograms));
  rootRun.push_back("NEB_INST.so");
  servers.clear();
  servers.seekg(0);
  for (std::string name, width; servers >> name >> width;)
    if (width == "narrow") rootRun.push_back(name);
  const std::set<std::string> fortifiable = fortifiableFunctions();
  EXPECT_TRUE(fortifiable.count("memcpy")) << "the C library's checking variants were not found";
  for (size_t i = 0; i < rootRun.size(); ++i) {
    const std::string name = rootRun[i]; // a copy: the list grows below
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::exists(shipped / name));
    // the libraries of ours it links run as root with it
    std::istringstream needed(readelf({"-dW"}, shipped / name));
    for (std::string line; std::getline(needed, line);) {
      const size_t open = line.find("(NEEDED)") == std::string::npos ? std::string::npos : line.find('[');
      if (open == std::string::npos) continue;
      const std::string library = line.substr(open + 1, line.find(']', open) - open - 1);
      if (fs::exists(shipped / library) && std::find(rootRun.begin(), rootRun.end(), library) == rootRun.end())
        rootRun.push_back(library);
    }
    const bool program = std::find(std::begin(kRootPrograms), std::end(kRootPrograms), name) != std::end(kRootPrograms);
    EXPECT_EQ("", hardeningFaults(shipped / name, built / name, program, fortifiable));
  }
  for (const char *library : {"libvrencore.so", "liblumcore.so", "libplatform_win32.so"})
    EXPECT_NE(std::find(rootRun.begin(), rootRun.end(), library), rootRun.end()) << library;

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
