// The tree text store: both text forms and the XML form, byte for byte, from files, buffers
// and strings; broken documents give error codes; trees that cannot be written are refused.
#include "NEB_CTextStore.h"

#include "LUM_TestText.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The build may name the data folder. Without that it is taken as "data" beside this source file,
// so __FILE__ has to lead there from the working directory.
fs::path dataDir() {
#ifdef MARVANE_TEST_DATA_DIR
  return fs::path(MARVANE_TEST_DATA_DIR);
#else
  return fs::path(__FILE__).parent_path() / "data";
#endif
}

// A file that cannot be opened gives an empty string and no error, so a caller that needs the file
// has to check for that. Binary mode keeps CR LF as two bytes.
std::string readBytes(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces any existing content. The stream closes on return, so a load that follows sees all the
// bytes.
void writeBytes(const fs::path &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

LUM_CString pathText(const fs::path &path) { return LUM_CString(path.string().c_str()); }

// Takes the length from the buffer and does not stop at a zero byte, which 16-bit text is full of.
std::string bytesOf(const NEB_CBuffer &buffer) {
  return std::string(reinterpret_cast<const char *>(buffer.getData()), buffer.getLength());
}

NEB_CBuffer bufferOf(const std::string &bytes) {
  return NEB_CBuffer(reinterpret_cast<unsigned char *>(const_cast<char *>(bytes.data())),
                     static_cast<unsigned int>(bytes.size()), true);
}

// UTF-8 form of a string, so that expectations read the same in both builds.
std::string utf8(const LUM_CString *text) { return text ? lumtest::utf8(*text) : "<null>"; }

LUM_CString text(const char *utf8Text) { return lumtest::lstr(utf8Text); }

// Puts the low byte first whatever the machine's own order: U+20AC becomes AC 20. No mark is
// added, so callers put FF FE in front where the form needs it.
std::string utf16le(const std::u16string &units) {
  std::string bytes;
  for (char16_t unit : units) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

// The last line gets its CR LF too. Cases about an unfinished last line therefore spell out their
// bytes by hand.
std::string crlf(const std::vector<std::string> &lines) {
  std::string bytes;
  for (const std::string &line : lines)
    bytes += line + "\r\n";
  return bytes;
}

// Nested lines Level0, TAB Level1, ... with the given number of levels.
std::string nestedText(int levels) {
  std::string bytes;
  // Level i has i TABs in front, so 64 levels end with Level63 behind 63 TABs.
  for (int i = 0; i < levels; ++i)
    bytes += std::string(static_cast<size_t>(i), '\t') + "Level" + std::to_string(i) + "\r\n";
  return bytes;
}

// Opens every element and then closes them in reverse order, so the document is well formed at any
// depth and the depth alone decides whether it loads. Loops instead of recursion let it build
// 100000 levels.
std::string nestedXML(int levels) {
  std::string bytes = "<?xml version='1.0'?>\r\n";
  for (int i = 0; i < levels; ++i)
    bytes += "<L" + std::to_string(i) + ">";
  for (int i = levels - 1; i >= 0; --i)
    bytes += "</L" + std::to_string(i) + ">";
  return bytes;
}

// levels includes the top node, so 65 means 64 children, each below the one before. The caller
// gets the top node and passes it on to a store.
NEB_CTextStoreNode *nestedTree(int levels) {
  NEB_CTextStoreNode *top = new NEB_CTextStoreNode(_T("L"));
  NEB_CTextStoreNode *node = top;
  for (int i = 1; i < levels; ++i) {
    NEB_CTextStoreNode *child = new NEB_CTextStoreNode(_T("L"));
    node->addChild(child, true);
    node = child;
  }
  return top;
}

// Names, attributes, data and children, recursively.
void expectSameTree(NEB_CTextStoreNode *a, NEB_CTextStoreNode *b, const std::string &where = "") {
  // Two nulls count as equal. A failing ASSERT leaves only this call, so the comparison goes on
  // with the next sibling in the caller.
  ASSERT_EQ(a == nullptr, b == nullptr) << where;
  if (!a)
    return;
  // Builds a path such as /Members/Member, so that a failure deep in the tree says where it
  // happened.
  const std::string here = where + "/" + utf8(a->getName());
  EXPECT_EQ(utf8(a->getName()), utf8(b->getName())) << here;
  EXPECT_EQ(utf8(a->getData()), utf8(b->getData())) << here;
  NEB_CTextStoreAttribute attrA, attrB;
  bool moreA = a->getFirstAttribute(attrA), moreB = b->getFirstAttribute(attrB);
  while (moreA && moreB) {
    EXPECT_EQ(utf8(&attrA.m_strName), utf8(&attrB.m_strName)) << here;
    EXPECT_EQ(utf8(&attrA.m_strValue), utf8(&attrB.m_strValue)) << here;
    moreA = a->getNextAttribute(attrA);
    moreB = b->getNextAttribute(attrB);
  }
  // The loop stops as soon as one side runs out. Two attributes against three leave false and true
  // here; equal counts leave both false.
  EXPECT_EQ(moreA, moreB) << here << ": attribute count differs";
  // Both lists are collected before going deeper, so a missing child is reported once at its
  // parent and siblings are not compared out of step.
  std::vector<NEB_CTextStoreNode *> childrenA, childrenB;
  for (NEB_CTextStoreNode *c = a->getFirstChild(); c; c = a->getNextChild())
    childrenA.push_back(c);
  for (NEB_CTextStoreNode *c = b->getFirstChild(); c; c = b->getNextChild())
    childrenB.push_back(c);
  ASSERT_EQ(childrenA.size(), childrenB.size()) << here;
  for (size_t i = 0; i < childrenA.size(); ++i)
    expectSameTree(childrenA[i], childrenB[i], here);
}

// ---------------------------------------------------------------------------------------------
// Golden documents

struct Golden {
  const char *file;
  // Width of the store, passed to its constructor. It must not be set together with xml, because a
  // store that is asked for both ends the program.
  bool unicode;
  bool xml;
  // Looked at by configure only when xml is set.
  const char *styleSheet;
};

const Golden kGoldens[] = {
    {"textstore_narrow.sts", false, false, ""},
    {"textstore_unicode.sts", true, false, ""},
    {"textstore.xml", false, true, "members.xsl"},
};

// Needed for writing only. Loading recognises XML by how the document starts, which is why the
// golden test can load its XML file into a store that was never configured.
void configure(NEB_CTextStore &store, const Golden &golden) {
  if (golden.xml) {
    store.setWriteXML(true);
    store.setStyleSheet(text(golden.styleSheet));
  }
}

class NEB_CTextStoreGolden : public testing::TestWithParam<Golden> {};

TEST_P(NEB_CTextStoreGolden, ReadsWritesAndRoundTripsByteForByte) {
  const Golden &golden = GetParam();
  const fs::path goldenPath = dataDir() / golden.file;
  const std::string goldenBytes = readBytes(goldenPath);
  // A missing file reads as empty, and an empty document loads without error, so without this stop
  // a lost golden file would be reported in a misleading place.
  ASSERT_FALSE(goldenBytes.empty()) << goldenPath;

  NEB_CTextStore fromFile(golden.unicode);
  configure(fromFile, golden);
  ASSERT_EQ(0, fromFile.loadFromFile(pathText(goldenPath)));
  ASSERT_NE(nullptr, fromFile.getTopNode());
  EXPECT_EQ(nullptr, fromFile.getErrorMessage());

  NEB_CBuffer saved;
  ASSERT_EQ(0, fromFile.saveToBuffer(saved));
  EXPECT_EQ(goldenBytes, bytesOf(saved));

  testsupport::TempDir dir;
  const fs::path written = dir / golden.file;
  writeBytes(written, "longer old content that saving must replace entirely, not overwrite in part");
  ASSERT_EQ(0, fromFile.saveToFile(pathText(written)));
  EXPECT_EQ(goldenBytes, readBytes(written));

  NEB_CTextStore fromBuffer(golden.unicode);
  ASSERT_EQ(0, fromBuffer.loadFromBuffer(bufferOf(goldenBytes)));
  expectSameTree(fromFile.getTopNode(), fromBuffer.getTopNode());

  LUM_CString asText;
  ASSERT_EQ(0, fromFile.saveToString(asText));
  // In a 16-bit store the text keeps the mark as its first character, and loadFromString below has
  // to accept it there.
  if (golden.unicode) {
    EXPECT_EQ(0xFEFFu, static_cast<unsigned>(asText.wc_str()[0]));
  }
  NEB_CTextStore fromString(golden.unicode);
  configure(fromString, golden);
  ASSERT_EQ(0, fromString.loadFromString(asText));
  expectSameTree(fromFile.getTopNode(), fromString.getTopNode());
  // saved still holds the bytes of the first save, so this also needs saveToBuffer to replace
  // content and not add to it.
  ASSERT_EQ(0, fromString.saveToBuffer(saved));
  EXPECT_EQ(goldenBytes, bytesOf(saved));
}

INSTANTIATE_TEST_SUITE_P(Forms, NEB_CTextStoreGolden, testing::ValuesIn(kGoldens),
                         [](const testing::TestParamInfo<Golden> &info) {
                           // These become the test name suffixes text8, text16 and xml. gtest
                           // needs them to be unique, so a second row of the same form would need
                           // a finer rule here.
                           return std::string(info.param.xml ? "xml" : info.param.unicode ? "text16" : "text8");
                         });

// The two files hold the same tree apart from bob's City, so the loop checks what they share and
// the two lines after it check the City values.
TEST(NEB_CTextStoreGoldenContent, TextFormsHoldTheTreeTheyShow) {
  NEB_CTextStore narrow(false), wide(true);
  ASSERT_EQ(0, narrow.loadFromFile(pathText(dataDir() / "textstore_narrow.sts")));
  ASSERT_EQ(0, wide.loadFromFile(pathText(dataDir() / "textstore_unicode.sts")));
  for (NEB_CTextStore *store : {&narrow, &wide}) {
    EXPECT_EQ("alice", utf8(store->getNodeValue(_T("Members/Member"), _T('/'))));
    EXPECT_EQ("Alice's laptop", utf8(store->getNodeValue(_T("Members/Member/Device Name"), _T('/'))));
    // Only the first '=' on a line separates name from value; later ones belong to the value.
    EXPECT_EQ("a=b=c", utf8(store->getNodeValue(_T("Members/Member/Note"), _T('/'))));
    // An empty value and no value are different things: EmptyValue gives an empty string, while
    // Flags gives null although findNode does find the node.
    EXPECT_EQ("", utf8(store->getNodeValue(_T("Members/Member/EmptyValue"), _T('/'))));
    EXPECT_EQ(nullptr, store->getNodeValue(_T("Members/Flags"), _T('/')));
    EXPECT_NE(nullptr, store->findNode(_T("Members/Flags"), _T('/')));
    EXPECT_EQ(nullptr, store->getNodeValue(_T("Members/Member/City"), _T('/'))) << "City is below the second Member";
    NEB_CTextStoreNode *top = store->getTopNode();
    // Called for its effect alone. It sets the node's child cursor to the first child, so that
    // getNextChild gives the second; the searches above have moved that cursor.
    top->getFirstChild();
    NEB_CTextStoreNode *bob = top->getNextChild();
    ASSERT_NE(nullptr, bob);
    EXPECT_EQ("bob", utf8(bob->getValue()));
    EXPECT_EQ("x\ty", utf8(bob->getChildNodeValue(_T("Tabbed"), _T('/'))));
    NEB_CTextStoreNode *groups = bob->findChildNode(_T("Groups"), _T('/'));
    ASSERT_NE(nullptr, groups);
    EXPECT_EQ("Ops", utf8(groups->getFirstChild()->getValue()));
    EXPECT_EQ("Dev", utf8(groups->getNextChild()->getValue()));
    EXPECT_EQ(nullptr, groups->getNextChild());
  }
  // The condition both guards against a top node without children and sets the cursor that
  // getNextChild continues from.
  NEB_CTextStoreNode *narrowBob = narrow.getTopNode()->getFirstChild() ? narrow.getTopNode()->getNextChild() : nullptr;
  NEB_CTextStoreNode *wideBob = wide.getTopNode()->getFirstChild() ? wide.getTopNode()->getNextChild() : nullptr;
  // The literal is split before the 'e' because a hex escape takes in every hex digit that
  // follows, and 'e' is one.
  EXPECT_EQ("Zo\xC3\xAB Stra\xC3\x9F" "e", utf8(narrowBob->getChildNodeValue(_T("City"), _T('/'))));
  // The last four bytes are U+1F600, which takes two units in UTF-16. They must be joined into one
  // character and not converted one by one.
  EXPECT_EQ("Zo\xC3\xAB Stra\xC3\x9F" "e \xF0\x9F\x98\x80", utf8(wideBob->getChildNodeValue(_T("City"), _T('/'))));
}

TEST(NEB_CTextStoreGoldenContent, XMLFormKeepsAttributesDataAndEscapes) {
  NEB_CTextStore store(false);
  ASSERT_EQ(0, store.loadFromFile(pathText(dataDir() / "textstore.xml")));
  NEB_CTextStoreNode *top = store.getTopNode();
  ASSERT_NE(nullptr, top);
  EXPECT_EQ("Members", utf8(top->getName()));
  EXPECT_EQ(nullptr, top->getData()) << "indentation must not become data";
  NEB_CTextStoreNode *alice = top->getFirstChild();
  LUM_CString role;
  ASSERT_TRUE(alice->getAttributeValue(_T("role"), role));
  EXPECT_EQ("admin", utf8(&role));
  // Address holds its text inside the element, which getData reads. Note holds it in the value
  // attribute, which getChildNodeValue reads.
  EXPECT_EQ("10.0.0.1", utf8(alice->findChildNode(_T("Address"), _T('/'))->getData()));
  EXPECT_EQ("O'Brien & Co <x> \"q\"", utf8(alice->getChildNodeValue(_T("Note"), _T('/'))));
  // The searches above moved only alice's cursor, not the one in top, so this goes on to the child
  // after alice. The rest of the test walks on in document order.
  NEB_CTextStoreNode *bob = top->getNextChild();
  EXPECT_EQ("Zo\xC3\xAB Stra\xC3\x9F" "e", utf8(bob->getData()));
  NEB_CTextStoreNode *group = top->getNextChild();
  EXPECT_EQ("on call", utf8(group->getData()));
  EXPECT_EQ("carol", utf8(group->findChildNode(_T("Lead"), _T('/'))->getData()));
  NEB_CTextStoreNode *empty = top->getNextChild();
  EXPECT_EQ("Empty", utf8(empty->getName()));
  EXPECT_EQ(nullptr, empty->getData());
  EXPECT_EQ(nullptr, top->getNextChild());
}

// ---------------------------------------------------------------------------------------------
// The text form

TEST(NEB_CTextStoreText, EmptyStoreSavesAsNothingOrTheMarkAndLoadsBackEmpty) {
  for (bool unicode : {false, true}) {
    NEB_CTextStore store(unicode);
    NEB_CBuffer buffer;
    ASSERT_EQ(0, store.saveToBuffer(buffer));
    EXPECT_EQ(unicode ? std::string("\xFF\xFE") : std::string(), bytesOf(buffer));
    // The old tree is there so that the null below proves loading an empty document drops it.
    store.setTopNode(new NEB_CTextStoreNode(_T("Old")));
    ASSERT_EQ(0, store.loadFromBuffer(buffer));
    EXPECT_EQ(nullptr, store.getTopNode());
    // A buffer that was never filled counts as an empty document in both widths. The mark may be
    // left out when there are no bytes at all, though a lone mark byte is an error.
    ASSERT_EQ(0, store.loadFromBuffer(NEB_CBuffer()));
    EXPECT_EQ(nullptr, store.getTopNode());
  }
}

TEST(NEB_CTextStoreText, SameNamedChildrenAllStayInOrder) {
  NEB_CTextStore store(false);
  // Reading appends a child even when its name is taken. addChild with false would have replaced
  // the first Child and lost Grand with it.
  ASSERT_EQ(0, store.loadFromBuffer(bufferOf(crlf({"Root", "\tChild=1", "\t\tGrand", "\tChild=2"}))));
  NEB_CTextStoreNode *root = store.getTopNode();
  NEB_CTextStoreNode *first = root->getFirstChild();
  NEB_CTextStoreNode *second = root->getNextChild();
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(nullptr, root->getNextChild());
  EXPECT_EQ("1", utf8(first->getValue()));
  EXPECT_EQ("2", utf8(second->getValue()));
  EXPECT_EQ("Grand", utf8(first->getFirstChild()->getName()));
  EXPECT_EQ(nullptr, second->getFirstChild());
}

struct TextCase {
  const char *label;
  std::string bytes;
  const char *path;  // node to look at, '/'-separated
  const char *value; // its expected value, or nullptr for none
};

TEST(NEB_CTextStoreText, LinesReadAsTheFormSays) {
  // TABs give the level only after the top node has been found. Before that they are skipped like
  // other blanks, so in the last row "\tR" is still the top node.
  const TextCase cases[] = {
      {"value may hold '='", crlf({"a=b=c"}), "a", "b=c"},
      {"name may hold blanks", crlf({"R", "\tmy name=v"}), "R/my name", "v"},
      {"value keeps TABs and blanks", crlf({"R", "\tk= x\ty "}), "R/k", " x\ty "},
      {"final line without CR LF", "R\r\n\tk=last", "R/k", "last"},
      {"final lone CR", "R\r\n\tk=v\r", "R/k", "v"},
      {"lines after the top node's subtree are ignored", crlf({"R", "\tk=v", "Other=x"}), "Other", nullptr},
      {"empty value", crlf({"R", "\tk="}), "R/k", ""},
      {"blank lines before the top node are skipped", "\r\n \r\n\tR\r\n\tk=v\r\n", "R/k", "v"},
  };
  for (const TextCase &c : cases) {
    NEB_CTextStore store(false);
    ASSERT_EQ(0, store.loadFromBuffer(bufferOf(c.bytes))) << c.label;
    const LUM_CString *value = store.getNodeValue(text(c.path), _T('/'));
    // getNodeValue gives null both for a missing node and for a node without a value, so a null
    // here does not say which of the two it was.
    if (c.value)
      EXPECT_EQ(c.value, utf8(value)) << c.label;
    else
      EXPECT_EQ(nullptr, value) << c.label;
  }
}

// 8-bit text that is not UTF-8: the desktop build keeps its bytes exactly; the handheld build
// cannot hold it in its strings and refuses the document instead of emptying names or values.
TEST(NEB_CTextStoreText, EightBitTextThatIsNotUTF8) {
  // 0xFF does not occur in UTF-8, and 0xC3 must be followed by a continuation byte where here '='
  // follows. One document has the bad bytes in a value, the other in a name.
  const std::string documents[] = {"R\r\n\tk=\xFF\xFE\r\n", "R\r\n\t\xC3=v\r\n"};
  for (const std::string &bytes : documents) {
    NEB_CTextStore store(false);
#ifdef UNICODE
    EXPECT_EQ(481, store.loadFromBuffer(bufferOf(bytes)));
#else
    ASSERT_EQ(0, store.loadFromBuffer(bufferOf(bytes)));
    NEB_CBuffer saved;
    ASSERT_EQ(0, store.saveToBuffer(saved));
    EXPECT_EQ(bytes, bytesOf(saved));
#endif
  }
}

TEST(NEB_CTextStoreText, AttributesAndDataAreLostInTheTextForm) {
  NEB_CTextStore store(false);
  NEB_CTextStoreNode *top = new NEB_CTextStoreNode(_T("Top"));
  top->setValue(_T("v"));
  top->addAttribute(NEB_CTextStoreAttribute(_T("other"), _T("x")));
  // The text form has room for a name and the attribute called value, nothing more. Saving still
  // returns 0, so a caller that needs the data or the other attributes must choose XML.
  ASSERT_EQ(0, top->setData(_T("data")));
  store.setTopNode(top);
  NEB_CBuffer buffer;
  ASSERT_EQ(0, store.saveToBuffer(buffer));
  EXPECT_EQ("Top=v\r\n", bytesOf(buffer));
}

TEST(NEB_CTextStoreText, UnicodeFormIsLittleEndianWithMark) {
  NEB_CTextStore store(true);
  NEB_CTextStoreNode *top = new NEB_CTextStoreNode(text("R\xC3\xA9"));
  NEB_CTextStoreNode *child = new NEB_CTextStoreNode(_T("k"));
  child->setValue(text("\xE2\x82\xAC"));
  top->addChild(child, true);
  store.setTopNode(top);
  NEB_CBuffer buffer;
  ASSERT_EQ(0, store.saveToBuffer(buffer));
  // The mark is followed by two bytes per unit, low byte first: the euro sign, given as three
  // UTF-8 bytes above, is written as AC 20.
  EXPECT_EQ(std::string("\xFF\xFE") + utf16le(u"R\u00e9\r\n\tk=\u20ac\r\n"), bytesOf(buffer));
}

// ---------------------------------------------------------------------------------------------
// The XML form

TEST(NEB_CTextStoreXML, WritesDataChildrenAndValuesAsTheFormSays) {
  NEB_CTextStore store(false);
  store.setWriteXML(true);
  NEB_CTextStoreNode *config = new NEB_CTextStoreNode(_T("Config"));
  NEB_CTextStoreNode *address = new NEB_CTextStoreNode(_T("Address"));
  ASSERT_EQ(0, address->setData(_T("10.1.2.3")));
  NEB_CTextStoreNode *flag = new NEB_CTextStoreNode(_T("Flag"));
  flag->setValue(_T("1"));
  config->addChild(address, true);
  config->addChild(flag, true);
  store.setTopNode(config);
  NEB_CBuffer buffer;
  ASSERT_EQ(0, store.saveToBuffer(buffer));
  // Children are indented by one TAB per level, an element with text alone stays on one line, and
  // one with neither text nor children closes itself.
  EXPECT_EQ(crlf({"<?xml version='1.0'?>", "<Config>", "\t<Address>10.1.2.3</Address>", "\t<Flag value='1'/>",
                  "</Config>"}),
            bytesOf(buffer));
}

TEST(NEB_CTextStoreXML, EscapesTheFiveCharactersAndReadsThemBack) {
  NEB_CTextStore store(false);
  store.setWriteXML(true);
  NEB_CTextStoreNode *top = new NEB_CTextStoreNode(_T("T"));
  top->setValue(_T("O'Brien & Co"));
  // Besides quotes and tags the data contains "]]>", which XML does not allow as it stands in
  // element text; writing '>' as a reference takes care of it.
  ASSERT_EQ(0, top->setData(_T("<a href=\"x\">]]></a>")));
  store.setTopNode(top);
  NEB_CBuffer buffer;
  ASSERT_EQ(0, store.saveToBuffer(buffer));
  EXPECT_EQ(crlf({"<?xml version='1.0'?>",
                  "<T value='O&apos;Brien &amp; Co'>&lt;a href=&quot;x&quot;&gt;]]&gt;&lt;/a&gt;</T>"}),
            bytesOf(buffer));
  NEB_CTextStore back(false);
  ASSERT_EQ(0, back.loadFromBuffer(buffer));
  EXPECT_EQ("O'Brien & Co", utf8(back.getTopNode()->getValue()));
  EXPECT_EQ("<a href=\"x\">]]></a>", utf8(back.getTopNode()->getData()));
}

TEST(NEB_CTextStoreXML, ReadsAnyWellFormedDocument) {
  // The document mixes what the store itself would not write: blanks before the declaration, which
  // strict XML forbids, a comment, double quotes and a CDATA section.
  NEB_CTextStore store(false);
  const std::string doc = "\r\n  <?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- c -->\n"
                          "<R a=\"1\" b='2'>  \n <![CDATA[x<y]]> <C/>tail\t</R>\n";
  ASSERT_EQ(0, store.loadFromBuffer(bufferOf(doc)));
  NEB_CTextStoreNode *top = store.getTopNode();
  LUM_CString a, b;
  EXPECT_TRUE(top->getAttributeValue(_T("a"), a));
  EXPECT_TRUE(top->getAttributeValue(_T("b"), b));
  EXPECT_EQ("1", utf8(&a));
  EXPECT_EQ("2", utf8(&b));
  // The blanks before the CDATA section and the TAB at the end are dropped, but the blank before C
  // is kept: "x<y", " " and "tail" make "x<y tail".
  EXPECT_EQ("x<y tail", utf8(top->getData())) << "text between children joins the parent's text";
  EXPECT_EQ(nullptr, top->getFirstChild()->getData());
}

// The leading "<?" decides the form. Without it even well-formed XML goes to the text reader,
// which takes the whole line as the name of the top node.
TEST(NEB_CTextStoreXML, ElementWithoutDeclarationIsReadAsText) {
  NEB_CTextStore store(false);
  ASSERT_EQ(0, store.loadFromBuffer(bufferOf("<Config>\r\n")));
  EXPECT_EQ("<Config>", utf8(store.getTopNode()->getName()));
}

TEST(NEB_CTextStoreXML, TruncatedDocumentKeepsWhatWasReadAndNamesTheLine) {
  NEB_CTextStore store(false);
  const std::string doc = crlf({"<?xml version='1.0'?>", "<Config>", "\t<A>1</A>", "\t<B>2"});
  EXPECT_EQ(483, store.loadFromBuffer(bufferOf(doc)));
  ASSERT_NE(nullptr, store.getErrorMessage());
  EXPECT_EQ(0u, utf8(store.getErrorMessage()).rfind("Parse error at line 5: ", 0)) << utf8(store.getErrorMessage());
  ASSERT_NE(nullptr, store.getTopNode());
  EXPECT_EQ("1", utf8(store.findNode(_T("Config/A"), _T('/'))->getData()));
  ASSERT_NE(nullptr, store.findNode(_T("Config/B"), _T('/')));
  // XML reads CR LF as a single LF. A closed element would have lost blanks at its ends, but B is
  // never closed, so the LF stays.
  EXPECT_EQ("2\n", utf8(store.findNode(_T("Config/B"), _T('/'))->getData())) << "an open element keeps its text";

  ASSERT_EQ(0, store.loadFromBuffer(bufferOf(crlf({"<?xml version='1.0'?>", "<Ok/>"}))));
  EXPECT_EQ(nullptr, store.getErrorMessage()) << "a later good load clears the message";
}

// Attribute values come back exactly as they were set; a reader would turn a literal TAB, CR
// or LF in an attribute into a blank, so those go as character references.
TEST(NEB_CTextStoreXML, AttributeValuesRoundTripExactly) {
  struct Case {
    const char *label;
    const char *value;
    // What has to stand between the quotes in the file.
    const char *written;
  };
  const Case cases[] = {
      {"plain", "10.0.0.1", "10.0.0.1"},
      {"TAB", "a\tb", "a&#9;b"},
      {"CR", "a\rb", "a&#13;b"},
      {"LF", "a\nb", "a&#10;b"},
      {"CR LF", "line 1\r\nline 2\r\n", "line 1&#13;&#10;line 2&#13;&#10;"},
      {"only blanks and line ends", " \t\r\n ", " &#9;&#13;&#10; "},
      {"five escaped characters", "&<>'\"", "&amp;&lt;&gt;&apos;&quot;"},
      {"reference-like text", "&#9; &amp;", "&amp;#9; &amp;amp;"},
      {"non-ASCII", "Zo\xC3\xAB Stra\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC", "Zo\xC3\xAB Stra\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC"},
      {"empty", "", ""},
  };
  for (const Case &c : cases) {
    NEB_CTextStore store(false);
    store.setWriteXML(true);
    NEB_CTextStoreNode *top = new NEB_CTextStoreNode(_T("T"));
    top->setValue(text(c.value));
    top->addAttribute(NEB_CTextStoreAttribute(_T("note"), text(c.value)));
    NEB_CTextStoreNode *child = new NEB_CTextStoreNode(_T("C"));
    child->setValue(text(c.value));
    top->addChild(child, true);
    store.setTopNode(top);
    NEB_CBuffer buffer;
    ASSERT_EQ(0, store.saveToBuffer(buffer)) << c.label;
    const std::string quoted = std::string("'") + c.written + "'";
    // value comes before note because setValue ran before addAttribute: attributes are written in
    // the order they were added.
    EXPECT_EQ(crlf({"<?xml version='1.0'?>", "<T value=" + quoted + " note=" + quoted + ">", "\t<C value=" + quoted + "/>", "</T>"}),
              bytesOf(buffer))
        << c.label;

    NEB_CTextStore back(false);
    ASSERT_EQ(0, back.loadFromBuffer(buffer)) << c.label;
    expectSameTree(store.getTopNode(), back.getTopNode(), c.label);
    EXPECT_EQ(c.value, utf8(back.getTopNode()->getValue())) << c.label;
    EXPECT_EQ(c.value, utf8(back.findNode(_T("T/C"), _T('/'))->getValue())) << c.label;

    // A second pass writes the same bytes: nothing drifts from file to file.
    back.setWriteXML(true);
    NEB_CBuffer again;
    ASSERT_EQ(0, back.saveToBuffer(again)) << c.label;
    EXPECT_EQ(bytesOf(buffer), bytesOf(again)) << c.label;
  }
}

TEST(NEB_CTextStoreXML, OlderFilesWithReferencesOrLiteralLineEndsReadAsBefore) {
  NEB_CTextStore store(false);
  ASSERT_EQ(0, store.loadFromBuffer(bufferOf("<?xml version='1.0'?>\r\n<T a='x&#9;y&#xA;z' b='p\tq\r\nr'/>\r\n")));
  LUM_CString a, b;
  ASSERT_TRUE(store.getTopNode()->getAttributeValue(_T("a"), a));
  ASSERT_TRUE(store.getTopNode()->getAttributeValue(_T("b"), b));
  // A character reference keeps its character, while literal ones become blanks. The CR LF counts
  // as one line end, so "p TAB q CR LF r" gives "p q r" with one blank, not two.
  EXPECT_EQ("x\ty\nz", utf8(&a));
  EXPECT_EQ("p q r", utf8(&b)) << "literal TAB and line ends in an attribute read as blanks, as in every XML reader";
}

// An empty store writes only the declaration (and stylesheet line) in the XML form, nothing (or
// the mark) in the text form; each reads back as an empty store, replacing what was loaded.
TEST(NEB_CTextStoreXML, EmptyStoreRoundTripsInEveryForm) {
  struct Case {
    const char *label;
    bool unicode;
    bool xml;
    const char *styleSheet;
    std::string bytes;
  };
  const Case cases[] = {
      {"text8", false, false, "", ""},
      {"text16", true, false, "", "\xFF\xFE"},
      {"xml", false, true, "", crlf({"<?xml version='1.0'?>"})},
      {"xml with stylesheet", false, true, "s.xsl",
       crlf({"<?xml version='1.0'?>", "<?xml-stylesheet type=\"text/xsl\" href=\"s.xsl\"?>"})},
  };
  for (const Case &c : cases) {
    NEB_CTextStore store(c.unicode);
    // Also called with false on the 16-bit store, which is allowed; only switching XML on there
    // ends the program.
    store.setWriteXML(c.xml);
    store.setStyleSheet(text(c.styleSheet));
    NEB_CBuffer buffer;
    ASSERT_EQ(0, store.saveToBuffer(buffer)) << c.label;
    EXPECT_EQ(c.bytes, bytesOf(buffer)) << c.label;

    testsupport::TempDir dir;
    const fs::path file = dir / "empty";
    ASSERT_EQ(0, store.saveToFile(pathText(file))) << c.label;
    EXPECT_EQ(c.bytes, readBytes(file)) << c.label;

    NEB_CTextStore back(c.unicode);
    back.setTopNode(new NEB_CTextStoreNode(_T("Old")));
    EXPECT_EQ(0, back.loadFromBuffer(buffer)) << c.label;
    EXPECT_EQ(nullptr, back.getTopNode()) << c.label;
    EXPECT_EQ(nullptr, back.getErrorMessage()) << c.label;
    // The load before this one emptied the store, so the old tree is put back to give the file
    // load something to replace too.
    back.setTopNode(new NEB_CTextStoreNode(_T("Old")));
    EXPECT_EQ(0, back.loadFromFile(pathText(file))) << c.label;
    EXPECT_EQ(nullptr, back.getTopNode()) << c.label;

    LUM_CString asText;
    ASSERT_EQ(0, store.saveToString(asText)) << c.label;
    EXPECT_EQ(0, back.loadFromString(asText)) << c.label;
    EXPECT_EQ(nullptr, back.getTopNode()) << c.label;
  }
}

// ---------------------------------------------------------------------------------------------
// Broken documents: never a crash, always an error code (this table also runs under ASan)

struct Malformed {
  const char *label;
  std::string bytes;
  bool unicode;
  // 0 marks a document that must load after all. 481 comes from the text reader, which also meets
  // XML given to a 16-bit store, and 483 from the XML reader.
  int code;
};

// Rows with zero bytes pass an explicit length, because a plain literal would end at the first
// zero. In the entity row a stands for 10 characters and each of the seven steps from b to h
// multiplies by ten, so h would grow to 100000000 characters; the reader has to give up with 483
// instead.
std::vector<Malformed> malformedCases() {
  const std::string mark = "\xFF\xFE";
  return {
      {"text: child two levels deeper", crlf({"Root", "\t\tChild"}), false, 481},
      {"text: LF alone ends a line", "Root\n\tChild\n", false, 481},
      {"text: CR without LF", "Root\r\tChild\r\n", false, 481},
      {"text: empty line inside", crlf({"Root", "\tA", "\t", "\tB"}), false, 481},
      {"text: empty name before '='", crlf({"=value"}), false, 481},
      {"text: truncated after CR", "Root\r\n\tChild=1\r", false, 0},
      {"text: zero byte in a name", std::string("Ro\0ot\r\n", 7), false, 481},
      {"text: zero byte first", std::string("\0\x01\x02\x03", 4), false, 481},
      {"text: 64 levels are read", nestedText(64), false, 0},
      {"text: 65 levels are too deep", nestedText(65), false, 481},
      {"text: 5000 levels are too deep", nestedText(5000), false, 481},
      {"text16: missing mark", utf16le(u"Root\r\n"), true, 481},
      {"text16: big-endian mark", std::string("\xFE\xFF\0R", 4), true, 481},
      {"text16: lone mark byte", "\xFF", true, 481},
      {"text16: odd trailing byte is ignored", mark + utf16le(u"R") + "x", true, 0},
      {"text16: XML meets a 16-bit store", mark + utf16le(u"<?xml version='1.0'?><A/>"), true, 481},
      {"text16: XML after blanks", mark + utf16le(u" \r\n<?x"), true, 481},
      {"text16: zero unit in a value", mark + utf16le(std::u16string(u"R=a\0b\r\n", 7)), true, 481},
      {"text16: 65 levels are too deep", mark + utf16le(std::u16string(u"A\r\n\tB\r\n")) + [] {
         // Completes a document of 65 levels: A and B before it are levels 0 and 1, and the loop
         // adds levels 2 to 64 with as many TABs each.
         std::u16string more;
         for (int i = 2; i < 65; ++i)
           more += std::u16string(static_cast<size_t>(i), u'\t') + u"N\r\n";
         return utf16le(more);
       }(), true, 481},
      {"xml: truncated", crlf({"<?xml version='1.0'?>", "<A>", "\t<B>"}), false, 483},
      {"xml: declaration and an opened tag", "<?xml version='1.0'?>\r\n<", false, 483},
      {"xml: declaration and an unclosed comment", "<?xml version='1.0'?>\r\n<!-- c", false, 483},
      {"xml: declaration and text", "<?xml version='1.0'?>\r\nabc", false, 483},
      {"xml: bad nesting", "<?xml version='1.0'?><A><B></A></B>", false, 483},
      {"xml: two top elements", "<?xml version='1.0'?><A/><B/>", false, 483},
      {"xml: 64 levels are read", nestedXML(64), false, 0},
      {"xml: 65 levels are too deep", nestedXML(65), false, 483},
      {"xml: 100000 levels are too deep", nestedXML(100000), false, 483},
      {"xml: unknown encoding", "<?xml version='1.0' encoding='X-NONE'?><A/>", false, 483},
      {"xml: invalid UTF-8", "<?xml version='1.0'?><A>\xFF\xFE</A>", false, 483},
      {"xml: control character", "<?xml version='1.0'?><A>&#1;</A>", false, 483},
      {"xml: undefined entity", "<?xml version='1.0'?><A>&nope;</A>", false, 483},
      {"xml: duplicate attribute", "<?xml version='1.0'?><A x='1' x='2'/>", false, 483},
      {"xml: junk after <?", std::string("<?\x01\x00\xFF\x80", 6), false, 483},
      {"xml: entity expansion bomb",
       "<?xml version='1.0'?><!DOCTYPE A [<!ENTITY a '0123456789'>"
       "<!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'><!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;'>"
       "<!ENTITY d '&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;'><!ENTITY e '&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;'>"
       "<!ENTITY f '&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;'><!ENTITY g '&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;'>"
       "<!ENTITY h '&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;'>]><A>&h;</A>",
       false, 483},
  };
}

TEST(NEB_CTextStoreMalformed, BrokenDocumentsGiveErrorCodes) {
  for (const Malformed &c : malformedCases()) {
    NEB_CTextStore store(c.unicode);
    EXPECT_EQ(c.code, store.loadFromBuffer(bufferOf(c.bytes))) << c.label;
    // A refusal by the XML reader must also leave a message that names the line, so this part is
    // skipped for the other codes.
    if (c.code == 483) {
      ASSERT_NE(nullptr, store.getErrorMessage()) << c.label;
      EXPECT_EQ(0u, utf8(store.getErrorMessage()).rfind("Parse error at line ", 0)) << c.label;
    }
    // The store stays usable after any failure.
    const std::string good = c.unicode ? "\xFF\xFE" + utf16le(u"Ok\r\n") : std::string("Ok\r\n");
    ASSERT_EQ(0, store.loadFromBuffer(bufferOf(good))) << c.label;
    EXPECT_EQ("Ok", utf8(store.getTopNode()->getName())) << c.label;
  }
}

TEST(NEB_CTextStoreMalformed, ReadingStopsAtTheErrorKeepingEarlierNodes) {
  NEB_CTextStore store(false);
  // A is at level 1, so the next line may be at level 2 at most and three TABs are refused. Root
  // and A remain, so a tree in the store is no sign that loading succeeded; only the result is.
  EXPECT_EQ(481, store.loadFromBuffer(bufferOf(crlf({"Root", "\tA=1", "\t\t\tDeep"}))));
  EXPECT_EQ("1", utf8(store.getNodeValue(_T("Root/A"), _T('/'))));
}

// Random bytes, with and without the leading marks of each form: any result is an error code
// or a tree that saves and reads back the same.
TEST(NEB_CTextStoreMalformed, RandomBytesNeverBreakTheReader) {
  // A fixed seed gives the same documents on each run, so a failing round number is enough to find
  // its document again.
  std::mt19937 random(20261212);
  const std::string prefixes[] = {"", "\xFF\xFE", "<?", "<?xml version='1.0'?><A>", "R\r\n\t"};
  // The literal has 19 characters. The length of 20 takes in its closing zero as well, so zero
  // bytes are drawn along with the others.
  const std::string alphabet = std::string("\t\r\n=<>?/&;'\"ab \xFF\xFE\xC3\xA9", 20);
  int roundTrips = 0;
  for (int round = 0; round < 400; ++round) {
    // The prefix changes with round % 5 and the kind of bytes with round % 2. As 5 and 2 share no
    // factor, ten rounds in a row pair every prefix with both kinds.
    std::string bytes = prefixes[round % 5];
    const int length = static_cast<int>(random() % 120);
    for (int i = 0; i < length; ++i)
      bytes += round % 2 ? alphabet[random() % alphabet.size()] : static_cast<char>(random() & 0xFF);
    for (bool unicode : {false, true}) {
      NEB_CTextStore store(unicode);
      const int result = store.loadFromBuffer(bufferOf(bytes));
      EXPECT_TRUE(result == 0 || result == 481 || result == 483) << result;
      // An empty document loads with 0 but leaves no tree, so there is nothing to write or
      // compare.
      if (result != 0 || !store.getTopNode())
        continue;
      NEB_CBuffer saved;
      // A tree that was read may still be refused here. A document read as XML is saved as text,
      // and a line end in one of its values has no place in that form.
      if (store.saveToBuffer(saved) != 0)
        continue;
      NEB_CTextStore back(unicode);
      ASSERT_EQ(0, back.loadFromBuffer(saved)) << "round " << round;
      expectSameTree(store.getTopNode(), back.getTopNode());
      ++roundTrips;
    }
  }
  EXPECT_GT(roundTrips, 0) << "some random documents must be readable, or the round trip is never checked";
}

// ---------------------------------------------------------------------------------------------
// Saving refuses what would change the document's structure; the target stays untouched.

struct Refusal {
  const char *label;
  bool unicode;
  bool xml;
  // A function and not a node, so that each tree is built when its row runs and goes straight to
  // the store.
  std::function<NEB_CTextStoreNode *()> tree;
  // 0 marks a tree that must be saved and read back the same. 481 stands for the text form's
  // refusals and 484 for those of XML, except that an empty name gives 481 in both.
  int code;
};

// Without a value the child has none at all, which reads back differently from an empty one.
NEB_CTextStoreNode *withChild(const LUM_CString &name, const LUM_CString *value = nullptr) {
  NEB_CTextStoreNode *top = new NEB_CTextStoreNode(_T("Top"));
  NEB_CTextStoreNode *child = new NEB_CTextStoreNode(name);
  if (value)
    child->setValue(*value);
  top->addChild(child, true);
  return top;
}

NEB_CTextStoreNode *withValue(const char *value) {
  const LUM_CString v = text(value);
  return withChild(_T("Child"), &v);
}

// A null name2 gives a single attribute. The same name may be passed twice, since addAttribute
// accepts duplicates and the refusal has to come when saving.
NEB_CTextStoreNode *withAttributes(const char *name1, const char *name2) {
  NEB_CTextStoreNode *top = new NEB_CTextStoreNode(_T("Top"));
  top->addAttribute(NEB_CTextStoreAttribute(text(name1), _T("1")));
  if (name2)
    top->addAttribute(NEB_CTextStoreAttribute(text(name2), _T("2")));
  return top;
}

NEB_CTextStoreNode *withData(const char *data) {
  NEB_CTextStoreNode *top = new NEB_CTextStoreNode(_T("Top"));
  top->setData(text(data));
  return top;
}

// Each refused text row would read back as something else: "a=b" as name a with value b, and a
// leading TAB as a deeper level. A leading blank is refused at the top only, because reading skips
// blanks before the top node but keeps them in the names below it.
std::vector<Refusal> refusals() {
  return {
      {"text: LF in a name", false, false, [] { return withChild(_T("a\nb")); }, 481},
      {"text: CR in a name", false, false, [] { return withChild(_T("a\rb")); }, 481},
      {"text: '=' in a name", false, false, [] { return withChild(_T("a=b")); }, 481},
      {"text: name starting with TAB", false, false, [] { return withChild(_T("\tx")); }, 481},
      {"text: top name starting with a blank", false, false, [] { return new NEB_CTextStoreNode(_T(" x")); }, 481},
      {"text: child name starting with a blank", false, false, [] { return withChild(_T(" x")); }, 0},
      {"text: empty name", false, false, [] { return withChild(_T("")); }, 481},
      {"text: CR LF in a value", false, false, [] { return withValue("x\r\ny"); }, 481},
      {"text16: LF in a value", true, false, [] { return withValue("x\ny"); }, 481},
      {"text16: empty name", true, false, [] { return withChild(_T("")); }, 481},
      {"text: 65 levels", false, false, [] { return nestedTree(65); }, 481},
      {"text: 64 levels", false, false, [] { return nestedTree(64); }, 0},
      {"text: TAB inside a name and '=' in a value", false, false, [] { return withValue("a=\tb"); }, 0},
      {"xml: blank in a name", false, true, [] { return withChild(_T("a b")); }, 484},
      {"xml: name starting with a digit", false, true, [] { return withChild(_T("1a")); }, 484},
      {"xml: '<' in a name", false, true, [] { return withChild(_T("a<b")); }, 484},
      {"xml: quote in a name", false, true, [] { return withChild(_T("a'b")); }, 484},
      {"xml: empty name", false, true, [] { return withChild(_T("")); }, 481},
      {"xml: non-name character", false, true, [] { return withChild(text("a\xC3\x97" "b")); }, 484},
      {"xml: non-ASCII letters", false, true, [] { return withChild(text("Stra\xC3\x9F" "e")); }, 0},
      {"xml: bad attribute name", false, true, [] { return withAttributes("x y", nullptr); }, 484},
      {"xml: attribute given twice", false, true, [] { return withAttributes("k", "k"); }, 484},
      {"xml: control character in a value", false, true, [] { return withValue("a\x01" "b"); }, 484},
      {"xml: control character in data", false, true, [] { return withData("a\x1f"); }, 484},
      {"xml: 65 levels", false, true, [] { return nestedTree(65); }, 484},
      {"xml: 64 levels", false, true, [] { return nestedTree(64); }, 0},
      {"xml: markup in values is escaped", false, true, [] { return withValue("'/><x a='&amp;"); }, 0},
  };
}

TEST(NEB_CTextStoreSaving, RefusesTreesThatWouldNotReadBackTheSame) {
  testsupport::TempDir dir;
  const std::string old = "old content";
  for (const Refusal &c : refusals()) {
    NEB_CTextStore store(c.unicode);
    store.setWriteXML(c.xml);
    store.setTopNode(c.tree());
    // Buffer and file both start with the old content, so a refused save can be seen to have
    // changed neither. The tree must therefore be checked before the target is touched.
    NEB_CBuffer buffer = bufferOf(old);
    const fs::path file = dir / "doc";
    writeBytes(file, old);
    EXPECT_EQ(c.code, store.saveToBuffer(buffer)) << c.label;
    EXPECT_EQ(c.code, store.saveToFile(pathText(file))) << c.label;
    if (c.code != 0) {
      EXPECT_EQ(old, bytesOf(buffer)) << c.label;
      EXPECT_EQ(old, readBytes(file)) << c.label;
      continue;
    }
    // Both ways of saving have to give the same bytes, so reading back the buffer alone is enough.
    EXPECT_EQ(bytesOf(buffer), readBytes(file)) << c.label;
    NEB_CTextStore back(c.unicode);
    ASSERT_EQ(0, back.loadFromBuffer(buffer)) << c.label;
    expectSameTree(store.getTopNode(), back.getTopNode(), c.label);
  }
}

TEST(NEB_CTextStoreSaving, StyleSheetLineAndItsRefusal) {
  NEB_CTextStore store(false);
  store.setWriteXML(true);
  store.setStyleSheet(_T("view.xsl"));
  store.setTopNode(new NEB_CTextStoreNode(_T("A")));
  NEB_CBuffer buffer;
  ASSERT_EQ(0, store.saveToBuffer(buffer));
  EXPECT_EQ(crlf({"<?xml version='1.0'?>", "<?xml-stylesheet type=\"text/xsl\" href=\"view.xsl\"?>", "<A/>"}),
            bytesOf(buffer));
  // This text would close the instruction early and add an element B to the document. Values are
  // escaped in such a case, but a stylesheet name is refused.
  store.setStyleSheet(_T("x\"?><B/><?y"));
  EXPECT_EQ(484, store.saveToBuffer(buffer));
}

TEST(NEB_CTextStoreSaving, SavingToAMissingFolderGivesTheFileError) {
  testsupport::TempDir dir;
  NEB_CTextStore store(false);
  store.setTopNode(new NEB_CTextStoreNode(_T("A")));
  // Saving promises only some code other than 0 here, while loading from the same place is held to
  // 123.
  EXPECT_NE(0, store.saveToFile(pathText(dir / "missing" / "doc")));
  EXPECT_EQ(123, store.loadFromFile(pathText(dir / "missing" / "doc")));
}

// ---------------------------------------------------------------------------------------------
// Nodes, paths and copies

class CountedNode : public NEB_CTextStoreNode {
public:
  // The counter is held by reference, so it has to outlive the node.
  CountedNode(const TCHAR *name, int &deleted) : NEB_CTextStoreNode(LUM_CString(name)), m_deleted(deleted) {}
  // override compiles only because the base destructor is virtual, which is also what makes
  // deleting through a base pointer reach this counter.
  ~CountedNode() override { ++m_deleted; }

private:
  int &m_deleted;
};

TEST(NEB_CTextStoreNode, AddChildReplacesOrAppends) {
  // Declared before parent, so that it is destroyed after it and any counted child parent still
  // owns can count to the end.
  int deleted = 0;
  NEB_CTextStoreNode parent(_T("P"));
  parent.addChild(new CountedNode(_T("C"), deleted), true);
  parent.addChild(new NEB_CTextStoreNode(_T("D")), true);
  NEB_CTextStoreNode *replacement = new NEB_CTextStoreNode(_T("C"));
  replacement->setValue(_T("new"));
  parent.addChild(replacement, false);
  // The parent destroys the child it replaces, so a pointer to that child must not be used after
  // addChild with false.
  EXPECT_EQ(1, deleted);
  EXPECT_EQ(replacement, parent.getFirstChild()) << "the new node takes the old one's place";
  EXPECT_EQ("D", utf8(parent.getNextChild()->getName()));
  EXPECT_EQ(nullptr, parent.getNextChild());

  parent.addChild(new NEB_CTextStoreNode(_T("E")), false);
  parent.addChild(new NEB_CTextStoreNode(_T("C")), true);
  int count = 0;
  for (NEB_CTextStoreNode *c = parent.getFirstChild(); c; c = parent.getNextChild())
    ++count;
  // The four are the replacement C, D, E and the second C. With false, a name that is not there
  // yet is appended; with true, a duplicate is added without a look at the others.
  EXPECT_EQ(4, count);
}

TEST(NEB_CTextStoreNode, PathsFollowTheFirstMatchingChildOnly) {
  NEB_CTextStore store(false);
  ASSERT_EQ(0, store.loadFromBuffer(bufferOf(crlf({"Root", "\tA=first", "\tA=second", "\t\tB=under second", "\tC",
                                                   "\t\tRoot=inner"}))));
  EXPECT_EQ("first", utf8(store.getNodeValue(_T("Root/A"), _T('/'))));
  EXPECT_EQ(nullptr, store.findNode(_T("Root/A/B"), _T('/'))) << "a later same-named child is never tried";
  // Empty parts of a path are skipped, so this is the same as "Root". A path made of separators
  // alone names nothing and gives null.
  EXPECT_EQ(store.getTopNode(), store.findNode(_T("//Root//"), _T('/')));
  // Without its empty parts the path is Root, C, Root: the top node, its child C, and the inner
  // Root below that.
  EXPECT_EQ("inner", utf8(store.getNodeValue(_T("/Root//C/Root/"), _T('/'))));
  EXPECT_EQ(nullptr, store.findNode(_T("C/Root"), _T('/'))) << "the path starts at the top node";
  EXPECT_EQ(nullptr, store.findNode(_T("root"), _T('/'))) << "names compare with case";
  EXPECT_EQ(nullptr, store.findNode(_T("///"), _T('/')));
  // The separator is chosen per call, so a name that contains '/' can be reached by passing
  // another one.
  EXPECT_EQ("first", utf8(store.getNodeValue(_T("Root.A"), _T('.'))));

  NEB_CTextStore empty(false);
  EXPECT_EQ(nullptr, empty.findNode(_T("Root"), _T('/')));
}

TEST(NEB_CTextStoreNode, FindRestartsTheChildIteration) {
  NEB_CTextStoreNode root(_T("R"));
  root.addChild(new NEB_CTextStoreNode(_T("A")), true);
  root.addChild(new NEB_CTextStoreNode(_T("B")), true);
  root.getFirstChild();
  root.getNextChild();
  // The cursor stood on B before the search, so another getNextChild would have given null. The
  // search leaves it on A, and B comes again. A loop over a node's children must therefore not
  // search the same node on the way.
  ASSERT_NE(nullptr, root.findChildNode(_T("A"), _T('/')));
  EXPECT_EQ("B", utf8(root.getNextChild()->getName()));
}

TEST(NEB_CTextStoreNode, ValueDataAndAttributes) {
  NEB_CTextStoreNode node(_T("N"));
  EXPECT_EQ(nullptr, node.getValue());
  node.addAttribute(NEB_CTextStoreAttribute(_T("k"), _T("1")));
  node.setValue(_T("a"));
  node.addAttribute(NEB_CTextStoreAttribute(_T("k"), _T("2")));
  node.setValue(_T("b"));
  EXPECT_EQ("b", utf8(node.getValue()));
  LUM_CString value;
  ASSERT_TRUE(node.getAttributeValue(_T("k"), value));
  // addAttribute does not look for an existing name, so "k" is there twice and the first one added
  // is the one found.
  EXPECT_EQ("1", utf8(&value));
  EXPECT_FALSE(node.getAttributeValue(_T("K"), value));
  std::vector<std::string> names;
  NEB_CTextStoreAttribute attribute;
  for (bool more = node.getFirstAttribute(attribute); more; more = node.getNextAttribute(attribute))
    names.push_back(utf8(&attribute.m_strName) + "=" + utf8(&attribute.m_strValue));
  // The value is an ordinary attribute named "value". The second setValue changed it in place, so
  // it stays between the two k's and does not move to the end.
  EXPECT_EQ((std::vector<std::string>{"k=1", "value=b", "k=2"}), names);

  EXPECT_EQ(nullptr, node.getData());
  // Appending to a node without data works as if the data were empty. After clearData below the
  // result is null again and not an empty string.
  ASSERT_EQ(0, node.appendToData(_T("x")));
  ASSERT_EQ(0, node.appendToData(_T("y")));
  EXPECT_EQ("xy", utf8(node.getData()));
  ASSERT_EQ(0, node.setData(_T("z")));
  EXPECT_EQ("z", utf8(node.getData()));
  node.clearData();
  EXPECT_EQ(nullptr, node.getData());
}

TEST(NEB_CTextStoreNode, CopiesAreDeepAndIndependent) {
  NEB_CTextStore store(false);
  ASSERT_EQ(0, store.loadFromFile(pathText(dataDir() / "textstore.xml")));
  NEB_CTextStoreNode copy(*store.getTopNode());
  expectSameTree(store.getTopNode(), &copy);
  // Given the source's name from the start, since the comparison below covers names too.
  NEB_CTextStoreNode assigned(_T("Members"));
  assigned = *store.getTopNode();
  expectSameTree(store.getTopNode(), &assigned);
  // The changes go to a child and not to the top node, because a shallow copy would share its
  // children with the store and the change would show there.
  copy.getFirstChild()->setValue(_T("changed"));
  copy.getFirstChild()->setData(_T("changed"));
  EXPECT_EQ("alice", utf8(store.getTopNode()->getFirstChild()->getValue()));
  EXPECT_EQ(nullptr, store.getTopNode()->getFirstChild()->getData());
}

TEST(NEB_CTextStoreCopy, CopyTakesTreeAndWidthButNotTheXMLChoice) {
  NEB_CTextStore xml(false);
  xml.setWriteXML(true);
  xml.setStyleSheet(_T("s.xsl"));
  xml.setTopNode(new NEB_CTextStoreNode(_T("A")));
  NEB_CTextStore copy(xml);
  NEB_CBuffer buffer;
  // The copy was made from a store set to XML but writes text: the form has to be chosen again on
  // a copy. The stylesheet has no effect then either.
  ASSERT_EQ(0, copy.saveToBuffer(buffer));
  EXPECT_EQ("A\r\n", bytesOf(buffer));

  NEB_CTextStore wide(true);
  wide.setTopNode(new NEB_CTextStoreNode(_T("W")));
  NEB_CTextStore wideCopy(wide);
  ASSERT_EQ(0, wideCopy.saveToBuffer(buffer));
  // The mark and the two-byte units show that the width, unlike the XML choice, does come along
  // with a copy.
  EXPECT_EQ("\xFF\xFE" + utf16le(u"W\r\n"), bytesOf(buffer));

  NEB_CTextStore target(false);
  target.setWriteXML(true);
  target = NEB_CTextStore(copy);
  ASSERT_EQ(0, target.saveToBuffer(buffer));
  EXPECT_EQ(crlf({"<?xml version='1.0'?>", "<A/>"}), bytesOf(buffer)) << "an assigned store keeps its own form";
  // The source is changed last to show that target has a tree of its own, even after three copies:
  // xml to copy, copy to the temporary, and that to target.
  xml.getTopNode()->setValue(_T("v"));
  EXPECT_EQ(nullptr, target.getTopNode()->getValue());
}

TEST(NEB_CTextStoreDeathTest, UnicodeAndXMLExcludeEachOther) {
  // In this style gtest runs the test program anew for each EXPECT_EXIT instead of only forking,
  // which keeps other threads of the process out of it.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  // Each setter checks the other's setting, so the pair is refused in either order. The process
  // ends with code 1, and the text is matched against what it wrote to stderr.
  EXPECT_EXIT(
      {
        NEB_CTextStore store(true);
        store.setWriteXML(true);
      },
      testing::ExitedWithCode(1), "m_nUseUnicode == 0");
  // The reverse order: XML is already on when the 16-bit form is asked for, so the check in
  // setUseUnicode has to stop it.
  EXPECT_EXIT(
      {
        NEB_CTextStore store(false);
        store.setWriteXML(true);
        store.setUseUnicode(true);
      },
      testing::ExitedWithCode(1), "m_bWriteXML");
}

} // namespace
