/*
 * Runs KeychainSecureStore against a live keyring, each test under a fresh service name so that
 * stores opened later with the same name read what earlier ones left. The tests cover values
 * outliving their store, secrets moved out of the preferences (a preference value beating an older
 * keychain entry), SyncPrefs::clearSession emptying both places, and the store opening before the
 * keychain answers. While the keychain is still reading, preference values serve at once, keys
 * still awaited report loading and are announced through onLoaded, and writes or removals made in
 * that window are not undone by the keychain's answer.
 */
#include <gtest/gtest.h>

#include <QUuid>

#include "kit/prefs/shared_preferences.h"
#include "services/secure_store.h"
#include "services/sync/sync_prefs.h"
#include "support/wait.h"

using testing_support::await;

namespace {

// A service name of its own per test, so entries never leak between cases.
QString freshService() { return QStringLiteral("TavrinTest-") + QUuid::createUuid().toString(QUuid::Id128); }

// Returns only after loaded() resolves, so reads reflect what the keychain holds. Without
// preferences an empty in-memory set is used, so nothing moves in.
std::shared_ptr<KeychainSecureStore> loadStore(const QString& service, std::shared_ptr<kit::SharedPreferences> prefs = nullptr) {
  if (!prefs) prefs = kit::SharedPreferences::inMemory();
  auto store = KeychainSecureStore::open(prefs, service);
  await(store->loaded(), 20000);
  return store;
}

const QString kToken = SecureStore::kToken;
const QString kKey = SecureStore::kE2eeKey;

}  // namespace

TEST(Keychain, ValuesOutliveTheStoreThatWroteThem) {
  const QString service = freshService();
  auto first = loadStore(service);
  // persistent() false means no keyring answered, and the message says so.
  ASSERT_TRUE(first->persistent()) << "the keyring daemon did not answer";
  EXPECT_FALSE(first->contains(kToken));
  EXPECT_FALSE(first->contains(kKey));

  QFuture<void> written = first->write(kToken, QStringLiteral("tok-值-1"));
  // The write is not yet awaited, yet the value reads back at once from memory.
  EXPECT_EQ(first->read(kToken), "tok-值-1");  // known at once, before the keychain answers
  await(written);
  await(first->write(kKey, QStringLiteral("a2V5")));

  // A second store under the same service starts with no memory of the first, so these values come
  // from the keychain.
  auto second = loadStore(service);
  EXPECT_EQ(second->read(kToken), "tok-值-1");
  EXPECT_EQ(second->read(kKey), "a2V5");

  await(second->write(kToken, QStringLiteral("tok-2")));
  await(second->remove(kKey));
  auto third = loadStore(service);
  EXPECT_EQ(third->read(kToken), "tok-2");
  EXPECT_FALSE(third->contains(kKey));
}

TEST(Keychain, SecretsLeftInPreferencesMoveIntoTheKeychain) {
  const QString service = freshService();
  auto prefs = kit::SharedPreferences::inMemory(
      {{kToken, QStringLiteral("legacy-token")}, {kKey, QStringLiteral("bGVnYWN5")}, {"sync.email", "a@b.cn"}});
  auto store = loadStore(service, prefs);
  EXPECT_EQ(store->read(kToken), "legacy-token");
  EXPECT_EQ(store->read(kKey), "bGVnYWN5");
  EXPECT_FALSE(prefs->containsKey(kToken));
  EXPECT_FALSE(prefs->containsKey(kKey));
  // Only the two secrets move; other preferences stay where they were.
  EXPECT_EQ(prefs->getString("sync.email"), "a@b.cn");

  // A preference value wins over an older keychain entry, and stays moved.
  auto again = loadStore(service);
  EXPECT_EQ(again->read(kToken), "legacy-token");
  // The fresh preference value replaces "legacy-token", and a later store with no preferences
  // still reads "newer", so it went into the keychain as well.
  auto newer = loadStore(service, kit::SharedPreferences::inMemory({{kToken, QStringLiteral("newer")}}));
  EXPECT_EQ(newer->read(kToken), "newer");
  EXPECT_EQ(loadStore(service)->read(kToken), "newer");
}

