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

foreach(target ${MARVANE_DESKTOP_TARGETS})
  marvane_install(${target})
endforeach()
foreach(target ${MARVANE_HANDHELD_TARGETS})
  marvane_install(${target} HANDHELD)
endforeach()

# Beside the programs: the list of COM servers the installers register, the scheme pictures and
# the help pages (the handheld's Help names the same page).
install(FILES ${MARVANE_BIN_DIR}/com-servers.txt ${MARVANE_BIN_DIR}/help.htm
  "${MARVANE_BIN_DIR}/Quick Reference Guide for Desktop.htm" ${MARVANE_BIN_DIR}/PrivacyPolicy.htm
  DESTINATION ${MARVANE_INSTALL_DIR} COMPONENT desktop)
install(DIRECTORY ${MARVANE_BIN_DIR}/scheme DESTINATION ${MARVANE_INSTALL_DIR} COMPONENT desktop)
install(PROGRAMS ${MARVANE_BIN_DIR}/marvane-handheld DESTINATION ${MARVANE_INSTALL_DIR} COMPONENT handheld)

marvane_install_link(marvane-desktop)
marvane_install_link(marvane-diagnostic)
marvane_install_link(marvane-handheld HANDHELD)

# The Debian packages (scripts/package.sh): "marvane" from the desktop component, with the
# maintainer scripts that run marvane-install, and "marvane-handheld", which needs the same
# "marvane". Depends come from dpkg-shlibdeps; the libraries of lib/marvane are the packages' own.
set(MARVANE_PACKAGE_FOLDER /usr/${MARVANE_INSTALL_DIR})
foreach(script postinst prerm postrm)
  configure_file(${PROJECT_SOURCE_DIR}/Install/debian/${script}.in ${CMAKE_BINARY_DIR}/debian/${script} @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME marvane)
set(CPACK_PACKAGE_VENDOR "Marvane Networks")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})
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
set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME marvane)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_CONTROL_EXTRA
  ${CMAKE_BINARY_DIR}/debian/postinst ${CMAKE_BINARY_DIR}/debian/prerm ${CMAKE_BINARY_DIR}/debian/postrm)
set(CPACK_COMPONENT_DESKTOP_DESCRIPTION "Marvane workgroup system, desktop client
Marvane connects the computers and handhelds of a workgroup without a server:
presence, chat, sticky notes, file and printer sharing and calendars between peers.

Installing the package registers the system's services in the machine hive
(/var/lib/marvane), the privileged service ZIVEve as a systemd unit and on the
system bus, and makes the system group marvane when it is missing. Purging
it deletes /var/lib/marvane and the group when the package made it.")
set(CPACK_DEBIAN_HANDHELD_PACKAGE_NAME marvane-handheld)
set(CPACK_DEBIAN_HANDHELD_PACKAGE_DEPENDS "marvane (= ${CPACK_PACKAGE_VERSION})")
set(CPACK_COMPONENT_HANDHELD_DESCRIPTION "Marvane workgroup system, handheld client
The handheld client of the Marvane workgroup system in a phone-sized window,
started with marvane-handheld. Each user's handheld is a device of its own in
~/.local/share/marvane-handheld, set up on its first start.

A package cannot reach users' homes: removing it leaves each user's device
(its registered services, settings and data) in place. Each user removes
theirs with
  MARVANE_HOME=~/.local/share/marvane-handheld /usr/lib/marvane/marvane-ce-setup remove
before the package goes, and may then delete that folder.")
include(CPack)
