/*
 * Builds a tree of nodes from UTF-8 XML with expat and hands it to the store. The handlers share a
 * Context with two stacks, the open nodes and their texts, which grow and shrink together: a start
 * tag pushes on both, character data goes to the top text, and an end tag converts that text into
 * the node and pops both. After a parse error the store still receives the part of the tree built
 * so far, along with the message. A name is checked by parsing a tiny document made from it.
 */
#include "XMLParsingFunctions.h"

#include "LUM_CError.h"
#include "NEB_CTextStore.h"

#include <new>
#include <string>

namespace {

const TCHAR *const kFile = _T("LUM/src/CTextStore/portable/XMLParsingFunctions");
const TCHAR *const kClass = _T("XMLParsingFunctions");
const unsigned int kUTF8 = 65001;

// The text comes with a length and need not end in a zero; the copy supplies the terminator that
// setContents relies on, since it is given no length.
LUM_CString fromUTF8(const char *text, int length) {
  const std::string copy(text, static_cast<size_t>(length));
  LUM_CString result;
  result.setContents(copy.c_str(), kUTF8);
  return result;
}

} // namespace

void XMLParsingFunctions::traceOutOfMemory(const TCHAR *method) {
  if (LUM_CError::m_pcErrorHandlerGlb && (LUM_CError::m_pcErrorHandlerGlb->getCumulativeTraceMask() & 0x8))
    LUM_CError::m_pcErrorHandlerGlb->trace(0x8, 2, kFile, __LINE__, kClass, method, _T("out of memory"));
}

// Null means either that no element is open or that the innermost one is being skipped; where the
// difference matters, callers look at the count too.
NEB_CTextStoreNode *XMLParsingFunctions::openNode(Context &context) {
  const int count = context.openNodes.getNumberOfElements();
  return count > 0 ? context.openNodes[count - 1] : nullptr;
}

void XMLCALL XMLParsingFunctions::startElement(void *userData, const XML_Char *name, const XML_Char **attributes) {
  Context &context = *static_cast<Context *>(userData);
  // Expat may still call handlers after XML_StopParser, such as the end handler of an empty
  // element. The element that went too deep was never pushed, so its end must not pop another
  // one's entry.
  if (context.tooDeep)
    return;
  // The count is taken before the push, so exactly MAX_DEPTH elements may be open at once, skipped
  // ones included.
  if (context.openNodes.getNumberOfElements() >= NEB_CTextStore::MAX_DEPTH) {
    context.tooDeep = true;
    XML_StopParser(context.parser, XML_FALSE);
    return;
  }
  // A node that could not be made stays on the stack as a null entry, so that its end tag
  // pops the right entry; its whole subtree is skipped.
  const bool parentSkipped = context.openNodes.getNumberOfElements() > 0 && openNode(context) == nullptr;
  NEB_CTextStoreNode *node = parentSkipped ? nullptr : new (std::nothrow) NEB_CTextStoreNode(LUM_CString(name));
  if (!node && !parentSkipped)
    traceOutOfMemory(_T("startElement"));
  if (node && !openNode(context) && context.root) {
    // A second top-level element: the parser refuses the document anyway.
    delete node;
    node = nullptr;
  }
  if (node) {
    // From here on the tree owns the node. Appending keeps siblings of the same name, which a
    // replacing addChild would delete.
    if (NEB_CTextStoreNode *parent = openNode(context))
      parent->addChild(node, true);
    else
      context.root = node;
    // Expat passes names and values in turn and ends the list with null: {"a", "1", null} gives
    // one round.
    for (int i = 0; attributes[i] && attributes[i + 1]; i += 2) {
      const XML_Char *value = attributes[i + 1];
      node->addAttribute(NEB_CTextStoreAttribute(LUM_CString(attributes[i]), fromUTF8(value, static_cast<int>(std::char_traits<char>::length(value)))));
    }
  }
  context.openNodes.add(node);
  context.openTexts.emplace_back();
}

