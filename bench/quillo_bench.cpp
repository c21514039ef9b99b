// Benchmarks of the library and the player's text lookup, each beside the bare libxml2 parse of
// the same file (the limit it is measured against). Books come from make_daisy_book.py, in the
// folder QUILLO_BENCH_BOOKS names (bench/run.py makes them).
#include "book.h"
#include "book_search.h"
#include "book_timeline.h"
#include "daisy_item.h"
#include "disc_manager.h"
#include "disc_paths.h"
#include "file_reading.h"
#include "gst_media_player.h"
#include "html_document.h"
#include "math_speech.h"
#include "text_lookup.h"

#include <quillo/client.h>

#include <benchmark/benchmark.h>
#include <glib.h>
#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace quillo;

namespace {

std::string books() {
    const char* dir = std::getenv("QUILLO_BENCH_BOOKS");
    return std::filesystem::absolute(dir != nullptr ? dir : "build/bench/books").string();
}

std::string book(const std::string& name) {
    return books() + "/" + name;
}

std::string readAll(const std::string& path) {
    std::string bytes;
    if (!readRegularFile(path, &bytes)) std::abort();
    return bytes;
}

bool runUntil(const std::function<bool()>& done, int timeoutMs = 60000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done() && std::chrono::steady_clock::now() < end)
        g_main_context_iteration(nullptr, TRUE);
    return done();
}

// A drive list of one book folder: the only seam stood in for, so that nothing but the book
// is measured (no udev, no mount table).
class OneFolder final : public platform::IDriveList {
  public:
    explicit OneFolder(std::string folder) : folder_(std::move(folder)) {}
    std::optional<std::vector<platform::CdDrive>> cdDrives() override {
        return std::vector<platform::CdDrive>{{folder_, folder_}};
    }

  private:
    std::string folder_;
};

class NoChanges final : public platform::IDiscChangeSource {
  public:
    void start(Handler) override {}
};

HostServices servicesFor(const std::string& folder) {
    HostServices services;
    services.driveList = [folder] { return std::make_unique<OneFolder>(folder); };
    services.cdSide = std::make_unique<platform::CdioCdSide>();
    services.discChanges = std::make_unique<NoChanges>();
    services.htmlLoader = std::make_unique<HtmlLoader>();
    return services;
}

// A manager on the book in `folder`, once it has announced it with GotCD.
ComPtr<CQuilloCDHandler> openedBook(const std::string& folder, benchmark::State& state) {
    auto manager = make<CQuilloCDHandler>(servicesFor(folder));
    bool got = false;
    GotCDSubscription subscription(static_cast<_CQuilloCDHandler*>(manager.get()),
                                   [&] { got = true; });
    if (!runUntil([&] { return got; })) state.SkipWithError("no GotCD");
    return manager;
}

