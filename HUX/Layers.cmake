# The layers of the desktop client. Each folder holds one library (with its build variants) and
# may include its own headers and those of the folders listed for it, never a folder above it or
# a window folder beside it. CheckLayers.cmake reads every source against these lists.

# From the top down.
set(HUX_FOLDERS desktop proxy options main conversation sharing pagers security appengine controls engine
  usermonitor cmdbar)
set(HUX_BELOW_WINDOWS appengine controls engine cmdbar)
set(HUX_WINDOWS conversation sharing pagers security)
set(HUX_USES_desktop options main ${HUX_WINDOWS} ${HUX_BELOW_WINDOWS} usermonitor)
set(HUX_USES_proxy appengine)
set(HUX_USES_options main ${HUX_WINDOWS} ${HUX_BELOW_WINDOWS})
set(HUX_USES_main ${HUX_WINDOWS} ${HUX_BELOW_WINDOWS})
foreach(window ${HUX_WINDOWS})
  set(HUX_USES_${window} ${HUX_BELOW_WINDOWS})
endforeach()
set(HUX_USES_appengine controls engine usermonitor cmdbar)
set(HUX_USES_controls engine cmdbar)
set(HUX_USES_engine)
set(HUX_USES_usermonitor)
set(HUX_USES_cmdbar)

# The handheld client (HUX/handheld, wide build only): one library whose sub-folders are layers
# of their own, over the control library it shares with the desktop. The shell (UI context,
# helpers, later the frame) uses the handheld's own controls; those see only the shared controls.
# The frame folder holds the application object and the main frame, which name the windows of
# the later layers; the shell's tests link their stand-ins (tests/support/cefake). Its events
# folder holds the frame's answers to the services' events and to its pagers.
# The views folder holds the feature windows over the shell.
# The Security folder holds the security manager, its prompts and certificate windows, which
# the frame names.
set(HUX_HANDHELD_FOLDERS handheld/program handheld/Security handheld/frame/events handheld/frame handheld/views handheld/shell handheld/controls)
set(HUX_USES_handheld/program handheld/Security handheld/frame handheld/views handheld/shell handheld/controls controls)
set(HUX_USES_handheld/Security handheld/frame handheld/views handheld/shell handheld/controls controls)
set(HUX_USES_handheld/frame/events handheld/frame handheld/views handheld/shell handheld/controls controls)
set(HUX_USES_handheld/frame handheld/views handheld/shell handheld/controls controls)
set(HUX_USES_handheld/views handheld/shell handheld/controls controls)
set(HUX_USES_handheld/shell handheld/controls controls)
set(HUX_USES_handheld/controls controls)
# Every folder the layering check reads.
set(HUX_LAYER_FOLDERS ${HUX_FOLDERS} ${HUX_HANDHELD_FOLDERS})

# The includes that run upwards, each with its reason: a header any source of the folder may
# include, or "source:header" for one source alone. Nothing else may.
#
# The application engine opens the windows and holds the main window, so it names their
# classes; the engine's tests link the windows' stand-ins (tests/support/fakegui) in their place.
set(HUX_UPWARD_appengine
  CfrmMain.h CfrmAbout.h CfrmFirstTime.h CfrmICSViewer.h CfrmInternetConnect.h CfrmJoinNetwork.h
  CfrmModifyNetworks.h CfrmNetworksManager.h CfrmProperties.h CfrmShutdown.h CfrmUserSelect.h
  frmDisplayIPAddresses.h frmRemoteAddUser.h CfrmShareFolder.h CfrmSharedPrinterList.h CfrmDBPicker.h
  NEB_CClockSyncDlg.h
  psOptions.h
  CCalendarManager.h CfrmChat.h CfrmSetChatSubject.h ToolRegistry.h CfrmFTS.h CfrmInstantMsg.h NEB_CWhiteboard.h
  CfrmSharedFiles.h CfrmSharedPrinter.h
  CfrmPager.h CfrmPagerKinds.h
  CfrmCertificateViewer.h CfrmNewCertificateDlg.h NEB_COpenCertificateDlg.h NEB_CSecurityDialog.h)
# The control library's filter toolbar shows the engine's filter in force.
set(HUX_UPWARD_controls NEB_CFilterToolbar.cpp:CAppEngine.h)
# The card-control pager's Switch asks the main window to connect to the neighbours.
set(HUX_UPWARD_pagers frmPagerCardControl.cpp:CfrmMain.h)
# The sticky note's Broadcast lists every user of the main window.
set(HUX_UPWARD_conversation frmInstantMsg.cpp:CfrmMain.h)
