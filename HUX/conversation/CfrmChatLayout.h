// Where the chat window's child windows go: a function of the client rectangle, the command
// bar's height and the panes shown, apart from the window, so that every case (also the ink
// rows, which need a pen this machine lacks) is checked without one.
#pragma once

#include <windows.h>

struct CfrmChatLayout {
  static constexpr int kSplitMargin = 130;
  static constexpr int kInkHeight = 90;
  static constexpr int kPasteHeight = 28;
  static constexpr int kMinWidth = 350;
  static constexpr int kMinHeight = 370;

  struct Panes {
    bool tabs = false;         // a tool is open
    bool inkShown = false;     // the input is in ink mode
    bool inkAvailable = false; // the input can take ink
    bool paste = false;        // "ChatShowPasteButton"
  };

  RECT bar{}, send{}, paste{}, input{}, eraseInk{}, transcribe{}, inkToggle{}, draw{}, import{};
  RECT addUsers{}, list{}, view{}, tabControl{};
  bool pasteShown = false, inkButtonsShown = false, inkToggleShown = false;
  // The splitter after the layout: its client y and its distance to the input's top.
  int splitY = 0, splitOffset = -1;

  // splitY, splitOffset: the splitter before (splitOffset -1 while splitY is absolute).
  static CfrmChatLayout compute(const RECT &client, int barHeight, const Panes &panes, int splitY, int splitOffset);
  static POINT minimumSize(bool inkShown);
  // The draw frame beside the chat window, kept on a screen of the given width.
  static RECT drawFramePlace(const RECT &chatWindow, int screenWidth);
};
