// The transfer status page of the service activity strip: one line per running file transfer and
// peer and per print job, following the file transfer and printer sharing services' events, with
// a cancel mark on each running line. An idle text stands in for the list while nothing runs,
// and the strip hears when activity starts and ends. User-interface thread only: the services'
// events arrive as records the strip sends on; the records of the service events end here.
#pragma once

#include "NEB_CProgressListCtrl.h"
#include "afxwin.h"

#include <memory>
#include <vector>

struct CEFtsStatusRecord;
struct CEFtsSharedErrorRecord;
struct CEPssPrintingStatusRecord;
struct LUM_FTS_IService;
struct NEB_PSS_IService;

class CCETransferStatusWnd : public CWnd {
public:
  static constexpr UINT kListId = 1024;
  static constexpr UINT kIdleTextId = 1001;

  CCETransferStatusWnd();
  ~CCETransferStatusWnd() override;
  BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id);

  // For tests: the list of lines and the idle text.
  NEB_CProgressListCtrl &progressList() { return m_list; }
  CWnd &idleText() { return m_idleText; }

protected:
  afx_msg int OnCreate(CREATESTRUCT *createStruct);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg BOOL OnEraseBkgnd(CDC *dc);
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  DECLARE_MESSAGE_MAP()

private:
  // A file transfer with one peer.
  struct FileLine {
    unsigned int hTransaction = 0, hUser = 0;
    int item = -1;
    int direction = 0; // 1 when this device sends
    bool email = false;
    CString fileName;
    std::vector<CString> files;  // the paths this device sends
    int failedFiles = 0;         // of those, the ones the service could not open
  };
  // A print job.
  struct PrintLine {
    unsigned int hJob = 0, hHost = 0;
    int item = -1;
    bool compressionCounted = false;
    CString fileName;
  };

  bool onServiceMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void onNotify(const NMHDR &note);
  void showActivity(bool active);
  void placeChildren();

  // -- lines (CCETransferStatusWnd_Lines.cpp)
  void addFileLine(unsigned int hTransaction, unsigned int hUser, int direction, int files);
  void addPrintLine(unsigned int hJob, unsigned int hHost, int files);
  int addItem(unsigned int hUser, UINT first, UINT second, int total, int icon, DWORD kind);
  FileLine *fileLine(unsigned int hTransaction, unsigned int hUser);
  PrintLine *printLine(unsigned int hJob);
  void onNewFileTransfer(WPARAM wParam, LPARAM lParam);
  void onNewPrintJob(WPARAM wParam, LPARAM lParam);
  void onSharedTransferStart(WPARAM wParam);
  void onSaveAs(LPARAM lParam);
  void onCancelTap(int item);
  void onShutdown();
  void finish(int item, UINT status, bool zeroCount);
  void begin(int item, const CString &first, UINT second, UINT status);

  // -- the services' statuses (CCETransferStatusWnd_Status.cpp)
  void onFileStatus(const CEFtsStatusRecord &record);
  void onSendFailure(const CEFtsSharedErrorRecord &record);
  void fileStart(FileLine &line, const CEFtsStatusRecord &record);
  void fileStep(FileLine &line);
  void fileFinishTransaction(unsigned int hTransaction);
  void askOverwrite(const CEFtsStatusRecord &record);
  void onPrintStatus(const CEPssPrintingStatusRecord &record);
  void printStep(PrintLine &line, const CString &fileName, UINT status, bool compressing);
  void printFinishJob(unsigned int hJob);

  NEB_CProgressListCtrl m_list;
  CStatic m_idleText;
  std::vector<std::unique_ptr<FileLine>> m_fileLines;
  std::vector<std::unique_ptr<PrintLine>> m_printLines;
  LUM_FTS_IService *m_pFTS = nullptr;
  NEB_PSS_IService *m_pPSS = nullptr;
};
