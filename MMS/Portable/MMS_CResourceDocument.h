// The ResourceList document: one "Resource" element per web page or network share, with a
// "URL" child. The same layout is the local resources file (no handles, "CreatedOutside") and
// the list published to peers (handles, enabled resources only).
#pragma once

#include "LUM_MMS_IResourceMgr.h"
#include "LUM_CString.h"
#include "NEB_CTextStore.h"

#include <functional>
#include <vector>

struct MMS_TResource {
  unsigned int handle = 0;
  LUM_MMS_EResourceType type = LUM_MMS_EResourceType_NETWORK_SHARE;
  LUM_MMS_ENetworkShareType shareType = LUM_MMS_ENetworkShareType_FOLDER;
  LUM_CString displayName, url, defaultDrive;
  bool enabled = false;
  LUM_MMS_EResourcePermissions permissions = LUM_MMS_EResourcePermissions_READ_ONLY;
  bool createdOutside = false;
  bool canBeRemoved = false;

  void toRecord(LUM_MMS_TSharedResource &record) const;
  static MMS_TResource fromRecord(const LUM_MMS_TSharedResource &record, bool createdOutside);
};

class MMS_CResourceDocument {
public:
  enum EForm { FILE_FORM, PUBLISHED_FORM };

  // The document of the resources that belong in the form; an XML store, 8-bit.
  static void build(const std::vector<MMS_TResource> &resources, EForm form, NEB_CTextStore &store);
  // Appends the records read; 0, or 1300 at the first element that breaks the layout (the
  // records before it stay). Without handles in the document, nextHandle numbers them.
  static int read(NEB_CTextStore &store, EForm form, std::vector<MMS_TResource> &resources,
                  const std::function<unsigned int()> &nextHandle);
  // An empty "ResourceList" element as text: the legacy list every message carries.
  static LUM_CString emptyListText();
};