void XMLCALL XMLParsingFunctions::endElement(void *userData, const XML_Char *) {
  Context &context = *static_cast<Context *>(userData);
  if (context.tooDeep || context.openNodes.getNumberOfElements() == 0)
    return;
  // A skipped element has no node to fill, but its entries are still popped below.
  if (NEB_CTextStoreNode *node = openNode(context)) {
    const std::string &text = context.openTexts.back();
    if (!text.empty() && node->appendToData(fromUTF8(text.data(), static_cast<int>(text.size()))) != 0)
      traceOutOfMemory(_T("characterData"));
    // Text around child elements has been joined by now, so only its outer ends are trimmed: " x
    // <b/> y " becomes "x  y". Text of white space alone, such as indentation, is dropped, leaving
    // the node without text.
    if (node->m_pData) {
      node->m_pData->trim(_T(" \t\r\n"));
      if (node->m_pData->isEmpty())
        node->clearData();
    }
  }
  // Popped last, because text above refers to this entry.
  context.openTexts.pop_back();
  context.openNodes.removeElementAt(context.openNodes.getNumberOfElements() - 1);
}

void XMLCALL XMLParsingFunctions::characterData(void *userData, const XML_Char *text, int length) {
  Context &context = *static_cast<Context *>(userData);
  // Expat may deliver one run of text in several pieces, none of them zero-terminated, hence the
  // append by length.
  if (context.tooDeep || !openNode(context))
    return;
  context.openTexts.back().append(text, static_cast<size_t>(length));
}

int XMLParsingFunctions::parse(NEB_CTextStore &store, const char *data, int length) {
  Context *context = new (std::nothrow) Context;
  if (!context) {
    traceOutOfMemory(_T("parseXMLBuffer"));
    return 5;
  }
  XML_Parser parser = XML_ParserCreate(nullptr);
  if (!parser) {
    delete context;
    traceOutOfMemory(_T("parseXMLBuffer"));
    return 5;
  }
  context->parser = parser;
  XML_SetUserData(parser, context);
  XML_SetElementHandler(parser, startElement, endElement);
  XML_SetCharacterDataHandler(parser, characterData);

  int result = 0;
  // A document that ends after its prolog without an element is what an empty store writes:
  // it reads back as an empty store, as the empty text form does.
  if (XML_Parse(parser, data, length, XML_TRUE) == XML_STATUS_ERROR &&
      !(XML_GetErrorCode(parser) == XML_ERROR_NO_ELEMENTS && !context->root && !context->tooDeep)) {
    result = NEB_CTextStore::ERR_XML_PARSE;
    LUM_CString message(_T("Parse error at line "));
    message += static_cast<unsigned long>(XML_GetCurrentLineNumber(parser));
    message += _T(": ");
    const XML_LChar *errorText = XML_ErrorString(XML_GetErrorCode(parser));
    // Checked first, because after XML_StopParser expat's own text would only say that parsing was
    // aborted.
    if (context->tooDeep)
      message += _T("elements nested too deeply");
    else if (errorText)
      message += LUM_CString(errorText);
    else
      message += _T("(no error string available)");
    store.setErrorMessage(message);
  }
  // Elements left open by a broken document keep the text read so far.
  for (int i = 0; i < context->openNodes.getNumberOfElements(); ++i) {
    // Closed elements have left the stack, so no text is added twice. Unlike in endElement, the
    // text is not trimmed here.
    const std::string &text = context->openTexts[static_cast<size_t>(i)];
    if (context->openNodes[i] && !text.empty())
      context->openNodes[i]->appendToData(fromUTF8(text.data(), static_cast<int>(text.size())));
  }
  // Handed over after success and failure alike, and null if no element was read. The context
  // holds only plain pointers, so deleting it leaves the tree alone.
  store.setTopNode(context->root);
  XML_ParserFree(parser);
  delete context;
  return result;
}

// Wraps the name as an empty element, so "a" is tried as "<a/>" and passes, while "1a" fails
// because a name cannot start with a digit. False also comes back when no parser could be made;
// the name must not be null.
bool XMLParsingFunctions::isAcceptedName(const char *utf8Name) {
  XML_Parser parser = XML_ParserCreate(nullptr);
  if (!parser)
    return false;
  const std::string document = std::string("<") + utf8Name + "/>";
  const bool accepted = XML_Parse(parser, document.data(), static_cast<int>(document.size()), XML_TRUE) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return accepted;
}
