// The Linux services behind the seams: drives, mounts, the CD side, disc-change reports and what
// reaches the speech server.
#include "cd_side.h"
#include "disc_changes.h"
#include "drive_list.h"
#include "speech_text.h"
#include "test_support.h"

#include <gio/gunixmounts.h>

#include <filesystem>

using namespace quillo;
using namespace quillo::test;

// The value holds six pieces between its colons: the book, nothing (the "::"), ncc.html, disc.CUE,
// disc.bin and the book with a slash at its end. The empty piece makes no drive, so five are left,
// in the order given. disc.CUE and disc.bin are never written, so a drive is listed without its
// file being there, and its root is empty.
TEST(DriveList, VirtualDrivesKeepTheirOrderAndFindTheirRoots) {
    TempDir disc;
    disc.write("book/ncc.html", "x");
    const std::string book = disc.str() + "/book";
    const auto drives =
        platform::virtualDrives(book + "::" + book + "/ncc.html:" + disc.str() +
                                "/disc.CUE:" + disc.str() + "/disc.bin:" + book + "/");
    ASSERT_EQ(drives.size(), 5u);
    EXPECT_EQ(drives[0].id, book);
    EXPECT_EQ(drives[0].root, book);
    EXPECT_EQ(drives[1].id, book + "/ncc.html");
    EXPECT_EQ(drives[1].root, book) << "a book's ncc.html: its folder is the disc";
    EXPECT_EQ(drives[2].root, "") << "an image has no files";
    EXPECT_EQ(drives[3].root, "");
    EXPECT_EQ(drives[4].root, book);
}

// The mount table writes a space in a path as the octal escape \040, so the mount point has to be
// decoded before it names a real folder: "My\040Book" comes back as "My Book". A device that the
// table does not name gives an empty string, as a drive without a mounted disc does.
TEST(DriveList, MountPointsComeFromTheMountTable) {
    const std::string table =
        "/dev/sda1 / ext4 rw 0 0\n"
        "/dev/sr0 /media/user/My\\040Book iso9660 ro 0 0\n"
        "/dev/sr1 /media/cdrom udf ro 0 0\n";
    EXPECT_EQ(platform::mountPointIn(table, "/dev/sr0"), "/media/user/My Book");
    EXPECT_EQ(platform::mountPointIn(table, "/dev/sr1"), "/media/cdrom");
    EXPECT_EQ(platform::mountPointIn(table, "/dev/sr2"), "");
}

TEST(DriveList, MountsAreMatchedByDeviceIdentity) {
    // A disc mounted through /dev/cdrom, a link to /dev/sr0, is the disc of /dev/sr0.
    TempDir dev;
    // Empty files stand in for device nodes here. The table names the link "cdrom" while the
    // question names "sr0", so comparing the two as text would find nothing; the match depends on
    // what both paths lead to. sr1 below exists as well, yet is another file, and so gets no mount
    // point.
    const std::string sr0 = dev.write("sr0", "");
    fs::create_symlink(sr0, dev.path() / "cdrom");
    const std::string table =
        "/dev/sda1 / ext4 rw 0 0\n" + dev.str() + "/cdrom /media/cdrom iso9660 ro 0 0\n";
    EXPECT_EQ(platform::mountPointIn(table, sr0), "/media/cdrom");
    EXPECT_EQ(platform::mountPointIn(table, dev.write("sr1", "")), "");
    EXPECT_TRUE(platform::sameDevice("/dev/null", "/dev/null"));
    EXPECT_FALSE(platform::sameDevice("/dev/null", "/dev/zero"));
}

