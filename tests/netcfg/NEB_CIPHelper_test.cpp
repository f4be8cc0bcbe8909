// The IP helper outside any namespace of the test's own: only what needs no known links.
#include "NEB_CIPHelper.h"

#include <gtest/gtest.h>

namespace {

TEST(NEB_CIPHelper, NextAdapterBeforeAnyListAnswers613) {
  NEB_CIPHelper helper;
  NEB_CAdapterInfo info;
  EXPECT_EQ(helper.GetNextAdapter(info), 613);
}

} // namespace
