// URLs shown in messages keep no credentials.
#include "app/common/url_text.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(UrlForDisplay, HidesUserInformationOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://user:secret@127.0.0.1:9/files/x", "http://***@127.0.0.1:9/files/x"},
      {"https://token@host", "https://***@host"},
      {"http://a@b:c@host/p?q=1", "http://***@host/p?q=1"},
      {"http://host/path@not-user", "http://host/path@not-user"},
      {"http://host?mail=a@b", "http://host?mail=a@b"},
      {"http://host:8080/x", "http://host:8080/x"},
      {"/files/lib.sqlite3", "/files/lib.sqlite3"},
      {"", ""},
  };
  for (const auto& [url, shown] : cases) EXPECT_EQ(url_for_display(url), shown) << url;
}

}  // namespace
}  // namespace qm
