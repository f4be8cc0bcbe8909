# cmake -DHUX_DIR=folder -DWORK=folder -P layers_test.cmake: the layering check passes the client
# as it is, and refuses each include of the table below in a copy of it, naming the source and the
# include; an include of a folder below, or an exception of Layers.cmake, passes.
cmake_minimum_required(VERSION 3.25)

function(check_copy expect_refusal source header)
  file(REMOVE_RECURSE ${WORK})
  file(COPY ${HUX_DIR}/ DESTINATION ${WORK} FILES_MATCHING PATTERN "*.h" PATTERN "*.cpp" PATTERN "*.cmake")
  # a header written <name.h> is included so; any other as "name.h"
  string(REGEX REPLACE "^<(.*)>$" "\\1" name "${header}")
  if(source AND name STREQUAL header)
    file(APPEND ${WORK}/${source} "#include \"${header}\"\n")
  elseif(source)
    file(APPEND ${WORK}/${source} "#include ${header}\n")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DHUX_DIR=${WORK} -DSTAMP=${WORK}/layers.stamp -P ${WORK}/CheckLayers.cmake
    RESULT_VARIABLE result ERROR_VARIABLE errors)
  string(REGEX REPLACE "[ \n]+" " " errors "${errors}")
  if(expect_refusal)
    if(result EQUAL 0)
      message(SEND_ERROR "HUX/${source} including ${header} was let through")
    elseif(NOT errors MATCHES "HUX/${source} includes ${name} of HUX/")
      message(SEND_ERROR "HUX/${source} including ${header} was refused without naming them: ${errors}")
    endif()
  elseif(NOT result EQUAL 0)
    message(SEND_ERROR "HUX/${source} including ${header} was refused: ${errors}")
  endif()
endfunction()

check_copy(FALSE "" "")
# refused: upwards, beside, and an exception's header from another source of its folder
check_copy(TRUE engine/CGSI.cpp CfrmMain.h)
check_copy(TRUE engine/CAppPreferences.h CUIScheme.h)
check_copy(TRUE controls/NEB_CButton.cpp CAppEngine.h)
check_copy(TRUE cmdbar/NEBCmdBar32.cpp NEB_CCmdBar.h)
check_copy(TRUE conversation/frmChat.cpp CfrmSharedFiles.h)
check_copy(TRUE pagers/frmPager.cpp CfrmMain.h)
check_copy(TRUE main/frmMain.cpp psOptions.h)
check_copy(TRUE sharing/frmSharedFiles.cpp <CfrmChat.h>)
# the handheld library: its controls see neither its shell nor the desktop's windows, and no
# desktop folder sees the handheld's headers
check_copy(TRUE handheld/controls/NEB_CMessageBox.cpp CCEUIContext.h)
check_copy(TRUE handheld/shell/CCEUIContext.cpp CfrmMain.h)
check_copy(TRUE controls/NEB_CButton.cpp NEB_CMessageBox.h)
# let through: downwards, and the exceptions
check_copy(FALSE main/frmMain.cpp CfrmChat.h)
check_copy(FALSE options/psOptions.cpp CfrmMain.h)
check_copy(FALSE appengine/CAppEngine.cpp CfrmShutdown.h)
check_copy(FALSE pagers/frmPagerCardControl.cpp CfrmMain.h)
check_copy(FALSE handheld/shell/CEHelpers.cpp NEB_CMessageBox.h)
check_copy(FALSE handheld/controls/NEB_CMessageBox.cpp NEB_CButton.h)
file(REMOVE_RECURSE ${WORK})
