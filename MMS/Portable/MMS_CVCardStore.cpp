/*
 * Keeps the user's own vCard as a single .vcf file in one folder and converts it to and from a
 * fixed-size record. A load collects the card's lines in m_lines; an update changes the known
 * lines there and leaves the rest alone, so properties this code does not know survive. Every new
 * version, whether created, updated or imported, is first completed in a temporary file, then
 * renamed over its target, and only then is an older file of another name removed. The file is
 * named after the formatted name, so changing that name also changes the file. initialize has to
 * run first, since it sets the folder.
 */
#include "MMS_CVCardStore.h"

#include "LUM_CApp.h"
#include "LUM_CDir.h"
#include "LUM_CError.h"
#include "MMS_Text.h"
#include "NEB_CVCardStore.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
const TCHAR kFile[] = _T("MMS/Portable/MMS_CVCardStore");
const TCHAR kClass[] = _T("MMS_CVCardStore");
const size_t kMaxFileNameBytes = 255;

MMS_CVCardStore *s_instance = nullptr;

typedef std::u16string Text;

Text textOf(const LUM_CString &string) { return Text(static_cast<const WCHAR *>(string.wc_str())); }
LUM_CString stringOf(const Text &text) { return LUM_CString(text.c_str()); }

// A field's text; CR and LF would start a line of their own and become spaces.
Text field(const WCHAR *value) {
  Text text(value);
  for (char16_t &ch : text)
    if (ch == u'\r' || ch == u'\n')
      ch = u' ';
  return text;
}

// Splits at blanks; leading, trailing and repeated blanks give no empty words, so "  A  B " yields
// A and B.
std::vector<Text> words(const Text &text) {
  std::vector<Text> found;
  size_t position = 0;
  while (position < text.size()) {
    while (position < text.size() && text[position] == u' ')
      ++position;
    size_t start = position;
    while (position < text.size() && text[position] != u' ')
      ++position;
    if (position > start)
      found.push_back(text.substr(start, position - start));
  }
  return found;
}

Text propertyOf(const Text &line) {
  size_t colon = line.find(u':');
  return colon == Text::npos ? line : line.substr(0, colon);
}

// Properties the store writes, each from one field of the record.
struct Simple {
  const char16_t *property;
  WCHAR(LUM_MMS_TVCardInfo::*member)[LUM_MMS_VCARD_CHARS];
};
const Simple kSimple[] = {
    {u"N", &LUM_MMS_TVCardInfo::wszN},
    {u"FN", &LUM_MMS_TVCardInfo::wszFN},
    {u"ORG", &LUM_MMS_TVCardInfo::wszOrg},
    {u"TITLE", &LUM_MMS_TVCardInfo::wszTitle},
    {u"TEL;WORK;VOICE", &LUM_MMS_TVCardInfo::wszTelWork},
    {u"TEL;WORK;FAX", &LUM_MMS_TVCardInfo::wszTelFax},
    {u"TEL;CELL;VOICE", &LUM_MMS_TVCardInfo::wszTelCell},
    {u"URL;WORK", &LUM_MMS_TVCardInfo::wszUrlWork},
    {u"EMAIL;PREF;INTERNET", &LUM_MMS_TVCardInfo::wszEMail},
};
const char16_t kAddress[] = u"ADR;WORK";

// The property is compared whole, parameters and letter case included: "TEL;WORK;VOICE" is found,
// "TEL;VOICE;WORK" is not.
const Simple *simpleFor(const Text &property) {
  for (const Simple &simple : kSimple)
    if (property == simple.property)
      return &simple;
  return nullptr;
}

// The value has seven components, of which the first two, post office box and extended address,
// stay empty. Street S, city C and zip Z without province or country give ";;S;C;;Z;;", and with
// country K they give ";;S;C;;Z;K".
Text addressValue(const LUM_MMS_TVCardInfo &info) {
  Text value = u";;";
  for (const WCHAR *part : {info.wszAdrWorkStreet, info.wszAdrWorkCity, info.wszAdrWorkProvince, info.wszAdrWorkZip})
    value += field(part) + u";";
  Text country = field(info.wszAdrWorkCountry);
  value += country.empty() ? Text(u";") : country;
  return value;
}