TEST(DriveList, DiscArgumentsArriveAsGivenWhateverTheyHold) {
    // Each path holds something that a joined list could trip over: the colon that separates
    // virtual drives, a percent sign, a hash, a real line break, and the characters "%0A" as plain
    // text, which must not come back as a line break.
    const std::vector<std::string> paths = {"/books/Title: Subtitle", "/books/100% #1",
                                            "/books/two\nlines", "/books/%0A literally"};
    EXPECT_EQ(platform::decodeDiscArguments(platform::encodeDiscArguments(paths)), paths);

    TempDir disc;
    const std::string colon = disc.str() + "/Title: Subtitle";
    fs::create_directories(colon);
    // An arguments variable inherited by the test process would add drives of its own, so it is
    // cleared first. Each call puts its discs ahead of those already there: after "second" and
    // then the colon path, the order is colon path, second, environment. Both variables belong to
    // the whole process and are unset again before the first assertion that could leave the test.
    unsetenv(platform::kDiscArgumentsVariable);
    setenv(platform::kVirtualDrivesVariable, "/from/the/environment", 1);
    platform::prependVirtualDrives({disc.str() + "/second"});
    platform::prependVirtualDrives({colon});
    const auto drives = platform::SystemDriveList().cdDrives();
    unsetenv(platform::kDiscArgumentsVariable);
    unsetenv(platform::kVirtualDrivesVariable);
    ASSERT_TRUE(drives);
    // At least three, not exactly three, because the optical drives of the machine running the
    // test may follow the virtual ones.
    ASSERT_GE(drives->size(), 3u);
    EXPECT_EQ((*drives)[0].id, colon) << "one drive, not split at its ':'";
    EXPECT_EQ((*drives)[0].root, colon);
    EXPECT_EQ((*drives)[1].id, disc.str() + "/second");
    EXPECT_EQ((*drives)[2].id, "/from/the/environment")
        << "the environment's drives come after the arguments";
}

// The expected number is counted from /sys/class/block without the library's help: names that
// begin with "sr". The error_code forms keep a machine without that folder at a count of zero
// where the others would throw. With two optical drives the list must hold 1 + 2 = 3 entries, the
// virtual one first.
TEST(DriveList, SystemListHasTheVirtualDrivesFirstAndThisMachinesOpticalDrives) {
    // The real udev/sysfs and mount-table code. This machine's optical drives, if any, follow the
    // virtual ones; a machine without one lists none.
    std::size_t sysfsDrives = 0;
    std::error_code error;
    for (fs::directory_iterator it("/sys/class/block", error), end; !error && it != end;
         it.increment(error))
        if (it->path().filename().string().rfind("sr", 0) == 0) ++sysfsDrives;

    TempDir disc;
    setenv(platform::kVirtualDrivesVariable, disc.str().c_str(), 1);
    platform::SystemDriveList list;
    const auto drives = list.cdDrives();
    unsetenv(platform::kVirtualDrivesVariable);
    ASSERT_TRUE(drives);
    ASSERT_EQ(drives->size(), 1 + sysfsDrives);
    EXPECT_EQ((*drives)[0].id, disc.str());
    EXPECT_EQ(platform::opticalDeviceNodes().size(), sysfsDrives);
}

