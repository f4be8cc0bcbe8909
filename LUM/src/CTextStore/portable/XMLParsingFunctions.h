// The expat side of the text store's XML form: the parse context and the handlers.
#pragma once

#include "LUM_CArray.h"
#include "NEB_CTextStoreNode.h"

#include <expat.h>

#include <string>
#include <vector>

class NEB_CTextStore;

class XMLParsingFunctions {
public:
  // Parses data[0..length) as XML into a fresh tree that becomes the store's top node.
  static int parse(NEB_CTextStore &store, const char *data, int length);

  // Whether expat accepts text as an element name.
  static bool isAcceptedName(const char *utf8Name);

private:
  struct Context {
    LUM_CArray<NEB_CTextStoreNode *> openNodes;
    // The UTF-8 text of each open element, gathered here and converted once at its end:
    // appending every piece to the node's string would copy the text over and over.
    std::vector<std::string> openTexts;
    NEB_CTextStoreNode *root = nullptr;
    XML_Parser parser = nullptr;
    bool tooDeep = false;
  };

  static void XMLCALL startElement(void *userData, const XML_Char *name, const XML_Char **attributes);
  static void XMLCALL endElement(void *userData, const XML_Char *name);
  static void XMLCALL characterData(void *userData, const XML_Char *text, int length);
  static NEB_CTextStoreNode *openNode(Context &context);
  static void traceOutOfMemory(const TCHAR *method);
};
