// A book's timeline: clock values, the reading order of SMIL files, each section's clips from
// its phrase up to where the next section starts, and what cannot be read.
#include "book_timeline.h"
#include "clock_values.h"
#include "daisy_document.h"
#include "daisy_item.h"
#include "disc_paths.h"
#include "html_document.h"
#include "test_support.h"

using namespace quillo;
using namespace quillo::test;

namespace {

std::string smilFile(const std::string& body) {
    return "<?xml version='1.0' encoding='utf-8'?>\n<smil><head/><body><seq>" + body +
           "</seq></body></smil>\n";
}

// A par with one clip of `audio` from `begin` to `end` (clock values as written; "" leaves
// the attribute out) and the text t.html#<id>.
std::string par(const std::string& id, const std::string& audio, const std::string& begin,
                const std::string& end) {
    std::string clip = "<audio src='" + audio + "'";
    if (!begin.empty()) clip += " clip-begin='" + begin + "'";
    if (!end.empty()) clip += " clip-end='" + end + "'";
    return "<par id='" + id + "'><text src='t.html#" + id + "'/>" + clip + "/></par>";
}

// Section `index`'s clips as "file begin-end text" lines, relative to the disc.
std::vector<std::string> describe(const TempDir& disc, const SectionTimeline& section) {
    std::vector<std::string> out;
    for (const TimelineClip& clip : section.clips) {
        char times[64];
        std::snprintf(times, sizeof times, " %.3f-%s", clip.begin,
                      clip.end ? std::to_string(*clip.end).substr(0, 5).c_str() : "end");
        out.push_back(fs::path(clip.audio).lexically_relative(disc.path()).string() + times + " " +
                      fs::path(clip.text).filename().string());
    }
    return out;
}

BookTimeline timelineOf(const TempDir& disc, const std::vector<std::string>& links) {
    std::vector<std::string> urls;
    for (const std::string& link : links) urls.push_back(fileUrlFromPath(disc.str()) + "/" + link);
    return BookTimeline(disc.str(), urls);
}

}  // namespace

TEST(ClockValues, WhatSmilWritesAndWhatItDoesNot) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"npt=12.3s", 12.3},
        {"npt=1:02:03.5", 3723.5},
        {"12.3s", 12.3},
        {"00:01:02.5", 62.5},
        {"02:03.5", 123.5},
        {"12.3", 12.3},
        {"500ms", 0.5},
        {"1.5min", 90},
        {"2h", 7200},
        {" npt=0.000s ", 0.0},
        {".5s", 0.5},
        {"npt=", std::nullopt},
        {"", std::nullopt},
        {"-1s", std::nullopt},
        {"12.3x", std::nullopt},
        {"1:60:00", std::nullopt},
        {"1:2:3:4", std::nullopt},
        {"smpte=00:00:01:00", std::nullopt},
        {"1e3s", std::nullopt},
        {"99999999999999999999s", std::nullopt},
        {"1::2", std::nullopt},
    };
    for (const auto& [text, seconds] : cases) {
        const std::optional<double> parsed = parseClockValue(text);
        ASSERT_EQ(parsed.has_value(), seconds.has_value()) << text;
        if (seconds) {
            EXPECT_NEAR(*parsed, *seconds, 1e-9) << text;
        }
    }
}

TEST(Timeline, SectionsRunToWhereTheNextStartsAcrossFiles) {
    TempDir disc;
    disc.write("a.smil",
               smilFile(par("p1", "a.mp3", "npt=0s", "npt=1.5s") +
                        par("p2", "a.mp3", "npt=1.5s", "npt=3s") +
                        par("p3", "a.mp3", "npt=3s", "npt=4s") + par("p4", "a.mp3", "npt=4s", "")));
    disc.write(
        "b.smil",
        smilFile(
            par("q0", "b.mp3", "0s", "1s") + par("q1", "b.mp3", "1s", "2s") +
            "<par id='q2'><text id='tq2' src='t.html#q2'/><seq><audio src='b.mp3' clip-begin='2s' "
            "clip-end='2.5s'/><audio src='c.mp3' clip-end='500ms'/></seq></par>"));
    // The second link names a text element: its par is where the section starts.
    BookTimeline book = timelineOf(disc, {"a.smil#p1", "a.smil#p3", "b.smil#q1", "b.smil#tq2"});
    EXPECT_EQ(book.filesParsed(), 0u) << "nothing is read before a section asks";
    EXPECT_EQ(
        describe(disc, book.section(0)),
        (std::vector<std::string>{"a.mp3 0.000-1.500 t.html#p1", "a.mp3 1.500-3.000 t.html#p2"}));
    EXPECT_EQ(book.filesParsed(), 1u) << "the next section starts in the same file";
    // Across files: the rest of a.smil, then b.smil's pars before q1.
    EXPECT_EQ(describe(disc, book.section(1)),
              (std::vector<std::string>{"a.mp3 3.000-4.000 t.html#p3", "a.mp3 4.000-end t.html#p4",
                                        "b.mp3 0.000-1.000 t.html#q0"}));
    EXPECT_EQ(describe(disc, book.section(2)),
              (std::vector<std::string>{"b.mp3 1.000-2.000 t.html#q1"}));
    // The last section: to the end of its file; every audio element of its par, nested in a seq.
    EXPECT_EQ(
        describe(disc, book.section(3)),
        (std::vector<std::string>{"b.mp3 2.000-2.500 t.html#q2", "c.mp3 0.000-0.500 t.html#q2"}));
    EXPECT_EQ(book.filesParsed(), 2u) << "each file is parsed once";
}

