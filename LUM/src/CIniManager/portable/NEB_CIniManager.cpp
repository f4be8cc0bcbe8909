/*
 * Loads an INI file into a tree of nested sections and values, then answers lookups from that tree
 * or copies it into the registry. initialize reads the whole file into memory and hands it to
 * parse, which keeps a current section: an opening line moves down a level, a closing line moves
 * back up, and an entry line adds a value under it. queryPreference and writeToRegistry work on
 * the finished tree, so initialize has to run before them. The object owns the tree through
 * m_pRoot and frees it on the next initialize or on destruction.
 */
#include "NEB_CIniManager.h"

#include <vector>

namespace {

using Node = NEB_CTreeNode<NEB_CIniManager::CRegEntry>;
using Entry = NEB_CIniManager::CRegEntry;

const TCHAR kBlanks[] = _T(" \t");

Entry makeEntry(const LUM_CString &name, const LUM_CString &value, int kind, int forced) {
  Entry entry;
  entry.m_name = name;
  entry.m_value = value;
  entry.m_kind = kind;
  entry.m_forced = forced;
  return entry;
}

// The first child of that kind whose name matches.
template <class Match> Node *findChild(Node *parent, int kind, Match matches) {
  NEB_CTreeItr<Entry> child(parent);
  if (!child.moveToFirstChild())
    return nullptr;
  do {
    if (child->m_kind == kind && matches(child->m_name))
      return child.getNode();
  } while (child.moveToNextSibling());
  return nullptr;
}

// Names are merged with case when the file is read...
Node *findExact(Node *parent, const LUM_CString &name, int kind) {
  // "[Net]" and "[net]" therefore become two sections, and a query that ignores case finds the
  // first of them in file order.
  return findChild(parent, kind, [&](const LUM_CString &candidate) { return candidate == name; });
}

// ...and found without case when queried.
Node *findWithoutCase(Node *parent, const LUM_CString &name, int kind) {
  return findChild(parent, kind, [&](const LUM_CString &candidate) { return candidate.stricmp(name) == 0; });
}

// Lines end at CR, LF or CR LF, so files written on any system read alike.
std::vector<std::string> splitLines(const std::string &bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    // For "a\r\nb" the first end is 1, the LF moves it to 2, and the next line starts at 3. A last
    // line without a line end runs to the end of the bytes.
    size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string::npos)
      end = bytes.size();
    lines.push_back(bytes.substr(start, end - start));
    if (end + 1 < bytes.size() && bytes[end] == '\r' && bytes[end + 1] == '\n')
      ++end;
    start = end + 1;
  }
  return lines;
}

} // namespace

NEB_CIniManager *NEB_CIniManager::m_pInstance = nullptr;

NEB_CIniManager::NEB_CIniManager() : m_bInitialized(false), m_pRoot(nullptr) {}

NEB_CIniManager::~NEB_CIniManager() { delete m_pRoot; }

NEB_CIniManager *NEB_CIniManager::getInstance() {
  if (!m_pInstance)
    m_pInstance = new NEB_CIniManager();
  return m_pInstance;
}

void NEB_CIniManager::shutdown() {
  // The pointer is cleared before the delete, so a later getInstance builds a new object. The
  // object must come from new, and the caller must not use it after this call.
  if (m_pInstance == this)
    m_pInstance = nullptr;
  delete this;
}

int NEB_CIniManager::initialize(const TCHAR *path) {
  delete m_pRoot;
  m_pRoot = nullptr;
  // Set before the file is opened, so a failed open leaves the flag true with no root. That is why
  // the other methods test both.
  m_bInitialized = true;
  int result = m_file.openReadOnly(LUM_CString(path));
  if (result != 0)
    return result;
  std::string bytes;
  for (;;) {
    char chunk[4096];
    unsigned int got = 0;
    result = m_file.read(chunk, sizeof chunk, &got);
    // A zero result with no bytes is the end of the file. A non-zero result also ends the loop,
    // and the bytes read so far are then dropped without being parsed.
    if (result != 0 || got == 0)
      break;
    bytes.append(chunk, got);
  }
  m_file.close();
  if (result != 0)
    return result;
  return parse(bytes);
}

// Expects a line already trimmed of blanks: with a blank in front, a comment or section line would
// be taken for an entry.
NEB_CIniManager::ELineType NEB_CIniManager::classify(const LUM_CString &line) {
  if (line.isEmpty())
    return ELineType_EMPTY;
  if (line.leftChar() == _T(';'))
    return ELineType_COMMENT;
  if (line.leftChar() == _T('[') && line.rightChar() == _T(']')) {
    LUM_CString rest = line;
    // Blanks may stand between the bracket and the slash, so "[ /Net]" is still a closing line.
    rest.trimLeft(_T(" \t["));
    return rest.leftChar() == _T('/') ? ELineType_SECTION_CLOSE : ELineType_SECTION_OPEN;
  }
  return ELineType_ENTRY;
}