// The value written for a property: N from the formatted name, the others from their field.
Text valueFor(const Text &property, const LUM_MMS_TVCardInfo &info) {
  if (property == kAddress)
    return addressValue(info);
  if (property == u"N")
    return textOf(MMS_CVCardStore::structuredName(stringOf(field(info.wszFN))));
  const Simple *simple = simpleFor(property);
  return simple != nullptr ? field(info.*(simple->member)) : Text();
}

LUM_CString lineFor(const Text &property, const LUM_MMS_TVCardInfo &info) {
  return stringOf(property + u":" + valueFor(property, info));
}

// The address counts as present even when all its parts are empty; the other properties need text
// in their field.
bool hasField(const Text &property, const LUM_MMS_TVCardInfo &info) {
  const Simple *simple = simpleFor(property);
  return property == kAddress || (simple != nullptr && (info.*(simple->member))[0] != 0);
}

void copyField(WCHAR *target, const Text &value) {
  mms::copyToField(target, LUM_MMS_VCARD_CHARS - 1, stringOf(value));
}

bool isRegularFile(const LUM_CString &path) {
  LUM_SDirFileAttributes attributes;
  return LUM_CDir::getAttributes(path, attributes) == 0 && !attributes.m_bDirectory;
}
} // namespace

MMS_CVCardStore *MMS_CVCardStore::getInstance() {
  if (s_instance == nullptr)
    s_instance = new MMS_CVCardStore();
  return s_instance;
}

void MMS_CVCardStore::shutdown() {
  delete s_instance;
  s_instance = nullptr;
}

int MMS_CVCardStore::initialize() {
  LUM_CString dataDir;
  LUM_CApp::getInstance()->getAppDataDir(dataDir);
  // The scan, the temporary file and the targets all append a bare name to this folder, so it
  // needs its closing slash.
  m_cFolder = dataDir + _T("/My vCard/");
  if (LUM_CDir::testPathExists(m_cFolder) != 0) {
    int result = LUM_CDir::makeDir(m_cFolder);
    if (result != 0)
      LUM_CError::m_pcErrorHandlerGlb->reportError(kFile, __LINE__, kClass, _T("initialize"), result, 0,
                                                   _T("cannot create directory for vCard"), 0);
  }
  return 0;
}

// Takes the first match in the order of the listing and passes over folders named like a card. The
// path is emptied at the start, so callers that ignore the result can test the path instead.
bool MMS_CVCardStore::findVCardFile(LUM_CString &path) {
  path.clear();
  LUM_CDir listing;
  LUM_SDirFileAttributes attributes;
  bool found = false;
  listing.findFirst(m_cFolder + _T("*.vcf"), attributes, found);
  while (found) {
    LUM_CString candidate = m_cFolder + attributes.m_name;
    if (!attributes.m_bDirectory && isRegularFile(candidate)) {
      path = candidate;
      break;
    }
    listing.findNext(attributes, found);
  }
  listing.findClose();
  return !path.isEmpty();
}

// Puts the last word first, then the first word, then those between: "A B" becomes "B;A" and "A B
// C D" becomes "D;A;B C". A single word is taken as the given name, so "A" becomes ";A"; blank
// input gives an empty string.
LUM_CString MMS_CVCardStore::structuredName(const LUM_CString &formattedName) {
  std::vector<Text> parts = words(textOf(formattedName));
  if (parts.empty())
    return LUM_CString();
  if (parts.size() == 1)
    return stringOf(u";" + parts[0]);
  Text value = parts.back() + u";" + parts.front();
  if (parts.size() > 2) {
    value += u";";
    for (size_t i = 1; i + 1 < parts.size(); ++i)
      value += (i > 1 ? u" " : u"") + parts[i];
  }
  return stringOf(value);
}

