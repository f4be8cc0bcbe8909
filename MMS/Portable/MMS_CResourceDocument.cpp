/*
 * Converts resources between three shapes: the fixed-size record of the interface, the
 * MMS_TResource held in memory and the XML element. build filters the list by form before writing,
 * and read checks an element's required parts before it makes a resource of it. Attributes beyond
 * those parts are optional and leave the defaults of MMS_TResource in force. Handles survive a
 * round trip only in the published form; a list read from the file is numbered anew through
 * nextHandle.
 */
#include "MMS_CResourceDocument.h"

#include "MMS_Text.h"

#include <cstring>

namespace {
const TCHAR *trueFalse(bool value) { return value ? _T("True") : _T("False"); }

bool isTrue(const LUM_CString &text) { return text.stricmp(_T("True")) == 0; }

void setAttribute(NEB_CTextStoreNode &node, const TCHAR *name, const LUM_CString &value) {
  node.addAttribute(NEB_CTextStoreAttribute(LUM_CString(name), value));
}
} // namespace

void MMS_TResource::toRecord(LUM_MMS_TSharedResource &record) const {
  record.hResource = handle;
  record.eType = type;
  record.eShareType = shareType;
  mms::copyToField(record.wszDisplayName, LUM_MMS_RESOURCE_NAME_MAX + 1, displayName);
  mms::copyToField(record.wszURL, LUM_MMS_RESOURCE_URL_MAX + 1, url);
  mms::copyToField(record.wszDefaultDrive, LUM_MMS_RESOURCE_DRIVE_MAX + 1, defaultDrive);
  record.bEnabled = enabled ? 1 : 0;
  record.ePermissions = permissions;
  record.bCanBeRemoved = canBeRemoved ? 1 : 0;
}

// Each text up to its terminator, or the end of its field when a caller left none.
MMS_TResource MMS_TResource::fromRecord(const LUM_MMS_TSharedResource &record, bool createdOutside) {
  auto text = [](const WCHAR *field, int chars) {
    // The copy takes the full field and the string adds its own terminator, so c_str() ends inside
    // the copy even when the field has none.
    std::u16string copy(field, field + chars);
    return LUM_CString(copy.c_str());
  };
  MMS_TResource resource;
  resource.handle = record.hResource;
  resource.type = record.eType;
  resource.shareType = record.eShareType;
  resource.displayName = text(record.wszDisplayName, LUM_MMS_RESOURCE_NAME_MAX + 1);
  resource.url = text(record.wszURL, LUM_MMS_RESOURCE_URL_MAX + 1);
  resource.defaultDrive = text(record.wszDefaultDrive, LUM_MMS_RESOURCE_DRIVE_MAX + 1);
  resource.enabled = record.bEnabled != 0;
  resource.permissions = record.ePermissions;
  resource.createdOutside = createdOutside;
  resource.canBeRemoved = record.bCanBeRemoved != 0;
  return resource;
}

void MMS_CResourceDocument::build(const std::vector<MMS_TResource> &resources, EForm form, NEB_CTextStore &store) {
  store.setWriteXML(true);
  auto *top = new NEB_CTextStoreNode(LUM_CString(_T("ResourceList")));
  store.setTopNode(top);
  for (const MMS_TResource &resource : resources) {
    bool share = resource.type == LUM_MMS_EResourceType_NETWORK_SHARE;
    // The file leaves out only network shares that cannot be removed, and the published list
    // leaves out whatever is disabled. A disabled web page is therefore saved to the file but not
    // sent to peers.
    if (form == FILE_FORM ? share && !resource.canBeRemoved : !resource.enabled)
      continue;
    auto *node = new NEB_CTextStoreNode(LUM_CString(_T("Resource")));
    if (form == PUBLISHED_FORM)
      setAttribute(*node, _T("Handle"), LUM_CString(resource.handle));
    setAttribute(*node, _T("DisplayName"), resource.displayName);
    setAttribute(*node, _T("Type"), LUM_CString(share ? _T("NetworkShare") : _T("Web")));
    // shareType defaults to FOLDER in a web page too, so it means something only together with the
    // resource type.
    bool folder = share && resource.shareType == LUM_MMS_ENetworkShareType_FOLDER;
    if (share)
      setAttribute(*node, _T("NetshareType"),
                   LUM_CString(folder ? _T("SharedFolder") : _T("SharedPrinter")));
    if (folder) {
      bool readWrite = resource.permissions == LUM_MMS_EResourcePermissions_READ_WRITE;
      setAttribute(*node, _T("Permissions"), LUM_CString(readWrite ? _T("ReadWrite") : _T("ReadOnly")));
      setAttribute(*node, _T("DefaultDrive"), resource.defaultDrive);
    }
    setAttribute(*node, _T("Enabled"), LUM_CString(trueFalse(resource.enabled)));
    if (form == FILE_FORM)
      setAttribute(*node, _T("CreatedOutside"), LUM_CString(trueFalse(resource.createdOutside)));
    auto *url = new NEB_CTextStoreNode(LUM_CString(_T("URL")));
    url->setData(resource.url);
    node->addChild(url, true);
    top->addChild(node, true);
  }
}