int NEB_CIniManager::parse(const std::string &bytes) {
  m_pRoot = new (std::nothrow) Node(makeEntry(LUM_CString(), LUM_CString(), Entry::SECTION, 0));
  if (!m_pRoot)
    return NEB_CIniManager_NO_ROOT;
  Node *current = m_pRoot;
  for (const std::string &raw : splitLines(bytes)) {
    LUM_CString line(raw.c_str());
    line.trim(kBlanks);
    switch (classify(line)) {
    case ELineType_EMPTY:
    case ELineType_COMMENT:
      break;
    case ELineType_SECTION_OPEN: {
      LUM_CString name = line;
      name.trim(_T(" \t[]"));
      // A section that appears again under the same parent is reused, so its later entries join
      // the earlier ones.
      Node *section = findExact(current, name, Entry::SECTION);
      if (!section)
        section = current->appendChild(makeEntry(name, LUM_CString(), Entry::SECTION, 0));
      if (!section)
        return NEB_CIniManager_CANNOT_ENTER_SECTION;
      current = section;
      break;
    }
    case ELineType_SECTION_CLOSE: {
      LUM_CString name = line;
      // The slash is in the trim set too, so "[ /Net ]" gives "Net". The comparison keeps case:
      // "[/net]" does not close "[Net]".
      name.trim(_T(" \t[/]"));
      // The unnamed root cannot be closed: a stray closing line at the top is an error too.
      if (current == m_pRoot || !(current->m_data.m_name == name))
        return NEB_CIniManager_BAD_SECTION_END;
      current = current->m_pParent;
      break;
    }
    case ELineType_ENTRY: {
      LUM_CString name = line, value;
      int forced = 0;
      // Looked for before the plain "=", which would also match and leave the colon in the name.
      // "Port := 80" gives pos 5, name "Port", value "80" and forced 1. A line with neither sign
      // becomes a name with an empty value.
      int pos = line.strstr(_T(":="));
      if (pos >= 0) {
        name = line.leftString(pos);
        value = line.subString(pos + 2, line.strlen() - pos - 2);
        forced = 1;
      } else if ((pos = line.strchr(_T('='))) >= 0) {
        name = line.leftString(pos);
        value = line.subString(pos + 1, line.strlen() - pos - 1);
      }
      name.trim(kBlanks);
      value.trim(kBlanks);
      // The first entry of a name in a section wins; a later duplicate is ignored, even a forced
      // one.
      if (!findExact(current, name, Entry::VALUE) &&
          !current->appendChild(makeEntry(name, value, Entry::VALUE, forced)))
        return NEB_CIniManager_CANNOT_ENTER_SECTION;
      break;
    }
    }
  }
  return 0;
}

bool NEB_CIniManager::queryPreference(const LUM_CString &section, const LUM_CString &name, LUM_CString &value,
                                      int &forced) {
  if (!m_bInitialized || !m_pRoot)
    return false;
  Node *node = m_pRoot;
  int pos = 0;
  const TCHAR separator[] = _T("\\");
  for (;;) {
    int next = 0;
    // Each round takes one part of a path such as "Net\Proxy" and goes one level down. If the
    // first part is empty, the name is looked up in the root itself. On a false return value and
    // forced are left as they were.
    LUM_CString part = section.getKeyword(pos, next, separator);
    if (part.isEmpty())
      break;
    node = findWithoutCase(node, part, Entry::SECTION);
    if (!node || !node->m_pFirstChild)
      return false;
    pos = next;
  }
  Node *entry = findWithoutCase(node, name, Entry::VALUE);
  if (!entry)
    return false;
  value = entry->m_data.m_value;
  forced = entry->m_data.m_forced;
  return true;
}

int NEB_CIniManager::writeToRegistry(HKEY root, const LUM_CString &subKey) {
  if (!m_bInitialized || !m_pRoot)
    return NEB_CIniManager_NO_ROOT;
  HKEY top = nullptr;
  // Query access too: an existing value must be seen to be kept.
  if (RegCreateKeyEx(root, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE | KEY_QUERY_VALUE, nullptr, &top,
                     nullptr) != ERROR_SUCCESS)
    return NEB_CIniManager_CANNOT_CREATE_KEY;

  // Depth first in file order, without recursion: each frame is a section whose key is open
  // and the next child to write into it.
  struct Frame {
    HKEY key;
    Node *next;
  };
  std::vector<Frame> stack{{top, m_pRoot->m_pFirstChild}};
  while (!stack.empty()) {
    Frame &frame = stack.back();
    Node *node = frame.next;
    if (!node) {
      RegCloseKey(frame.key);
      stack.pop_back();
      continue;
    }
    // Advanced before the push below, because push_back may move the frames and leave this
    // reference dangling.
    frame.next = node->m_pNextSibling;
    const Entry &entry = node->m_data;
    if (entry.m_kind == Entry::SECTION) {
      HKEY child = nullptr;
      // An existing key is opened first; creating it is only the fallback.
      if (RegOpenKeyEx(frame.key, entry.m_name, 0, KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, &child) !=
              ERROR_SUCCESS &&
          RegCreateKeyEx(frame.key, entry.m_name, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE | KEY_QUERY_VALUE,
                         nullptr, &child, nullptr) != ERROR_SUCCESS) {
        frame.next = nullptr; // this section and its later siblings are skipped
        continue;
      }
      stack.push_back(Frame{child, node->m_pFirstChild});
      continue;
    }
    bool exists = RegQueryValueEx(frame.key, entry.m_name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    // A plain "=" entry is only a default and leaves an existing value alone, while a ":=" entry
    // overwrites it.
    if (exists && !entry.m_forced)
      continue;
    const BYTE *data = reinterpret_cast<const BYTE *>(entry.m_value.c_str());
    // The size is in bytes and includes the closing null: "80" takes 3 characters, which is 6
    // bytes where TCHAR is 2 bytes wide.
    DWORD size = DWORD((entry.m_value.strlen() + 1) * sizeof(TCHAR));
    if (RegSetValueEx(frame.key, entry.m_name, 0, REG_SZ, data, size) != ERROR_SUCCESS)
      frame.next = nullptr; // the entry's later siblings are skipped
  }
  return 0;
}