// Replaces separators, control characters and a leading dot, which would hide the file, by "_", so
// "../a" becomes "_._a". With no slash left the result is one component directly inside the
// folder.
LUM_CString MMS_CVCardStore::fileNameFor(const WCHAR *formattedName) {
  Text name(formattedName != nullptr ? formattedName : u"");
  for (size_t i = 0; i < name.size(); ++i) {
    char16_t ch = name[i];
    if (ch == u'/' || ch == u'\\' || ch < 0x20 || ch == 0x7F || (i == 0 && ch == u'.'))
      name[i] = u'_';
  }
  if (name.empty())
    name = u"vCard";
  // The name with its extension must fit one path component of the file system.
  for (;;) {
    // The limit counts encoded bytes, not characters, so the length is measured after conversion;
    // ".vcf" takes 4 of the 255, which leaves 251 for the name.
    LUM_CString candidate = stringOf(name + u".vcf");
    if (std::strlen(candidate.mb_str()) <= kMaxFileNameBytes)
      return candidate;
    // Shortens by one character a round. When the last unit is the second half of a surrogate
    // pair, the first half goes with it, as half a pair is not a valid character.
    size_t cut = name.size() - 1;
    if (cut > 0 && name[cut] >= 0xDC00 && name[cut] <= 0xDFFF)
      --cut;
    name.resize(cut);
  }
}

// Collects the lines from the first BEGIN up to the next END, both included, and ignores what lies
// outside. On success END is thus the last element, which mergeIntoLoaded relies on. On failure
// m_lines is left empty.
int MMS_CVCardStore::loadVCard() {
  m_lines.removeAll();
  LUM_CString path;
  if (!findVCardFile(path))
    return ERR_NO_CARD;
  NEB_CVCardStore reader;
  int result = reader.loadFromFile(path);
  if (result != 0)
    return result;
  bool begun = false;
  LUM_CString line;
  while (reader.getNextLine(line)) {
    Text text = textOf(line);
    if (text.compare(0, 5, u"BEGIN") == 0 && text.size() >= 5)
      begun = true;
    else if (text.size() >= 3 && text.compare(0, 3, u"END") == 0) {
      // An END ahead of any BEGIN makes the card broken, as does running out of lines without an
      // END.
      if (!begun)
        break;
      m_lines.add(line);
      return 0;
    }
    if (begun)
      m_lines.add(line);
  }
  m_lines.removeAll();
  return ERR_BROKEN_CARD;
}

int MMS_CVCardStore::getVCardInfo(LUM_MMS_TVCardInfo &info) {
  int result = loadVCard();
  if (result != 0)
    return result;
  // Cleared only after a successful load, so a failure leaves the caller's record as it was, and a
  // property missing from the card comes out empty.
  std::memset(&info, 0, sizeof(info));
  for (int i = 0; i < m_lines.getNumberOfElements(); ++i) {
    Text line = textOf(m_lines[i]);
    size_t colon = line.find(u':');
    if (colon == Text::npos || colon == 0)
      continue;
    // Split at the first colon only, because a value such as a URL may hold more of them.
    Text property = line.substr(0, colon), value = line.substr(colon + 1);
    if (const Simple *simple = simpleFor(property)) {
      copyField(info.*(simple->member), value);
    } else if (property == kAddress || property == u"ADR;WORK;ENCODING=QUOTED-PRINTABLE") {
      WCHAR *targets[] = {info.wszAdrWorkStreet, info.wszAdrWorkCity, info.wszAdrWorkProvince, info.wszAdrWorkZip,
                          info.wszAdrWorkCountry};
      size_t start = 0;
      // Components 0 and 1 are passed over; 2 to 6 go to street, city, province, zip and country.
      // For ";;S;C" the loop ends at component 3 with street and city filled.
      for (int component = 0; component <= 6; ++component) {
        size_t end = value.find(u';', start);
        Text part = value.substr(start, end == Text::npos ? Text::npos : end - start);
        if (component >= 2)
          copyField(targets[component - 2], part);
        if (end == Text::npos) {
          // A short value empties the components it does not reach, so that nothing from an
          // earlier address line remains in them.
          for (int rest = component + 1; rest <= 6; ++rest)
            if (rest >= 2)
              targets[rest - 2][0] = 0;
          break;
        }
        start = end + 1;
      }
    }
  }
  m_lines.removeAll();
  return 0;
}

