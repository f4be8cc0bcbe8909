/*
 * Makes a state inert by default: its hooks do nothing and isActionEnabled() reports false.
 */
#include "LUM_CState.h"

LUM_CState::~LUM_CState() {}

void LUM_CState::onEntry() {}

void LUM_CState::doAction() {}

void LUM_CState::processMessage(LUM_CMessage *) {}

bool LUM_CState::isActionEnabled() { return false; }

void LUM_CState::onExit() {}

void LUM_CState::getStateName(LUM_CString &name) { name = m_name; }
