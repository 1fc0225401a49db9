/*
 * Checks a registry kept as folders on disk, where a key is a folder and its values lie in a file
 * named .values inside it. Tests write through one TRegistry and often read through a second one
 * on the same root, which shows that the data reached the disk. Outside an update a write is
 * stored at once; between BeginUpdate and EndUpdate it is held back, which the tests prove by
 * counting file events in the key folders.
 */
#include "toolkit/registry_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "toolkit/tests/folder_events.h"
#include "toolkit/tests/temp_folder.h"

namespace toolkit {
namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

class RegistryStore : public ::testing::Test {
 protected:
  testing::TempFolder dir;
  // Built from dir, so it must stay declared after it. The folder does not exist yet; opening a
  // key with the create flag makes it.
  std::string root = dir / "root";
};

TEST_F(RegistryStore, KeysAreFoldersAndValuesRoundTrip) {
  TRegistry reg(root);
  EXPECT_EQ(reg.RootKey(), TRootKey::CurrentUser);
  ASSERT_TRUE(reg.OpenKey("Software\\Example\\ComPort1", true));
  EXPECT_EQ(reg.KeyFolder(), root + "/HKEY_CURRENT_USER/Software/Example/ComPort1");
  reg.WriteString("Port", "COM3");
  reg.WriteInteger("Buffer.InputSize", -1024);
  // Characters that could upset a text file format must survive the round trip. The s suffix is
  // needed to pass the NUL and the e behind it, which the read below then drops.
  reg.WriteString("odd", "a=b%c\nd\0e"s);
  reg.WriteString("port", "COM4");  // names ignore letter case: replaces "Port"

  TRegistry again(root);
  ASSERT_TRUE(again.OpenKey("SOFTWARE\\example\\comport1", false)) << "key names ignore letter case";
  EXPECT_EQ(again.KeyFolder(), reg.KeyFolder());
  EXPECT_EQ(again.ReadString("PORT"), "COM4");
  EXPECT_EQ(again.ReadInteger("buffer.inputsize"), -1024);
  EXPECT_EQ(again.ReadString("odd"), "a=b%c\nd") << "text ends at its first NUL";
  EXPECT_EQ(again.ReadString("missing"), "");
  EXPECT_TRUE(again.ValueExists("Port"));
  EXPECT_FALSE(again.ValueExists("missing"));

  again.SetRootKey(TRootKey::LocalMachine);
  EXPECT_FALSE(again.HasOpenKey()) << "changing the root closes the key";
  EXPECT_FALSE(again.OpenKey("Software\\Example\\ComPort1", false));
  ASSERT_TRUE(again.OpenKey("Software", true));
  EXPECT_EQ(again.KeyFolder(), root + "/HKEY_LOCAL_MACHINE/Software");
}

TEST_F(RegistryStore, ValueTypesAreChecked) {
  TRegistry reg(root);
  ASSERT_TRUE(reg.OpenKey("K", true));
  reg.WriteString("text", "12");
  reg.WriteInteger("number", 12);
  EXPECT_THROW(reg.ReadInteger("text"), std::runtime_error);
  EXPECT_THROW(reg.ReadString("number"), std::runtime_error);
  EXPECT_THROW(reg.ReadInteger("missing"), std::runtime_error);
  reg.WriteInteger("text", 5);  // a write may change the type
  EXPECT_EQ(reg.ReadInteger("text"), 5);

  reg.CloseKey();
  EXPECT_THROW(reg.WriteString("a", "b"), std::runtime_error);
  EXPECT_THROW(reg.WriteInteger("a", 1), std::runtime_error);
  // Without an open key, reading a string gives "", as for a missing value, while reading an
  // integer throws in both cases.
  EXPECT_EQ(reg.ReadString("text"), "");
  EXPECT_THROW(reg.ReadInteger("number"), std::runtime_error);
}

TEST_F(RegistryStore, PathsThatCouldLeaveTheRootAreRefused) {
  fs::create_directories(dir / "outside");
  TRegistry setup(root);
  ASSERT_TRUE(setup.OpenKey("Base", true));
  // The link lies inside the root but leads out of it, so a check of the path's text alone would
  // let Base\link through.
  fs::create_directory_symlink(dir / "outside", root + "/HKEY_CURRENT_USER/Base/link");

  for (const char* path : {"", "..", "Base\\..\\..", ".", "Base\\.", "\\Base", "Base\\", "Base\\\\x", "/tmp",
                           "Base/../..", "Base\\link", "Base\\link\\x", ".values", "Base\\.VALUES"}) {
    TRegistry reg(root);
    // Opened with the create flag, so a path wrongly let through would also leave a folder behind
    // for the checks after the loop to find. The .values names are refused in any letter case
    // because the store keeps its own file under that name.
    EXPECT_FALSE(reg.OpenKey(path, true)) << path;
    EXPECT_FALSE(reg.HasOpenKey()) << path;
  }
  EXPECT_TRUE(fs::is_empty(dir / "outside"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 2) << "only root and outside";
}

TEST_F(RegistryStore, AnUpdateReadsEachKeyOnceAndStoresItOnce) {
  TRegistry reg(root);
  ASSERT_TRUE(reg.OpenKey("A", true));
  reg.WriteString("kept", "1");
  const std::string a = reg.KeyFolder();
  ASSERT_TRUE(reg.OpenKey("B", true));
  const std::string b = reg.KeyFolder();
  // Watching starts after "kept" was stored, so the counts below cover the update alone.
  testing::FolderEvents eventsA(a), eventsB(b);

  reg.BeginUpdate();
  for (int i = 0; i < 20; ++i) reg.WriteInteger("n" + std::to_string(i), i);
  EXPECT_EQ(reg.ReadInteger("N7"), 7) << "reads see what was written";
  // Changing keys in the middle of an update must not lose or store early what was written to B.
  ASSERT_TRUE(reg.OpenKey("A", false));
  reg.WriteString("Port", "COM3");
  EXPECT_EQ(reg.ReadString("KEPT"), "1");
  EXPECT_FALSE(fs::exists(b + "/.values")) << "nothing is stored before the end";
  reg.EndUpdate();
  // A store shows up as one rename onto .values, so the 20 writes to B and the one to A must each
  // come to a single event.
  EXPECT_EQ(eventsA.Count(".values", IN_MOVED_TO), 1);
  EXPECT_EQ(eventsB.Count(".values", IN_MOVED_TO), 1);
  // The one open is the read that brings in "kept"; without it, storing Port would drop that
  // value.
  EXPECT_EQ(eventsA.Count(".values", IN_OPEN), 1);

  TRegistry again(root);
  ASSERT_TRUE(again.OpenKey("B", false));
  EXPECT_EQ(again.ReadInteger("n19"), 19);
  ASSERT_TRUE(again.OpenKey("A", false));
  EXPECT_EQ(again.ReadString("Port"), "COM3");
  EXPECT_EQ(again.ReadString("kept"), "1");

  // An update dropped before its end stores nothing.
  eventsA.Clear();
  {
    TRegistry dropped(root);
    ASSERT_TRUE(dropped.OpenKey("A", false));
    dropped.BeginUpdate();
    dropped.WriteString("Port", "COM9");
  }
  // The dropped object went out of scope without EndUpdate, so COM9 must not show up on disk.
  EXPECT_EQ(again.ReadString("Port"), "COM3");
  EXPECT_EQ(eventsA.Count(".values", IN_MOVED_TO), 0);
}

TEST_F(RegistryStore, AMissingRootIsMadeOnlyWhenCreating) {
  TRegistry reg(dir / "a/b/root");
  // Opening without the create flag must leave no trace, not even the parent folders a and a/b;
  // the call with the flag then makes them all.
  EXPECT_FALSE(reg.OpenKey("K", false));
  EXPECT_FALSE(fs::exists(dir / "a"));
  EXPECT_TRUE(reg.OpenKey("K", true));
  EXPECT_TRUE(fs::is_directory(dir / "a/b/root/HKEY_CURRENT_USER/K"));
  testing::WriteFile(dir / "file", "x");
  TRegistry onAFile(dir / "file");
  // A root that is a plain file makes OpenKey return false, not throw.
  EXPECT_FALSE(onAFile.OpenKey("K", true));
}

}  // namespace
}  // namespace toolkit