TEST(CdSide, TitlesOfImagesInUtf8AndLatin1AndOfDiscsWithout) {
    // A track without a title keeps its place as an empty string, so that an index into the list
    // is still the track. This sets a disc without any titles (three empty strings) apart from a
    // drive that cannot be read (a list of size 0).
    platform::CdioCdSide cd;
    const std::string folder = fs::path(cdImageCue()).parent_path().string();
    const platform::CdText titled = cd.cdText(folder + "/titled.cue");
    EXPECT_EQ(titled.title, "Café Tones");
    EXPECT_EQ(titled.performer, "The Sines");
    EXPECT_EQ(titled.trackTitles,
              (std::vector<std::string>{"Low – two hundred and twenty", "Middle", ""}));
    EXPECT_EQ(titled.trackPerformers, (std::vector<std::string>{"", "A Guest", ""}));
    const platform::CdText latin1 = cd.cdText(folder + "/latin1.cue");
    EXPECT_EQ(latin1.title, "Frühe Töne");
    EXPECT_EQ(latin1.trackTitles, (std::vector<std::string>{"Grüße", "", ""}));
    const platform::CdText none = cd.cdText(cdImageCue());
    EXPECT_EQ(none.title, "");
    EXPECT_EQ(none.trackTitles, (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(cd.cdText("/dev/no-such-drive").trackTitles.size(), 0u);
}

TEST(CdSide, DiscTextIsReadableWhateverItsEncoding) {
    // The fourth row was encoded twice: C3 83 C2 A9 decodes to the characters C3 and A9, which
    // taken as bytes are the UTF-8 of "é". The bytes 82 A0 82 A2 are no UTF-8, so each becomes the
    // character of the same number, 82 giving C2 82. ED A0 80 would be a surrogate, which UTF-8
    // does not allow, and is treated in the same way.
    const std::pair<const char*, const char*> cases[] = {
        {"Plain", "Plain"},
        {"Caf\xC3\xA9", "Café"},          // UTF-8
        {"Caf\xE9", "Café"},              // Latin-1
        {"Caf\xC3\x83\xC2\xA9", "Café"},  // UTF-8 read as Latin-1 (a .cue through libcdio)
        {"\x82\xA0\x82\xA2", "\xC2\x82\xC2\xA0\xC2\x82\xC2\xA2"},  // not UTF-8: as Latin-1, valid
        {" Line\none\ttab\x7F ", "Line one tab"},                  // control characters, trimmed
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},              // a surrogate is no UTF-8
        {"", ""},
    };
    for (const auto& [text, readable] : cases)
        EXPECT_EQ(platform::readableDiscText(text), readable) << text;
}

TEST(CdSide, PlaylistsOfImagesFoldersAndUnreachableDrives) {
    platform::CdioCdSide cd;
    const auto image = cd.playlist(cdImageCue());
    ASSERT_TRUE(image);
    ASSERT_EQ(image->size(), 3u);
    EXPECT_EQ((*image)[0], "cdda://" + cdImageCue() + "#1");
    EXPECT_EQ((*image)[2], "cdda://" + cdImageCue() + "#3");

    TempDir folder;
    // The answer has three forms to keep apart: a list of tracks, an empty list for a folder that
    // can be read but holds none, and no value at all for an image or drive that cannot be read.
    const auto empty = cd.playlist(folder.str());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());

    EXPECT_FALSE(cd.playlist(folder.str() + "/gone.cue")) << "a .cue whose files are gone";

    // An image whose data is a link out of its folder, or a device, plays nothing.
    TempDir outside;
    // The path ends in ".cue"; taking off its four characters and adding ".bin" names the data
    // file beside the sheet.
    const std::string bin = cdImageCue().substr(0, cdImageCue().size() - 4) + ".bin";
    fs::copy_file(bin, outside.path() / "real.bin");
    const struct {
        const char* name;
        fs::path target;
    } links[] = {{"out", outside.path() / "real.bin"}, {"zero", "/dev/zero"}};
    // Both ways in are tried for each link, the sheet that names the data and the data file
    // itself. /dev/zero never comes to an end, so code that followed that link and read until the
    // end of the data would not return.
    for (const auto& link : links) {
        SCOPED_TRACE(link.name);
        fs::create_symlink(link.target, folder.path() / (std::string(link.name) + ".bin"));
        folder.write(std::string(link.name) + ".cue", "FILE \"" + std::string(link.name) +
                                                          ".bin\" BINARY\n  TRACK 01 AUDIO\n"
                                                          "    INDEX 01 00:00:00\n");
        EXPECT_FALSE(cd.playlist(folder.str() + "/" + link.name + ".cue"));
        EXPECT_FALSE(cd.playlist(folder.str() + "/" + link.name + ".bin"));
    }
    // The same data beside its sheet plays.
    fs::copy_file(bin, folder.path() / "in.bin");
    // The counterpart of the refusals above: the bytes are the same ones that the link "out" led
    // to, but here they are a real file in the sheet's folder. That they play shows that the links
    // were refused for being links, not for what they held.
    folder.write("in.cue", "FILE \"in.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    const auto inside = cd.playlist(folder.str() + "/in.cue");
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->size(), 1u);
    EXPECT_FALSE(cd.playlist("/dev/no-such-drive"));
}

