# What an installation holds (cmake --install, the Debian packages): the deliverables and the
# libraries they link, each once, in lib/marvane below the prefix, with links in bin to the
# programs users start. The desktop component is the package "marvane", the handheld component
# "marvane-handheld", which needs it: the layers both clients use, and the wide libraries the
# desktop's diagnostic program links, are the desktop's.

# The desktop client, its services and security provider, the privileged service with the tools
# it runs, the installer and its helper library, the brand library and the diagnostic program.
set(MARVANE_DESKTOP_TARGETS marvane_desktop NEB_PWS regsvr32 ipsecpol ipseccmd ipseccmdsp2 marvane-install NEB_INST
  marvane_brand marvane-diagnostic NEB_SEC_Rel
  LUM_MMS NEB_VREN LUM_IMS LUM_CHS LUM_FTS NEB_PSS NEB_PDS NEB_WBS NEB_DBG NEB_PIM_OUTLOOK
  platform_win32 gdi win32ui uihost comctl shell platform_com lumcore vrencore mfc huxgui NEBCmdBar32 NEB_UserMonitor
  lumcore_ce mfc_ce wince)
# The handheld client, its launcher and set-up, its services and security provider.
set(MARVANE_HANDHELD_TARGETS MarvaneCE marvane-ce-setup cesetup NEB_SEC_RelCE
  LUM_MMS_CE NEB_VREN_CE LUM_IMS_CE LUM_CHS_CE LUM_FTS_CE NEB_PSS_CE NEB_PDS_CE NEB_DBG_CE NEB_PIM_OUTLOOK_CE
  vrencore_ce huxgui_ce huxce)

# What runs as root: the installer the maintainer scripts run with its library, regsvr32 and the
# desktop's COM servers it loads to register them, the privileged service and the tools it runs.
# Hardened in full, with every library of the tree they link.
set(MARVANE_ROOT_TARGETS marvane-install NEB_INST regsvr32 NEB_PWS ipsecpol ipseccmd ipseccmdsp2
  LUM_MMS NEB_VREN LUM_IMS LUM_CHS LUM_FTS NEB_PSS NEB_PDS NEB_WBS NEB_DBG NEB_PIM_OUTLOOK)
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL marvane_harden ${MARVANE_ROOT_TARGETS})

foreach(target ${MARVANE_DESKTOP_TARGETS})
  marvane_install(${target})
endforeach()
foreach(target ${MARVANE_HANDHELD_TARGETS})
  marvane_install(${target} HANDHELD)
endforeach()

# Beside the programs: the list of COM servers the installers register, the scheme pictures and
# the help pages, the desktop's and the handheld's (its set-up records its own as Help).
install(FILES ${MARVANE_BIN_DIR}/com-servers.txt ${MARVANE_BIN_DIR}/help.htm
  "${MARVANE_BIN_DIR}/Quick Reference Guide for Desktop.htm" ${MARVANE_BIN_DIR}/PrivacyPolicy.htm
  DESTINATION ${MARVANE_INSTALL_DIR} COMPONENT desktop)
install(DIRECTORY ${MARVANE_BIN_DIR}/scheme DESTINATION ${MARVANE_INSTALL_DIR} COMPONENT desktop)
install(PROGRAMS ${MARVANE_BIN_DIR}/marvane-handheld DESTINATION ${MARVANE_INSTALL_DIR} COMPONENT handheld)
install(FILES ${MARVANE_BIN_DIR}/${MARVANE_HANDHELD_HELP_PAGE} ${MARVANE_BIN_DIR}/quickref.htm
  DESTINATION ${MARVANE_INSTALL_DIR} COMPONENT handheld)

# What lets the product's port through the firewall the machine runs, which marvane-install
# enables: firewalld's service "marvane" and ufw's application profile "Marvane". ufw reads its
# profiles from /etc only: beside the /usr prefix of the package.
install(FILES ${PROJECT_SOURCE_DIR}/Install/firewall/marvane.xml DESTINATION lib/firewalld/services COMPONENT desktop)
install(FILES ${PROJECT_SOURCE_DIR}/Install/firewall/marvane.ufw DESTINATION ../etc/ufw/applications.d RENAME marvane
  COMPONENT desktop)

