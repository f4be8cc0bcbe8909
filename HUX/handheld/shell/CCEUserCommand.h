// One action the user starts against other users (a menu command, a compose pane's Send, a
// pager's reply): built by its starter, handed to the frame, which applies the authentication
// gate, carries it out and deletes it.
#pragma once

#include "afxwin.h"
// after afxwin.h, which it builds on
#include "afxcoll.h"

class CCEUserCommand {
public:
  enum ECode {
    OpenStickyNote = 1,
    ResetStickyNote = 2,
    OpenSendFiles = 3,
    OpenSharedFolders = 4,
    OpenPrintFiles = 5,
    CheckedChat = 6,
    Chat = 7,
    SendFiles = 8,
    SendStickyNote = 9,
    PutSharedFiles = 10,
    GetSharedFiles = 11,
    PrintFiles = 12,
    OpenCalendarSharing = 13,
    SendVCard = 14,
    None = 15,
    OpenSharedWebPages = 16
  };
  static const unsigned int kNoLineSender = unsigned(-2);

  int m_nCode = 0;
  CDWordArray m_aUsers;
  // The folder on the peer that put files go to.
  CString m_strDestination;
  CStringArray m_aFiles;
  CString m_strSubject;
  // The user whose line opens a chat, with m_strMessage as the line.
  unsigned int m_hLineSender = kNoLineSender;
  CString m_strMessage;
};
