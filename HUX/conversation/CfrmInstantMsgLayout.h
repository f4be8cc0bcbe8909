// Where the Sticky Note window's controls go, how large the window may be and how large the
// attached picture is previewed: functions of the client rectangle, the ink state and the
// picture, apart from the window, so that every case (also the ink rows, which need a pen
// this machine may lack) is checked without one.
#pragma once

#include <windows.h>

struct CfrmInstantMsgLayout {
  // The preview area for a picture: the scale divides the picture, the size includes the border.
  struct Preview {
    int scale = 1;
    SIZE size{0, 0};
  };
  // Previews wider than this are scaled down; smaller ones still get the minimum area.
  static constexpr int kPreviewWidthLimit = 155;
  static constexpr int kPreviewMinWidth = 75;
  static constexpr int kPreviewMinHeight = 51;
  // Room for the "Image" label above the preview.
  static constexpr int kPictureGap = 20;

  RECT list{}, addUsers{}, removeUsers{}, broadcast{};
  RECT preview{}, change{}, remove{};
  RECT send{}, pane{};
  RECT eraseInk{}, transcribe{}, inkToggle{}, draw{}, import{};
  bool pictureShown = false;  // preview, Change... and Remove
  bool inkButtonsShown = false; // erase ink and transcription toggle
  bool inkToggleShown = false;

  // picture: the preview area's size (0 x 0 when none is attached).
  static CfrmInstantMsgLayout compute(const RECT &client, bool inkShown, bool inkAvailable, SIZE picture);
  // The smallest and largest window size the user may drag to.
  static void sizeLimits(bool inkShown, int pictureHeight, POINT &minTrack, POINT &maxTrack);
  // border: both edges of the preview together.
  static Preview previewFor(SIZE picture, int border);
  // The height stored on closing leaves the picture area out.
  static int storedHeight(int windowHeight, int pictureHeight);
};
