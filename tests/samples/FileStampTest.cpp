/*
 * Takes a stamp of a file, changes the file in ways that size and whole-second time do not show,
 * and checks that a second stamp differs. It also checks that links are followed and that a path
 * leading to no regular file gives the same stamp as a default-made one.
 */
#include "samples/FileStamp.h"
#include "support/FileTimes.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace file_stamp_test
{
using namespace velmor::test;

// Every way a file can come to hold other bytes, or come back, gives another stamp, even when
// its size and its modification time in whole seconds stay as they were.
TEST (FileStamp, SeesEveryChangeOfTheFile)
{
    // `change` returns whether each of its steps worked, so a failed write or rename fails the
    // test as such and is not taken for a stamp that saw nothing.
    struct Case
    {
        const char* shows;
        std::function<bool (const juce::File& file, const juce::File& folder)> change;
    };

    const Case cases[] {
        { "the same bytes of the same size written again with the old time set back",
          [] (const juce::File& f, const juce::File&)
          {
              // The time has to be read before the rewrite, which sets a new one. Once it is put
              // back, size, bytes and modification time are all as before.
              const auto before = modifiedAt (f);
              return f.replaceWithText ("0123456789") && setModified (f, before);
          } },
        { "other bytes of the same size in the same second",
          [] (const juce::File& f, const juce::File&)
          {
              const auto time = laterInTheSameSecond (modifiedAt (f), 1);
              return f.replaceWithText ("9876543210") && setModified (f, time);
          } },
        { "its mode changed (made readable)",
          [] (const juce::File& f, const juce::File&) { return ::chmod (f.getFullPathName().toRawUTF8(), 0600) == 0; } },
        { "another file of the same size and time renamed over it",
          [] (const juce::File& f, const juce::File& folder)
          {
              // The time is set after the writing, which would change it, and before the move. The
              // path then leads to another file whose size, content and modification time match
              // the old one's.
              const auto other = folder.getChildFile ("other");
              return other.replaceWithText ("0123456789") && setModified (other, modifiedAt (f)) && other.moveFileTo (f);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shows);
        // A new folder for each case keeps the leftovers of one change out of the next.
        TempFolder folder;
        const auto file = folder / "a.wav";
        ASSERT_TRUE (file.replaceWithText ("0123456789"));

        // The file system's inode change time moves on a clock tick; a tick passes first.
        const auto before = FileStamp::of (file.getFullPathName());
        ASSERT_TRUE (before.exists);
        // Without the pause the change could fall into the same clock tick as the first stamp. The
        // cases where nothing but the change time differs would then sometimes compare equal.
        juce::Thread::sleep (20);

        ASSERT_TRUE (c.change (file, folder.get()));
        const auto after = FileStamp::of (file.getFullPathName());
        EXPECT_TRUE (after.exists);
        EXPECT_NE (after, before);
        // Rules out a stamp that differs on each call, which would pass the check above without
        // having seen any change.
        EXPECT_EQ (FileStamp::of (file.getFullPathName()), after) << "an unchanged file stamps the same";
    }
}

TEST (FileStamp, WhatIsNoRegularFileStampsAsMissing)
{
    TempFolder folder;
    const auto file = folder / "a.wav";
    ASSERT_TRUE (file.replaceWithText ("x"));
    ASSERT_TRUE ((folder / "folder.wav").createDirectory());
    ASSERT_TRUE (file.createSymbolicLink (folder / "link.wav", true));
    // The target `gone.wav` is never created, so this link exists but leads nowhere.
    ASSERT_TRUE ((folder / "gone.wav").createSymbolicLink (folder / "dangling.wav", true));

    EXPECT_TRUE (FileStamp::of ((folder / "link.wav").getFullPathName()).exists) << "a link is followed";
    EXPECT_EQ (FileStamp::of ((folder / "link.wav").getFullPathName()), FileStamp::of (file.getFullPathName()));

    // A missing file, a folder and a broken link all have to equal the default stamp, so a caller
    // cannot tell them apart by their stamps.
    for (const auto* path : { "missing.wav", "folder.wav", "dangling.wav" })
        EXPECT_EQ (FileStamp::of ((folder / path).getFullPathName()), FileStamp {}) << path;

    EXPECT_EQ (FileStamp::of ("a.wav"), FileStamp {}) << "a relative path";
    EXPECT_EQ (FileStamp::of ({}), FileStamp {});
}

} // namespace file_stamp_test