TEST(Timeline, MasterSmilOrdersTheFiles) {
    // b.smil is linked by no section: only master.smil puts it between a and c.
    TempDir disc;
    disc.write("a.smil", smilFile(par("a1", "a.mp3", "0s", "1s")));
    disc.write("b.smil", smilFile(par("b1", "b.mp3", "0s", "1s")));
    disc.write("c.smil", smilFile(par("c1", "c.mp3", "0s", "1s")));
    const std::vector<std::string> links = {"a.smil#a1", "c.smil#c1"};
    EXPECT_EQ(timelineOf(disc, links).section(0).clips.size(), 1u);
    disc.write("Master.SMIL",
               smilFile("<ref src='a.smil#a1'/><ref src='B.smil#b1'/><ref src='c.smil#c1'/>"));
    EXPECT_EQ(
        describe(disc, timelineOf(disc, links).section(0)),
        (std::vector<std::string>{"a.mp3 0.000-1.000 t.html#a1", "b.mp3 0.000-1.000 t.html#b1"}));
}

TEST(Timeline, WhatCannotBeReadIsLeftOutAndCounted) {
    TempDir disc;
    disc.write(
        "s.smil",
        smilFile(par("p1", "a.mp3", "npt=0s", "npt=1s") + par("p2", "a.mp3", "soon", "npt=2s") +
                 par("p3", "a.mp3", "npt=3s", "npt=2.5s") +
                 par("p4", "../outside.mp3", "0s", "1s") + par("p5", "missing.mp3", "0s", "1s") +
                 par("p6", "a.mp3", "4s", "4s") + par("p7", "a.mp3", "5s", "later")));
    BookTimeline book = timelineOf(disc, {"s.smil#p1"});
    const SectionTimeline section = book.section(0);
    // An unreadable begin or end, and an end before the begin, are counted; a source out of the
    // disc and a clip of no length are left out silently; a missing file stays, for the player
    // to say so when it comes to it.
    EXPECT_EQ(describe(disc, section),
              (std::vector<std::string>{"a.mp3 0.000-1.000 t.html#p1",
                                        "missing.mp3 0.000-1.000 t.html#p5"}));
    EXPECT_EQ(section.unreadable, 3);
}

TEST(Timeline, OddLinks) {
    TempDir disc;
    disc.write("s.smil", smilFile(par("p1", "a.mp3", "0s", "1s") + par("p2", "a.mp3", "1s", "2s") +
                                  par("p3", "a.mp3", "2s", "3s") + par("p4", "a.mp3", "3s", "4s")));
    struct Case {
        const char* name;
        std::vector<std::string> links;
        std::size_t section;
        std::vector<std::string> pars;  // the text ids of its clips
    };
    const Case cases[] = {
        {"the next section starts before this one: the first later one that starts after ends it",
         {"s.smil#p3", "s.smil#p1", "s.smil#p4"},
         0,
         {"p3"}},
        {"no later section starts after it: the end of its file",
         {"s.smil#p3", "s.smil#p1"},
         0,
         {"p3", "p4"}},
        {"two sections start at one par: the first is empty",
         {"s.smil#p2", "s.smil#p2", "s.smil#p3"},
         0,
         {}},
        {"... and the second reads on", {"s.smil#p2", "s.smil#p2", "s.smil#p3"}, 1, {"p2"}},
        {"a link to no par", {"s.smil#nothing", "s.smil#p2"}, 0, {}},
        {"a link to a missing file", {"gone.smil#p1", "s.smil#p2"}, 0, {}},
        {"a link out of the disc", {"../s.smil#p1"}, 0, {}},
        {"a next section that leads nowhere is looked past",
         {"s.smil#p1", "gone.smil#x", "s.smil#p3"},
         0,
         {"p1", "p2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BookTimeline book = timelineOf(disc, c.links);
        std::vector<std::string> pars;
        for (const TimelineClip& clip : book.section(c.section).clips)
            pars.push_back(splitFragment(clip.text).second);
        EXPECT_EQ(pars, c.pars);
    }
}

TEST(Timeline, ItemsShareTheirBooksTimeline) {
    TempDir disc;
    disc.write("s.smil", smilFile(par("p1", "a.mp3", "0s", "1s") + par("p2", "a.mp3", "1s", "2s")));
    const std::string nav = disc.write(
        "ncc.html",
        ncc("Book", "<h1><a href='s.smil#p1'>One</a></h1><h1><a href='s.smil#p2'>Two</a></h1>"));
    std::string bytes;
    ASSERT_TRUE(readRegularFile(nav, &bytes));
    auto document = make<CDaisyDocument>();
    CDaisyDocument::LoadFromNcc(document.get(), HtmlDocument::parse(bytes, nav));
    ASSERT_EQ(document->items()->size(), 2u);
    auto* second = ownObject<CDaisyItem>(document->items()->at(1).pdispVal);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->timeline().clips.size(), 1u);
    EXPECT_EQ(second->timeline().clips[0].begin, 1.0);
}
