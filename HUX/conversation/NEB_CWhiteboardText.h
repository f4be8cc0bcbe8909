// Texts of the whiteboard tool and its session window (HUX/conversation/Whiteboard.rc).
#pragma once

#include <afxwin.h>

// Names the whiteboard's string resources and loads them by id; the values must match the string
// table, or another text or none is loaded.
enum EWhiteboardText : UINT {
  IDS_WB_BITMAP_FILTER = 618,
  IDS_WB_NAME = 632,
  IDS_WB_CLEAR = 640,
  IDS_WB_MENU_TEXT = 641,
  IDS_WB_CONFIRM_CLEAR_CAPTION = 681,
  IDS_WB_CONFIRM_CLEAR = 682,
  IDS_WB_SAVE_PAGE = 683,
  IDS_WB_SAVE_PAGE_AS = 684,
  IDS_WB_FILE_STEM = 686,
  IDS_WB_FILE_EXTENSION = 687,
  IDS_WB_SAVE_DISK = 688,
  IDS_WB_SAVE_IN_USE = 690,
  IDS_WB_COPY_TO_TRANSCRIPT = 691,
  IDS_WB_NEW_PAGE = 693,
  IDS_WB_REMOVE_PAGE = 694,
  IDS_WB_NEXT_PAGE = 695,
  IDS_WB_PREVIOUS_PAGE = 696,
  IDS_WB_CONFIRM_REMOVE_CAPTION = 697,
  IDS_WB_CONFIRM_REMOVE = 698
};

// An id missing from the string table yields an empty string; no failure is reported.
inline CString whiteboardText(UINT id) {
  CString out;
  out.LoadString(id);
  return out;
}