TEST(CdSide, TrackLocationsEscapeWhatAUriCannotHold) {
    // The track number follows a '#', so a '#' in the path has to be written %23, or the location
    // would seem to end there. "My CD#1.cue", track 12, becomes "My%20CD%231.cue#12".
    EXPECT_EQ(platform::cdTrackLocation("/dev/sr0", 3), "cdda:///dev/sr0#3");
    EXPECT_EQ(platform::cdTrackLocation("/home/me/My CD#1.cue", 12),
              "cdda:///home/me/My%20CD%231.cue#12");
}

TEST(DiscChanges, WhatAUdevEventMeans) {
    struct Case {
        const char* action;
        bool cdrom, mediaChange, hasMedia, hadMedia, expected;
    };
    // The rows agree with one rule: the action is "change", the device is a CD drive, and either
    // the medium is reported as changed or its presence differs from before. In the fourth row the
    // medium was there and still is, with no change reported, so nothing has happened to it.
    const Case cases[] = {
        {"change", true, true, true, true, true},     // DISK_MEDIA_CHANGE=1
        {"change", true, false, true, false, true},   // ID_CDROM_MEDIA appeared
        {"change", true, false, false, true, true},   // ID_CDROM_MEDIA went
        {"change", true, false, true, true, false},   // nothing about the medium
        {"change", false, true, true, false, false},  // not a CD drive
        {"add", true, true, true, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::isMediaChange(c.action, c.cdrom, c.mediaChange, c.hasMedia, c.hadMedia),
                  c.expected)
            << c.action << c.cdrom << c.mediaChange << c.hasMedia << c.hadMedia;
}

TEST(DiscChanges, SystemSourceHearsTheMountTableAndStopsCleanly) {
    // GIO's real mount monitor; only the CD mounts it reads are the test's. A desktop mounting
    // the disc in drive 1 a moment after it was inserted is a media change of drive 1.
    class TwoDrives final : public platform::IDriveList {
      public:
        std::optional<std::vector<platform::CdDrive>> cdDrives() override {
            return std::vector<platform::CdDrive>{{"/books/a", "/books/a"}, {"/dev/sr7", ""}};
        }
    };
    // The map is shared between the test and the source's reader function, so a change made here
    // is what the source reads at the next signal.
    auto mounts = std::make_shared<std::map<std::string, std::string>>();
    GUnixMountMonitor* monitor = g_unix_mount_monitor_get();
    std::vector<int> reports;
    {
        platform::SystemDiscChanges source([] { return std::make_unique<TwoDrives>(); },
                                           [mounts] { return *mounts; });
        source.start([&](int index) { reports.push_back(index); });
        // Emitting a GObject signal runs its handlers before the call returns, so the reports can
        // be compared on the next line without waiting. The expected index is 1 because /dev/sr7
        // is the second drive of TwoDrives, counted from 0.
        g_signal_emit_by_name(monitor, "mounts-changed");
        EXPECT_TRUE(reports.empty()) << "the table changed, the CD mounts did not";
        (*mounts)["/dev/sr7"] = "/media/cdrom";
        g_signal_emit_by_name(monitor, "mounts-changed");
        EXPECT_EQ(reports, std::vector<int>{1});
        mounts->clear();  // ejected
        g_signal_emit_by_name(monitor, "mounts-changed");
        EXPECT_EQ(reports, (std::vector<int>{1, 1}));
    }
    (*mounts)["/dev/sr7"] = "/media/cdrom";
    g_signal_emit_by_name(monitor, "mounts-changed");
    // Events are run for a while before the last check, so that a report still queued by the
    // destroyed source would have time to show itself. The monitor reference obtained above
    // belongs to the test and is given back after this.
    runFor(50);
    EXPECT_EQ(reports.size(), 2u) << "nothing is reported once the source is gone";
    g_object_unref(monitor);
}

TEST(DiscChanges, RemovableMediaComingAndGoing) {
    // A stick mounted before the watch began is not news; one mounted after is, and so is its
    // leaving.
    auto removable =
        std::make_shared<std::set<std::string>>(std::set<std::string>{"/media/me/OLD"});
    GUnixMountMonitor* monitor = g_unix_mount_monitor_get();
    std::vector<std::string> reports;
    {
        // The drive list and the CD mounts are left empty, so the reports can come from the third
        // function alone, the one that answers which removable media are mounted.
        platform::SystemDiscChanges source([] { return std::unique_ptr<platform::IDriveList>(); },
                                           [] { return std::map<std::string, std::string>{}; },
                                           [removable] { return *removable; });
        source.start([](int) {});
        source.watchRemovableMedia([&](const std::string& point, bool mounted) {
            reports.push_back((mounted ? "+" : "-") + point);
        });
        // The first signal finds BOOKS added. Before the second, two mounts go at once, so one
        // signal has to yield two reports; they come in the order of the set, BOOKS before OLD.
        // OLD was there from the start and is therefore reported on leaving but not on arriving.
        removable->insert("/media/me/BOOKS");
        g_signal_emit_by_name(monitor, "mounts-changed");
        removable->erase("/media/me/BOOKS");
        removable->erase("/media/me/OLD");
        g_signal_emit_by_name(monitor, "mounts-changed");
    }
    EXPECT_EQ(reports,
              (std::vector<std::string>{"+/media/me/BOOKS", "-/media/me/BOOKS", "-/media/me/OLD"}));
    g_object_unref(monitor);
}

TEST(DiscChanges, RemovableMediaAreDevicesMountedBelowMediaThatAreNoCdDrive) {
    // Lines as /proc/self/mounts has them on desktops; a CD drive named through a link of its own.
    TempDir folder;
    const std::string link = folder.str() + "/cd-link";
    std::filesystem::create_symlink("/dev/null", link);
    // Each line is given as a table of its own. The link made above leads to /dev/null, so the row
    // for /dev/null is left out for being the same device as a CD drive, although the names
    // differ. The rows for /media itself and /mediafiles show that a path must continue below the
    // folder, not merely begin with its letters.
    const struct {
        const char* line;
        const char* removable;  // the mount point reported, or nullptr
    } cases[] = {
        {"/dev/sdb1 /media/me/BOOKS vfat rw,nosuid,nodev,relatime,uid=1000 0 0", "/media/me/BOOKS"},
        {"/dev/sdc1 /run/media/me/MY\\040STICK exfat rw,nosuid,nodev 0 0",
         "/run/media/me/MY STICK"},
        {"/dev/mmcblk0p1 /media/card vfat rw 0 0", "/media/card"},
        {"/dev/sr0 /media/me/DISC iso9660 ro,nosuid,nodev 0 0", nullptr},  // a CD drive
        {"/dev/null /media/me/LINKED iso9660 ro 0 0", nullptr},  // the CD drive by its link
        {"/dev/sda1 / ext4 rw,relatime 0 0", nullptr},           // not below /media
        {"/dev/sda2 /home ext4 rw 0 0", nullptr},
        {"/dev/sdd1 /media vfat rw 0 0", nullptr},  // /media itself
        {"/dev/sde1 /mediafiles/x vfat rw 0 0", nullptr},
        {"tmpfs /run/media/me tmpfs rw 0 0", nullptr},  // no device
        {"//server/share /media/share cifs rw 0 0", nullptr},
        {"/dev/sdf1", nullptr},  // cut short
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const std::set<std::string> found = platform::removableMountsIn(c.line, {"/dev/sr0", link});
        EXPECT_EQ(found,
                  c.removable ? std::set<std::string>{c.removable} : std::set<std::string>{});
    }
}

TEST(SpeechText, OnlyAWellFormedLanguageTagIsPassedOn) {
    // A tag is passed on whole or dropped whole, never repaired: "en" followed by a line break and
    // a command gives an empty string, not "en". The two long tags stand on either side of the
    // limit: 2 letters, three groups of a hyphen and 8, then a hyphen and 5 make 35 characters,
    // which pass; one letter more does not.
    const struct {
        const char* language;
        const char* passed;
    } cases[] = {
        {"en", "en"},
        {"en-US", "en-US"},
        {"zh-Hant-TW", "zh-Hant-TW"},
        {"pt_BR", "pt_BR"},
        {"es-419", "es-419"},
        {"", ""},
        {"e", ""},
        {"en-", ""},
        {"-en", ""},
        {"en--US", ""},
        {"12", ""},
        {"englishes", ""},
        {"en\r\nSET all RATE -90", ""},
        {"en SET", ""},
        {"en;x", ""},
        {"\xc3\xa9n", ""},
        {"en-aaaaaaaa-bbbbbbbb-cccccccc-ddddd",
         "en-aaaaaaaa-bbbbbbbb-cccccccc-ddddd"},  // 35 characters
        {"en-aaaaaaaa-bbbbbbbb-cccccccc-dddddd", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::speechLanguage(c.language), c.passed) << c.language;
}

TEST(SpeechText, TextIsSpokenWholeInPartsTheServerTakes) {
    using Parts = std::vector<std::string>;
    // The limits count bytes. With 15, the first sentence ends at byte 8, past the middle, so the
    // cut falls there; what remains has no such end within reach, so it is cut after "Three four
    // five", exactly 15 bytes. With 9, four letters of two bytes fit in 8, and the fifth goes
    // whole into the next part, not split.
    const struct {
        std::string text;
        std::size_t limit;
        Parts parts;
    } cases[] = {
        // No line reaches the server's command channel: every control character is a space.
        {"line\r\n.\r\nSET all VOLUME -100\x7f\xc2\x85", 100, {"line  .  SET all VOLUME -100"}},
        // A broken sequence is a replacement character, never half a character.
        {"a\xff"
         "b\xe2\x80",
         100,
         {"a\xef\xbf\xbd"
          "b\xef\xbf\xbd\xef\xbf\xbd"}},
        {"   ", 100, {}},
        // At a sentence's end in the second half, else between words, else between characters.
        {"One two. Three four five six.", 15, {"One two.", "Three four five", "six."}},
        {"Onetwothree four", 12, {"Onetwothree", "four"}},
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9",
         9,
         {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", "\xc3\xa9"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::speechParts(c.text, c.limit), c.parts) << c.text;

    // A long phrase of many-byte words: every part within the limit, and nothing lost.
    std::string phrase;
    // Each sentence ends with a full stop and a space. The parts must end with the full stop, so
    // joining them with the one space dropped at each cut has to give the phrase back exactly; a
    // lost or doubled character would show in the last comparison.
    for (int n = 0; n < 3000; ++n) phrase += "\xc3\xa9t\xc3\xa9 " + std::to_string(n) + ". ";
    const Parts parts = platform::speechParts(phrase);
    ASSERT_GT(parts.size(), 10u);
    std::string joined;
    for (const std::string& part : parts) {
        EXPECT_LE(part.size(), platform::kSpeechPartBytes);
        EXPECT_EQ(part.back(), '.');
        joined += part + " ";
    }
    EXPECT_EQ(joined, phrase);
}