marvane_install_link(marvane-desktop)
marvane_install_link(marvane-diagnostic)
marvane_install_link(marvane-handheld HANDHELD)

# What each package's documentation holds, as Debian expects it: the copyright file, the
# changelog and a manual page for each program in bin, compressed without a time stamp.
set(MARVANE_DEBIAN_DIR ${PROJECT_SOURCE_DIR}/Install/debian)
function(marvane_gzip source target)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  get_filename_component(folder ${target} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  execute_process(COMMAND gzip -9nc ${source} OUTPUT_FILE ${target} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip could not compress ${source}")
  endif()
endfunction()
marvane_gzip(${MARVANE_DEBIAN_DIR}/changelog ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz)
foreach(page marvane-desktop marvane-diagnostic marvane-handheld)
  marvane_gzip(${MARVANE_DEBIAN_DIR}/man/${page}.1 ${CMAKE_BINARY_DIR}/debian/man/${page}.1.gz)
endforeach()
foreach(package marvane:desktop marvane-handheld:handheld)
  string(REPLACE ":" ";" parts ${package})
  list(GET parts 0 name)
  list(GET parts 1 component)
  install(FILES ${MARVANE_DEBIAN_DIR}/copyright ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz
    DESTINATION share/doc/${name} COMPONENT ${component})
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/debian/man/marvane-desktop.1.gz ${CMAKE_BINARY_DIR}/debian/man/marvane-diagnostic.1.gz
  DESTINATION share/man/man1 COMPONENT desktop)
install(FILES ${CMAKE_BINARY_DIR}/debian/man/marvane-handheld.1.gz DESTINATION share/man/man1 COMPONENT handheld)

# The privileged service's system files, the package's own: its systemd unit (in
# /lib/systemd/system, beside the prefix), its bus activation file and its bus policy for the
# default group (/usr/share/dbus-1). Its registration finds them there and writes none of its own.
# The bus name is the one the platform layer gives the service's class.
set(MARVANE_PACKAGE_FOLDER /usr/${MARVANE_INSTALL_DIR})
set(MARVANE_SERVICE_BUS_NAME org.marvane.Class.C13781347D763459F9D1834EED7721939)
set(MARVANE_SYSTEM_FILES ${CMAKE_BINARY_DIR}/debian/system)
configure_file(${MARVANE_DEBIAN_DIR}/system/ZIVEve.service.in ${MARVANE_SYSTEM_FILES}/ZIVEve.service @ONLY)
configure_file(${MARVANE_DEBIAN_DIR}/system/bus-activation.service.in
  ${MARVANE_SYSTEM_FILES}/${MARVANE_SERVICE_BUS_NAME}.service @ONLY)
configure_file(${MARVANE_DEBIAN_DIR}/system/bus-policy.conf.in ${MARVANE_SYSTEM_FILES}/${MARVANE_SERVICE_BUS_NAME}.conf
  @ONLY)
install(FILES ${MARVANE_SYSTEM_FILES}/ZIVEve.service DESTINATION ../lib/systemd/system COMPONENT desktop)
install(FILES ${MARVANE_SYSTEM_FILES}/${MARVANE_SERVICE_BUS_NAME}.service DESTINATION share/dbus-1/system-services
  COMPONENT desktop)
install(FILES ${MARVANE_SYSTEM_FILES}/${MARVANE_SERVICE_BUS_NAME}.conf DESTINATION share/dbus-1/system.d
  COMPONENT desktop)

# Last in each component: every file the set-up and the programs record on the machine (the
# registered servers of com-servers.txt, the privileged service in its unit, the handheld's Help
# page) is in it; an installation or package without one fails here.
install(CODE "set(MARVANE_CHECK_FOLDER \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${MARVANE_INSTALL_DIR}\")
  set(MARVANE_CHECK_LIST \"${MARVANE_BIN_DIR}/com-servers.txt\")
  set(MARVANE_CHECK_WIDTH narrow)
  set(MARVANE_CHECK_NAMED NEB_PWS marvane-desktop marvane-install NEB_INST.so regsvr32 help.htm)
  include(\"${PROJECT_SOURCE_DIR}/cmake/InstalledPaths.cmake\")" COMPONENT desktop)
install(CODE "set(MARVANE_CHECK_FOLDER \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${MARVANE_INSTALL_DIR}\")
  set(MARVANE_CHECK_LIST \"${MARVANE_BIN_DIR}/com-servers.txt\")
  set(MARVANE_CHECK_WIDTH wide)
  set(MARVANE_CHECK_NAMED MarvaneCE marvane-ce-setup cesetup.so ${MARVANE_HANDHELD_HELP_PAGE} quickref.htm)
  include(\"${PROJECT_SOURCE_DIR}/cmake/InstalledPaths.cmake\")" COMPONENT handheld)

# The Debian packages (scripts/package.sh): "marvane" from the desktop component, with the
# maintainer scripts that run marvane-install, and "marvane-handheld", which needs the same
# "marvane". Depends come from dpkg-shlibdeps; the libraries of lib/marvane are the packages' own.
foreach(script postinst prerm postrm)
  configure_file(${PROJECT_SOURCE_DIR}/Install/debian/${script}.in ${CMAKE_BINARY_DIR}/debian/${script} @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME marvane)
set(CPACK_PACKAGE_VENDOR "Marvane Networks")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_PACKAGE_CONTACT "Marvane Networks <support@marvane.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_COMPONENTS_ALL desktop handheld)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${MARVANE_BIN_DIR})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Stripped programs and libraries; their debug information is not packaged.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME marvane)
# The window layer draws the dialogs in the classic faces (Debian's fonts-wine), other text and
# missing characters with DejaVu; adding a user to the service's group (the description's
# command) needs adduser. Sharing folders needs Samba, sharing printers the print server. The
# print client library comes from the library scan (the privileged service links it).
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS "fonts-wine, fonts-dejavu-core, adduser")
set(CPACK_DEBIAN_DESKTOP_PACKAGE_RECOMMENDS "samba, cups-daemon")
# ufw's profile is the package's one file in /etc: a configuration file an administrator may edit.
set(CPACK_DEBIAN_DESKTOP_PACKAGE_CONTROL_EXTRA
  ${CMAKE_BINARY_DIR}/debian/postinst ${CMAKE_BINARY_DIR}/debian/prerm ${CMAKE_BINARY_DIR}/debian/postrm
  ${MARVANE_DEBIAN_DIR}/conffiles)
set(CPACK_COMPONENT_DESKTOP_DESCRIPTION "serverless workgroup system - desktop client
Marvane connects the computers and handhelds of a workgroup without a
server: presence, chat, sticky notes, file and printer sharing and
calendars between peers.

Installing the package registers the system's services in the machine
hive (/var/lib/marvane), the privileged service ZIVEve as a systemd unit
and on the system bus, and makes the system group marvane when it is
missing. Only root and members of that group may use the privileged
service (instant networks, folder and printer sharing); add a user with
  adduser USER marvane
(the user logs in again to use it). Purging the package deletes
/var/lib/marvane and the group when the package made it.")
set(CPACK_DEBIAN_HANDHELD_PACKAGE_NAME marvane-handheld)
set(CPACK_DEBIAN_HANDHELD_PACKAGE_DEPENDS "marvane (= ${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}), fonts-dejavu-core")
# (scripts of its own, which say what stays in users' homes, in place of CPack's ldconfig calls:
# its libraries are private to /usr/lib/marvane)
set(CPACK_DEBIAN_HANDHELD_PACKAGE_CONTROL_EXTRA ${MARVANE_DEBIAN_DIR}/handheld/postinst
  ${MARVANE_DEBIAN_DIR}/handheld/postrm)
set(CPACK_COMPONENT_HANDHELD_DESCRIPTION "serverless workgroup system - handheld client
The handheld client of the Marvane workgroup system in a phone-sized
window, started with marvane-handheld. Each user's handheld is a device
of its own in ~/.local/share/marvane-handheld, set up on its first start.

A package cannot reach users' homes: removing it leaves each user's
device (its registered services, settings and data) in place. Each user
removes theirs with
  cd /usr/lib/marvane &&
  MARVANE_HOME=~/.local/share/marvane-handheld ./marvane-ce-setup remove
before the package goes, and may then delete that folder.")
include(CPack)
