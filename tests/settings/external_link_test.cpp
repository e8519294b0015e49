// Addresses from the service handed to the browser: web pages only.
#include <gtest/gtest.h>

#include "services/external_link.h"

namespace {

// Mixed-case schemes and hosts, and surrounding spaces, are accepted. Other schemes, an empty
// host, a relative path, an empty string and a space inside the host are refused.
TEST(ExternalLink, OnlyAbsoluteWebAddressesWithAHostGoToTheBrowser) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {"https://open.example.com/device?code=ABCD", true},
      {"http://open.example.com/device", true},
      {"HTTPS://OPEN.EXAMPLE.COM/device", true},
      {"  https://open.example.com/device  ", true},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"ftp://files.example.com/a", false},
      {"tavrin://open", false},
      {"https:///no-host", false},
      {"/relative/path", false},
      {"", false},
      {"https://exa mple.com/", false},
  };
  for (const auto& [address, allowed] : cases) {
    // fromLatin1 is enough, since every case is ASCII.
    EXPECT_EQ(external_link::mayOpenInBrowser(QString::fromLatin1(address)), allowed) << address;
  }
}

}  // namespace
