// The Help menu that the engine fills.
#include "CfrmMain.h"

// The engine fills the main menu's fourth entry.
HMENU CfrmMain::getHelpMenu() { return ::GetSubMenu(m_cMainMenu.m_hMenu, 3); }