int MMS_CResourceDocument::read(NEB_CTextStore &store, EForm form, std::vector<MMS_TResource> &resources,
                                const std::function<unsigned int()> &nextHandle) {
  NEB_CTextStoreNode *top = store.getTopNode();
  if (top == nullptr || *top->getName() != _T("ResourceList"))
    return LUM_MMS_ERR_RESOURCE_LIST;
  // The position in the list is kept by top itself, so nothing inside the loop may walk top's
  // children.
  for (NEB_CTextStoreNode *node = top->getFirstChild(); node != nullptr; node = top->getNextChild()) {
    LUM_CString name, type, enabled, handle, value;
    NEB_CTextStoreNode *url = node->findChildNode(LUM_CString(_T("URL")), _T('/'));
    // An element of another name counts as a broken layout too, not as something to skip. Handle
    // is required only in the published form, where it identifies the resource.
    if (*node->getName() != _T("Resource") || !node->getAttributeValue(LUM_CString(_T("DisplayName")), name) ||
        !node->getAttributeValue(LUM_CString(_T("Type")), type) ||
        !node->getAttributeValue(LUM_CString(_T("Enabled")), enabled) || url == nullptr ||
        (form == PUBLISHED_FORM && !node->getAttributeValue(LUM_CString(_T("Handle")), handle)))
      return LUM_MMS_ERR_RESOURCE_LIST;
    MMS_TResource resource;
    if (type.stricmp(_T("Web")) == 0) {
      resource.type = LUM_MMS_EResourceType_WEB_PAGE;
    } else if (type.stricmp(_T("NetworkShare")) == 0) {
      // A missing or different NetshareType leaves the default, a folder.
      resource.type = LUM_MMS_EResourceType_NETWORK_SHARE;
      if (node->getAttributeValue(LUM_CString(_T("NetshareType")), value) && value.stricmp(_T("SharedPrinter")) == 0)
        resource.shareType = LUM_MMS_ENetworkShareType_PRINTER;
    } else {
      // A type that is neither of the two is passed over without an error, and before nextHandle
      // is called, so it uses up no number.
      continue;
    }
    resource.displayName = name;
    // Write access needs the exact word, in either letter case; an absent or other value leaves
    // the resource read-only.
    if (node->getAttributeValue(LUM_CString(_T("Permissions")), value) && value.stricmp(_T("ReadWrite")) == 0)
      resource.permissions = LUM_MMS_EResourcePermissions_READ_WRITE;
    node->getAttributeValue(LUM_CString(_T("DefaultDrive")), resource.defaultDrive);
    resource.enabled = isTrue(enabled);
    // value may still hold the text of an earlier attribute, so the result of the lookup has to be
    // tested before the text is.
    resource.createdOutside = node->getAttributeValue(LUM_CString(_T("CreatedOutside")), value) && isTrue(value);
    if (const LUM_CString *data = url->getData())
      resource.url = *data;
    resource.handle = form == PUBLISHED_FORM ? handle.getUnsigned() : nextHandle();
    // The document has no attribute for this. Setting it also lets build write a share that came
    // from the file back into the file.
    resource.canBeRemoved = true;
    resources.push_back(resource);
  }
  return 0;
}

LUM_CString MMS_CResourceDocument::emptyListText() {
  NEB_CTextStore list(false);
  list.setTopNode(new NEB_CTextStoreNode(LUM_CString(_T("ResourceList"))));
  list.setWriteXML(true);
  LUM_CString text;
  list.saveToString(text);
  return text;
}
