// The safe replacement of a file by a changed copy: the refusals, the copy's name and its
// cleaning, the change seen between the snapshot and the rename, the mode kept. No decoding.

#include "library/safe_replace.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class SafeReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("ringbeat-replace-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "song.flac").string();
    std::ofstream(path_, std::ios::binary) << "original bytes";
    ASSERT_EQ(chmod(path_.c_str(), 0640), 0);
  }
  void TearDown() override {
    fs::permissions(dir_, fs::perms::owner_all);
    fs::remove_all(dir_);
  }
  // Files in the folder but the original.
  int othersInFolder() const {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(dir_)) count += entry.path() != path_;
    return count;
  }
  library::FileSnapshot snapshot() const {
    library::FileSnapshot taken;
    EXPECT_EQ(library::takeSnapshot(path_, &taken), "");
    return taken;
  }

  fs::path dir_;
  std::string path_;
};

TEST_F(SafeReplaceTest, TheCopyReplacesTheOriginalWithItsMode) {
  library::SafeReplace replace;
  ASSERT_EQ(replace.begin(path_, snapshot()), "");
  EXPECT_EQ(slurp(replace.copyPath()), "original bytes");
  EXPECT_EQ(fs::path(replace.copyPath()).parent_path(), dir_);
  EXPECT_TRUE(library::isStaleCopyName(fs::path(replace.copyPath()).filename().string()));
  std::ofstream(replace.copyPath(), std::ios::binary | std::ios::trunc) << "tagged bytes";
  ASSERT_EQ(replace.commit(), "");
  EXPECT_EQ(slurp(path_), "tagged bytes");
  struct stat info {};
  ASSERT_EQ(stat(path_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(othersInFolder(), 0);
}

TEST_F(SafeReplaceTest, AChangeBeforeTheRenameLeavesTheChangedOriginal) {
  struct Case {
    const char* what;
    void (*change)(const std::string& path);
  };
  const Case cases[] = {
      {"rewritten", [](const std::string& path) { std::ofstream(path, std::ios::trunc) << "edited by hand"; }},
      {"touched", [](const std::string& path) {
         const timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
         utimensat(AT_FDCWD, path.c_str(), times, 0);
       }},
      {"replaced", [](const std::string& path) {
         std::ofstream(path + ".new") << "original bytes";
         rename((path + ".new").c_str(), path.c_str());
       }},
  };
  for (const Case& c : cases) {
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << "original bytes";
    const library::FileSnapshot before = snapshot();
    library::SafeReplace replace;
    ASSERT_EQ(replace.begin(path_, before), "") << c.what;
    std::ofstream(replace.copyPath(), std::ios::binary | std::ios::trunc) << "tagged bytes";
    c.change(path_);
    EXPECT_EQ(replace.commit(), "it changed since it was analysed") << c.what;
    EXPECT_NE(slurp(path_), "tagged bytes") << c.what;
    EXPECT_EQ(othersInFolder(), 0) << c.what;
    // Changed before the copy is made: refused at once.
    library::SafeReplace late;
    EXPECT_EQ(late.begin(path_, before), "it changed since it was analysed") << c.what;
    EXPECT_EQ(othersInFolder(), 0) << c.what;
  }
}

TEST_F(SafeReplaceTest, RefusesHardLinksAndReadOnlyFilesAndFolders) {
  fs::create_hard_link(path_, dir_ / "second name.flac");
  EXPECT_NE(library::replaceRefusal(path_, snapshot()).find("2 hard links"), std::string::npos);
  fs::remove(dir_ / "second name.flac");
  EXPECT_EQ(library::replaceRefusal(path_, snapshot()), "");

  ASSERT_EQ(chmod(path_.c_str(), 0444), 0);
  EXPECT_EQ(library::replaceRefusal(path_, snapshot()), "the file is read-only");
  ASSERT_EQ(chmod(path_.c_str(), 0644), 0);

  ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
  library::SafeReplace replace;
  EXPECT_EQ(replace.begin(path_, snapshot()), "its folder is read-only");
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  EXPECT_EQ(othersInFolder(), 0);
  EXPECT_EQ(slurp(path_), "original bytes");

  library::FileSnapshot none;
  EXPECT_EQ(library::takeSnapshot((dir_ / "missing.flac").string(), &none), "No such file or directory");
  fs::create_symlink(path_, dir_ / "link.flac");
  EXPECT_NE(library::takeSnapshot((dir_ / "link.flac").string(), &none), "");
}

TEST_F(SafeReplaceTest, AnAbandonedCopyIsRemovedAndStaleOnesAreCleaned) {
  {
    library::SafeReplace replace;
    ASSERT_EQ(replace.begin(path_, snapshot()), "");
  }
  EXPECT_EQ(othersInFolder(), 0);
  // What a killed run leaves: copies of this file and of another; other names stay.
  for (const char* name : {".song.flac.rbtag-a1B2c3", ".song.flac.rbtag-ZZZZZZ", ".other.flac.rbtag-a1B2c3",
                           ".song.flac.rbtag-a1B2c", "song.flac.rbtag-a1B2c3", ".song.flac.rbtag-a1B2c3.mp3"}) {
    std::ofstream(dir_ / name) << "left";
  }
  EXPECT_EQ(library::removeStaleCopies(path_), 2);
  EXPECT_FALSE(fs::exists(dir_ / ".song.flac.rbtag-a1B2c3"));
  EXPECT_TRUE(fs::exists(dir_ / ".other.flac.rbtag-a1B2c3"));
  EXPECT_EQ(othersInFolder(), 4);
}

TEST_F(SafeReplaceTest, CopiesOfAnyNameAreCleanedOnceTheyAreOld) {
  // Left for files renamed or deleted since (a hashed long name too), by their age: one just
  // written may be another run's, at work.
  struct Case {
    const char* name;
    int ageSeconds;
    bool removed;
  };
  const Case cases[] = {
      {".renamed.flac.rbtag-a1B2c3", 3600, true},
      {".0123456789abcdef.rbtag-ZZZZZZ", 11 * 60, true},
      {".at-work.flac.rbtag-a1B2c3", 60, false},
      {".renamed.flac.rbtag-a1B2c", 3600, false},  // not our pattern
      {"old notes.txt", 3600, false},
  };
  for (const Case& c : cases) {
    std::ofstream(dir_ / c.name) << "left";
    const timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) - c.ageSeconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir_ / c.name).c_str(), times, 0), 0);
  }
  EXPECT_EQ(library::removeStaleCopies(path_), 2);
  for (const Case& c : cases) EXPECT_EQ(fs::exists(dir_ / c.name), !c.removed) << c.name;
}

TEST(CopyNames, LongNamesAreHashedAndOnlyOurPatternMatches) {
  const std::string longName(250, 'x');
  const std::string prefix = library::copyNamePrefix(longName);
  EXPECT_LE(prefix.size() + 6, 255u);
  EXPECT_NE(prefix, library::copyNamePrefix(std::string(249, 'x') + "y"));
  EXPECT_EQ(library::copyNamePrefix("a b.mp3"), ".a b.mp3.rbtag-");
  for (const char* name : {".a.mp3.rbtag-Ab12Cd", ".x.rbtag-000000"}) {
    EXPECT_TRUE(library::isStaleCopyName(name)) << name;
  }
  for (const char* name : {"a.mp3.rbtag-Ab12Cd", ".a.mp3.rbtag-Ab12C", ".a.mp3.rbtag-Ab12C!",
                           ".a.mp3.rbtag-Ab12Cde", ".a.mp3", ".rbtag-Ab12Cd"}) {
    EXPECT_FALSE(library::isStaleCopyName(name)) << name;
  }
}

}  // namespace
