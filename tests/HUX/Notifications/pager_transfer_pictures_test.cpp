// Pictures of the file transfer, overwrite question and printer pagers (in the test program
// with the client's own resources). The pagers are shown through the manager with fixed texts:
// a picture does not depend on the temporary folders a service would name.
#include "PagerFixture.h"

#include "GSI_Records.h"

namespace {

using namespace pagertest;

#ifdef MARVANE_PAGER_GOLDENS
class TransferPagerPictures : public PagerFixture {
protected:
  static constexpr UINT kKey = 12;

  static NEB_CFileInfo file(const std::string &name, uint64_t size = 10, BYTE folder = 0) {
    NEB_CFileInfo info;
    info.m_strName = name.c_str();
    info.m_uSize = size;
    info.m_bIsDir = folder;
    return info;
  }
  CfrmPagerFTS *offer(const std::vector<NEB_CFileInfo> &files) {
    CFileInfoList list;
    for (const NEB_CFileInfo &one : files)
      list.AddTail(one);
    auto *pager = dynamic_cast<CfrmPagerFTS *>(
        m_pagers->showFileOffer(kKey, int(kBob), "Bob", list, "", 30, true, "", true, "", true));
    pump();
    return pager;
  }
  // An event of the file transfer service about the transaction, as the engine gets it.
  void transferEvent(int status, int index = 0, const std::string &path = std::string()) {
    auto *record = new CFTSUpdateRecord;
    record->m_hTransaction = kKey;
    record->m_eStatus = LUM_FTS_EStatus(status);
    record->m_hUser = kBob;
    record->m_strCurrentFilePath = path.c_str();
    record->m_strOrigFileName = path.substr(path.rfind('/') + 1).c_str();
    record->m_nRequestIndex = index;
    m_engine->onFTSUpdate(record);
    pump();
  }
  void expectPicture(CfrmPager *pager, const char *name) {
    pump();
    // the creation time as a fixed text: the picture does not depend on the day it is drawn
    pager->GetDlgItem(CfrmPager::IDC_CREATED)->SetWindowText(TEXT("12/14/26 10:00:00"));
    ::RedrawWindow(pager->GetSafeHwnd(), nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    uitest::expectGolden(uihost::captureWindow(pager->GetSafeHwnd()), name, true);
  }
};

TEST_F(TransferPagerPictures, OfferWithFourButtonsAndTheDiskSpaceWarning) {
  m_facade->members[kBob].bEmailAvailable = 1;
  CFileInfoList files;
  files.AddTail(file("report.doc", 48128));
  files.AddTail(file("photo.jpg", 2 * 1024 * 1024));
  CfrmPager *pager = m_pagers->showFileOffer(kKey, int(kBob), "Bob", files, "For Monday", 30, true, "/tmp", false,
                                             "/home/u/Received", true);
  ASSERT_NE(nullptr, pager);
  expectPicture(pager, "pager_fts_offer");
}

TEST_F(TransferPagerPictures, SummaryWithAPartialItem) {
  CfrmPagerFTS *pager = offer({file("report.doc"), file("pictures", 0, 1), file("notes.txt")});
  press(pager, CfrmPagerFTS::ID_ACCEPT);
  transferEvent(9, 0, "/home/u/Received/report.doc");
  transferEvent(8, 1, "In use");
  transferEvent(9, 2, "/home/u/Received/notes.txt");
  transferEvent(10);
  expectPicture(pager, "pager_fts_summary");
}

TEST_F(TransferPagerPictures, OverwriteQuestion) {
  CfrmPager *pager = m_pagers->showOverwriteQuery(kKey, int(kBob), "Bob", "/home/u/Received/report.doc");
  ASSERT_NE(nullptr, pager);
  expectPicture(pager, "pager_overwrite");
}

TEST_F(TransferPagerPictures, PrintRequestWithThreeFiles) {
  CFileInfoList files;
  for (const char *name : {"a.txt", "b.txt", "c.txt"})
    files.AddTail(file(name));
  auto *pager = dynamic_cast<CfrmPagerPSS *>(m_pagers->showPrintRequest(kKey, int(kBob), "Bob", files, 30));
  ASSERT_NE(nullptr, pager);
  pager->addFileLine("Printer: Laser", 0);
  for (const char *name : {"a.txt", "b.txt", "c.txt"})
    pager->addFileLine(name, 1);
  expectPicture(pager, "pager_pss_request");
}
#endif

} // namespace
