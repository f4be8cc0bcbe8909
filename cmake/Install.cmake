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
  LUM_MMS_CE NEB_VREN_CE LUM_IMS_CE LUM_CHS_CE LUM_FTS_CE NEB_PSS_CE NEB_PDS_CE NEB_DBG_CE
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
