# Run by each component's installation, last: every file the set-up and the programs record on
# the machine is in the installed folder. MARVANE_CHECK_FOLDER is the folder, MARVANE_CHECK_WIDTH
# the width of the COM servers the component's set-up registers from MARVANE_CHECK_LIST (the
# build's com-servers.txt: "narrow" for the desktop's, "wide" for the handheld's),
# MARVANE_CHECK_NAMED the other files by name.
set(missing)
set(named ${MARVANE_CHECK_NAMED})
file(STRINGS "${MARVANE_CHECK_LIST}" lines)
foreach(line ${lines})
  if(line MATCHES "^([^ ]+) ${MARVANE_CHECK_WIDTH}$")
    list(APPEND named ${CMAKE_MATCH_1})
  endif()
endforeach()
foreach(name ${named})
  if(NOT EXISTS "${MARVANE_CHECK_FOLDER}/${name}")
    list(APPEND missing ${name})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "The installation in ${MARVANE_CHECK_FOLDER} lacks files the set-up records: ${missing}")
endif()