// Opening a book: from creating the manager to GotCD, the navigation file loaded into items.
void BM_OpenBook(benchmark::State& state) {
    const std::string folder = book("open-" + std::to_string(state.range(0)));
    for (auto _ : state) {
        auto manager = openedBook(folder, state);
        benchmark::DoNotOptimize(manager->document()->items()->size());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_OpenBook)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// A planted regression for the benchmark check (bench/check.py --plant opening): opening, and
// then one more pass over the sections, resolving each one's file, as a careless change to the
// opening could add. The check must find it past its target.
void BM_OpenBookWithAnExtraPass(benchmark::State& state) {
    const std::string folder = book("open-" + std::to_string(state.range(0)));
    for (auto _ : state) {
        auto manager = openedBook(folder, state);
        CCollection* items = manager->document()->items();
        std::size_t found = 0;
        for (std::size_t i = 0; i < items->size(); ++i) {
            const CDaisyItem* item = ownObject<CDaisyItem>(items->at(i).pdispVal);
            const std::string target = item->href().substr(0, item->href().find('#'));
            const std::string path = target.rfind("file:", 0) == 0
                                         ? pathFromFileUrl(target).value_or(std::string())
                                         : folder + "/" + percentDecode(target);
            std::error_code error;
            if (std::filesystem::exists(path, error)) ++found;
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_OpenBookWithAnExtraPass)->Arg(1000)->Unit(benchmark::kMillisecond);

// Its limit: reading the same navigation file and parsing it with libxml2's HTML parser.
void BM_BareHtmlParse(benchmark::State& state) {
    const std::string path = book("open-" + std::to_string(state.range(0))) + "/ncc.html";
    for (auto _ : state) {
        const std::string bytes = readAll(path);
        htmlDocPtr doc =
            htmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), path.c_str(), "UTF-8",
                           HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR |
                               HTML_PARSE_NOWARNING | HTML_PARSE_COMPACT);
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }
}
BENCHMARK(BM_BareHtmlParse)->Arg(1000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Resolving a section whose par is the last of 5,000 in its SMIL file.
void BM_ResolveSection(benchmark::State& state) {
    const std::string folder = book("smil-5000");
    const std::string href = fileUrlFromPath(folder) + "/s000000.smil#p4999";
    for (auto _ : state) {
        auto item = make<CDaisyItem>();
        CDaisyItem::SetHref(item.get(), href, folder);
        benchmark::DoNotOptimize(item->audioFilename());
        if (item->textURL().empty()) state.SkipWithError("not resolved");
    }
}
BENCHMARK(BM_ResolveSection)->Unit(benchmark::kMillisecond);

// Reading a file and parsing it with libxml2's XML parser: the limit of the XML readings.
void parseBare(const std::string& path) {
    const std::string bytes = readAll(path);
    xmlDocPtr doc =
        xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), path.c_str(), nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    benchmark::DoNotOptimize(doc);
    xmlFreeDoc(doc);
}

void bareXmlParse(benchmark::State& state, const std::string& path) {
    for (auto _ : state) parseBare(path);
}

void BM_BareXmlParse(benchmark::State& state) {
    bareXmlParse(state, book("smil-5000") + "/s000000.smil");
}
BENCHMARK(BM_BareXmlParse)->Unit(benchmark::kMillisecond);

// The whole timeline of a 1,000-section book of 200 phrases a section (a SMIL file each): every
// section's clips, as reading the book through asks for them.
const int kTimelineSections = std::getenv("QUILLO_BENCH_TIMELINE_SECTIONS")
                                  ? std::atoi(std::getenv("QUILLO_BENCH_TIMELINE_SECTIONS"))
                                  : 1000;

void BM_WholeTimeline(benchmark::State& state) {
    const std::string folder = book("peer-1000x200");
    std::vector<std::string> links;
    for (int s = 0; s < kTimelineSections; ++s) {
        char name[32];
        std::snprintf(name, sizeof name, "/s%06d.smil#p0", s);
        links.push_back(fileUrlFromPath(folder) + name);
    }
    for (auto _ : state) {
        BookTimeline timeline(folder, links);
        std::size_t clips = 0;
        for (int s = 0; s < kTimelineSections; ++s)
            clips += timeline.section(static_cast<std::size_t>(s)).clips.size();
        if (clips != 200u * kTimelineSections) state.SkipWithError("clips missing");
    }
}
BENCHMARK(BM_WholeTimeline)->Unit(benchmark::kMillisecond);

// Its limit: reading every SMIL file of the book and parsing it with libxml2's XML parser.
void BM_BareSmilParses(benchmark::State& state) {
    const std::string folder = book("peer-1000x200");
    for (auto _ : state) {
        for (int s = 0; s < kTimelineSections; ++s) {
            char name[32];
            std::snprintf(name, sizeof name, "/s%06d.smil", s);
            parseBare(folder + name);
        }
    }
}
BENCHMARK(BM_BareSmilParses)->Unit(benchmark::kMillisecond);

// The player's text lookup in a 5 MB content file, the target near its end.
void BM_TextLookup(benchmark::State& state) {
    const std::string location = book("content-5mb") + "/content.html#t1999_0";
    for (auto _ : state) {
        auto text = orvalle::lookUpText(location);
        if (!text) state.SkipWithError("not found");
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_TextLookup)->Unit(benchmark::kMillisecond);

// Find in Book over the same 5 MB content file, 2,000 sections of one phrase each, the words in
// the last: the whole search, and its longest step (the longest the window waits between two of
// its events; each step is given 15 ms, the first one parses the file).
void BM_FindInA5MBText(benchmark::State& state) {
    const std::string folder = book("content-5mb");
    std::vector<orvalle::Book::Entry> entries(2000);
    orvalle::Book searched(orvalle::Book::Kind::Daisy, entries, [&](std::size_t section) {
        orvalle::Book::Clips clips;
        orvalle::Book::Clip clip;
        clip.audio = folder + "/audio.mp3";
        clip.text =
            orvalle::textLocation(folder + "/content.html#t" + std::to_string(section) + "_0");
        clips.list.push_back(clip);
        return clips;
    });
    double longest = 0;
    for (auto _ : state) {
        orvalle::ContentTexts texts;
        orvalle::BookSearch search(searched, texts, "PHRASE 0 OF FILE 1999");
        std::vector<orvalle::BookSearch::Hit> hits;
        for (bool more = true; more;) {
            const auto start = std::chrono::steady_clock::now();
            more = search.step(std::chrono::milliseconds(15), &hits);
            longest = std::max(longest, std::chrono::duration<double, std::milli>(
                                            std::chrono::steady_clock::now() - start)
                                            .count());
        }
        if (hits.size() != 1) state.SkipWithError("not found once");
    }
    state.counters["longest_step_ms"] = longest;
}
BENCHMARK(BM_FindInA5MBText)->Unit(benchmark::kMillisecond);

void BM_BareContentParse(benchmark::State& state) {
    bareXmlParse(state, book("content-5mb") + "/content.html");
}
BENCHMARK(BM_BareContentParse)->Unit(benchmark::kMillisecond);

// An EPUB 3 of 1,000 chapters with overlays of 200 phrases each: from creating the manager to
// the first section's clips, as Play asks for them (the container, the package, the navigation
// document and the first overlay read; nothing else).
void BM_EpubFirstPhrase(benchmark::State& state) {
    const std::string folder = book("epub-1000x200");
    for (auto _ : state) {
        auto manager = openedBook(folder, state);
        CCollection* items = manager->document()->items();
        if (items->size() != 1000) state.SkipWithError("chapters missing");
        CDaisyItem* first = ownObject<CDaisyItem>(items->at(0).pdispVal);
        if (first->timeline().clips.size() != 200) state.SkipWithError("phrases missing");
    }
}
BENCHMARK(BM_EpubFirstPhrase)->Unit(benchmark::kMillisecond);

void bareEpubParse(const std::string& folder, int overlays) {
    parseBare(folder + "/META-INF/container.xml");
    parseBare(folder + "/OPS/book.opf");
    parseBare(folder + "/OPS/nav.xhtml");
    for (int c = 0; c < overlays; ++c) {
        char name[32];
        std::snprintf(name, sizeof name, "/OPS/mo/c%06d.smil", c);
        parseBare(folder + name);
    }
}

// Its limit: libxml2's bare parse of the files that this needs.
void BM_EpubBareParses(benchmark::State& state) {
    const std::string folder = book("epub-1000x200");
    for (auto _ : state) bareEpubParse(folder, 1);
}
BENCHMARK(BM_EpubBareParses)->Unit(benchmark::kMillisecond);

// What readers that parse every overlay at opening need at least: the same files and all 1,000
// overlays, bare.
void BM_EpubEveryOverlayParsed(benchmark::State& state) {
    const std::string folder = book("epub-1000x200");
    for (auto _ : state) bareEpubParse(folder, 1000);
}
BENCHMARK(BM_EpubEveryOverlayParsed)->Unit(benchmark::kMillisecond);

// Play: from the command to the media component playing (a silent sink that keeps time).
void BM_PlayToPlaying(benchmark::State& state) {
    setenv("QUILLO_AUDIO_SINK", "fakesink sync=true", 1);
    platform::GstMediaPlayer player;
    const std::string audio = book("content-5mb") + "/audio.mp3";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        player.setURL(audio);
        player.play();
        if (!runUntil([&] { return player.playState() == platform::psPlaying; }, 10000))
            state.SkipWithError("never played");
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        player.stop();
    }
}
BENCHMARK(BM_PlayToPlaying)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

// Math spoken: the helper is started by the first expression a book asks for, then kept.
std::vector<std::string> mathHelper() {
    return platform::MathSpeech::helperCommand(
        std::filesystem::read_symlink("/proc/self/exe").parent_path().string());
}

std::string expression(int n) {
    return "<math xmlns=\"http://www.w3.org/1998/Math/MathML\"><mi>x</mi><mo>=</mo><mfrac><mn>" +
           std::to_string(n) + "</mn><msqrt><mi>b</mi></msqrt></mfrac></math>";
}

// Node.js started, the engine's rules loaded, one expression spoken.
void BM_MathFirstExpression(benchmark::State& state) {
    for (auto _ : state) {
        platform::MathSpeech math(mathHelper());
        const auto start = std::chrono::steady_clock::now();
        if (!math.speak(expression(1), "en")) state.SkipWithError(math.problem().c_str());
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_MathFirstExpression)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Each expression after the first, none the same.
void BM_MathEachExpression(benchmark::State& state) {
    platform::MathSpeech math(mathHelper());
    if (!math.speak(expression(0), "en")) state.SkipWithError(math.problem().c_str());
    int n = 0;
    for (auto _ : state)
        if (!math.speak(expression(++n), "en")) state.SkipWithError(math.problem().c_str());
}
BENCHMARK(BM_MathEachExpression)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
