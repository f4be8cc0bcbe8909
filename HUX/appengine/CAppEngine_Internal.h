// Helpers the engine's sources share: texts of its string table with their inserts, its
// traces and reports, and the test of what the shell may open.
#pragma once

#include <afx.h>

#include <vector>

// The string-table text.
CString engineString(UINT id);
// The text with "%n", "%n!s!" and "%n!d!" replaced by insert n (from 1); an insert that was
// not given formats empty. "%%" is a percent sign.
CString engineFormat(const CString &text, const std::vector<CString> &inserts);
CString engineFormat(UINT id, const std::vector<CString> &inserts);
CString engineNumber(long long value);
CString engineFullAppName();
void engineTrace(const char *method, const char *text, unsigned int mask = 0x80);
void engineReport(const char *method, const char *text);
// An existing local path, or an http, https or mailto address.
bool isOpenableTarget(const CString &target);
void CfrmInternetConnectNotify(WPARAM available);
// The part of a path after its last separator ('\\' of a peer's Windows path or '/').
CString pathFileName(const CString &path);
struct NEB_DialogContent;
class CUIScheme;
// A question of the engine (Tahoma 13, 310 wide), caption and text from the
// string table, and a button added to it.
NEB_DialogContent engineDialogContent(UINT caption, UINT text);
void addDialogButton(NEB_DialogContent &content, UINT text, UINT value);
// The class layer's lists walk only through a mutable GetNext; a const list is walked through
// this view without being changed.
template <class List> List &mutableList(const List &list) { return const_cast<List &>(list); }
