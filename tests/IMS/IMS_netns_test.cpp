// Sticky notes between devices in network namespaces on one bridge, each a device host that
// creates the real service library through COM on the real middleware.
#include "ServiceDevices.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

using testsupport::DeviceHost;

std::string contents(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The value of key in "... key=<value> next=..." where the value may hold blanks.
std::string between(const std::string &line, const std::string &key, const std::string &next) {
  size_t start = line.find(" " + key + "=");
  if (start == std::string::npos)
    return "";
  start += key.size() + 2;
  size_t end = next.empty() ? std::string::npos : line.find(" " + next + "=", start);
  return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Every sticky-note history file below the device's history folder, read whole once it holds
// the text (the presence thread writes it a moment after the note).
std::string history(DeviceHost &host, const std::string &needle) {
  std::string answer = host.command("mms getHistoryDir", "mms getHistoryDir");
  std::string folder = answer.substr(std::string("mms getHistoryDir 0x00000000 ").size()) + "/Sticky Notes";
  std::string document;
  auto deadline = std::chrono::steady_clock::now() + DeviceHost::WAIT_LIMIT;
  while (std::chrono::steady_clock::now() < deadline) {
    document.clear();
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(folder, error))
      if (entry.path().extension() == ".xml")
        document += contents(entry.path().string());
    if (document.find(needle) != std::string::npos && document.find("</StickyNoteTransactionHistory>") != std::string::npos)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return document;
}

class NoteDevices : public testsupport::ServiceDevices {
protected:
  NoteDevices() : ServiceDevices(3) {}
};

// A sends text, picture and thumbnail to B and to C, whose test service poses as a sticky-note
// service of version 1.0: C gets the text alone, B the whole note with both files byte for
// byte, the picture in the dated history folder; A and B each log one history record. C's
// plain note to B, from a peer without security, is queued too.
TEST_F(NoteDevices, RoadOfOneNote) {
  DeviceHost &a = device(0, "Anna", {"ims create", "mms enableLogging 0 1"});
  DeviceHost &b = device(1, "Bert", {"ims create", "mms enableLogging 0 1"}, true);
  DeviceHost &c = device(2, "Carl", {"register 8"});
  std::string bertAtA = huidOf(a, "Bert"), carlAtA = huidOf(a, "Carl"), annaAtB = huidOf(b, "Anna");
  std::string annaAtC = huidOf(c, "Anna"), bertAtC = huidOf(c, "Bert");
  ASSERT_FALSE(bertAtA.empty() || carlAtA.empty() || annaAtB.empty() || annaAtC.empty() || bertAtC.empty())
      << a.transcript() << b.transcript() << c.transcript();
  EXPECT_EQ("ims userCanViewEnhancedMsgs 0x00000000 1", a.command("ims userCanViewEnhancedMsgs " + bertAtA, "ims user"));
  EXPECT_EQ("ims userCanViewEnhancedMsgs 0x00000000 0", a.command("ims userCanViewEnhancedMsgs " + carlAtA, "ims user"));

  std::string picture = (a.home() / "drawing.png").string(), thumbnail = (a.home() / "small.bmp").string();
  std::ofstream(picture, std::ios::binary) << "\x89PNG picture";
  std::ofstream(thumbnail, std::ios::binary) << "BM thumb";
  EXPECT_EQ("ims sendInstantMsg 0x00000000", a.command("ims sendInstantMsg " + bertAtA + "," + carlAtA + " " + picture +
                                                           " " + thumbnail + " hello there",
                                                       "ims sendInstantMsg"));
  EXPECT_FALSE(lineStarting(c, "event 8 message " + annaAtC + " auth=").empty()) << c.transcript();
  EXPECT_NE(std::string::npos, lineStarting(c, "event 8 message " + annaAtC).find(" hello there"));

  ASSERT_TRUE(b.waitForLine("ims event arrived")) << b.transcript() << a.transcript();
  std::string note = b.command("ims next", "ims next");
  EXPECT_EQ(0u, note.rfind("ims next 0x00000000 sender=" + annaAtB + " auth=1 ", 0)) << note;
  EXPECT_EQ("hello there", between(note, "text", ""));
  std::string image = between(note, "image", "thumbnail"), thumb = between(note, "thumbnail", "text");
  EXPECT_EQ("\x89PNG picture", contents(image)) << note;
  EXPECT_EQ("BM thumb", contents(thumb)) << note;
  EXPECT_NE(std::string::npos, image.find("/Sticky Notes/Images/")) << image;
  EXPECT_EQ(0u, std::filesystem::path(image).filename().string().rfind("NEB", 0)) << image;
  EXPECT_TRUE(std::filesystem::exists(picture)) << "the sender's files stay";

  std::string atA = history(a, "<Message>hello there</Message>");
  EXPECT_NE(std::string::npos, atA.find("<From>Anna</From>\r\n\t\t\t<To>Bert, Carl</To>\r\n\t\t\t<Message>hello there"
                                        "</Message>\r\n\t\t\t<Image>Images/"))
      << atA;
  std::string atB = history(b, "<Message>hello there</Message>");
  EXPECT_NE(std::string::npos, atB.find("<From>Anna</From>\r\n\t\t\t<To>Bert</To>\r\n\t\t\t<Message>hello there"
                                        "</Message>\r\n\t\t\t<Image>Images/"))
      << atB;
  auto count = [](const std::string &document) {
    size_t n = 0;
    for (size_t at = document.find("<Transaction>"); at != std::string::npos; at = document.find("<Transaction>", at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(1u, count(atA));
  EXPECT_EQ(1u, count(atB));

  // A plain note from a peer at security level 0 (nobody here has a provider).
  size_t from = b.lineCount();
  EXPECT_EQ("sent 0", c.command("sendtyped 8 " + bertAtC + " s:psst", "sent"));
  ASSERT_TRUE(b.waitFor([](const std::string &line) { return line == "ims event arrived"; }, DeviceHost::WAIT_LIMIT,
                        from))
      << b.transcript();
  std::string plain = b.command("ims next", "ims next");
  EXPECT_EQ(0u, plain.rfind("ims next 0x00000000 sender=" + b.command("huid " + uid(2), "huid").substr(7) + " auth="))
      << plain;
  EXPECT_EQ(" image= thumbnail= text=psst", plain.substr(plain.find(" image=")));
  EXPECT_EQ("ims next 0x800405DD", b.command("ims next", "ims next"));
}

} // namespace