TEST(Keychain, ClearingTheSessionEmptiesBothPlaces) {
  const QString service = freshService();
  auto store = loadStore(service);
  await(store->write(kToken, "tok"));
  await(store->write(kKey, "a2V5"));
  // Some older build may still have left copies in the preference file.
  auto prefs = kit::SharedPreferences::inMemory({{kToken, "old"},
                                                {"sync.email", "a@b.cn"},
                                                {"sync.lastPushedAt", qint64(5)},
                                                {"sync.lastPulledSeq", qint64(7)},
                                                {"sync.lastSyncAt", qint64(9)},
                                                {"sync.e2ee.remote", true},
                                                {"sync.auto", false},
                                                {"guideSeen", true}});
  // The stored token and key go, and so do the old preference copy and the sync preferences other
  // than sync.auto; unrelated preferences such as guideSeen stay.
  await(SyncPrefs::clearSession(*prefs, *store));
  EXPECT_FALSE(store->contains(kToken));
  EXPECT_FALSE(store->contains(kKey));
  EXPECT_EQ(prefs->keys(), (QStringList{"guideSeen", "sync.auto"}));
  // A fresh store confirms the removals reached the keychain, not only this store's memory.
  auto reloaded = loadStore(service);
  EXPECT_FALSE(reloaded->contains(kToken));
  EXPECT_FALSE(reloaded->contains(kKey));
}

TEST(Keychain, OpensAtOnceAndAnnouncesWhatTheKeychainAnswersLater) {
  const QString service = freshService();
  // Seeds the keychain with the key through a store that has already loaded.
  await(loadStore(service)->write(kKey, QStringLiteral("a2V5")));

  auto prefs = kit::SharedPreferences::inMemory({{kToken, QStringLiteral("from-prefs")}});
  auto store = KeychainSecureStore::open(prefs, service);
  QStringList announced;
  kit::Subscription watch = store->onLoaded([&](const QString& key) { announced << key; });
  // Before the keychain has said a word: the preference value serves, the
  // keychain's own value is still to come.
  EXPECT_EQ(store->read(kToken), "from-prefs");
  // The token is not loading because the preferences supplied it; the key is loading until the
  // keychain answers.
  EXPECT_FALSE(store->loading(kToken));
  EXPECT_FALSE(store->contains(kKey));
  EXPECT_TRUE(store->loading(kKey));

  await(store->loaded(), 20000);
  EXPECT_EQ(store->read(kKey), "a2V5");
  EXPECT_FALSE(store->loading(kKey));
  // The token came from the preferences, so only the key, still awaited, is announced.
  EXPECT_EQ(announced, QStringList{kKey}) << "only what was still awaited is announced";
  EXPECT_EQ(store->read(kToken), "from-prefs");
}

TEST(Keychain, AValueWrittenBeforeTheKeychainAnswersIsNotUndoneByItsAnswer) {
  const QString service = freshService();
  // The old values go into the keychain first, so its later answer carries stale data.
  auto older = loadStore(service);
  await(older->write(kToken, QStringLiteral("old-token")));
  await(older->write(kKey, QStringLiteral("b2xk")));

  auto store = KeychainSecureStore::open(kit::SharedPreferences::inMemory(), service);
  // A sign-in and a sign-out of the key while the keychain is still reading.
  QFuture<void> written = store->write(kToken, QStringLiteral("new-token"));
  QFuture<void> removed = store->remove(kKey);
  await(store->loaded(), 20000);
  await(written);
  await(removed);
  EXPECT_EQ(store->read(kToken), "new-token");
  EXPECT_FALSE(store->contains(kKey));
  // A fresh store reads the keychain itself, so it shows that the new token and the removal landed
  // there as well.
  auto next = loadStore(service);
  EXPECT_EQ(next->read(kToken), "new-token");
  EXPECT_FALSE(next->contains(kKey));
}