// Writes the properties in a fixed order and leaves out those without text, so a new card holds no
// empty lines apart from a possibly empty address.
void MMS_CVCardStore::buildNewCard(const LUM_MMS_TVCardInfo &info, LUM_CArray<LUM_CString> &lines) {
  lines.removeAll();
  lines.add(LUM_CString(_T("BEGIN:VCARD")));
  lines.add(LUM_CString(_T("VERSION:2.1")));
  static const char16_t *const order[] = {u"N", u"FN", u"ORG", u"TITLE", u"TEL;WORK;VOICE", u"TEL;WORK;FAX",
                                          u"TEL;CELL;VOICE", kAddress, u"EMAIL;PREF;INTERNET", u"URL;WORK"};
  for (const char16_t *property : order)
    if (hasField(property, info))
      lines.add(lineFor(property, info));
  lines.add(LUM_CString(_T("END:VCARD")));
}

// The name does not match "*.vcf", so the scan never takes a half-written card for the real one.
// It lies in the same folder because the final rename must not cross file systems.
LUM_CString MMS_CVCardStore::temporaryPath() const { return m_cFolder + _T(".vCard.tmp"); }

int MMS_CVCardStore::moveIntoPlace(const LUM_CString &temporary, const LUM_CString &target,
                                   const LUM_CString &oldPath) {
  // A rename within the folder replaces the target in one step.
  if (std::rename(temporary.mb_str(), target.mb_str()) != 0) {
    // The old card has not been touched at this point and remains the current one.
    LUM_CDir::removeFile(temporary);
    LUM_CError::m_pcErrorHandlerGlb->reportError(kFile, __LINE__, kClass, _T("moveIntoPlace"), 138, 0,
                                                 LUM_CString(_T("cannot move the new card to ")) + target, 0);
    return 138;
  }
  // The old file goes only once the new one is in place. If both have the same name, the rename
  // has already replaced it, and removing it would delete the new card.
  if (!oldPath.isEmpty() && oldPath != target)
    LUM_CDir::removeFile(oldPath);
  return 0;
}

int MMS_CVCardStore::replaceCard(const LUM_CArray<LUM_CString> &lines, const LUM_CString &target,
                                 const LUM_CString &oldPath) {
  LUM_CString temporary = temporaryPath();
  NEB_CVCardStore writer;
  int result = writer.saveToFile(temporary, lines);
  // A failed write costs only the temporary file; target and old card stay as they were.
  if (result != 0) {
    LUM_CDir::removeFile(temporary);
    return result;
  }
  return moveIntoPlace(temporary, target, oldPath);
}

int MMS_CVCardStore::writeNewCard(const LUM_MMS_TVCardInfo &info, const LUM_CString &oldPath) {
  LUM_CArray<LUM_CString> lines;
  buildNewCard(info, lines);
  return replaceCard(lines, m_cFolder + fileNameFor(info.wszFN), oldPath);
}

int MMS_CVCardStore::createVCard(const LUM_MMS_TVCardInfo &info) {
  LUM_CString present;
  if (!findVCardFile(present))
    return writeNewCard(info, LUM_CString());
  // An existing card is updated rather than joined by a second one, which also keeps its unknown
  // properties.
  return updateVCard(info);
}

// A card that cannot be read is kept under a name the folder scan does not find.
void MMS_CVCardStore::moveAside(const LUM_CString &path) {
  LUM_CString aside = path + _T(".unreadable");
  // Tries ".unreadable", then ".unreadable.1", ".unreadable.2" and so on until neither a file nor
  // a folder has the name, so a card set aside earlier is not overwritten.
  for (int n = 1; LUM_CDir::testFileExists(aside) == 0 || LUM_CDir::testPathExists(aside) == 0; ++n)
    aside = path + _T(".unreadable.") + n;
  LUM_CDir::rename(path, aside);
}

