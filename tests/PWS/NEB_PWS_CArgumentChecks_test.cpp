// What the service object accepts from its callers as interface names, addresses, address
// lists and preference names and values.
#include "NEB_PWS_CArgumentChecks.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs a table of texts through the five check functions and compares each answer with the one in
// the row. A row holds a plain string, which wide turns into UTF-16 just before the call, because
// the checks take an LPCWSTR. The widening copies byte by byte, so a row with characters outside
// ASCII would not reach the check as the text it shows. A second loop hands each function a null
// pointer, which a std::string in the table cannot express.
std::u16string wide(const std::string &text) { return std::u16string(text.begin(), text.end()); }

using Check = bool (*)(LPCWSTR);

struct Case {
  const char *what;
  Check check;
  std::string text;
  bool accepted;
};

TEST(ArgumentChecks, EachTextIsAcceptedOrRefusedWhole) {
  // Limits are tested from both sides: 30 characters pass and 31 fail for a preference name, 1024
  // pass and 1025 fail for a value. The interface rows also depend on the machine, where lo must
  // exist and mvnone0 must not. The short and hexadecimal addresses are forms that inet_aton would
  // take, so the check has to be stricter than that.
  const Case cases[] = {
      {"interface: loopback exists everywhere", &NEB_PWS_CArgumentChecks::isInterfaceName, "lo", true},
      {"interface: empty", &NEB_PWS_CArgumentChecks::isInterfaceName, "", false},
      {"interface: no such link", &NEB_PWS_CArgumentChecks::isInterfaceName, "mvnone0", false},
      {"interface: 16 characters", &NEB_PWS_CArgumentChecks::isInterfaceName, "abcdefghijklmnop", false},
      {"interface: 39 characters", &NEB_PWS_CArgumentChecks::isInterfaceName,
       "{4D36E972-E325-11CE-BFC1-08002BE10318}x", false},
      {"interface: a quote", &NEB_PWS_CArgumentChecks::isInterfaceName, "lo\"", false},
      {"interface: a blank", &NEB_PWS_CArgumentChecks::isInterfaceName, "lo x", false},
      {"interface: a slash", &NEB_PWS_CArgumentChecks::isInterfaceName, "../lo", false},
      {"address: dotted", &NEB_PWS_CArgumentChecks::isAddress, "192.168.0.1", true},
      {"address: empty", &NEB_PWS_CArgumentChecks::isAddress, "", false},
      {"address: short form", &NEB_PWS_CArgumentChecks::isAddress, "10.1", false},
      {"address: hexadecimal", &NEB_PWS_CArgumentChecks::isAddress, "0xc0.168.0.1", false},
      {"address: out of range", &NEB_PWS_CArgumentChecks::isAddress, "192.168.0.256", false},
      {"address: an option after it", &NEB_PWS_CArgumentChecks::isAddress, "10.0.0.1 metric", false},
      {"list: one address", &NEB_PWS_CArgumentChecks::isAddressList, "10.0.0.1", true},
      {"list: two separated by a comma", &NEB_PWS_CArgumentChecks::isAddressList, "10.0.0.1,10.0.0.2", true},
      {"list: separated by a blank", &NEB_PWS_CArgumentChecks::isAddressList, "10.0.0.1 10.0.0.2", false},
      {"list: empty", &NEB_PWS_CArgumentChecks::isAddressList, "", false},
      {"list: empty entry", &NEB_PWS_CArgumentChecks::isAddressList, "10.0.0.1,,10.0.0.2", false},
      {"list: trailing comma", &NEB_PWS_CArgumentChecks::isAddressList, "10.0.0.1,", false},
      {"preference: letters and digits", &NEB_PWS_CArgumentChecks::isPreferenceName, "SharedAdapter2", true},
      {"preference: 30 characters", &NEB_PWS_CArgumentChecks::isPreferenceName, std::string(30, 'a'), true},
      {"preference: 31 characters", &NEB_PWS_CArgumentChecks::isPreferenceName, std::string(31, 'a'), false},
      {"preference: underscore", &NEB_PWS_CArgumentChecks::isPreferenceName, "Shared_Adapter", false},
      {"preference: path separator", &NEB_PWS_CArgumentChecks::isPreferenceName, "a\\b", false},
      {"preference: empty", &NEB_PWS_CArgumentChecks::isPreferenceName, "", false},
      {"value: 1024 characters", &NEB_PWS_CArgumentChecks::isPreferenceValue, std::string(1024, 'v'), true},
      {"value: 1025 characters", &NEB_PWS_CArgumentChecks::isPreferenceValue, std::string(1025, 'v'), false},
  };
  for (const auto &c : cases) {
    // The wide copy needs a name of its own, because the check gets a bare pointer into it.
    std::u16string text = wide(c.text);
    // A wrong answer is reported with the row's description and the loop goes on, so one run shows
    // all failing rows.
    EXPECT_EQ(c.accepted, c.check(text.c_str())) << c.what;
  }
  // Null must be refused like any bad text, not dereferenced.
  for (Check check : {&NEB_PWS_CArgumentChecks::isInterfaceName, &NEB_PWS_CArgumentChecks::isAddress,
                      &NEB_PWS_CArgumentChecks::isAddressList, &NEB_PWS_CArgumentChecks::isPreferenceName,
                      &NEB_PWS_CArgumentChecks::isPreferenceValue})
    EXPECT_FALSE(check(nullptr));
}

} // namespace
