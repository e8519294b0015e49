/*
 * Checks KeychainSecureStore when no keychain answers: the store reports itself as not persistent,
 * still moves the clear token out of the preferences, and serves writes, reads and removals from
 * memory, so a second store with the same service name finds none of them.
 */
#include <gtest/gtest.h>

#include "kit/prefs/shared_preferences.h"
#include "services/secure_store.h"
#include "support/wait.h"

using testing_support::await;

TEST(KeychainFallback, WithoutAKeychainValuesLiveInMemoryForTheRun) {
  auto prefs = kit::SharedPreferences::inMemory({{SecureStore::kToken, QStringLiteral("legacy")}});
  auto store = KeychainSecureStore::open(prefs, QStringLiteral("TavrinFallbackTest"));
  await(store->loaded(), 20000);
  EXPECT_FALSE(store->persistent());
  // The clear copy leaves the preference file even though nothing can keep it.
  EXPECT_EQ(store->read(SecureStore::kToken), "legacy");
  EXPECT_FALSE(prefs->containsKey(SecureStore::kToken));

  await(store->write(SecureStore::kE2eeKey, QStringLiteral("a2V5")));
  EXPECT_EQ(store->read(SecureStore::kE2eeKey), "a2V5");
  await(store->remove(SecureStore::kToken));
  EXPECT_FALSE(store->contains(SecureStore::kToken));

  auto next = KeychainSecureStore::open(kit::SharedPreferences::inMemory(), QStringLiteral("TavrinFallbackTest"));
  await(next->loaded(), 20000);
  EXPECT_FALSE(next->contains(SecureStore::kE2eeKey));
}