// Works in two passes over the loaded lines: known properties are rewritten where they stand, then
// those the card lacked are added. Lines of other properties keep their text and order.
void MMS_CVCardStore::mergeIntoLoaded(const LUM_MMS_TVCardInfo &info) {
  static const char16_t *const known[] = {u"N", u"FN", u"ORG", u"TITLE", u"TEL;WORK;VOICE", u"TEL;WORK;FAX",
                                          u"TEL;CELL;VOICE", u"URL;WORK", u"EMAIL;PREF;INTERNET", kAddress};
  std::vector<Text> seen;
  for (int i = 0; i < m_lines.getNumberOfElements(); ++i) {
    Text property = propertyOf(textOf(m_lines[i]));
    for (const char16_t *name : known) {
      if (property == name) {
        // The line is rewritten even when the record's field is empty, so a cleared organization
        // becomes "ORG:" instead of keeping its old text. If a property occurs twice, both lines
        // get the new value.
        m_lines[i] = lineFor(property, info);
        seen.push_back(property);
      }
    }
  }
  static const char16_t *const inserted[] = {u"URL;WORK", u"N", u"FN", u"ORG", u"TITLE", u"TEL;WORK;VOICE",
                                             u"TEL;CELL;VOICE", u"TEL;WORK;FAX", kAddress, u"EMAIL;PREF;INTERNET"};
  for (const char16_t *name : inserted) {
    bool present = false;
    for (const Text &property : seen)
      present = present || property == name;
    // Inserting at the count less one places the line before END: with BEGIN, FN and END the new
    // line takes index 2 and END moves to 3.
    if (!present && hasField(name, info))
      m_lines.insertElementAt(m_lines.getNumberOfElements() - 1, lineFor(name, info));
  }
}

int MMS_CVCardStore::updateVCard(const LUM_MMS_TVCardInfo &info) {
  LUM_CString present;
  // The path is kept from before the load, because both setting the file aside and removing it
  // after a change of name need it.
  findVCardFile(present);
  int result = loadVCard();
  if (result != 0) {
    // The path is empty when the load failed for lack of a card. After a move aside there is no
    // old file left to remove, hence the empty old path passed on below.
    if (!present.isEmpty())
      moveAside(present);
    return writeNewCard(info, LUM_CString());
  }
  mergeIntoLoaded(info);
  result = replaceCard(m_lines, m_cFolder + fileNameFor(info.wszFN), present);
  if (result == 0)
    m_lines.removeAll();
  return result;
}

int MMS_CVCardStore::importVCard(const LUM_CString &source) {
  LUM_CString present;
  findVCardFile(present);
  LUM_CString temporary = temporaryPath();
  LUM_CDir::removeFile(temporary);
  // The copy goes to the temporary file first, so a source that cannot be read leaves the present
  // card in place.
  int result = LUM_CDir::copy(source, temporary, 0);
  if (result != 0) {
    LUM_CDir::removeFile(temporary);
    return result;
  }
  LUM_CString name = source.getFileName();
  // The extension is cut because fileNameFor adds its own: "card.vcf" becomes "card" and then
  // "card.vcf" again. A name whose only dot comes first is not cut, as nothing would remain.
  int dot = name.rightDelimiterPos(_T("."));
  if (dot > 0)
    name = name.leftString(dot);
  return moveIntoPlace(temporary, m_cFolder + fileNameFor(name.wc_str()), present);
}

int MMS_CVCardStore::exportVCard(const LUM_CString &destination) {
  LUM_CString present;
  if (!findVCardFile(present))
    return ERR_NO_CARD;
  // The file is copied as it stands, without being parsed, so a card that loadVCard rejects can
  // still be exported.
  return LUM_CDir::copy(present, destination, 0);
}
