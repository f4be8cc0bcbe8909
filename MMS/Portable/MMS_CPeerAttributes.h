// What the service keeps of the attributes a peer publishes: service nodes holding attribute
// nodes with their values, nothing deeper, a bounded number of each and bounded sizes, so a
// peer cannot grow the member store without limit.
#pragma once

#include "NEB_CTextStoreNode.h"

#include <memory>

class MMS_CPeerAttributes {
public:
  static const int MAX_SERVICES = 64;
  static const int MAX_ATTRIBUTES = 64;    // per service
  static const int MAX_VALUE_BYTES = 4096; // one value, as UTF-8; a longer one is not kept
  static const int MAX_PEER_BYTES = 65536; // every name and value of one peer, as UTF-8

  // A service node reduced to its attribute names and values.
  static std::unique_ptr<NEB_CTextStoreNode> trimService(NEB_CTextStoreNode &service);
  // A whole "Attributes" tree reduced the same way, at most MAX_SERVICES services.
  static std::unique_ptr<NEB_CTextStoreNode> trimTree(NEB_CTextStoreNode &top);
  // The part of a trimmed service node that may be merged into the tree: null when the
  // service is new and the tree already holds MAX_SERVICES; otherwise the attributes that
  // replace one of the same name or still fit below MAX_ATTRIBUTES.
  static std::unique_ptr<NEB_CTextStoreNode> admissible(NEB_CTextStoreNode *top, NEB_CTextStoreNode &service);

  // What a tree holds towards MAX_PEER_BYTES.
  static int bytesOfTree(NEB_CTextStoreNode *top);

private:
  static int countChildren(NEB_CTextStoreNode &node);
  static int bytesOf(const NEB_CTextStoreNode &attribute);
  static std::unique_ptr<NEB_CTextStoreNode> trimService(NEB_CTextStoreNode &service, int &budget);
};
