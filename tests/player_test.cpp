// The player's window with a fake media player and the real library: disc contents, playback
// commands, automatic advance, status text, keys, menus, volume, layout, manual and About box.
// GIO before any Qt header: Qt defines `signals` as a keyword, and GIO uses it as a name.
#include <gio/gio.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include "bookmark_export.h"
#include "bookmarks.h"
#include "choices.h"
#include "command_line.h"
#include "event_loop.h"
#include "fake_media_player.h"
#include "fake_speech_engine.h"
#include "frm_cd.h"
#include "frm_help.h"
#include "gst_media_player.h"
#include "layout.h"
#include "library_dialog.h"
#include "library_server.h"
#include "manual.h"
#include "math_speech.h"
#include "phrase_highlight.h"
#include "qtest_outcome.h"
#include "reading.h"
#include "spoken.h"
#include "text_appearance.h"
#include "text_lookup.h"
#include "twips.h"
#include "xml_loading.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLockFile>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStatusBar>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QTranslator>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace orvalle;
using quillo::test::FakeMediaPlayer;
namespace fs = std::filesystem;

namespace {

// The books lie beside the project's folder, not in it, so a checkout may be without them;
// skipWithoutBooks() tells whether they are there.
QString books() {
    return QStringLiteral(QUILLO_SOURCE_DIR "/../shared/books/daisy202/");
}
QString cdImage() {
    return QStringLiteral(QUILLO_FIXTURES_DIR "/cd/disc.cue");
}
const QString kBook = QStringLiteral("dontworrybehappy");

// A main window on the given virtual drives, with a fake media player and, when asked for, a
// fake speech engine.
struct Window {
    // The drives are handed over through an environment variable, which has to be set before the
    // FrmCD is built. The raw pointers to the fakes are taken before the unique_ptrs are moved
    // into the window: from then on the window owns them, and `player` and `speech` are good for
    // as long as `frm` lives. Without `withSpeech` the window is given a null engine and `speech`
    // stays null.
    explicit Window(const QString& drives, FrmCD::Options options = {}, bool withSpeech = false) {
        qputenv("QUILLO_CD_DRIVES", drives.toUtf8());
        // Bookmarks of this window's own, unless the test names a file.
        if (options.bookmarksFile.isEmpty())
            options.bookmarksFile = data.filePath("bookmarks.json");
        if (options.choicesFile.isEmpty()) options.choicesFile = data.filePath("choices.json");
        auto fake = std::make_unique<FakeMediaPlayer>();
        player = fake.get();
        std::unique_ptr<quillo::test::FakeSpeechEngine> voice;
        if (withSpeech) {
            voice = std::make_unique<quillo::test::FakeSpeechEngine>();
            speech = voice.get();
        }
        frm = std::make_unique<FrmCD>(std::move(fake), options, std::move(voice));
        frm->show();
    }
    // Waits for the first GotCD to be handled.
    bool loaded() {
        // Runs the event loop until the list has an entry, for five seconds at most. A drive
        // without a disc satisfies it too, since the window then shows one entry that says so.
        // With no drive at all the list stays empty, and this would return false after the full
        // wait.
        return QTest::qWaitFor([this] { return frm->lstTracks()->count() > 0; }, 5000);
    }
    // Loaded, and the active window, as keys need.
    bool ready() {
        if (!loaded()) return false;
        frm->activateWindow();
        return QTest::qWaitForWindowActive(frm.get());
    }
    // Declared before `frm` on purpose of order: members are destroyed last to first, so the
    // window goes while the folder holding its bookmarks and choices still exists.
    QTemporaryDir data;
    std::unique_ptr<FrmCD> frm;
    FakeMediaPlayer* player;
    quillo::test::FakeSpeechEngine* speech = nullptr;
};

// The player's calls, "url:<location>" shortened to "url" and "clip:<path>@..." to the file's
// name, joined by commas.
QString callNames(const FakeMediaPlayer& player) {
    // Gives a test one short string to compare. "clip:/tmp/x/a.mp3@0-3000" becomes
    // "clip:a.mp3@0-3000", by keeping what follows the last slash, and any "url:" call becomes
    // "url"; a test that cares about the location asks the player for its URL. The rfind with
    // position 0 tests for a prefix.
    QStringList calls;
    for (const std::string& call : player.calls) {
        if (call.rfind("url:", 0) == 0)
            calls << "url";
        else if (call.rfind("clip:", 0) == 0)
            calls << "clip:" + QString::fromStdString(call.substr(call.rfind('/') + 1));
        else
            calls << QString::fromStdString(call);
    }
    return calls.join(',');
}

// Answers each message box as it shows: with `button` when the box has it, else with its
// default; the titles of the boxes answered, in order.
struct BoxAnswers {
    // A message box shown with exec() holds up the code that opened it, so the test cannot press
    // its button from the outside. The timer goes on firing in the box's own event loop and does
    // it from there. The connection has no context object, but it ends with the timer, which is a
    // member, so `this` is not used after the struct is gone.
    explicit BoxAnswers(QMessageBox::StandardButton button) {
        QObject::connect(&timer, &QTimer::timeout, [this, button] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (box == nullptr || !box->isVisible()) continue;
                titles << box->windowTitle();
                QAbstractButton* chosen = box->button(button);
                (chosen != nullptr ? chosen : box->defaultButton())->click();
            }
        });
        timer.start(20);
    }
    QTimer timer;
    QStringList titles;
};

// A book of four sections: One (0-1 s of a.mp3), Two (1-1.5 s and 1.5-2.5 s, two phrases),
// Three (2.5-3 s), Four (b.mp3 from its start to its end). Only the text is written: the fake
// player plays nothing.
// An EPUB of two chapters read through their overlays (each a phrase of `a.mp3`, chapter one's
// body `chapterOne` and its phrase `p1`) and notes read only when gone to (linear="no"), which
// the contents do not name: "One", "Two", then "Notes" at the end of the list.
void writeLinkedBook(const QString& folder, const std::string& chapterOne) {
    // Lays the book out so that its spine (c1, n, c2) differs from its list (One, Two, Notes). The
    // overlays share out a.mp3 in pieces of two seconds: chapter one 0-2, chapter two 2-4, and the
    // notes 4-6 for the heading and 6-8 for the note itself. The caller's `chapterOne` must hold
    // an element with id `p1`, since the overlay of c1 points at it.
    const QDir root(folder);
    root.mkpath("META-INF");
    QFile::copy(QStringLiteral(QUILLO_FIXTURES_DIR "/tones/mp3-files/a.mp3"),
                root.filePath("a.mp3"));
    const auto write = [&](const char* name, const std::string& text) {
        std::ofstream(root.filePath(name).toStdString()) << text;
    };
    const auto xhtml = [](const std::string& body) {
        return "<html xmlns='http://www.w3.org/1999/xhtml' "
               "xmlns:epub='http://www.idpf.org/2007/ops'><body>" +
               body + "</body></html>";
    };
    // One phrase: the text it belongs to, and two seconds of a.mp3 from `at`.
    // overlay("c2.xhtml#p2", 2) gives a clip from 2s to 4s.
    const auto overlay = [](const std::string& text, int at) {
        return "<smil xmlns='http://www.w3.org/ns/SMIL' version='3.0'><body><par><text src='" +
               text + "'/><audio src='a.mp3' clipBegin='" + std::to_string(at) + "s' clipEnd='" +
               std::to_string(at + 2) + "s'/></par></body></smil>";
    };
    write("mimetype", "application/epub+zip");
    write("META-INF/container.xml",
          "<container xmlns='urn:oasis:names:tc:opendocument:xmlns:container'><rootfiles>"
          "<rootfile full-path='book.opf'/></rootfiles></container>");
    std::string manifest =
        "<item id='nav' href='nav.xhtml' media-type='application/xhtml+xml' properties='nav'/>";
    // Each id gives two manifest items that refer to each other: for "c1", the page c1.xhtml with
    // media-overlay "mc1", and the item "mc1" that is c1.smil. An overlay that the page did not
    // name in this way would not be tied to it.
    for (const char* id : {"c1", "c2", "n"})
        manifest += std::string("<item id='") + id + "' href='" + id +
                    ".xhtml' media-type='application/xhtml+xml' media-overlay='m" + id +
                    "'/><item id='m" + id + "' href='" + id +
                    ".smil' media-type='application/smil+xml'/>";
    write("book.opf",
          "<package xmlns='http://www.idpf.org/2007/opf' version='3.0' unique-identifier='u'>"
          "<metadata xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:identifier "
          "id='u'>linked</dc:identifier>"
          "<dc:title>Linked</dc:title></metadata><manifest>" +
              manifest +
              "</manifest><spine><itemref idref='c1'/><itemref idref='n' linear='no'/>"
              "<itemref idref='c2'/></spine></package>");
    write("nav.xhtml",
          "<html xmlns='http://www.w3.org/1999/xhtml' "
          "xmlns:epub='http://www.idpf.org/2007/ops'><body>"
          "<nav epub:type='toc'><ol><li><a href='c1.xhtml'>One</a></li><li><a "
          "href='c2.xhtml'>Two</a>"
          "</li></ol></nav></body></html>");
    write("c1.xhtml", xhtml(chapterOne));
    write("c2.xhtml", xhtml("<p id='p2'>Chapter two.</p>"));
    write("n.xhtml", xhtml("<h1 id='n0'>Notes</h1><p id='n1'>The note.</p>"));
    write("c1.smil", overlay("c1.xhtml#p1", 0));
    write("c2.smil", overlay("c2.xhtml#p2", 2));
    // The notes need two phrases where overlay() writes one, so the second par is put in just
    // before the closing body tag. Its target n1 is the place the links in chapter one lead to.
    std::string notes = overlay("n.xhtml#n0", 4);
    notes.insert(notes.find("</body>"),
                 "<par><text src='n.xhtml#n1'/><audio src='a.mp3' clipBegin='6s' "
                 "clipEnd='8s'/></par>");
    write("n.smil", notes);
}

// Five phrases for four headings: p3 has no entry in ncc.html, so it belongs to the section begun
// by p2. The clips of p1 to p4 join up without a gap from 0 to 3 s of a.mp3, which is what lets
// sections One to Three be played as one stream. p5 gives no times, so it stands for b.mp3 from
// start to end.
void writeToneBookText(const QString& folder) {
    auto write = [&](const char* name, const std::string& text) {
        std::ofstream(QDir(folder).filePath(name).toStdString()) << text;
    };
    write("ncc.html",
          "<html><head><title>Tones</title></head><body><h1><a href='s.smil#p1'>One</a></h1>"
          "<h1><a href='s.smil#p2'>Two</a></h1><h1><a href='s.smil#p4'>Three</a></h1>"
          "<h1><a href='s.smil#p5'>Four</a></h1></body></html>");
    write("s.smil",
          "<smil><body><seq>"
          "<par id='p1'><text src='t.html#t1'/><audio src='a.mp3' clip-begin='npt=0s' "
          "clip-end='npt=1s'/></par>"
          "<par id='p2'><text src='t.html#t2'/><audio src='a.mp3' clip-begin='npt=1s' "
          "clip-end='npt=1.5s'/></par>"
          "<par id='p3'><text src='t.html#t3'/><audio src='a.mp3' clip-begin='npt=1.5s' "
          "clip-end='npt=2.5s'/></par>"
          "<par id='p4'><text src='t.html#t4'/><audio src='a.mp3' clip-begin='npt=2.5s' "
          "clip-end='npt=3s'/></par>"
          "<par id='p5'><text src='t.html#t5'/><audio src='b.mp3'/></par>"
          "</seq></body></smil>");
    write("t.html",
          "<html><body><p id='t1'>First</p><p id='t2'>Second</p><p id='t3'>Second again</p>"
          "<p id='t4'>Third</p><p id='t5'>Fourth</p></body></html>");
}

// A book of eight one-second sections of a.mp3 with headings of levels 1, 2 and 4 and pages
// "xii", "7" (twice) and "A-3"; it names itself and its playing time (8 s).
void writeStructuredBook(const QString& folder) {
    // Entry n of the list leads to phrase p(n), which is the second from n-1 to n of a.mp3 with
    // the text "Text n". A row of the list counts from 0, so row 4, "Aside", starts at 4 s. Tests
    // rely on this to turn positions into rows.
    auto write = [&](const char* name, const std::string& text) {
        std::ofstream(QDir(folder).filePath(name).toStdString()) << text;
    };
    const char* entries[] = {"<h1><a href='s.smil#p1'>Part One</a></h1>",
                             "<span class='page-front'><a href='s.smil#p2'>xii</a></span>",
                             "<h2><a href='s.smil#p3'>Chapter 1</a></h2>",
                             "<span class='page-normal'><a href='s.smil#p4'>7</a></span>",
                             "<h4><a href='s.smil#p5'>Aside</a></h4>",
                             "<span class='page-normal'><a href='s.smil#p6'>7</a></span>",
                             "<h1><a href='s.smil#p7'>Part Two</a></h1>",
                             "<span class='page-special'><a href='s.smil#p8'>A-3</a></span>"};
    std::string ncc =
        "<html><head><title>Structured</title><meta name='dc:identifier' "
        "content='urn:test:structured'>"
        "<meta name='ncc:totalTime' content='0:00:08'></head><body>";
    std::string smil = "<smil><body><seq>";
    std::string text = "<html><body>";
    for (int n = 1; n <= 8; ++n) {
        ncc += entries[n - 1];
        smil += "<par id='p" + std::to_string(n) + "'><text src='t.html#t" + std::to_string(n) +
                "'/><audio src='a.mp3' clip-begin='npt=" + std::to_string(n - 1) +
                "s' clip-end='npt=" + std::to_string(n) + "s'/></par>";
        text += "<p id='t" + std::to_string(n) + "'>Text " + std::to_string(n) + "</p>";
    }
    write("ncc.html", ncc + "</body></html>");
    write("s.smil", smil + "</seq></body></smil>");
    write("t.html", text + "</body></html>");
}

// A book of one section "One" whose phrases are `elements` of t.html, each a second of a.mp3,
// the phrase with id "t<n>" the n-th (counted from 0).
void writeOneSectionBook(const QString& folder, const char* title,
                         const std::vector<std::string>& elements) {
    // The ids count from 0 and so does the time: element n is read from second n to n+1. The
    // elements are written one after another as they stand, so a list may open in one element and
    // close in another, as the caller's markup needs. Only p0 has a heading, which makes the rest
    // phrases of that one section.
    std::string smil = "<smil><body><seq>", html = "<html><body>";
    for (std::size_t n = 0; n < elements.size(); ++n) {
        const std::string id = std::to_string(n);
        smil += "<par id='p" + id + "'><text src='t.html#t" + id +
                "'/><audio src='a.mp3' clip-begin='npt=" + id +
                "s' clip-end='npt=" + std::to_string(n + 1) + "s'/></par>";
        html += elements[n];
    }
    std::ofstream(QDir(folder).filePath("ncc.html").toStdString())
        << "<html><head><title>" << title
        << "</title></head><body><h1><a href='s.smil#p0'>One</a></h1></body></html>";
    std::ofstream(QDir(folder).filePath("s.smil").toStdString()) << smil << "</seq></body></smil>";
    std::ofstream(QDir(folder).filePath("t.html").toStdString()) << html << "</body></html>";
}

// A book whose sections are read by speech, recording or both: One (two phrases of text
// alone), Two (a recording of a.mp3 0-1 s), Three (text alone, an empty phrase and a phrase with
// control characters); it says it is in French. With `navigationOnly`, a navigation file alone.
// An EPUB's container in `folder`, naming the package b.opf; the writer of its other files.
std::function<void(const char*, const std::string&)> writeEpub(const QString& folder) {
    // The folder is captured by value because the writer is returned and used after this function
    // has ended. The package file b.opf is not written here: the container names it, and the
    // caller has to supply it before a window opens the folder.
    auto write = [folder](const char* name, const std::string& text) {
        std::ofstream(QDir(folder).filePath(name).toStdString()) << text;
    };
    QDir(folder).mkpath(QStringLiteral("META-INF"));
    write("mimetype", "application/epub+zip");
    write("META-INF/container.xml",
          "<container><rootfiles><rootfile full-path='b.opf'/></rootfiles></container>");
    return write;
}

// The headings point at p1, p3 and p4, so p2 falls to section One and p5 to Three. The element t4
// is empty on purpose, as is the tab inside t5; the first must be passed over and the second must
// reach the voice as a space.
void writeSpokenBook(const QString& folder, bool navigationOnly = false) {
    auto write = [&](const char* name, const std::string& text) {
        std::ofstream(QDir(folder).filePath(name).toStdString()) << text;
    };
    write("ncc.html",
          "<html><head><title>Spoken</title><meta name='dc:language' content='fr'></head><body>"
          "<h1><a href='s.smil#p1'>One</a></h1><h1><a href='s.smil#p3'>Two</a></h1>"
          "<h2><a href='s.smil#p4'>Three</a></h2></body></html>");
    // Stops after ncc.html, so its links lead to a SMIL file that is not there and the headings
    // are the words left to read.
    if (navigationOnly) return;
    write("s.smil",
          "<smil><body><seq>"
          "<par id='p1'><text src='t.html#t1'/></par><par id='p2'><text src='t.html#t2'/></par>"
          "<par id='p3'><text src='t.html#t3'/><audio src='a.mp3' clip-begin='npt=0s' "
          "clip-end='npt=1s'/></par>"
          "<par id='p4'><text src='t.html#t4'/></par><par id='p5'><text src='t.html#t5'/></par>"
          "</seq></body></smil>");
    write("t.html",
          "<html><body><p id='t1'>First words.</p><p id='t2'>Second &amp; <em>last</em>.</p>"
          "<p id='t3'>Recorded.</p><p id='t4'></p><p id='t5'>Tab\there.</p></body></html>");
}

// What `write` answers while no file can grow past `bytes`, as on a full disc.
bool withFilesCutAt(rlim_t bytes, const std::function<bool()>& write) {
    // A write past RLIMIT_FSIZE also raises SIGXFSZ, which by default ends the process. With the
    // signal ignored the write fails with an error, which is what a full disc looks like to the
    // code under test.
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit limit{}, kept{};
    getrlimit(RLIMIT_FSIZE, &kept);
    // The hard limit is kept as it was and just the soft one lowered, since a process without
    // privileges could not raise a lowered hard limit again. Limit and signal action hold for the
    // whole process, so both are put back before the answer is returned. `write` should do nothing
    // but the write under test.
    limit = kept;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
    const bool written = write();
    setrlimit(RLIMIT_FSIZE, &kept);
    sigaction(SIGXFSZ, &old, nullptr);
    return written;
}

// On a developer's machine a missing folder means a skipped test. Where the variable CI is set, it
// ends the program through qFatal, so that a build there cannot pass with these tests silently
// left out.
bool skipWithoutBooks() {
    if (QFileInfo::exists(books())) return false;
    if (qEnvironmentVariableIsSet("CI")) qFatal("books missing: ../shared/books");
    return true;
}

// A content file in `folder` holding `body`: DTBook as it is (it starts with "<dtbook"), else in
// an XHTML document whose html element says `attributes`; its path.
QString writeContentFile(const QTemporaryDir& folder, const QByteArray& body,
                         const char* attributes) {
    // The first characters of the body decide the format, and with it the file's extension. For
    // DTBook the `attributes` go unused, since the body brings its own root element; for XHTML
    // they are the place for a language or a namespace that the body relies on.
    const bool dtbook = body.startsWith("<dtbook");
    const QString path = folder.filePath(dtbook ? "book.xml" : "book.xhtml");
    std::ofstream file(path.toStdString(), std::ios::binary);
    file << "<?xml version='1.0' encoding='utf-8'?>";
    if (dtbook)
        file << body.toStdString();
    else
        file << "<html xmlns='http://www.w3.org/1999/xhtml' " << attributes << "><body>"
             << body.toStdString() << "</body></html>";
    return path;
}

}  // namespace

class PlayerTest : public QObject {
    Q_OBJECT

  private slots:
    // QtTest runs this once before the first test. The settings backend has to be chosen here,
    // because GIO reads the variable when settings are first used; set later, it would not keep
    // the tests away from the desktop's real settings. English is installed although it is the
    // source language, because texts with a count need its plural forms.
    void initTestCase() {
        waitAtExitForQtThreads();  // QtTest's watchdog thread
        // The desktop's settings as this process alone sees them: set by the tests, stored nowhere.
        qputenv("GSETTINGS_BACKEND", "memory");
        // English, as the program loads it: the plural forms of texts written once with a count.
        QVERIFY(installTranslations(translationFolders(QCoreApplication::applicationDirPath()),
                                    QLocale(QLocale::English)));
    }

    // Columns of the four discs. The window's caption, the number of entries, the first entry and
    // the state of the buttons are what tells them apart. "No disc" still has one entry: the
    // message takes the place of a track, with the buttons disabled.
    void gotCD_data() {
        QTest::addColumn<QString>("drive");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("entries");
        QTest::addColumn<QString>("first");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("book") << books() + kBook << "Don't Worry, Be Happy Lyrics - Orvalle Daisy"
                              << 9 << "Don't Worry, Be Happy" << true;
        QTest::newRow("audio CD") << cdImage() << "Audio CD - Orvalle CD Player" << 3 << "Track 1"
                                  << true;
        QTest::newRow("audio CD with titles")
            << QStringLiteral(QUILLO_FIXTURES_DIR "/cd/titled.cue")
            << "Café Tones - Orvalle CD Player" << 3 << "Low – two hundred and twenty" << true;
        QTest::newRow("no disc") << QDir::tempPath() << "Orvalle Daisy and CD Player" << 1
                                 << "No audio or Daisy available. Try another CD." << false;
    }
    void gotCD() {
        if (skipWithoutBooks()) QSKIP("the shared books are not beside the project");
        QFETCH(QString, drive);
        QTemporaryDir empty;
        // The system's temporary folder serves as the marker of the "no disc" row. It may hold
        // other things while the tests run, so the window gets a fresh, empty folder in its place.
        Window w(drive == QDir::tempPath() ? empty.path() : drive);
        QVERIFY(w.loaded());
        QFETCH(QString, caption);
        QFETCH(int, entries);
        QFETCH(QString, first);
        QFETCH(bool, enabled);
        QCOMPARE(w.frm->windowTitle(), caption);
        QCOMPARE(w.frm->lstTracks()->count(), entries);
        QCOMPARE(w.frm->lstTracks()->item(0)->text(), first);
        QCOMPARE(w.frm->lstTracks()->currentRow(), -1);
        // Each button has a menu entry named after it: "cmdPlay" without its first three letters
        // is "Play", which makes "mnuControlsPlay". The two must be enabled and disabled together,
        // or a command refused by the button could still be run from the menu.
        for (QPushButton* b : {w.frm->controls().cmdPlay(), w.frm->controls().cmdStop(),
                               w.frm->controls().cmdPrevious(), w.frm->controls().cmdNext(),
                               w.frm->controls().cmdPause()}) {
            QCOMPARE(b->isEnabled(), enabled);
            QCOMPARE(w.frm->menuAction("mnuControls" + b->objectName().mid(3))->isEnabled(),
                     enabled);
        }
    }

    void aCdsTracksAreNamedAsItNamesThem() {
        // Its own names where it has them, the performer of a track not the disc's, else the
        // track's number.
        Window w(QStringLiteral(QUILLO_FIXTURES_DIR "/cd/titled.cue"));
        // The sheet names tracks one and two and leaves the third without a title, hence "Track
        // 3". The guest is added to the entry of track two, while the disc's own performer is not
        // repeated on the others; it is kept as the author.
        QVERIFY(w.loaded());
        QStringList entries;
        for (int i = 0; i < w.frm->lstTracks()->count(); ++i)
            entries << w.frm->lstTracks()->item(i)->text();
        QCOMPARE(entries,
                 (QStringList{"Low – two hundred and twenty", "Middle - A Guest", "Track 3"}));
        QCOMPARE(w.frm->session().book().authors, std::vector<std::string>{"The Sines"});
        w.frm->Play();
        QCOMPARE(w.frm->statusText(), QStringLiteral("Playing - Low – two hundred and twenty"));
        QCOMPARE(Spoken::contents(w.frm->session().book()),
                 QStringLiteral("Café Tones, an audio CD, 3 tracks."));
    }

    void machineWithoutDriveKeepsItsLoadState() {
        // The braces matter: with round brackets the line would declare a function. loaded()
        // cannot be used here, since it waits for an entry and none is to come. A fixed wait gives
        // a disc report the time to arrive instead, and then the window must look as it was built,
        // with Play disabled and Next enabled.
        Window w{QString()};
        QTest::qWait(300);
        QCOMPARE(w.frm->windowTitle(), QStringLiteral("Orvalle Daisy and Audio CD Player"));
        QCOMPARE(w.frm->lstTracks()->count(), 0);
        QVERIFY(!w.frm->controls().cmdPlay()->isEnabled());
        QVERIFY(w.frm->controls().cmdNext()->isEnabled());
        QVERIFY(w.frm->menuAction("mnuControlsPlay")->isEnabled());
    }

    void playWithNoSelectionPlaysTheFirstSectionAndShowsItsText() {
        if (skipWithoutBooks()) QSKIP("no books");
        Window w(books() + kBook);
        QVERIFY(w.loaded());
        // Nothing is selected, so Play has to choose the first row itself. The single call is
        // compared by its end, as the folder before it depends on where the books lie.
        w.frm->Play();
        QCOMPARE(w.frm->lstTracks()->currentRow(), 0);
        // The section's clips, from its first par on: the book's first par repeats the title's
        // clip (0 to 2.658 s), so the stream starts there and stops where the clips stop
        // following each other.
        QCOMPARE(w.player->calls.size(), size_t(1));
        QVERIFY2(QString::fromStdString(w.player->calls[0])
                     .endsWith("/dontworrybehappy/speechgen0001.mp3@0-2658"),
                 w.player->calls[0].c_str());
        // The text pane holds the whole section, its first phrase highlighted.
        QVERIFY(
            w.frm->txtText()->toPlainText().startsWith(QStringLiteral("Don't Worry, Be Happy\n")));
        QCOMPARE(w.frm->txtText()->extraSelections().size(), 1);
        QCOMPARE(w.frm->txtText()->extraSelections()[0].cursor.selectedText(),
                 QStringLiteral("Don't Worry, Be Happy"));
        QCOMPARE(w.frm->statusText(), QStringLiteral("Playing - Don't Worry, Be Happy"));
    }

    void readingFollowsTheBookClipByClip() {
        // Sections One to Three are one stream of a.mp3 (their clips follow each other), Four is
        // in b.mp3; Two has two phrases.
        QTemporaryDir disc;
        // The expected call for section One is "a.mp3@0-3000", not 0-1000: the stream runs on over
        // the clips that follow each other, so there is no break in the sound between One, Two and
        // Three.
        writeToneBookText(disc.path());
        Window w(disc.path());
        QVERIFY(w.loaded());
        w.frm->lstTracks()->setCurrentRow(0);
        w.frm->Play();
        QCOMPARE(callNames(*w.player), QStringLiteral("clip:a.mp3@0-3000"));
        QCOMPARE(w.frm->statusText(), QStringLiteral("Playing - One"));
        QCOMPARE(w.frm->txtText()->toPlainText(), QStringLiteral("First"));

        // The list, the status and the text follow where playback is.
        w.player->setPosition(1.2);
        QTRY_COMPARE(w.frm->lstTracks()->currentRow(), 1);
        QCOMPARE(w.frm->statusText(), QStringLiteral("Playing - Two"));
        QCOMPARE(w.frm->txtText()->toPlainText(), QStringLiteral("Second\nSecond again"));
        QCOMPARE(w.frm->txtText()->extraSelections()[0].cursor.selectedText(),
                 QStringLiteral("Second"));
        w.player->setPosition(1.7);
        QTRY_COMPARE(w.frm->txtText()->extraSelections()[0].cursor.selectedText(),
                     QStringLiteral("Second again"));

        // Paused and resumed in place; stopped, then played: the current section from its start.
        w.player->calls.clear();
        w.frm->PauseResume();
        w.frm->PauseResume();
        QCOMPARE(callNames(*w.player), QStringLiteral("pause,play"));
        w.frm->Stop();
        w.frm->Play();
        QCOMPARE(w.frm->lstTracks()->currentRow(), 1);
        QCOMPARE(w.player->calls.back(), std::string("clip:") +
                                             QDir(disc.path()).filePath("a.mp3").toStdString() +
                                             "@1000-3000");

        // The stream ends: the reading goes on in the next file, then the book ends.
        w.player->setPosition(3.0);
        w.player->calls.clear();
        w.player->end();
        QVERIFY2(w.player->calls.empty(), "never from inside the player's notification");
        QTRY_COMPARE(callNames(*w.player), QStringLiteral("clip:b.mp3@0-end"));
        QCOMPARE(w.frm->lstTracks()->currentRow(), 3);
        QCOMPARE(w.frm->statusText(), QStringLiteral("Playing - Four"));
        w.player->end();
        QTRY_COMPARE(w.frm->lstTracks()->currentRow(), 0);
        QCOMPARE(w.frm->statusText(), QStringLiteral("Finished - Four"));
        QCOMPARE(w.frm->session().reading().state(), Reading::State::Stopped);
    }

    void aSectionWithUnreadableTimesSaysSoAndPlaysTheRest() {
        QTemporaryDir disc;
        // The first phrase's clip-begin is the word "soon", which is no time. Its audio is left
        // out, and the section begins with the second clip at 1000 ms; the status adds that part
        // of the audio is missing, so that the listener does not take the gap for the book's own.
        auto write = [&](const char* name, const std::string& text) {
            std::ofstream(disc.filePath(name).toStdString()) << text;
        };
        write("ncc.html",
              "<html><head><title>T</title></head><body><h1><a "
              "href='s.smil#p1'>One</a></h1></body></html>");
        write("s.smil",
              "<smil><body><seq><par id='p1'><text src='t.html#a'/><audio src='a.mp3' "
              "clip-begin='soon' "
              "clip-end='npt=1s'/></par><par id='p2'><text src='t.html#b'/><audio src='a.mp3' "
              "clip-begin='npt=1s' clip-end='npt=2s'/></par></seq></body></smil>");
        Window w(disc.path());
        QVERIFY(w.loaded());
        w.frm->Play();
        QCOMPARE(callNames(*w.player), QStringLiteral("clip:a.mp3@1000-2000"));
        QCOMPARE(w.frm->statusText(),
                 QStringLiteral("Playing - One (some of its audio cannot be read)"));
    }

    void aStreamThatCannotBePlayedIsSaidAndTheReadingGoesOn() {
        QTemporaryDir disc;
        writeToneBookText(disc.path());
        Window w(disc.path());
        QVERIFY(w.loaded());
        w.frm->lstTracks()->setCurrentRow(2);
        w.frm->Play();
        QCOMPARE(callNames(*w.player), QStringLiteral("clip:a.mp3@2500-3000"));
        // a.mp3 turns out to be missing: the player says so, and Four is read next.
        w.player->calls.clear();
        w.player->report(quillo::platform::psStopped, "Error: Resource not found.");
        QCOMPARE(w.frm->statusText(), QStringLiteral("Error: Resource not found. - Three"));
        QTRY_COMPARE(callNames(*w.player), QStringLiteral("clip:b.mp3@0-end"));
        QCOMPARE(w.frm->statusText(), QStringLiteral("Playing - Four"));
    }

    void readingKeepsTheCaretOfAReaderInTheText() {
        QTemporaryDir disc;
        writeToneBookText(disc.path());
        Window w(disc.path());
        QVERIFY(w.loaded());
        // A caret put at the end by the reader must stay there while the highlight moves from
        // "Second" to "Second again". The highlight is therefore compared through the extra
        // selections, which are separate from the text cursor; moving the cursor to show the
        // phrase would take the reader's place away.
        w.frm->lstTracks()->setCurrentRow(1);
        w.frm->Play();
        w.frm->activateWindow();
        w.frm->txtText()->setFocus();
        QTRY_VERIFY(w.frm->txtText()->hasFocus());
        QTextCursor caret = w.frm->txtText()->textCursor();
        caret.movePosition(QTextCursor::End);
        w.frm->txtText()->setTextCursor(caret);
        const int position = w.frm->txtText()->textCursor().position();
        w.player->setPosition(1.7);
        QTRY_COMPARE(w.frm->txtText()->extraSelections()[0].cursor.selectedText(),
                     QStringLiteral("Second again"));
        QVERIFY(w.frm->txtText()->hasFocus());
        QCOMPARE(w.frm->txtText()->textCursor().position(), position);
    }

    void nextOnTheLastAndPreviousOnTheFirstDoNothing() {
        // The image has three tracks. At row 2 Next makes no call at all, not even "stop", so a
        // track that plays is not cut off; the same holds for Previous at row 0.
        Window w(cdImage());
        QVERIFY(w.loaded());
        w.frm->lstTracks()->setCurrentRow(2);
        w.frm->Next();
        QVERIFY(w.player->calls.empty());
        w.frm->lstTracks()->setCurrentRow(0);
        w.frm->Previous();
        QVERIFY(w.player->calls.empty());
        // From row 0 to row 1: the old track is stopped first, then the location "#2" is given.
        // Rows count from 0 and tracks from 1, hence the difference.
        w.frm->Next();
        QCOMPARE(w.frm->lstTracks()->currentRow(), 1);
        QCOMPARE(w.player->calls.front(), std::string("stop"));
        QCOMPARE(w.player->URL(), QStringLiteral("cdda://%1#2").arg(cdImage()).toStdString());
        w.frm->Previous();
        QCOMPARE(w.frm->lstTracks()->currentRow(), 0);
    }

    void pauseAndResume() {
        // The count of "play" is two because going on after a pause is a "play" to the player,
        // without a new URL.
        Window w(cdImage());
        QVERIFY(w.loaded());
        w.frm->Play();
        w.frm->PauseResume();
        QCOMPARE(w.player->status(), std::string("Paused"));
        QCOMPARE(w.frm->statusText(), QStringLiteral("Paused - Track 1"));
        w.frm->PauseResume();
        QCOMPARE(w.player->status(), std::string("Playing"));
        QCOMPARE(w.player->count("pause"), 1);
        QCOMPARE(w.player->count("play"), 2);
    }

    void endOfAnEntryStartsTheNextAfterADelay() {
        Window w(cdImage());
        QVERIFY(w.loaded());
        // When track 2 ends, the list moves on at once but the status still names the track that
        // has finished. The next one is started by the delayedPlay() timer, after end() has
        // returned, and until it fires the player has received nothing.
        w.frm->lstTracks()->setCurrentRow(1);
        w.frm->Play();
        w.player->calls.clear();
        w.player->end();
        QCOMPARE(w.frm->lstTracks()->currentRow(), 2);
        QCOMPARE(w.frm->statusText(),
                 QStringLiteral("Finished - Track 2"));  // the entry that finished
        QVERIFY2(w.player->calls.empty(), "never from inside the player's notification");
        QVERIFY(w.frm->session().delayedPlay().isActive());
        QTRY_COMPARE(w.player->count("play"), 1);
        QCOMPARE(w.player->URL(), QStringLiteral("cdda://%1#3").arg(cdImage()).toStdString());
        QCOMPARE(w.frm->statusText(), QStringLiteral("Playing - Track 3"));
    }

    void endOfTheLastEntryReturnsToTheFirstAndStops() {
        Window w(cdImage());
        QVERIFY(w.loaded());
        // Row 2 is the last. The list returns to the start, ready for another Play, but no timer
        // may start it: the wait gives a wrongly planned start time to show up in the calls.
        w.frm->lstTracks()->setCurrentRow(2);
        w.frm->Play();
        w.player->calls.clear();
        w.player->end();
        QCOMPARE(w.frm->lstTracks()->currentRow(), 0);
        QTest::qWait(150);
        QVERIFY(w.player->calls.empty());
    }

    void cdTrackPlaysItsLocationAndEmptiesTheText() {
        Window w(cdImage());
        QVERIFY(w.loaded());
        // Text left in the pane must not be taken for that of the track, so some is put there
        // beforehand to see it go. The URL is set before "play"; calls[0] holds it with the fake's
        // "url:" in front.
        w.frm->txtText()->setPlainText("old text");
        w.frm->lstTracks()->setCurrentRow(1);
        w.frm->Play();
        QCOMPARE(w.player->calls[0],
                 "url:" + QStringLiteral("cdda://%1#2").arg(cdImage()).toStdString());
        QCOMPARE(w.frm->txtText()->toPlainText(), QString());
        QCOMPARE(w.frm->statusText(), QStringLiteral("Playing - Track 2"));
    }

    void eachMenusAccessKeysAreItsOwn() {
        // Two entries with one access key in a menu: the key lands on the first only.
        Window w(cdImage());
        QVERIFY(w.loaded());
        // The part of the text before the tab is the entry's name, what follows is its key hint.
        // The letter after the ampersand is the access key, compared in lower case since Alt and a
        // letter make no difference of case. Hidden entries are left out, as they do not compete
        // for a key.
        for (QMenu* menu : w.frm->findChildren<QMenu*>()) {
            QMap<QChar, QString> keys;
            for (QAction* action : menu->actions()) {
                const QString text = action->text().section(QLatin1Char('\t'), 0, 0);
                const qsizetype amp = text.indexOf(QLatin1Char('&'));
                if (amp < 0 || amp + 1 >= text.size() || !action->isVisible()) continue;
                const QChar key = text.at(amp + 1).toLower();
                QVERIFY2(!keys.contains(key),
                         qPrintable(menu->objectName() + ": " + keys[key] + " and " + text));
                keys.insert(key, text);
            }
        }
    }

    // "stop,url,play" is a move to another track, "url,play" a plain start and an empty string no
    // command at all. Keys and modifiers travel as int, so that the columns need no types of their
    // own. "Ctrl+Right on the last entry" must leave the list's row alone too: the key is used up
    // by the window even when it has nowhere to go.
    void keys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("startRow");
        QTest::addColumn<QString>("expectedCalls");
        QTest::addColumn<int>("expectedRow");
        QTest::newRow("Ctrl+Right")
            << int(Qt::Key_Right) << int(Qt::ControlModifier) << 0 << "stop,url,play" << 1;
        QTest::newRow("Ctrl+Shift+Right")
            << int(Qt::Key_Right) << int(Qt::ControlModifier | Qt::ShiftModifier) << 0
            << "stop,url,play" << 1;
        QTest::newRow("Ctrl+Right on the last entry is consumed")
            << int(Qt::Key_Right) << int(Qt::ControlModifier) << 2 << "" << 2;
        QTest::newRow("Ctrl+Left")
            << int(Qt::Key_Left) << int(Qt::ControlModifier) << 2 << "stop,url,play" << 1;
        QTest::newRow("Alt+Left does nothing")
            << int(Qt::Key_Left) << int(Qt::AltModifier) << 2 << "" << 2;
        QTest::newRow("Enter plays once") << int(Qt::Key_Return) << 0 << 1 << "url,play" << 1;
        QTest::newRow("Escape stops") << int(Qt::Key_Escape) << 0 << 1 << "stop" << 1;
        QTest::newRow("Space pauses") << int(Qt::Key_Space) << 0 << 1 << "pause" << 1;
    }
    void keys() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, startRow);
        QFETCH(QString, expectedCalls);
        QFETCH(int, expectedRow);
        // A fresh window for each row, with the focus on the list, since that is where the keys
        // are sent. Had both the list and the window acted on Return, the calls would read
        // "url,play,url,play" and the comparison would fail.
        Window w(cdImage());
        QVERIFY(w.loaded());
        w.frm->activateWindow();
        w.frm->lstTracks()->setFocus();
        w.frm->lstTracks()->setCurrentRow(startRow);
        QTRY_VERIFY(w.frm->lstTracks()->hasFocus());
        QTest::keyClick(w.frm->lstTracks(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(callNames(*w.player), expectedCalls);
        QCOMPARE(w.frm->lstTracks()->currentRow(), expectedRow);
    }

    // Each row starts from track 2 playing. A focused button must do its own command and nothing
    // besides: Return on Stop gives "stop" and not also the "url,play" that Return means in the
    // list.
    void focusedButtonsActAlone_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("expectedCalls");
        QTest::addColumn<int>("expectedRow");
        QTest::newRow("Enter on Stop") << "cmdStop" << int(Qt::Key_Return) << "stop" << 1;
        QTest::newRow("Enter on Next") << "cmdNext" << int(Qt::Key_Return) << "stop,url,play" << 2;
        QTest::newRow("Enter on Previous")
            << "cmdPrevious" << int(Qt::Key_Return) << "stop,url,play" << 0;
        QTest::newRow("Enter on Pause") << "cmdPause" << int(Qt::Key_Return) << "pause" << 1;
        QTest::newRow("Enter on Play plays once")
            << "cmdPlay" << int(Qt::Key_Return) << "url,play" << 1;
        QTest::newRow("Space on Pause pauses once")
            << "cmdPause" << int(Qt::Key_Space) << "pause" << 1;
        QTest::newRow("Space on Play") << "cmdPlay" << int(Qt::Key_Space) << "url,play" << 1;
        QTest::newRow("Space on Stop") << "cmdStop" << int(Qt::Key_Space) << "stop" << 1;
    }
    void focusedButtonsActAlone() {
        QFETCH(QString, button);
        QFETCH(int, key);
        QFETCH(QString, expectedCalls);
        QFETCH(int, expectedRow);
        Window w(cdImage());
        QVERIFY(w.loaded());
        w.frm->lstTracks()->setCurrentRow(1);
        // Playback is started first so that Pause and Stop have something to act on, and its calls
        // are then cleared, which leaves just what the key causes.
        w.frm->Play();
        w.player->calls.clear();
        auto* focused = w.frm->findChild<QPushButton*>(button);
        w.frm->activateWindow();
        focused->setFocus();
        QTRY_VERIFY(focused->hasFocus());
        QTest::keyClick(focused, Qt::Key(key));
        QCOMPARE(callNames(*w.player), expectedCalls);
        QCOMPARE(w.frm->lstTracks()->currentRow(), expectedRow);
    }

    void keysForTheMenuBarAreLeftToIt_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Alt, then Escape") << int(Qt::Key_Escape);
        QTest::newRow("Alt, then Return") << int(Qt::Key_Return);
        QTest::newRow("Alt, then Space") << int(Qt::Key_Space);
    }
    void keysForTheMenuBarAreLeftToIt() {
        QFETCH(int, key);
        Window w(cdImage());
        QVERIFY(w.loaded());
        w.frm->lstTracks()->setCurrentRow(1);
        w.frm->Play();
        w.player->calls.clear();
        w.frm->activateWindow();
        w.frm->lstTracks()->setFocus();
        QTRY_VERIFY(w.frm->lstTracks()->hasFocus());
        // Alt pressed and let go alone hands the keyboard to the menu bar.
        QTest::keyClick(w.frm->lstTracks(), Qt::Key_Alt);
        // Alt alone moves the focus to the menu bar, which has to be seen before the next key is
        // sent, or that key would go to the list. Escape, Return and Space are commands in the
        // window, so an empty list of calls shows that it let the menu bar have them.
        QTRY_VERIFY(qobject_cast<QMenuBar*>(QApplication::focusWidget()) != nullptr);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QCOMPARE(callNames(*w.player), QString());
        // Some of these keys may open a menu. Left open, its popup would go on taking the keyboard
        // from whatever comes after it.
        if (QWidget* menu = QApplication::activePopupWidget()) menu->close();
    }

    void statusNamesTheEntryThatPlays() {
        Window w(cdImage());
        QVERIFY(w.loaded());
        // Track 1 plays, then track 3 is chosen and played. The player's own status is "Playing"
        // both times, so the window cannot wait for a change of status to name the new track. At
        // the end the selection is back on row 0 while track 3 is stopped, and the status must
        // name what sounded, not what is selected.
        w.frm->lstTracks()->setCurrentRow(0);
        w.frm->Play();
        QCOMPARE(w.frm->statusText(), QStringLiteral("Playing - Track 1"));
        // Another entry while one plays: the player says nothing new, the window still does.
        w.frm->lstTracks()->setCurrentRow(2);
        w.frm->Play();
        QCOMPARE(w.frm->statusText(), QStringLiteral("Playing - Track 3"));
        // Moving in the list changes nothing that is said about what plays.
        w.frm->lstTracks()->setCurrentRow(0);
        w.frm->Stop();
        QCOMPARE(w.frm->statusText(), QStringLiteral("Stopped - Track 3"));
    }

    void sectionsWithoutAudioOrTitle() {
        QTemporaryDir disc;
        auto write = [&](const char* name, const std::string& text) {
            std::ofstream(disc.filePath(name).toStdString()) << text;
        };
        // Three headings: "One" with audio; an empty one whose phrase has text and no audio; and
        // one that holds nothing but white space. An empty title and a blank one are both
        // replaced, by "Untitled" and the number of the section.
        write(
            "ncc.html",
            "<html><head><title>Gaps</title></head><body><h1><a href='s.smil#p1'>One</a></h1>"
            "<h1><a href='s.smil#p2'></a></h1><h1><a href='s.smil#p3'> \n </a></h1></body></html>");
        write("s.smil",
              "<smil><body><seq><par id='p1'><text src='t.html#a'/><audio src='one.mp3'/></par>"
              "<par id='p2'><text src='t.html#b'/></par>"
              "<par id='p3'><text src='t.html#c'/><audio "
              "src='three.mp3'/></par></seq></body></smil>");
        write("t.html",
              "<html><body><p id='a'>First</p><p id='b'>Only words here</p><p "
              "id='c'>Third</p></body></html>");
        Window w(disc.path());
        QVERIFY(w.loaded());
        QStringList entries;
        for (int i = 0; i < w.frm->lstTracks()->count(); ++i)
            entries << w.frm->lstTracks()->item(i)->text();
        QCOMPARE(entries, (QStringList{"One", "Untitled 2", "Untitled 3"}));

        w.frm->Play();
        QCOMPARE(w.frm->statusText(), QStringLiteral("Playing - One"));
        w.player->calls.clear();
        // Section two has words but no recording, and this window has no voice. The first section
        // must therefore stop, the text must still be shown, and the status gives the reason for
        // the silence. The next Next leaves it again like any other section.
        w.frm->Next();
        // Nothing of the first section goes on sounding, and the reader hears why it is quiet.
        QCOMPARE(w.player->playState(), quillo::platform::psStopped);
        QCOMPARE(w.frm->statusText(), QStringLiteral("No audio - Untitled 2"));
        QCOMPARE(w.frm->txtText()->toPlainText(), QStringLiteral("Only words here"));
        QCOMPARE(w.player->count("play"), 0);
        w.frm->Next();
        QCOMPARE(w.frm->statusText(), QStringLiteral("Playing - Untitled 3"));
    }

    void aNewDiscWhilePlayingStopsTheOldOneFirst() {
        Window w(cdImage());
        QVERIFY(w.loaded());
        w.frm->lstTracks()->setCurrentRow(1);
        w.frm->Play();
        // The model announces its reset just before the entries go. The flag records whether the
        // player had been closed by that moment; checked after the call, the order of the two
        // could no longer be told. The connection is ended right away, since the lambda refers to
        // variables of this test.
        bool closedBeforeTheListWent = false;
        const QMetaObject::Connection watch =
            QObject::connect(w.frm->lstTracks()->model(), &QAbstractItemModel::modelAboutToBeReset,
                             [&] { closedBeforeTheListWent = w.player->count("close") == 1; });
        w.frm->mCDManager_GotCD();  // the disc was changed or ejected
        QObject::disconnect(watch);
        QVERIFY(closedBeforeTheListWent);
        QCOMPARE(w.player->playState(), quillo::platform::psStopped);
        QCOMPARE(w.frm->statusText(), QStringLiteral("The disc changed, so playback stopped."));

        // An entry about to start after the end of the last one does not start on the new disc.
        w.frm->lstTracks()->setCurrentRow(0);
        w.frm->Play();
        w.player->end();
        QVERIFY(w.frm->session().delayedPlay().isActive());
        w.player->calls.clear();
        w.frm->mCDManager_GotCD();
        QVERIFY(!w.frm->session().delayedPlay().isActive());
        QTest::qWait(150);
        QCOMPARE(callNames(*w.player), QString());
        QCOMPARE(w.frm->statusText(), QString());  // nothing played: nothing was stopped
    }

    void aBookChosenInADialogIsSaidOnceAndTruly() {
        // Back from the dialog, the window active: the opening and what it opened are said, and
        // no stop of nothing before them; coming back to the window later says nothing again.
        QTemporaryDir disc, chosen;
        writeToneBookText(chosen.path());
        // The window starts on an empty folder, so the book opened later is the first one it has.
        // ready() matters: announcements are tied to the window being active, as they are after a
        // dialog closes.
        Window w(disc.path());
        QVERIFY(w.ready());
        QSignalSpy heard(w.frm->announcer(), &Announcer::announced);
        w.frm->openWhenActive(chosen.path(), 200);
        QTRY_COMPARE(w.frm->windowTitle(), QStringLiteral("Tones - Orvalle Daisy"));
        QTRY_COMPARE(heard.size(), 2);
        QCOMPARE(heard.at(0).at(0).toString(),
                 "Opening " + QFileInfo(chosen.path()).fileName() + "...");
        QCOMPARE(heard.at(1).at(0).toString(), QStringLiteral("Tones, 4 sections."));
        // Another window takes the focus and gives it back. The 300 ms exceed the 200 given to
        // openWhenActive(), so a leftover wait from the opening would have run out by then and
        // said its text a second time.
        QWidget elsewhere;
        elsewhere.show();
        elsewhere.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
        w.frm->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.frm.get()));
        QTest::qWait(300);  // past the wait for a window that does not come back
        QCOMPARE(heard.size(), 2);
    }

    void statusTextsAreAnnouncedOnceAndDiscChangesAreSaid() {
        QTemporaryDir disc;
        writeToneBookText(disc.path());
        Window w(disc.path());
        QVERIFY(w.loaded());
        QSignalSpy heard(w.frm->announcer(), &Announcer::announced);
        // Collects the announcements since it was last called and empties the spy, so each
        // comparison sees one step of the test.
        auto said = [&] {
            QStringList texts;
            for (const QList<QVariant>& args : heard) texts << args.at(0).toString();
            heard.clear();
            return texts;
        };
        // Five texts come from seven steps: play, pause, resume, then the report of playing after
        // "Buffering", then stop. "Buffering" is shown in the status but not announced, and the
        // second Stop changes nothing and is silent. "Playing - Two" therefore appears twice in a
        // row, once for resuming and once for the end of the buffering.
        w.frm->lstTracks()->setCurrentRow(1);
        w.frm->Play();
        w.frm->PauseResume();
        w.frm->PauseResume();
        // A player on its way somewhere shows its status but does not interrupt the book with it.
        w.player->report(quillo::platform::psTransitioning, "Buffering");
        QCOMPARE(w.frm->statusText(), QStringLiteral("Buffering - Two"));
        w.player->report(quillo::platform::psPlaying, "Playing");
        w.frm->Stop();
        w.frm->Stop();  // nothing new: nothing said
        QCOMPARE(said(), (QStringList{"Playing - Two", "Paused - Two", "Playing - Two",
                                      "Playing - Two", "Stopped - Two"}));

        // The same disc comes back: it is said, and the reader's place in the list is kept.
        w.frm->lstTracks()->setCurrentRow(2);
        w.frm->mCDManager_GotCD();
        QCOMPARE(said(), QStringList{"Tones, 4 sections."});
        QCOMPARE(w.frm->lstTracks()->currentRow(), 2);
        QCOMPARE(w.frm->statusText(), QString());

        // Changed while it played: why it stopped, then what is in the drive, in one announcement.
        w.frm->Play();
        said();
        w.frm->mCDManager_GotCD();
        QCOMPARE(said(), QStringList{"The disc changed, so playback stopped. Tones, 4 sections."});
        QCOMPARE(w.frm->statusText(), QStringLiteral("The disc changed, so playback stopped."));
    }

    void zoomScalesTheTextAndTheListForTheSession() {
        QTemporaryDir disc;
        writeToneBookText(disc.path());
        Window w(disc.path());
        QVERIFY(w.ready());
        // Sizes are compared as a percentage of the application's font for the pane, so the test
        // does not depend on the desktop's font. They are rounded because a font of 10 points at
        // 125 percent is 12.5 points, and other bases give longer fractions.
        const qreal desktop = QApplication::font(w.frm->txtText()).pointSizeF();
        auto size = [&](QWidget* widget) { return widget->font().pointSizeF() / desktop * 100; };
        // The steps are followed one from the other: 100, 110, 125, back to 110, reset to 100, and
        // then 90. Ctrl+Equal stands for the plus key pressed without Shift and must do the same
        // as Ctrl+Plus.
        const std::pair<QKeySequence, int> steps[] = {{QKeySequence(Qt::CTRL | Qt::Key_Plus), 110},
                                                      {QKeySequence(Qt::CTRL | Qt::Key_Equal), 125},
                                                      {QKeySequence(Qt::CTRL | Qt::Key_Minus), 110},
                                                      {QKeySequence(Qt::CTRL | Qt::Key_0), 100},
                                                      {QKeySequence(Qt::CTRL | Qt::Key_Minus), 90}};
        for (const auto& [keys, percent] : steps) {
            QTest::keySequence(w.frm.get(), keys);
            QCOMPARE(w.frm->controls().zoomPercent(), percent);
            QCOMPARE(qRound(size(w.frm->txtText())), percent);
            QCOMPARE(qRound(size(w.frm->lstTracks())), percent);
            QCOMPARE(w.frm->statusText(), QStringLiteral("Text size %1%").arg(percent));
        }
        // Kept when the disc changes; at either end the reader hears that it goes no further.
        w.frm->mCDManager_GotCD();
        QCOMPARE(qRound(size(w.frm->txtText())), 90);
        // Twenty steps are more than the scale has in one direction, so the last ones run against
        // the limit. There the size stays, and the text says that it is the largest or the
        // smallest.
        for (int i = 0; i < 20; ++i) w.frm->menuAction("mnuViewZoomIn")->trigger();
        QCOMPARE(w.frm->statusText(), QStringLiteral("Text size 400%, the largest"));
        for (int i = 0; i < 20; ++i) w.frm->menuAction("mnuViewZoomOut")->trigger();
        QCOMPARE(w.frm->statusText(), QStringLiteral("Text size 50%, the smallest"));
        QCOMPARE(w.frm->menuAction("mnuViewZoomIn")->shortcut(),
                 QKeySequence(Qt::CTRL | Qt::Key_Plus));
    }

    // The grey rows are the hard ones. With text 0x77 on ground 0x99 the usual luminance formula
    // gives a contrast of about 1.6 to 1, so exchanging the two colours would not make a mark that
    // can be read; the highlight has to find colours of its own.
    void thePhraseReadStandsOutInAnyPalette_data() {
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("base");
        QTest::newRow("light") << QColor(Qt::black) << QColor(Qt::white);
        QTest::newRow("high contrast, light on dark") << QColor(Qt::white) << QColor(Qt::black);
        QTest::newRow("high contrast, yellow on black") << QColor(Qt::yellow) << QColor(Qt::black);
        QTest::newRow("grey on grey") << QColor(0x77, 0x77, 0x77) << QColor(0x99, 0x99, 0x99);
        QTest::newRow("dark grey pane") << QColor(0xaa, 0xaa, 0xaa) << QColor(0x33, 0x33, 0x33);
    }
    void thePhraseReadStandsOutInAnyPalette() {
        QFETCH(QColor, text);
        QFETCH(QColor, base);
        QPalette palette;
        palette.setColor(QPalette::Text, text);
        palette.setColor(QPalette::Base, base);
        // The format is first asked for directly, from a palette alone, and later compared with
        // what the window shows. The mark must satisfy three things at once: its text on its
        // ground at 7 to 1, its ground against the pane at 3 to 1, and an underline for readers
        // who cannot tell the colours apart.
        const QTextCharFormat mark = phraseHighlightFormat(palette);
        QVERIFY(contrastRatio(mark.foreground().color(), mark.background().color()) >= 7.0);
        QVERIFY(mark.fontUnderline());  // not by colour alone
        // The mark stands apart from the pane's own ground.
        QVERIFY(contrastRatio(mark.background().color(), base) >= 3.0);

        // In the window, as the reading moves: the phrase has that mark.
        QTemporaryDir disc;
        writeToneBookText(disc.path());
        Window w(disc.path());
        QVERIFY(w.loaded());
        // The palette is set on the pane before the reading starts, so the first highlight is
        // already made from it. value(0) gives an empty selection where there is none, which makes
        // the comparison fail without reading past the list.
        w.frm->txtText()->setPalette(palette);
        w.frm->Play();
        const QTextCharFormat shown = w.frm->txtText()->extraSelections().value(0).format;
        QCOMPARE(shown.background().color(), mark.background().color());
        QVERIFY(shown.fontUnderline());
    }

    void followsTheDesktopsHighContrastSetting() {
        QTemporaryDir disc;
        writeToneBookText(disc.path());
        Window w(disc.path());
        QVERIFY(w.loaded());
        w.frm->Play();
        // The normal ground is kept to be compared with at the end, when the setting is taken
        // back.
        const QColor ground = w.frm->txtText()->palette().color(QPalette::Base);
        // The backend chosen in initTestCase() keeps this change inside the process.
        // g_settings_new() ends the program when the schema is not installed, so the machine that
        // runs this needs GNOME's accessibility schema. The change reaches the window as a
        // notification through the event loop, hence the waiting comparison after it.
        GSettings* desktop = g_settings_new("org.gnome.desktop.a11y.interface");
        g_settings_set_boolean(desktop, "high-contrast", TRUE);
        QTRY_COMPARE(w.frm->txtText()->palette().color(QPalette::Base), QColor(Qt::black));
        // Every text on its ground, the phrase read and the selection included, at 7:1 or more.
        const QPalette palette = w.frm->palette();
        for (auto [text, ground] : {std::pair{QPalette::WindowText, QPalette::Window},
                                    {QPalette::Text, QPalette::Base},
                                    {QPalette::ButtonText, QPalette::Button},
                                    {QPalette::HighlightedText, QPalette::Highlight}})
            QVERIFY(contrastRatio(palette.color(text), palette.color(ground)) >= 7.0);
        QVERIFY(contrastRatio(palette.color(QPalette::Disabled, QPalette::ButtonText),
                              palette.color(QPalette::Button)) >= 7.0);
        const QTextCharFormat mark = w.frm->txtText()->extraSelections().value(0).format;
        QCOMPARE(mark.background().color(), QColor(Qt::white));
        QCOMPARE(mark.foreground().color(), QColor(Qt::black));

        // The setting is shared by the windows of this process, so it has to be taken back before
        // the next test. Doing so also shows that the window returns to its own colours when high
        // contrast is turned off.
        g_settings_set_boolean(desktop, "high-contrast", FALSE);
        QTRY_COMPARE(w.frm->txtText()->palette().color(QPalette::Base), ground);
        g_object_unref(desktop);
    }

    void tabOrderIsTheVisualOrderAndARefillMovesNoFocus() {
        QTemporaryDir disc;
        writeToneBookText(disc.path());
        Window w(disc.path());
        QVERIFY(w.loaded());
        QList<QWidget*> chain;
        QWidget* at = w.frm->lstTracks();
        // The focus chain is a ring over the window's widgets, so the walk ends when it comes back
        // to the list. Widgets that Tab does not stop at, hidden or disabled ones, and those
        // outside the central widget are in the ring as well and are left out.
        do {
            if ((at->focusPolicy() & Qt::TabFocus) && at->isVisible() && at->isEnabled() &&
                w.frm->centralWidget()->isAncestorOf(at))
                chain << at;
            at = at->nextInFocusChain();
        } while (at != w.frm->lstTracks());
        QList<QWidget*> visual = chain;
        // The order a reader sees: from top to bottom, and from left to right where the tops are
        // equal, as in the row of buttons. Positions are mapped to the window first, because each
        // widget's own coordinates start at its parent. If Tab order and visual order agree, the
        // sorted copy equals the chain.
        std::stable_sort(visual.begin(), visual.end(), [&](QWidget* a, QWidget* b) {
            const QPoint pa = a->mapTo(w.frm.get(), QPoint());
            const QPoint pb = b->mapTo(w.frm.get(), QPoint());
            return std::pair(pa.y(), pa.x()) < std::pair(pb.y(), pb.x());
        });
        QCOMPARE(chain.size(), 8);
        QCOMPARE(chain, visual);

        // The list refilled, or the reading moving the selection, leaves the focus where it is.
        w.frm->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.frm.get()));
        // For each place the focus can be, the list is refilled and then moved by the reading from
        // row 0 to row 1. Both change the list's selection from the program, and neither may pull
        // the focus to the list. Stop at the end leaves the next round with nothing playing.
        for (QWidget* focus : {static_cast<QWidget*>(w.frm->txtText()),
                               static_cast<QWidget*>(w.frm->controls().cmdPause()),
                               static_cast<QWidget*>(w.frm->lstTracks())}) {
            focus->setFocus();
            QTRY_VERIFY(focus->hasFocus());
            w.frm->mCDManager_GotCD();
            w.frm->Play();
            w.player->setPosition(1.2);
            QTRY_COMPARE(w.frm->lstTracks()->currentRow(), 1);
            QVERIFY(focus->hasFocus());
            w.frm->Stop();
        }
    }

    void speedStepsAndIsKeptFromSectionToSection() {
        QTemporaryDir disc;
        writeToneBookText(disc.path());
        Window w(disc.path());
        QVERIFY(w.ready());
        w.frm->Play();
        w.player->calls.clear();
        // Five steps of a tenth each take the speed from 1.0 to 1.5. The player must neither pause
        // nor stop for it, and the list must not move, although Up is a key it knows.
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(w.frm->lstTracks(), Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(w.frm->session().speed(), 1.5);
        QCOMPARE(w.player->rate(), 1.5);
        QCOMPARE(w.frm->statusText(), QStringLiteral("Speed 1.5"));
        QCOMPARE(w.frm->lstTracks()->currentRow(), 0);  // Ctrl+Up is the speed's, not the list's
        QCOMPARE(w.player->count("pause") + w.player->count("stop"), 0);  // applied as it plays
        // From 1.5 the top at 4.0 is 25 steps away, so 30 run into it; from there to 0.5 it is 35
        // steps, so 40 run into the bottom. At each end the speed stays where it is and the status
        // says so.
        for (int i = 0; i < 30; ++i) w.frm->session().changeSpeed(+1);
        QCOMPARE(w.frm->statusText(), QStringLiteral("Speed 4.0, the fastest"));
        for (int i = 0; i < 40; ++i) w.frm->session().changeSpeed(-1);
        QCOMPARE(w.frm->statusText(), QStringLiteral("Speed 0.5, the slowest"));
        QCOMPARE(w.player->rate(), 0.5);
        // The next section plays at that speed too: the player keeps it.
        w.frm->Next();
        QCOMPARE(w.player->rate(), 0.5);
        QTest::keyClick(w.frm->lstTracks(), Qt::Key_Backspace, Qt::ControlModifier);
        QCOMPARE(w.player->rate(), 1.0);
        QCOMPARE(w.frm->statusText(), QStringLiteral("Normal speed"));
    }

    void phraseAndTimeSkipsCrossSectionsAndFiles() {
        // One (a.mp3 0-1), Two (1-1.5 and 1.5-2.5), Three (2.5-3), Four (b.mp3, to its end).
        QTemporaryDir disc;
        writeToneBookText(disc.path());
        Window w(disc.path());
        QVERIFY(w.ready());
        w.frm->lstTracks()->setCurrentRow(1);
        w.frm->Play();
        w.player->setPosition(1.2);
        QTRY_COMPARE(w.frm->session().reading().phrase().substr(
                         w.frm->session().reading().phrase().rfind('#')),
                     std::string("#t2"));
        // Clears the calls, sends one key to the text pane and returns what the player was asked
        // for, so each line below shows the effect of a single key.
        auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
            w.player->calls.clear();
            QTest::keyClick(w.frm->txtText(), key,
                            modifiers);  // in the text pane, which keeps arrows for itself
            return callNames(*w.player);
        };
        // Starting from Two's first phrase, each Alt+Down goes one phrase on: 1.5 s, still in Two;
        // 2.5 s, in Three; then b.mp3 for Four. The fourth press has nowhere to go, so it makes no
        // call and leaves the sound alone. Alt+Up takes the same way back.
        w.frm->txtText()->setFocus();
        QCOMPARE(press(Qt::Key_Down, Qt::AltModifier), QStringLiteral("clip:a.mp3@1500-3000"));
        QCOMPARE(press(Qt::Key_Down, Qt::AltModifier), QStringLiteral("clip:a.mp3@2500-3000"));
        QCOMPARE(w.frm->lstTracks()->currentRow(), 2);
        QCOMPARE(press(Qt::Key_Down, Qt::AltModifier),
                 QStringLiteral("clip:b.mp3@0-end"));  // another file
        QCOMPARE(w.frm->lstTracks()->currentRow(), 3);
        QCOMPARE(press(Qt::Key_Down, Qt::AltModifier), QString());  // the last phrase
        QCOMPARE(w.frm->statusText(), QStringLiteral("This is the last phrase of the book."));
        QCOMPARE(press(Qt::Key_Up, Qt::AltModifier), QStringLiteral("clip:a.mp3@2500-3000"));
        QCOMPARE(press(Qt::Key_Up, Qt::AltModifier), QStringLiteral("clip:a.mp3@1500-3000"));

        // Ten seconds on from 2.7 s in Three: 0.3 s of Three, then 9.7 s into b.mp3; and back.
        w.frm->session().reading().playFrom({2, 0, 2.7});
        w.player->setPosition(2.7);
        QCOMPARE(press(Qt::Key_Right, Qt::AltModifier), QStringLiteral("clip:b.mp3@9700-end"));
        w.player->setPosition(9.7);
        QCOMPARE(press(Qt::Key_Left, Qt::AltModifier), QStringLiteral("clip:a.mp3@2700-3000"));
        // Back past the start of the book: its start.
        w.player->setPosition(0.5);
        w.frm->session().reading().playFrom({0, 0, 0.5});
        QCOMPARE(press(Qt::Key_Left, Qt::AltModifier), QStringLiteral("clip:a.mp3@0-3000"));
    }

    void headingsByLevelPagesAndGoToPage() {
        QTemporaryDir disc;
        writeStructuredBook(disc.path());
        Window w(disc.path());
        QVERIFY(w.loaded());
        // The rows of this book: 0 Part One, 1 page xii, 2 Chapter 1, 3 page 7, 4 Aside, 5 page 7,
        // 6 Part Two, 7 page A-3. Moving by heading passes over the pages, and moving by page
        // passes over the headings.
        auto row = [&] { return w.frm->lstTracks()->currentRow(); };
        w.frm->session().nextHeading();  // from nothing read: the first heading
        QCOMPARE(row(), 0);
        w.frm->session().nextHeading();
        QCOMPARE(row(), 2);  // Chapter 1 (level 2)
        w.frm->session().nextHeading();
        QCOMPARE(row(), 4);  // Aside (level 4, after a jump from 2)
        // With level 1 chosen, the way from Aside goes to Part Two at row 6 and, backwards,
        // straight to Part One at row 0, past the headings of levels 2 and 4. At the last one the
        // row stays and the status says that there are no more.
        w.frm->session().setHeadingLevel(1);
        QCOMPARE(w.frm->statusText(), QStringLiteral("Moving by level 1 headings"));
        w.frm->session().nextHeading();
        QCOMPARE(row(), 6);  // Part Two
        w.frm->session().nextHeading();
        QCOMPARE(w.frm->statusText(), QStringLiteral("No more headings."));
        QCOMPARE(row(), 6);
        w.frm->session().previousHeading();
        QCOMPARE(row(), 0);

        w.frm->session().nextPage();
        QCOMPARE(row(), 1);  // xii
        w.frm->session().nextPage();
        QCOMPARE(row(), 3);
        w.frm->session().previousPage();
        QCOMPARE(row(), 1);
        // Each entry starts where the one before it ended. Blanks around the page and the
        // difference of capitals do not count. Page 7 exists twice: the first request finds row 3,
        // the same request again finds the other at row 5, and a third comes round to row 3.
        const std::pair<const char*, int> pages[] = {{"A-3", 7}, {" xii ", 1}, {"XII", 1},
                                                     {"7", 3},   {"7", 5},     {"7", 3}};
        for (const auto& [page, expected] : pages) {
            w.frm->session().goToPage(QString::fromLatin1(page));
            QCOMPARE(row(), expected);
            QCOMPARE(
                w.frm->statusText(),
                QStringLiteral("Playing - %1").arg(w.frm->lstTracks()->item(expected)->text()));
        }
        // A page the book does not have moves nothing: the row is still that of the last page
        // found.
        w.frm->session().goToPage(QStringLiteral("99"));
        QCOMPARE(w.frm->statusText(), QStringLiteral("This book has no page 99."));
        QCOMPARE(row(), 3);
    }

    void whereAmISaysTheSectionPageAndTimes() {
        QTemporaryDir disc;
        writeStructuredBook(disc.path());
        Window w(disc.path());
        QVERIFY(w.loaded());
        QSignalSpy heard(w.frm->announcer(), &Announcer::announced);
        w.frm->lstTracks()->setCurrentRow(4);
        w.frm->Play();
        // 4.25 s is in row 4, which lasts from 4 to 5 s. A quarter of a second read is rounded to
        // 0 and three quarters left to 1; for the book, 4.25 read and 3.75 left both round to 4.
        // The percentage is 4.25 / 8 = 0.53. The page is the one passed last, 7 at row 3.
        w.player->setPosition(4.25);
        QTRY_VERIFY(w.frm->session().reading().position() &&
                    w.frm->session().reading().position()->at == 4.25);
        w.frm->session().whereAmI();
        QCOMPARE(w.frm->statusText(),
                 QStringLiteral(
                     "Aside, section 5 of 8. Page 7. 0 seconds read, 1 second left in the section. "
                     "4 seconds read, 4 seconds left in the book. 53 percent of the book read."));
        w.frm->session().whereAmI();  // asked again: said again
        // Three announcements: the start of playing and the answer given twice. A status text that
        // is set again unchanged is normally not repeated, but a question asked twice needs two
        // answers.
        QCOMPARE(heard.count(), 3);
    }

    void backAndForwardUndoJumpsAndGoToTimeFindsThePlace() {
        QTemporaryDir disc;
        writeStructuredBook(disc.path());
        Window w(disc.path());
        QVERIFY(w.loaded());
        auto row = [&] { return w.frm->lstTracks()->currentRow(); };
        w.frm->session().goBack();
        QCOMPARE(w.frm->statusText(), QStringLiteral("Nothing to go back to."));
        w.frm->lstTracks()->setCurrentRow(2);
        w.frm->Play();
        // The position is moved into the section before the jump, to show that Back returns to the
        // very place and not to the section's start: the call asks for 2250 ms. The status gives
        // the time within the section, and 0.25 s rounds to 0 seconds.
        w.player->setPosition(2.25);
        QTRY_VERIFY(w.frm->session().reading().position() &&
                    w.frm->session().reading().position()->at == 2.25);
        w.frm->session().goToPage(QStringLiteral("A-3"));
        QCOMPARE(row(), 7);
        w.frm->session().goBack();
        QCOMPARE(row(), 2);
        QVERIFY(callNames(*w.player).endsWith("clip:a.mp3@2250-8000"));
        QCOMPARE(w.frm->statusText(), QStringLiteral("Back to Chapter 1, at 0 seconds."));
        w.frm->session().goForward();
        QCOMPARE(row(), 7);
        QCOMPARE(w.frm->statusText(), QStringLiteral("Forward to A-3, at 0 seconds."));
        w.frm->session().goForward();
        QCOMPARE(w.frm->statusText(), QStringLiteral("Nothing to go forward to."));
        // A new jump after Back: what Back undid cannot be done again.
        w.frm->session().goBack();
        w.frm->session().nextHeading();
        QCOMPARE(row(), 4);
        w.frm->session().goForward();
        QCOMPARE(w.frm->statusText(), QStringLiteral("Nothing to go forward to."));

        const QString notATime = QStringLiteral(
            "%1 is not a time: give minutes (90), minutes and seconds (1:30), or hours, minutes "
            "and seconds (1:02:03).");
        // `inBook` says whether the time counts from the start of the book or of the section being
        // read. A number alone is minutes, so "1" is 60 seconds and too long for a section of one
        // second, and "1:30" is 90 seconds and too long for the book. "1:75" is refused, as 75 is
        // no number of seconds in a minute.
        const struct {
            const char* time;
            bool inBook;
            int row;  // where the reading goes; -1: it stays
            QString said;
        } times[] = {
            {"0:05", true, 5, QStringLiteral("7, at 0 seconds.")},
            {"0:00:07", true, 7, QStringLiteral("A-3, at 0 seconds.")},
            {"0", false, 7, QStringLiteral("A-3, at 0 seconds.")},
            {"1:30", true, -1, QStringLiteral("The book is only 8 seconds long.")},
            {"1", false, -1, QStringLiteral("This section is only 1 second long.")},
            {"abc", false, -1, notATime.arg("abc")},
            {"1:75", true, -1, notATime.arg("1:75")},
            {" ", true, -1, notATime.arg("Nothing")},
        };
        // The rows build on each other: the row is noted before each request and must be the same
        // after a refused one. Page 7 at row 5 starts at 5 s and A-3 at 7 s, which is where the
        // stream is last asked to start.
        for (const auto& t : times) {
            const int before = row();
            w.frm->session().goToTime(QString::fromLatin1(t.time), t.inBook);
            QCOMPARE(w.frm->statusText(), t.said);
            QCOMPARE(row(), t.row < 0 ? before : t.row);
        }
        QVERIFY(callNames(*w.player).endsWith("clip:a.mp3@7000-8000"));
        w.frm->session().goBack();  // a time is a jump too
        QCOMPARE(w.frm->statusText(), QStringLiteral("Back to A-3, at 0 seconds."));
    }

    void bookmarksSurviveARestartAndBadFilesLoseNothing() {
        QTemporaryDir disc, home;
        writeStructuredBook(disc.path());
        const QString file = home.filePath("orvalle-daisy/bookmarks.json");
        {
            // Each block builds a window and destroys it at its end, which stands for closing and
            // starting the program again with the same file. A bookmark needs a place in the
            // reading: before Play there is none, and not even an empty file may be made then.
            Window w(disc.path(), {false, false, false, file});
            QVERIFY(w.loaded());
            w.frm->bookmarking().set();
            QCOMPARE(w.frm->statusText(), QStringLiteral("Start reading to set a bookmark."));
            QVERIFY(!QFile::exists(file));
            w.frm->lstTracks()->setCurrentRow(2);
            w.frm->Play();
            w.player->setPosition(2.5);
            QTRY_COMPARE(w.frm->session().reading().position()->at, 2.5);
            w.frm->bookmarking().set();
            QCOMPARE(w.frm->statusText(), QStringLiteral("Bookmark set, Chapter 1, at 1 second."));
        }
        // The reader's alone (owner bits; no group, no others), and a person can read it; the
        // book is known by its identifier.
        QCOMPARE(QFile::permissions(file) & 0xF0FF,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(QFile::permissions(QFileInfo(file).absolutePath()) & 0xF0FF,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile json(file);
        QVERIFY(json.open(QIODevice::ReadOnly));
        // The label gives the time within the section: the mark was set at 2.5 s, Chapter 1 starts
        // at 2 s, and half a second is rounded to "1 second". The exact place is kept beside it,
        // as the jump to 2500 ms after the restart shows.
        const QByteArray text = json.readAll();
        QVERIFY2(text.contains("\"urn:test:structured\"") &&
                     text.contains("\"label\": \"Chapter 1, at 1 second\""),
                 text);
        json.close();
        {
            Window w(disc.path(), {false, false, false, file});
            QVERIFY(w.loaded());
            QCOMPARE(w.frm->bookmarks().bookmarks(w.frm->bookmarking().bookKey()).size(), 1);
            w.player->calls.clear();
            w.frm->bookmarking().goTo(0);
            QCOMPARE(callNames(*w.player), QStringLiteral("clip:a.mp3@2500-8000"));
            QCOMPARE(w.frm->lstTracks()->currentRow(), 2);
            w.frm->bookmarking().remove(0);
            QCOMPARE(w.frm->statusText(),
                     QStringLiteral("Bookmark deleted, Chapter 1, at 1 second."));
            QVERIFY(w.frm->bookmarks().bookmarks(w.frm->bookmarking().bookKey()).isEmpty());
        }

        struct Case {
            const char* name;
            QByteArray contents;
            const char* said;
        };
        // Three files that the store must not simply write over: one that is no JSON, one of a
        // later format version, and one of 17 MiB that is valid but too large to be read. Each is
        // paired with the beginning of what the reader is told when a bookmark is set.
        const Case cases[] = {
            {"damaged", "{ not json",
             "Bookmark set, Part One, at 0 seconds. The damaged bookmarks file was kept as "},
            {"newer", R"({"format": "orvalle-daisy bookmarks", "version": 99, "books": {}})",
             "The bookmarks file was written by a newer version of the player; nothing is saved to "
             "it."},
            // Valid, but larger than is ever read: left as it is, not taken for damaged.
            {"large",
             "{\"format\": \"orvalle-daisy bookmarks\", \"version\": 1, \"books\": {}, "
             "\"padding\": \"" +
                 QByteArray(17 * 1024 * 1024, 'x') + "\"}",
             "The bookmarks file "}};
        // The path is the same for all three, so the file of the round before is removed first. A
        // damaged file is moved away to make room, and keptAside() gives its new name; the other
        // two have to stay where they are. In each case the bytes are compared in full with what
        // was written.
        for (const Case& c : cases) {
            QFile::remove(file);
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(c.contents);
            out.close();
            Window w(disc.path(), {false, false, false, file});
            QVERIFY(w.loaded());
            w.frm->Play();
            w.frm->bookmarking().set();
            QVERIFY2(w.frm->statusText().startsWith(QString::fromLatin1(c.said)),
                     qPrintable(w.frm->statusText()));
            // The reader's file is kept: in place, or aside under a name of its own.
            const QString kept =
                std::string(c.name) != "damaged" ? file : w.frm->bookmarks().keptAside();
            QFile again(kept);
            QVERIFY2(again.open(QIODevice::ReadOnly), c.name);
            QCOMPARE(again.readAll(), c.contents);
        }
        // A place beyond any recording (1e300 s would overflow the seek) is passed over; the
        // book's other marks are kept.
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(
                R"({"format": "orvalle-daisy bookmarks", "version": 1, "books": {"k": {"bookmarks": [)"
                R"({"section": 1, "clip": 0, "seconds": 1e300, "label": "far"},)"
                R"({"section": 1, "clip": 0, "seconds": 2, "label": "near"}]}}})");
        }
        // The store is asked directly here, without a window, for a book with the key "k". The
        // mark at 1e300 seconds is dropped on reading, and the one at 2 seconds beside it is kept,
        // so a single bad mark does not cost the reader the others.
        const QList<BookmarkStore::Bookmark> marks =
            BookmarkStore(file).bookmarks(QStringLiteral("k"));
        QCOMPARE(marks.size(), 1);
        QCOMPARE(marks[0].label, QStringLiteral("near"));
        // A folder that cannot be made (a file stands where it would be): said, nothing lost.
        QFile blocker(home.filePath("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Window w(disc.path(), {false, false, false, home.filePath("blocker/bookmarks.json")});
        QVERIFY(w.loaded());
        w.frm->Play();
        w.frm->bookmarking().set();
        QVERIFY2(w.frm->statusText().startsWith("Bookmarks cannot be saved in "),
                 qPrintable(w.frm->statusText()));
        QVERIFY(w.frm->bookmarks().bookmarks(w.frm->bookmarking().bookKey()).isEmpty());
    }

    void theReadersPlaceIsKeptUnlessTurnedOffAndTheBookResumesThere() {
        QTemporaryDir disc, home;
        writeStructuredBook(disc.path());
        const QString file = home.filePath("orvalle-daisy/bookmarks.json");
        {
            Window w(disc.path(), {false, false, false, file});
            QVERIFY(w.loaded());
            QVERIFY(w.frm->menuAction("mnuBookmarksRemember")->isChecked());
            w.frm->Play();
            // 5.25 s is a quarter of a second into row 5. The check waits for the row, since the
            // window has to have taken up the position before close() can save it.
            w.player->setPosition(5.25);
            QTRY_COMPARE(w.frm->lstTracks()->currentRow(), 5);
            w.frm->close();  // kept on exit, where it is within the section
        }
        {
            Window w(disc.path(), {false, false, false, file});
            QVERIFY(w.loaded());
            QCOMPARE(w.frm->lstTracks()->currentRow(), 5);  // the book opens there, and says so
            QCOMPARE(w.frm->statusText(),
                     QStringLiteral("Resuming at 7, 0 seconds, paused. Space reads on."));
            // It stands paused there, its text on view: Space reads on from the place (as Enter
            // does), nothing having sounded before.
            QCOMPARE(w.frm->session().reading().status(), std::string("Paused"));
            QVERIFY(!w.frm->txtText()->toPlainText().isEmpty());
            QVERIFY(callNames(*w.player).indexOf("clip:") < 0);
            // The paused place has to turn into a real stream when the reader goes on: the call
            // starts at 5250 ms, the moment kept, not at the section's start of 5000 ms.
            w.player->calls.clear();
            w.frm->PauseResume();
            QCOMPARE(callNames(*w.player), QStringLiteral("clip:a.mp3@5250-8000"));
            // Turned off: every place kept is forgotten, and none is kept after.
            w.frm->menuAction("mnuBookmarksRemember")->trigger();
            QCOMPARE(w.frm->statusText(),
                     QStringLiteral("Places are not remembered; the ones kept were forgotten."));
            QVERIFY(!w.frm->bookmarks().place(w.frm->bookmarking().bookKey()));
            w.frm->close();
        }
        {
            Window w(disc.path(), {false, false, false, file});
            QVERIFY(w.loaded());
            QVERIFY(!w.frm->menuAction("mnuBookmarksRemember")->isChecked());
            QCOMPARE(w.frm->statusText(), QString());
        }
        QFile json(file);
        QVERIFY(json.open(QIODevice::ReadOnly));
        const QByteArray text = json.readAll();
        QVERIFY2(!text.contains("\"place\"") && text.contains("\"rememberPlace\": false"), text);

        // A place kept in a section the book no longer has: the nearest, its last, said so.
        json.close();
        QVERIFY(json.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Section 42 does not exist in a book of eight, so the last, row 7, is the nearest. The
        // file does not say whether places are remembered; without that entry they are, as in the
        // first window of this test.
        json.write(R"({"format": "orvalle-daisy bookmarks", "version": 1, "books": {)"
                   R"("urn:test:structured": {"title": "Structured", "bookmarks": [],)"
                   R"( "place": {"section": 42, "clip": 3, "seconds": 9}}}})");
        json.close();
        Window w(disc.path(), {false, false, false, file});
        QVERIFY(w.loaded());
        QCOMPARE(w.frm->lstTracks()->currentRow(), 7);
        QCOMPARE(
            w.frm->statusText(),
            QStringLiteral("The place kept is no longer in the book: resuming at A-3, 0 seconds, "
                           "paused. Space reads on."));
        // Read to its end, the book opens at its start again.
        w.frm->Play();
        w.player->end();
        QTRY_COMPARE(w.frm->statusText(), QStringLiteral("Finished - A-3"));
        QVERIFY(!w.frm->bookmarks().place(w.frm->bookmarking().bookKey()));
        w.frm->close();
        QVERIFY(!BookmarkStore(file).place(w.frm->bookmarking().bookKey()));
    }

    void forgetThisBookForgetsItsPlaceAlone() {
        QTemporaryDir disc, home;
        writeStructuredBook(disc.path());
        const QString file = home.filePath("bookmarks.json");
        QString error;
        // A second book's place is put into the file first. It has to come through untouched: the
        // command concerns the book that is open, unlike turning the memory off, which forgets the
        // places of all books.
        QVERIFY(BookmarkStore(file).setPlace("another book", "Another", {1, 0, 2.0}, &error));
        {
            Window w(disc.path(), {false, false, false, file});
            QVERIFY(w.loaded());
            w.frm->lstTracks()->setCurrentRow(3);
            w.frm->Play();
            w.frm->close();
        }
        {
            Window w(disc.path(), {false, false, false, file});
            QVERIFY(w.loaded());
            QVERIFY(w.frm->bookmarks().place(w.frm->bookmarking().bookKey()));
            w.frm->menuAction("mnuBookmarksForget")->trigger();
            QCOMPARE(w.frm->statusText(),
                     QStringLiteral(
                         "The place in this book is forgotten; it opens at its start next time."));
            // Reading on would normally give the window a new place to keep when it closes. After
            // the command it must not, until the book is opened again, or the reader's wish would
            // be undone on leaving.
            w.frm->session().nextPage();  // read on: still not kept
            w.frm->close();
        }
        QVERIFY(!BookmarkStore(file).place("urn:test:structured"));
        QVERIFY(BookmarkStore(file).place("another book"));
    }

    // What a borrowed book's bookmarks were at the library is kept beside them, read back after a
    // restart (an empty set as empty, not unknown), and forgotten with the places.
    void theLibrarysBookmarksAreKeptAndForgottenWithThePlaces() {
        QTemporaryDir home;
        const QString file = home.filePath("bookmarks.json");
        QString error;
        {
            BookmarkStore store(file);
            // No value means that nothing is known about the library's marks, an empty list that
            // it had none. The two are told apart here before anything is stored and again after
            // an empty list has been saved and read back.
            QVERIFY(!store.libraryBookmarks("book"));
            QVERIFY(store.setLibraryBookmarks("book", "Title", {{2, 1, 3.5}}, &error));
        }
        BookmarkStore store(file);
        const auto kept = store.libraryBookmarks("book");
        QVERIFY(kept && kept->size() == 1 && kept->first() == (BookmarkStore::Place{2, 1, 3.5}));
        QVERIFY(store.setLibraryBookmarks("book", "Title", {}, &error));
        const auto emptied = BookmarkStore(file).libraryBookmarks("book");
        QVERIFY(emptied && emptied->isEmpty());
        // Turning the memory of places off removes this record as well, which the absence of the
        // "library" entry in the file shows. The three numbers of a place above are the section,
        // the clip and the seconds.
        QVERIFY(store.setRemembersPlaces(false, &error));
        QFile json(file);
        QVERIFY(json.open(QIODevice::ReadOnly));
        QVERIFY(!json.readAll().contains("\"library\""));
    }

    void twoPlayersOnOneBookmarksFileLoseNothing() {
        // Each change is made to the file as it is now: two players each setting a mark, and
        // one saving its place at exit, keep both marks.
        QTemporaryDir home;
        const QString file = home.filePath("orvalle-daisy/bookmarks.json");
        // Both stores are made before either writes, so each starts out without knowing the
        // other's marks. If b wrote from its own memory, A's bookmark would be lost; it therefore
        // has to take in the file as it now is before adding to it.
        BookmarkStore a(file), b(file);
        QString error;
        QVERIFY(a.setRemembersPlaces(true, &error));
        QVERIFY(a.addBookmark("book", "Book", {{1, 0, 2.0}, "A"}, &error));
        QVERIFY(b.addBookmark("book", "Book", {{2, 0, 3.0}, "B"}, &error));
        QVERIFY(a.setPlace("book", "Book", {3, 0, 4.0}, &error));
        QList<BookmarkStore::Bookmark> marks = BookmarkStore(file).bookmarks("book");
        QCOMPARE(marks.size(), 2);
        QCOMPARE(marks[0].label, QStringLiteral("A"));
        QCOMPARE(marks[1].label, QStringLiteral("B"));
        QVERIFY(BookmarkStore(file).place("book").has_value());
        // A mark is removed by what it is, whatever the other player added meanwhile.
        QVERIFY(b.removeBookmark("book", 1, &error));
        marks = BookmarkStore(file).bookmarks("book");
        QCOMPARE(marks.size(), 1);
        QCOMPARE(marks[0].label, QStringLiteral("A"));
        // While another player holds the file, nothing is written, and that is said.
        QLockFile held(file + ".lock");
        QVERIFY(held.tryLock());
        QVERIFY(!a.addBookmark("book", "Book", {{4, 0, 1.0}, "C"}, &error));
        QVERIFY2(error.contains("in use by another player"), qPrintable(error));
        QCOMPARE(BookmarkStore(file).bookmarks("book").size(), 1);
    }

    void twoProcessesSettingBookmarksAtOnceLoseNone() {
        QTemporaryDir home;
        const QString file = home.filePath("orvalle-daisy/bookmarks.json");
        QProcess a, b;
        // Two real processes write 40 bookmarks each, named A0 to A39 and B0 to B39. How their
        // writes fall between each other is left to chance, so the order of the labels is not
        // checked, just that there are 80 and that each one is present.
        a.start(QStringLiteral(QUILLO_BOOKMARK_WRITER), {file, "A", "40"});
        b.start(QStringLiteral(QUILLO_BOOKMARK_WRITER), {file, "B", "40"});
        for (QProcess* p : {&a, &b}) {
            QVERIFY(p->waitForFinished(60000));
            QVERIFY2(p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0,
                     p->readAllStandardError().constData());
        }
        QStringList labels;
        for (const BookmarkStore::Bookmark& mark : BookmarkStore(file).bookmarks("book"))
            labels << mark.label;
        QCOMPARE(labels.size(), 80);
        for (int i = 0; i < 40; ++i)
            QVERIFY(labels.contains("A" + QString::number(i)) &&
                    labels.contains("B" + QString::number(i)));
    }

    void theBookmarksFileIsNeverWrittenAmiss() {
        QTemporaryDir home, elsewhere;
        const QString file = home.filePath("bookmarks.json");
        QString error;
        QVERIFY(BookmarkStore(file).addBookmark("book", "Book", {{1, 0, 2.0}, "A"}, &error));
        // Reads the file's bytes, or gives none when it cannot be opened. Comparisons against
        // earlier bytes show that a failed write changed nothing at all, not even the formatting.
        auto contents = [](const QString& path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const QByteArray saved = contents(file);

        // What a crash in the middle of a write leaves: a half-written temporary file beside the
        // reader's. The reader's file is read as it was, and the next change is saved.
        {
            // The name has the bookmarks file's name with a random ending, like the temporary file
            // from which a finished write is renamed into place. A half-written one must neither
            // be read as the reader's marks nor stand in the way of the next write.
            QFile partial(file + ".a1B2c3");
            QVERIFY(partial.open(QIODevice::WriteOnly));
            partial.write(saved.left(saved.size() / 2));
        }
        BookmarkStore after(file);
        QCOMPARE(after.bookmarks("book").size(), 1);
        QVERIFY(after.addBookmark("book", "Book", {{2, 0, 1.0}, "B"}, &error));
        QCOMPARE(BookmarkStore(file).bookmarks("book").size(), 2);

        // A write that cannot be finished (the disc full, as far as the file goes): said, and
        // the file as it was.
        const QByteArray before = contents(file);
        // 64 bytes are fewer than the file needs, so the write breaks off in the middle. Besides
        // the file on disc, the store's own list has to stay at two marks: a bookmark that could
        // not be saved may not seem to be there.
        QVERIFY(!withFilesCutAt(64, [&] {
            return after.addBookmark("book", "Book", {{3, 0, 1.0}, "C"}, &error);
        }));
        QVERIFY2(error.startsWith("Bookmarks cannot be saved in "), qPrintable(error));
        QCOMPARE(contents(file), before);
        QCOMPARE(after.bookmarks("book").size(), 2);

        // A folder that may not be written (permissions do not stop root, who is not asked):
        // said, and the file as it was.
        if (geteuid() != 0) {
            // The folder loses its write permission, so no temporary file can be made in it. The
            // old permissions are put back before the results are checked, since a failed check
            // leaves the function at once, and the temporary folder could then not be removed.
            const QFile::Permissions folder = QFile::permissions(home.path());
            QVERIFY(QFile::setPermissions(home.path(), QFile::ReadOwner | QFile::ExeOwner));
            const bool added = after.addBookmark("book", "Book", {{3, 0, 1.0}, "C"}, &error);
            QFile::setPermissions(home.path(), folder);
            QVERIFY(!added);
            QVERIFY2(error.startsWith("Bookmarks cannot be saved in "), qPrintable(error));
            QCOMPARE(contents(file), before);
        }

        // A link where the file belongs: nothing is read or written through it, and that is said.
        const QString target = elsewhere.filePath("target.json");
        {
            QFile out(target);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(saved);
        }
        // The store must neither read the marks behind the link nor replace it. Writing through it
        // would change a file elsewhere, and renaming a new file over it would remove the link;
        // the last two checks rule out both.
        const QString linked = home.filePath("linked.json");
        QVERIFY(QFile::link(target, linked));
        BookmarkStore throughLink(linked);
        QVERIFY(throughLink.bookmarks("book").isEmpty());
        QVERIFY(!throughLink.addBookmark("book", "Book", {{4, 0, 1.0}, "D"}, &error));
        QVERIFY2(error.contains("is a link to another file"), qPrintable(error));
        QCOMPARE(contents(target), saved);
        QVERIFY(QFileInfo(linked).isSymLink());
    }

    void booksOpenedWithoutACdTakeDriveZerosPlace() {
        QTemporaryDir disc, other, home;
        writeStructuredBook(disc.path());
        std::ofstream(other.filePath("notes.txt").toStdString()) << "no book";
        // A reader who turned Remember My Place off: nothing is stored.
        const QString file = home.filePath("bookmarks.json");
        std::ofstream(file.toStdString()) << R"({"format": "orvalle-daisy bookmarks", )"
                                             R"("version": 1, "rememberPlace": false})";
        // A CD is playing when the first attempts to open something are made. This shows which
        // failures keep the disc: a path that is missing and a file of an unknown kind leave the
        // CD in the window, with its caption, but the sound is stopped before.
        Window w(cdImage(), {false, false, false, file});
        QVERIFY(w.loaded());
        w.frm->Play();
        QCOMPARE(w.player->status(), std::string("Playing"));

        // What cannot be opened is said, and the disc stays; a folder without a book is shown
        // as an empty drive, with the reason.
        w.frm->openLocation(other.filePath("gone"));
        QCOMPARE(w.frm->statusText(), QStringLiteral("gone cannot be opened: It cannot be found."));
        QCOMPARE(w.player->status(), std::string("Stopped"));  // what played stops first
        w.frm->openLocation(other.filePath("notes.txt"));
        QCOMPARE(w.frm->statusText(),
                 QStringLiteral("notes.txt cannot be opened: It is not a DAISY or EPUB book, a zip "
                                "archive of one, or an audio CD image."));
        QCOMPARE(w.frm->windowTitle(), QStringLiteral("Audio CD - Orvalle CD Player"));
        // A folder can be opened as a drive even when it holds no book, so this answer comes from
        // the disc's loading and has to be waited for, while the two before were known at once.
        w.frm->openLocation(other.path());
        const QString folder = QFileInfo(other.path()).fileName();
        QTRY_COMPARE(w.frm->statusText(),
                     folder + " cannot be opened: There is no DAISY book or audio CD image here.");
        // A CD image whose data is a link to a device plays nothing, and says why.
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), other.filePath("z.bin")));
        std::ofstream(other.filePath("z.cue").toStdString())
            << "FILE \"z.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
        w.frm->openLocation(other.filePath("z.cue"));
        QTRY_COMPARE(w.frm->statusText(),
                     QStringLiteral("z.cue cannot be opened: The audio of this CD image cannot be "
                                    "read: its data file is missing, or is not a file in the "
                                    "image's own folder."));

        // A book folder: its sections, its caption; nothing is stored.
        w.frm->openLocation(disc.path());
        QTRY_COMPARE(w.frm->windowTitle(), QStringLiteral("Structured - Orvalle Daisy"));
        QVERIFY(w.frm->lstTracks()->count() > 1);
        // With places turned off, opening a book must leave no trace: the folder still holds just
        // the file the test put there, no place is stored, and the first entry of Recent Books is
        // disabled.
        QCOMPARE(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"bookmarks.json"});
        QVERIFY(!w.frm->bookmarks().place(w.frm->bookmarking().bookKey()));
        QVERIFY(!w.frm->findChild<QMenu*>("mnuFileRecent")->actions().first()->isEnabled());

        // Places remembered: the books opened are kept, the latest first, and one opens again
        // from the Recent Books menu; a CD image dropped on the window opens too.
        w.frm->menuAction("mnuBookmarksRemember")->trigger();
        QMimeData dropped;
        dropped.setUrls({QUrl::fromLocalFile(cdImage())});
        // The toolkit hands a drop to the widget that accepted the drag coming in.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &dropped, Qt::LeftButton,
                              Qt::NoModifier);
        // Sends the two events that a drop consists of straight to the window. The entering drag
        // has to be accepted first, as a desktop offers the drop only to a window that agreed to
        // take it.
        QApplication::sendEvent(w.frm.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.frm.get(), &drop);
        QTRY_COMPARE(w.frm->windowTitle(), QStringLiteral("Audio CD - Orvalle CD Player"));
        QCOMPARE(w.frm->bookmarks().recentLocations(), QStringList{cdImage()});
        w.frm->openLocation(disc.path());
        QTRY_COMPARE(w.frm->windowTitle(), QStringLiteral("Structured - Orvalle Daisy"));
        QCOMPARE(w.frm->bookmarks().recentLocations(), (QStringList{disc.path(), cdImage()}));
        QMenu* recent = w.frm->findChild<QMenu*>("mnuFileRecent");
        // The menu fills itself when it is about to be shown. Emitting the signal makes it do so
        // without opening a popup, which would take the keyboard. Entries are numbered for their
        // access keys; the book appears by its title, and the image, which has none, by its file
        // name and its folder.
        emit recent->aboutToShow();
        QCOMPARE(recent->actions().size(), 2);
        QCOMPARE(recent->actions().at(0)->text(), QStringLiteral("&1 Structured"));  // its title
        QVERIFY2(recent->actions().at(1)->text().startsWith("&2 disc.cue ("),
                 qPrintable(recent->actions().at(1)->text()));
        recent->actions().at(1)->trigger();
        QTRY_COMPARE(w.frm->windowTitle(), QStringLiteral("Audio CD - Orvalle CD Player"));
        // Escape while an archive is opening stops the opening: the disc shown stays.
        qputenv("XDG_CACHE_HOME", home.filePath("cache").toUtf8());
        const QString zip = other.filePath("book.zip");
        // Python packs the book into a zip, adding ".zip" to the base name "book" it is given. The
        // cache folder was moved into the test's own directory just before, so that nothing
        // unpacked is left in the user's.
        QCOMPARE(
            QProcess::execute(
                QStringLiteral("python3"),
                {"-c", "import shutil, sys; shutil.make_archive(sys.argv[1], 'zip', sys.argv[2])",
                 other.filePath("book"), disc.path()}),
            0);
        w.frm->openLocation(zip);
        QCOMPARE(w.frm->statusText(), QStringLiteral("Opening book.zip..."));
        // Stop comes before the event loop has run again, while the archive is still being opened.
        // The wait after it gives a result that was not stopped the time to arrive and change the
        // caption, which it must not.
        w.frm->Stop();
        QCOMPARE(w.frm->statusText(), QStringLiteral("Opening book.zip stopped."));
        QTest::qWait(1000);
        QCOMPARE(w.frm->windowTitle(), QStringLiteral("Audio CD - Orvalle CD Player"));
        qunsetenv("XDG_CACHE_HOME");
        // Delete on an entry takes the book off the list.
        emit recent->aboutToShow();
        // The CD was opened last, so it is the first entry and the book the second, at index 1.
        // The key is sent to the menu itself with that entry active; the removal has to reach the
        // file too, as the fresh store below confirms.
        recent->setActiveAction(recent->actions().at(1));
        QKeyEvent remove(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QApplication::sendEvent(recent, &remove);
        QCOMPARE(w.frm->statusText(), QStringLiteral("Structured removed from Recent Books."));
        QCOMPARE(w.frm->bookmarks().recentLocations(), QStringList{cdImage()});
        QCOMPARE(BookmarkStore(file).recentLocations(), QStringList{cdImage()});
        // Turned off: the books opened are forgotten with the places.
        w.frm->menuAction("mnuBookmarksRemember")->trigger();
        QCOMPARE(w.frm->bookmarks().recentLocations(), QStringList());
        QFile json(file);
        QVERIFY(json.open(QIODevice::ReadOnly));
        QVERIFY(!json.readAll().contains("recent"));
    }

    void theReadersLanguageWhereATranslationHasIt() {
        // A translation of a few texts into Esperanto: loaded for that language, and the window,
        // its status texts and the disc manager's reasons are in it.
        const QStringList folders{QStringLiteral(QUILLO_FIXTURES_DIR "/translations")};
        // The fixture folder has no German translation, so the function answers false and nothing
        // changes. Esperanto is there, with a few texts only: those it lacks, like the Help menu,
        // stay as they are in the source.
        QVERIFY(!installTranslations(folders, QLocale(QLocale::German)));
        QVERIFY(installTranslations(folders, QLocale(QLocale::Esperanto)));
        {
            Window w(cdImage());
            QVERIFY(w.loaded());
            QCOMPARE(w.frm->findChild<QMenu*>("mnuFile")->title(), QStringLiteral("&Dosiero"));
            w.frm->openLocation(QStringLiteral("/nonexistent/libro"));
            QCOMPARE(w.frm->statusText(), QStringLiteral("libro ne malfermeblas: Ĝi ne troviĝas."));
            // A text the translation lacks stays in English.
            QCOMPARE(w.frm->findChild<QMenu*>("mnuHelp")->title(), QStringLiteral("&Help"));
        }
        // Translators are installed for the whole application and would change the texts that
        // later tests compare. They are children of qApp, which is how they are found again; the
        // English one is loaded anew because it was removed with them.
        for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
        QVERIFY(installTranslations(translationFolders(QCoreApplication::applicationDirPath()),
                                    QLocale(QLocale::English)));
        // The manual in the reader's language first, by country and then by language.
        QTemporaryDir program;
        // Folders are made for "eo" and "pt_BR" and none for "pt". Brazilian Portuguese finds its
        // own manual, while that of Portugal must not be given the Brazilian one and falls back to
        // the manual without a language, as English does.
        QDir(program.path()).mkpath("manuals/eo");
        QDir(program.path()).mkpath("manuals/pt_BR");
        for (const QString& manual :
             {QString("manuals/"), QString("manuals/eo/"), QString("manuals/pt_BR/")})
            std::ofstream(program.filePath(manual + kManualFileName).toStdString()) << "text";
        const QString base = program.filePath(QStringLiteral("manuals/"));
        QCOMPARE(manualPath(program.path(), QLocale(QLocale::Esperanto)),
                 base + "eo/" + kManualFileName);
        QCOMPARE(manualPath(program.path(), QLocale(QLocale::Portuguese, QLocale::Brazil)),
                 base + "pt_BR/" + kManualFileName);
        QCOMPARE(manualPath(program.path(), QLocale(QLocale::Portuguese, QLocale::Portugal)),
                 base + kManualFileName);
        QCOMPARE(manualPath(program.path(), QLocale(QLocale::English)), base + kManualFileName);
    }

    void bookmarksAreNamedAnnotatedKeptInBookOrderMarkedAndExported() {
        QTemporaryDir disc, home;
        writeStructuredBook(disc.path());
        const QString file = home.filePath("bookmarks.json");
        // Plays the given row and waits until the reading has a position, which a bookmark needs
        // in order to know its place.
        auto readFrom = [](Window& w, int section) {
            w.frm->lstTracks()->setCurrentRow(section);
            w.frm->Play();
            return QTest::qWaitFor(
                [&] { return w.frm->session().reading().position().has_value(); });
        };
        // 9990 letters and eight characters of markup make 9998. The length shows that a long note
        // is kept whole, and the markup at its end shows later that the exported page escapes it.
        const QString longNote = QString(9990, QLatin1Char('n')) + "<b>&</b>";
        {
            Window w(disc.path(), {false, false, false, file, home.filePath("choices.json")});
            QVERIFY(w.loaded());
            // Set later in the book first: listed in the book's order all the same.
            QVERIFY(readFrom(w, 6));
            w.frm->bookmarking().set();
            QVERIFY(readFrom(w, 2));
            w.frm->bookmarking().set();
            const auto marks = w.frm->bookmarks().bookmarks(w.frm->bookmarking().bookKey());
            QCOMPARE(marks.size(), 2);
            QCOMPARE(marks[0].label, QStringLiteral("Chapter 1, at 0 seconds"));
            QCOMPARE(marks[1].label, QStringLiteral("Part Two, at 0 seconds"));
            // A name with control characters is kept without them; a long note whole.
            QVERIFY(w.frm->bookmarking().change(0, "Key\x01passage\n\t", longNote, "yellow"));
            QCOMPARE(w.frm->statusText(), QStringLiteral("Bookmark saved, Key passage."));
            QVERIFY(w.frm->bookmarking().change(1, "  ", "", "no such colour"));
            // The bookmarked phrase of the section shown is marked, unless the reader says not.
            auto marked = [&] {
                int count = 0;
                for (const auto& selection : w.frm->txtText()->extraSelections())
                    count += selection.format.property(QTextFormat::UserProperty).toString() ==
                             "bookmark";
                return count;
            };
            QCOMPARE(marked(), 1);
            w.frm->menuAction("mnuViewBookmarkMarks")->trigger();
            QCOMPARE(w.frm->statusText(), QStringLiteral("Bookmarks are not marked in the text."));
            QCOMPARE(marked(), 0);
            QCOMPARE(ReaderChoices(home.filePath("choices.json")).shows("bookmarkMarks"), false);
            w.frm->menuAction("mnuViewBookmarkMarks")->trigger();
            QCOMPARE(marked(), 1);
        }
        Window w(disc.path(), {false, false, false, file, home.filePath("choices.json")});
        QVERIFY(w.loaded());
        const auto kept = w.frm->bookmarks().bookmarks(w.frm->bookmarking().bookKey());
        QCOMPARE(kept.size(), 2);
        QCOMPARE(kept[0].label, QStringLiteral("Key passage"));
        QCOMPARE(kept[0].note, longNote);
        QCOMPARE(kept[0].colour, QStringLiteral("yellow"));
        QCOMPARE(kept[1].label, QStringLiteral("Part Two, at 0 seconds"));
        QCOMPARE(kept[1].colour, QString());

        // Next and Previous Bookmark, from where the reading is.
        QVERIFY(readFrom(w, 0));
        // The reading is put at row 0, before both marks. Forward leads to the first, the second
        // and then nothing; backward from the second leads to the first and then nothing. Each
        // line depends on the place where the one before left the reading.
        const std::pair<bool, const char*> steps[] = {
            {true, "Bookmark 1 of 2: Key passage, Chapter 1, at 0 seconds, yellow. Note: nnn"},
            {true, "Bookmark 2 of 2: Part Two, at 0 seconds."},
            {true, "No more bookmarks after this place."},
            {false, "Bookmark 1 of 2: Key passage"},
            {false, "No more bookmarks before this place."}};
        for (const auto& [forward, said] : steps) {
            w.frm->bookmarking().next(forward);
            QVERIFY2(w.frm->statusText().startsWith(QString::fromUtf8(said)),
                     qPrintable(w.frm->statusText()));
        }
        QCOMPARE(w.frm->session().reading().position()->section, 2u);

        // Exported for a person to read, as text and as a page whose notes stay text.
        QVERIFY(w.frm->bookmarkDialogs().exportTo(home.filePath("marks.txt"), false));
        QCOMPARE(w.frm->statusText(), QStringLiteral("2 bookmarks exported to marks.txt."));
        QFile text(home.filePath("marks.txt"));
        QVERIFY(text.open(QIODevice::ReadOnly));
        const QString written = QString::fromUtf8(text.readAll());
        QVERIFY2(written.startsWith("Bookmarks in Structured\n\n1. Key passage\n   Chapter 1, at 0 "
                                    "seconds\n   Colour: yellow\n   Note:\n     nnn"),
                 qPrintable(written.left(200)));
        QVERIFY(written.contains("2. Part Two, at 0 seconds\n   Part Two, at 0 seconds\n"));
        QVERIFY(w.frm->bookmarkDialogs().exportTo(home.filePath("marks.html"), true));
        QFile page(home.filePath("marks.html"));
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(page.readAll());
        QVERIFY(html.contains("<title>Bookmarks in Structured</title>"));
        QVERIFY(html.contains("<h2>Key passage</h2>"));
        QVERIFY(html.contains("n&lt;b&gt;&amp;&lt;/b&gt;</p>"));
        QVERIFY(!html.contains("<b>"));
        // A book's title is text too, and so is its language.
        const QString titled = BookmarkExport::html("<i>T</i>", "en\"><script>", {});
        QVERIFY2(titled.contains("<h1>Bookmarks in &lt;i&gt;T&lt;/i&gt;</h1>") &&
                     titled.contains("lang=\"en&quot;&gt;&lt;script&gt;\""),
                 qPrintable(titled));
        // A folder that cannot be written: said, and nothing else changes.
        QVERIFY(!w.frm->bookmarkDialogs().exportTo(home.filePath("marks.txt/inside.txt"), false));
        QVERIFY2(w.frm->statusText().startsWith("The bookmarks cannot be exported to "),
                 qPrintable(w.frm->statusText()));

        // Deleted from the list with Delete, edited with F2: asked nothing twice.
        QTimer::singleShot(0, [&] {
            auto* list = QApplication::activeModalWidget()->findChild<QListWidget*>("lstBookmarks");
            QCOMPARE(list->count(), 2);
            QCOMPARE(list->item(1)->text(), QStringLiteral("Part Two, at 0 seconds"));
            list->setCurrentRow(1);
            // Keys reach the list in an active dialog, as they do for the reader.
            QApplication::setActiveWindow(list->window());
            list->setFocus();
            QTest::keyClick(list, Qt::Key_Delete);
            QCOMPARE(list->count(), 1);
            // F2 opens a second modal dialog from within the first, so its steps have to be queued
            // in the same way before the key is sent. Index 0 of the colours is the choice of
            // none, as the empty colour at the end of the test shows.
            QTimer::singleShot(0, [] {
                QWidget* edit = QApplication::activeModalWidget();
                QCOMPARE(edit->objectName(), QStringLiteral("dlgBookmark"));
                auto* name = edit->findChild<QLineEdit*>("txtBookmarkName");
                QCOMPARE(name->text(), QStringLiteral("Key passage"));
                name->setText("Renamed");
                edit->findChild<QComboBox*>("cboBookmarkColour")->setCurrentIndex(0);
                static_cast<QDialog*>(edit)->accept();
            });
            QTest::keyClick(list, Qt::Key_F2);
            QCOMPARE(list->item(0)->text().left(40),
                     QStringLiteral("Renamed, Chapter 1, at 0 seconds. Note: "));
            static_cast<QDialog*>(QApplication::activeModalWidget())->reject();
        });
        w.frm->bookmarkDialogs().showList();
        // By now one mark was deleted and the other renamed from the list. Both changes must have
        // reached the window's store, not just the dialog's display.
        const auto left = w.frm->bookmarks().bookmarks(w.frm->bookmarking().bookKey());
        QCOMPARE(left.size(), 1);
        QCOMPARE(left[0].label, QStringLiteral("Renamed"));
        QCOMPARE(left[0].colour, QString());
    }

    void findInBookListsWhereTheWordsAreAndReadsFromThere() {
        QTemporaryDir disc;
        writeStructuredBook(disc.path());
        Window w(disc.path());
        QVERIFY(w.loaded());
        // Nothing asked yet: Find Next asks, as Find in Book does.
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            QCOMPARE(dialog->objectName(), QStringLiteral("dlgFind"));
            dialog->findChild<QLineEdit*>("txtFind")->setText("TEXT");
            // Enter in the field searches; the results list stays as the reader left it.
            QApplication::setActiveWindow(dialog);
            dialog->findChild<QLineEdit*>("txtFind")->setFocus();
            QTest::keyClick(dialog->findChild<QLineEdit*>("txtFind"), Qt::Key_Return);
            auto* list = dialog->findChild<QListWidget*>("lstFindResults");
            QTRY_COMPARE(dialog->findChild<QLabel*>("lblFindCount")->text(),
                         QStringLiteral("8 results for \"TEXT\"."));
            QCOMPARE(list->item(2)->text(), QStringLiteral("Chapter 1: Text 3"));
            // No result is selected by the search itself, and the focus stays in the field, so
            // that a reader can correct the words and search again. The selection made after this
            // is what accept() then goes to.
            QCOMPARE(list->currentRow(), -1);
            QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("txtFind"));
            list->setCurrentRow(2);
            static_cast<QDialog*>(dialog)->accept();
        });
        w.frm->findNext(true);
        QCOMPARE(w.frm->statusText(), QStringLiteral("Found in Chapter 1: Text 3."));
        QCOMPARE(w.frm->session().reading().position()->section, 2u);
        // Then on from the reading's place, and back; nothing past the last.
        w.frm->findNext(true);
        QTRY_COMPARE(w.frm->statusText(), QStringLiteral("Found in 7: Text 4."));
        w.frm->findNext(false);
        QTRY_COMPARE(w.frm->statusText(), QStringLiteral("Found in Chapter 1: Text 3."));
        w.frm->lstTracks()->setCurrentRow(7);
        w.frm->Play();
        w.frm->findNext(true);
        QTRY_COMPARE(w.frm->statusText(), QStringLiteral("No more \"TEXT\" after this place."));
        // Back returns to where the reading was before the jump.
        w.frm->session().goBack();
        QVERIFY2(w.frm->statusText().startsWith("Back to "), qPrintable(w.frm->statusText()));

        // What is nowhere, and a book with no text at all.
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            dialog->findChild<QLineEdit*>("txtFind")->setText("absent");
            dialog->findChild<QPushButton*>("cmdFind")->click();
            QTRY_COMPARE(dialog->findChild<QLabel*>("lblFindCount")->text(),
                         QStringLiteral("\"absent\" is not in the book."));
            static_cast<QDialog*>(dialog)->reject();
        });
        w.frm->findInBook();
        QTemporaryDir audioOnly;
        // A second book is made from the first by removing the file with its text, so its audio is
        // all it has. It also gets another title: the window's caption then shows when it has been
        // opened, which it could not if both were named "Structured".
        writeStructuredBook(audioOnly.path());
        QFile::remove(QDir(audioOnly.path()).filePath("t.html"));
        QFile ncc(QDir(audioOnly.path()).filePath("ncc.html"));
        QVERIFY(ncc.open(QIODevice::ReadWrite));
        const QByteArray retitled = ncc.readAll().replace("Structured</title>", "Recorded</title>");
        ncc.resize(0);
        ncc.write(retitled);
        ncc.close();
        w.frm->openLocation(audioOnly.path());
        QTRY_COMPARE(w.frm->windowTitle(), QStringLiteral("Recorded - Orvalle Daisy"));
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            dialog->findChild<QPushButton*>("cmdFind")->click();
            QTRY_COMPARE(dialog->findChild<QLabel*>("lblFindCount")->text(),
                         QStringLiteral("This book has no text to search."));
            static_cast<QDialog*>(dialog)->reject();
        });
        w.frm->findInBook();
    }

    void theContentsShowAndSayEachEntrysLevel() {
        QTemporaryDir disc;
        writeStructuredBook(disc.path());
        Window w(disc.path());
        QVERIFY(w.loaded());
        QListWidget* list = w.frm->lstTracks();
        // Headings of levels 1, 2 and 4, and pages between them, which have no level.
        const std::pair<int, const char*> said[] = {
            {0, "Part One, level 1"}, {1, ""}, {2, "Chapter 1, level 2"}, {4, "Aside, level 4"}};
        for (const auto& [row, name] : said)
            QCOMPARE(list->item(row)->data(Qt::AccessibleTextRole).toString(),
                     QString::fromLatin1(name));
        QCOMPARE(list->item(2)->text(), QStringLiteral("Chapter 1"));
        // Drawn further in by its level.
        QStyleOptionViewItem option;
        option.initFrom(list);
        const int one = list->itemDelegate()->sizeHint(option, list->model()->index(0, 0)).width();
        const int two = list->itemDelegate()->sizeHint(option, list->model()->index(2, 0)).width();
        QVERIFY2(two > one, qPrintable(QStringLiteral("%1 %2").arg(one).arg(two)));
        // A disc's tracks have no levels.
        w.frm->openLocation(cdImage());
        QTRY_COMPARE(w.frm->windowTitle(), QStringLiteral("Audio CD - Orvalle CD Player"));
        QVERIFY(list->item(0)->data(Qt::AccessibleTextRole).isNull());
    }

    void aBookNamedOnTheCommandLineIsARecentBook() {
        QTemporaryDir disc, home;
        writeStructuredBook(disc.path());
        // The book is given twice: as the drive that the window loads and as the name from the
        // command line. The second is what makes it a recent book; a drive's disc alone is not
        // entered there.
        FrmCD::Options options;
        options.bookmarksFile = home.filePath("bookmarks.json");
        options.commandLineBook = disc.path();
        Window w(disc.path(), options);
        QVERIFY(w.loaded());
        QTRY_COMPARE(w.frm->bookmarks().recentLocations(), QStringList{disc.path()});
        QCOMPARE(w.frm->bookmarks().recentTitle(disc.path()), QStringLiteral("Structured"));
    }

    void aPartBehindALinkIsReadToItsEndAndBackReturns() {
        // Notes read only when gone to (linear="no"), which the contents do not name: a link in
        // chapter one leads there, the reading stops at the notes' end, and Back returns.
        QTemporaryDir disc;
        // Here the link and the phrase p1 are the same element, so the whole phrase leads to the
        // note. A new cursor on the document stands at its start, which is inside that phrase, and
        // Ctrl+Return follows the link there.
        writeLinkedBook(disc.path(), "<p><a id='p1' href='n.xhtml#n1'>See the note</a></p>");
        Window w(disc.path());
        QVERIFY(w.loaded());
        QStringList entries;
        for (int i = 0; i < w.frm->lstTracks()->count(); ++i)
            entries << w.frm->lstTracks()->item(i)->text();
        QCOMPARE(entries, (QStringList{"One", "Two", "Notes"}));
        w.frm->Play();
        QPlainTextEdit* pane = w.frm->txtText();
        QTRY_COMPARE(pane->toPlainText(), QStringLiteral("See the note"));
        pane->setFocus();
        pane->setTextCursor(QTextCursor(pane->document()));
        QTest::keyClick(pane, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY2(w.frm->statusText().startsWith(QStringLiteral("Link followed to Notes")),
                 qPrintable(w.frm->statusText()));
        // Read to the notes' end, and no further: chapter two is not read after them.
        w.player->calls.clear();
        w.player->end();
        QTRY_COMPARE(w.frm->statusText(), QStringLiteral("End of Notes. Backspace returns."));
        QCOMPARE(w.player->count("play"), 0);
        w.frm->session().goBack();
        QVERIFY2(w.frm->statusText().startsWith(QStringLiteral("Back to One")),
                 qPrintable(w.frm->statusText()));
    }

    void linksAndNoteReferencesInsideAPhraseAreFoundFromTheCaretAndFollowed() {
        QTemporaryDir disc;
        // This phrase holds two links among its words: one to chapter two and a note reference. It
        // is read as one phrase, so each link has to be found by its place in the text, not by the
        // phrase it is in.
        writeLinkedBook(disc.path(),
                        "<p id='p1'>Read <a href='c2.xhtml#p2'>chapter two</a> or the "
                        "note<a epub:type='noteref' href='n.xhtml#n1'>1</a>.</p>");
        Window w(disc.path());
        QVERIFY(w.loaded());
        w.frm->Play();
        QPlainTextEdit* pane = w.frm->txtText();
        QTRY_COMPARE(pane->toPlainText(), QStringLiteral("Read chapter two or the note1."));
        pane->setFocus();
        QTRY_VERIFY(pane->hasFocus());
        // On the caret's own line: K finds each link, the note reference too, N the note
        // reference alone; Shift+K goes back from the caret.
        pane->setTextCursor(QTextCursor(pane->document()));
        // The caret moves with each find, so the rows follow from each other. Two K reach both
        // links and a third finds no more; Shift+K goes back to the first and then no further. N
        // passes over the ordinary link to the note reference.
        const std::pair<QKeyCombination, const char*> moves[] = {
            {QKeyCombination(Qt::Key_K), "Link: chapter two"},
            {QKeyCombination(Qt::Key_K), "Link: 1"},
            {QKeyCombination(Qt::Key_K), "No more links in the text."},
            {Qt::SHIFT | Qt::Key_K, "Link: chapter two"},
            {Qt::SHIFT | Qt::Key_K, "No link before this in the text."},
            {QKeyCombination(Qt::Key_N), "Note reference: 1"},
            {Qt::SHIFT | Qt::Key_N, "No note reference before this in the text."},
        };
        for (const auto& [key, said] : moves) {
            QTest::keyClick(pane, key.key(), key.keyboardModifiers());
            QCOMPARE(w.frm->statusText(), QString::fromUtf8(said));
        }
        // The underline a sighted reader sees, where the links stand.
        QTextCursor link(pane->document());
        link.setPosition(6);
        QVERIFY(link.charFormat().isAnchor());
        link.setPosition(2);
        QVERIFY(!link.charFormat().isAnchor());
        // Ctrl+Return on the note reference follows it to its note; Back returns.
        QTest::keyClick(pane, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY2(w.frm->statusText().startsWith(QStringLiteral("Link followed to Notes")),
                 qPrintable(w.frm->statusText()));
        w.frm->session().goBack();
        QVERIFY2(w.frm->statusText().startsWith(QStringLiteral("Back to One")),
                 qPrintable(w.frm->statusText()));
        // Inside the other link, to a place in the book: read from there.
        QTRY_COMPARE(pane->toPlainText(), QStringLiteral("Read chapter two or the note1."));
        // Position 9 is in the middle of "chapter two". The caret need not be at the start of a
        // link for Ctrl+Return to follow it.
        QTextCursor inside(pane->document());
        inside.setPosition(9);
        pane->setTextCursor(inside);
        QTest::keyClick(pane, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY2(w.frm->statusText().startsWith(QStringLiteral("Link followed to Two")),
                 qPrintable(w.frm->statusText()));
    }

    void imageDescriptionsTurnedOffArePassedOverAndTheChoiceIsKept() {
        QTemporaryDir disc, home;
        writeToneBookText(disc.path());
        const QString choices = home.filePath("choices.json");
        {
            Window w(disc.path(), {false, false, false, {}, choices});
            QVERIFY(w.loaded());
            QAction* images = w.frm->menuAction("mnuViewImageDescriptions");
            QVERIFY(images->isCheckable() && images->isChecked());
            // "image" in the set of skipped kinds is what makes the reading pass descriptions
            // over. The menu entry shows the opposite, whether they are read, so a checked entry
            // goes with a set that does not contain it.
            QVERIFY(!w.frm->session().reading().skipped().count("image"));
            images->trigger();
            QCOMPARE(w.frm->statusText(), QStringLiteral("Image descriptions are not read."));
            QVERIFY(w.frm->session().reading().skipped().count("image"));
            QCOMPARE(ReaderChoices(choices).shows("imageDescriptions"), false);
        }
        // The second window is built with the same choices file, as after a restart: entry and
        // reading must start out with the choice already made, without the command being run
        // again.
        Window w(disc.path(), {false, false, false, {}, choices});
        QVERIFY(w.loaded());
        QVERIFY(!w.frm->menuAction("mnuViewImageDescriptions")->isChecked());
        QVERIFY(w.frm->session().reading().skipped().count("image"));
    }

    void aNoteReadIsAJumpThatBackUndoes() {
        Window w(QStringLiteral(QUILLO_FIXTURES_DIR "/tones/skip-tones"));
        QVERIFY(w.loaded());
        w.frm->Play();
        // Clip 4 of the first section, starting at 8 s, is the reference; readNote() works from
        // the place where the reading is. Back then has to return to that clip and not to the
        // start of the section.
        QVERIFY(w.frm->session().reading().playFrom({0, 4, 8.0}));  // the note reference
        w.frm->session().readNote();
        QCOMPARE(w.frm->statusText(), QStringLiteral("Reading the note"));
        w.frm->session().goBack();
        QVERIFY2(w.frm->statusText().startsWith("Back to One, at 8 seconds"),
                 qPrintable(w.frm->statusText()));
        QCOMPARE(w.frm->session().reading().position()->clip, 4u);
    }

    void theTextPaneShowsTheStructureAndItsKeysWalkIt() {
        // Headings larger and bold, a list's items after a bullet; in the pane H and L (Shift
        // back) move the caret to the next heading or list and say what it is.
        QTemporaryDir disc;
        // The fragments become eight lines of the pane, counted from 0: the chapter, the opening,
        // Apples, Pears, Section Two, the last words and the two links. The list opens in one
        // fragment and closes in the next, so both items belong to a single list.
        writeOneSectionBook(disc.path(), "Walked",
                            {"<h1 id='t0'>Chapter One</h1>", "<p id='t1'>Opening words.</p>",
                             "<ul><li id='t2'>Apples</li>", "<li id='t3'>Pears</li></ul>",
                             "<h2 id='t4'>Section Two</h2>", "<p id='t5'>Last words.</p>",
                             "<p><a id='t6' href='t.html#t4'>Back to two</a></p>",
                             "<p><a id='t7' href='https://example.org/#t4'>Elsewhere</a></p>"});
        Window w(disc.path());
        QVERIFY(w.ready());
        w.frm->Play();
        QPlainTextEdit* pane = w.frm->txtText();
        QTRY_COMPARE(pane->toPlainText(), QStringLiteral("Chapter One\nOpening words.\n\u2022 "
                                                         "Apples\n\u2022 Pears\nSection Two\n"
                                                         "Last words.\nBack to two\nElsewhere"));
        const QTextBlock heading = pane->document()->firstBlock();
        QCOMPARE(heading.blockFormat().headingLevel(), 1);
        // The heading's weight is read from its first fragment, the piece of text with one format;
        // the paragraph after it must be back at normal weight, so the heading's format does not
        // run on.
        QCOMPARE(heading.begin().fragment().charFormat().fontWeight(), int(QFont::Bold));
        QCOMPARE(heading.next().begin().fragment().charFormat().fontWeight(), int(QFont::Normal));
        // Letters in the track list are the list's: they walk nothing.
        w.frm->activateWindow();
        w.frm->lstTracks()->setFocus();
        QTRY_VERIFY(w.frm->lstTracks()->hasFocus());
        const QString before = w.frm->statusText();
        QTest::keyClick(w.frm->lstTracks(), Qt::Key_H);
        QCOMPARE(w.frm->statusText(), before);
        pane->setFocus();
        QTRY_VERIFY(pane->hasFocus());
        pane->setTextCursor(QTextCursor(pane->document()));
        // Each row starts from the line where the one before left the caret, and a failed find
        // leaves it there. From Apples, Shift+L finds nothing: Pears and Apples are one list, and
        // there is no other before it. The bullet is part of the line, so it is said with it.
        const std::tuple<Qt::Key, Qt::KeyboardModifiers, int, const char*> walk[] = {
            {Qt::Key_H, Qt::NoModifier, 4, "Heading level 2, Section Two"},
            {Qt::Key_H, Qt::NoModifier, 4, "No more headings in the text."},
            {Qt::Key_H, Qt::ShiftModifier, 0, "Heading level 1, Chapter One"},
            {Qt::Key_L, Qt::NoModifier, 2, "List: \u2022 Apples"},
            {Qt::Key_L, Qt::ShiftModifier, 2, "No list before this in the text."},
            {Qt::Key_T, Qt::NoModifier, 2, "No more tables in the text."},
            {Qt::Key_K, Qt::NoModifier, 6, "Link: Back to two"}};
        for (const auto& [key, modifiers, block, said] : walk) {
            QTest::keyClick(pane, key, modifiers);
            QCOMPARE(pane->textCursor().blockNumber(), block);
            QCOMPARE(w.frm->statusText(), QString::fromUtf8(said));
        }
        // A link within the book is followed, and the reading goes on there; one out of the
        // book is not opened.
        QTest::keyClick(pane, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY2(w.frm->statusText().startsWith(QStringLiteral("Link followed to One")),
                 qPrintable(w.frm->statusText()));
        QCOMPARE(w.frm->session().reading().position()->clip, 4u);
        QTest::keyClick(pane, Qt::Key_K);
        QCOMPARE(w.frm->statusText(), QStringLiteral("Link: Elsewhere"));
        QTest::keyClick(pane, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(w.frm->statusText(), QStringLiteral("That link leads out of the book."));
        QCOMPARE(w.frm->session().reading().position()->clip, 4u);
    }

    void aNoteReferenceInTheTextLeadsToItsNote() {
        // In the tone book's text: T finds the table, K the note reference; Ctrl+Return there
        // reads from it, which reads its note, and Back comes back to it.
        Window w(QStringLiteral(QUILLO_FIXTURES_DIR "/tones/skip-tones"));
        QVERIFY(w.loaded());
        w.frm->Play();
        QPlainTextEdit* pane = w.frm->txtText();
        // Each phrase of this fixture is one line holding its number, so a line's index is one
        // less than what it shows. The table consists of the lines "3" and "4", and the note
        // reference is the line "5".
        QTRY_COMPARE(pane->toPlainText(), QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8"));
        w.frm->activateWindow();
        pane->setFocus();
        QTRY_VERIFY(pane->hasFocus());
        pane->setTextCursor(QTextCursor(pane->document()));
        QTest::keyClick(pane, Qt::Key_T);
        QCOMPARE(w.frm->statusText(), QStringLiteral("Table, 2 rows, 1 column. 3"));
        // By cell: recorded, the cell below is read, and the caret goes with it.
        QTest::keyClick(pane, Qt::Key_Down, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(pane->textCursor().blockNumber(), 3);
        QCOMPARE(w.frm->statusText(), QStringLiteral("Row 2, column 1"));
        QTest::keyClick(pane, Qt::Key_Down, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(w.frm->statusText(), QStringLiteral("End of column."));
        QTest::keyClick(pane, Qt::Key_Home, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(pane->textCursor().blockNumber(), 2);
        QTest::keyClick(pane, Qt::Key_K);
        QCOMPARE(w.frm->statusText(), QStringLiteral("Link: 5"));
        QCOMPARE(pane->textCursor().blockNumber(), 4);
        QTest::keyClick(pane, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(w.frm->statusText(), QStringLiteral("Reading the note"));
        w.frm->session().goBack();
        QCOMPARE(w.frm->session().reading().position()->clip, 4u);
    }

    void everyCommandIsReachedByItsKey() {
        // Each key pressed with the key describer on, where its command works (the text pane's
        // keys there): what is said is the command the key is for, named by its menu entry.
        QTemporaryDir disc;
        writeToneBookText(disc.path());
        Window w(disc.path());
        QVERIFY(w.loaded());
        w.frm->activateWindow();
        w.frm->lstTracks()->setFocus();
        QTRY_VERIFY(w.frm->lstTracks()->hasFocus());
        QTest::keyClick(w.frm->lstTracks(), Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(w.frm->describesKeys());
        // Pairs of a key and the menu entry whose command it runs. With the describer on, the key
        // does nothing but say that entry's name, so keys such as Ctrl+O can be pressed here
        // without a dialog opening and holding up the test.
        const std::pair<const char*, const char*> keys[] = {
            {"Ctrl+Up", "mnuControlsFaster"},
            {"Ctrl+Down", "mnuControlsSlower"},
            {"Ctrl+Backspace", "mnuControlsNormalSpeed"},
            {"Alt+Down", "mnuGoNextPhrase"},
            {"Alt+Up", "mnuGoPreviousPhrase"},
            {"Alt+Right", "mnuGoForward"},
            {"Alt+Left", "mnuGoBack"},
            {"Ctrl+H", "mnuGoNextHeading"},
            {"Ctrl+Shift+H", "mnuGoPreviousHeading"},
            {"Ctrl+2", "mnuGoHeadingLevel2"},
            {"Ctrl+PgDown", "mnuGoNextPage"},
            {"Ctrl+PgUp", "mnuGoPreviousPage"},
            {"Ctrl+G", "mnuGoToPage"},
            {"Ctrl+I", "mnuGoWhereAmI"},
            {"Ctrl+B", "mnuBookmarksSet"},
            {"Ctrl+Shift+B", "mnuBookmarksList"},
            {"Ctrl+.", "mnuBookmarksNext"},
            {"Ctrl+,", "mnuBookmarksPrevious"},
            {"Ctrl+Shift+S", "mnuBookmarksExport"},
            {"Ctrl+F", "mnuGoFind"},
            {"F3", "mnuGoFindNext"},
            {"Shift+F3", "mnuGoFindPrevious"},
            {"Ctrl+O", "mnuFileOpen"},
            {"Ctrl+Shift+O", "mnuFileOpenFolder"},
            {"Ctrl+L", "mnuFileLibrary"},
            {"Ctrl+E", "mnuSkipLeave"},
            {"Ctrl+N", "mnuSkipReadNote"},
            {"Ctrl+Shift+V", "mnuVoiceSettings"},
            {"Ctrl+Shift+A", "mnuViewAppearance"},
            {"Ctrl+Shift+R", "mnuVoiceReadText"},
            {"Ctrl+Shift+Z", "mnuControlsSleepNext"},
            {"H", "mnuGoTextNextHeading"},
            {"Shift+K", "mnuGoTextPreviousLink"},
            {"T", "mnuGoTextNextTable"},
            {"Shift+N", "mnuGoTextPreviousNote"},
            {"Ctrl+Shift+D", "mnuGoImageDescription"},
            {"Ctrl+Return", "mnuGoTextReadFromHere"}};
        for (const auto& [key, name] : keys) {
            QAction* action = w.frm->menuAction(QString::fromLatin1(name));
            QVERIFY2(action != nullptr, name);
            // The letters and Ctrl+Return belong to the text pane, whose entries have names
            // starting with "mnuGoText"; pressed in the list they would mean something else. The
            // remaining keys are sent to the list.
            QWidget* where = QByteArray(name).startsWith("mnuGoText")
                                 ? static_cast<QWidget*>(w.frm->txtText())
                                 : w.frm->lstTracks();
            where->setFocus();
            QTRY_VERIFY(where->hasFocus());
            QTest::keySequence(where, QKeySequence(QString::fromLatin1(key)));
            // The spoken name is the entry's text without the hint after the tab, the ampersand of
            // its access key and the three dots that announce a dialog. The key is written as the
            // platform writes it, so the comparison holds where keys have other names.
            QString what = action->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&'));
            if (what.endsWith(QLatin1String("..."))) what.chop(3);
            const QString hint =
                QKeySequence(QString::fromLatin1(key)).toString(QKeySequence::NativeText);
            QCOMPARE(w.frm->statusText(), QStringLiteral("%1: %2").arg(hint, what));
        }
    }

    void aBooksCommandOnACdSaysWhyItDoesNothing() {
        Window w(cdImage());
        QVERIFY(w.loaded());
        // A CD has tracks and no headings. The command stays available and answers with a reason,
        // so that a reader who presses its key is not left in silence.
        w.frm->session().nextHeading();
        QCOMPARE(w.frm->statusText(), QStringLiteral("Only a book has headings."));
    }

    void everyKeyAMenuEntryHintsAtIsDescribedAsThatEntry() {
        // Each hint pressed with the key describer on, where its entry works (the text pane's
        // keys there): what is said is that entry, so that no hint is wrong or shared.
        QTemporaryDir disc;
        writeToneBookText(disc.path());
        Window w(disc.path());
        QVERIFY(w.loaded());
        w.frm->activateWindow();
        w.frm->lstTracks()->setFocus();
        QTRY_VERIFY(w.frm->lstTracks()->hasFocus());
        QTest::keyClick(w.frm->lstTracks(), Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(w.frm->describesKeys());
        int hints = 0;
        for (QAction* action : w.frm->findChildren<QAction*>()) {
            // What stands after the tab is shown to the reader as the key. The describer's own
            // entry is left out, because its key would turn describing off and the rest of the
            // loop would carry the commands out.
            const QString hint = action->text().section(QLatin1Char('\t'), 1);
            if (hint.isEmpty() || action->objectName() == QLatin1String("mnuHelpKeyDescriber"))
                continue;
            const QKeySequence keys(hint, QKeySequence::NativeText);
            QVERIFY2(keys.count() == 1, qPrintable(hint));
            QWidget* where = action->objectName().startsWith(QLatin1String("mnuGoText"))
                                 ? static_cast<QWidget*>(w.frm->txtText())
                                 : w.frm->lstTracks();
            where->setFocus();
            QTRY_VERIFY(where->hasFocus());
            w.player->calls.clear();
            QTest::keySequence(where, keys);
            QString what = action->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&'));
            if (what.endsWith(QLatin1String("..."))) what.chop(3);
            // A key the window handles itself (Space, Return, Escape) is said in its own words.
            if (action->shortcuts().contains(keys))
                QCOMPARE(w.frm->statusText(), QStringLiteral("%1: %2").arg(hint, what));
            else
                QVERIFY2(w.frm->statusText().startsWith(hint + QStringLiteral(": ")),
                         qPrintable(hint + QStringLiteral(" said as ") + w.frm->statusText()));
            // No key may reach the player while it is being described. The count after the loop
            // guards against a loop that found no hints at all and would pass without having
            // tested anything.
            QCOMPARE(callNames(*w.player), QString());
            ++hints;
        }
        QVERIFY(hints > 20);
    }

    void theKeyDescriberSaysWhatEachKeyDoesAndDoesNothing() {
        Window w(cdImage());
        QVERIFY(w.loaded());
        w.frm->activateWindow();
        w.frm->lstTracks()->setFocus();
        QTRY_VERIFY(w.frm->lstTracks()->hasFocus());
        QWidget* list = w.frm->lstTracks();
        const auto shift = Qt::ControlModifier | Qt::ShiftModifier;
        QTest::keyClick(list, Qt::Key_K, shift);
        QVERIFY(w.frm->describesKeys());
        w.player->calls.clear();
        const int row = w.frm->lstTracks()->currentRow();
        // Expected texts for the list. Ctrl+Shift+Left is said as "Previous", because the window
        // looks at Ctrl and the arrow and lets Shift be; the description follows the same rule as
        // the action. Alt+P belongs to a button and is said as pressing it.
        const std::tuple<Qt::Key, Qt::KeyboardModifiers, const char*> keys[] = {
            {Qt::Key_Return, Qt::NoModifier, "Return: Play"},
            {Qt::Key_Space, Qt::NoModifier, "Space: Pause or go on"},
            {Qt::Key_Right, Qt::ControlModifier, "Ctrl+Right: Next"},
            // Described by the rule it acts by: Ctrl held, whatever else is.
            {Qt::Key_Left, shift, "Ctrl+Shift+Left: Previous"},
            {Qt::Key_H, Qt::ControlModifier, "Ctrl+H: Next Heading"},
            {Qt::Key_Plus, Qt::ControlModifier, "Ctrl++: Zoom In"},
            {Qt::Key_P, Qt::AltModifier, "Alt+P: presses Play"},
            {Qt::Key_Z, shift, "Ctrl+Shift+Z: Next Choice"},
            {Qt::Key_V, shift, "Ctrl+Shift+V: Speech Settings"}};
        for (const auto& [key, modifiers, said] : keys) {
            QTest::keyClick(list, key, modifiers);
            QCOMPARE(w.frm->statusText(), QString::fromLatin1(said));
        }
        // None of the keys may have done anything: the player was not called, and Ctrl+Shift+Z has
        // not set the sleep timer. Moving with the arrows still works, so that a reader can go
        // about the window and try keys in different places.
        QCOMPARE(callNames(*w.player), QString());
        QVERIFY(!w.frm->voice().sleepTimer());
        // The keys that move around still move.
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(w.frm->lstTracks()->currentRow(), row + 1);
        // The text pane's own keys, there.
        w.frm->txtText()->setFocus();
        QTRY_VERIFY(w.frm->txtText()->hasFocus());
        QTest::keyClick(w.frm->txtText(), Qt::Key_H);
        QCOMPARE(w.frm->statusText(), QStringLiteral("H: Next Heading in Text"));
        QTest::keyClick(w.frm->txtText(), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(w.frm->statusText(), QStringLiteral("Ctrl+Return: Read from Here"));
        w.frm->lstTracks()->setFocus();
        QTRY_VERIFY(w.frm->lstTracks()->hasFocus());
        // The same key turns the describer off. Return must now play again, which shows that the
        // keys have their commands back.
        QTest::keyClick(list, Qt::Key_K, shift);
        QVERIFY(!w.frm->describesKeys());
        QCOMPARE(w.frm->statusText(), QStringLiteral("Key describer off."));
        QTest::keyClick(list, Qt::Key_Return);
        QVERIFY(callNames(*w.player).contains("play"));
    }

    void theSleepTimerIsSaidAsItIsSetAndPausesTheReadingAtItsEnd() {
        qputenv("ORVALLE_SLEEP_MINUTE_SECONDS", "0.02");  // 15 minutes in 0.3 s
        QTemporaryDir disc;
        writeToneBookText(disc.path());
        Window w(disc.path());
        QVERIFY(w.loaded());
        w.frm->controls().sliVolume()->setValue(80);
        w.frm->Play();
        QAction* next = w.frm->menuAction("mnuControlsSleepNext");
        // Seven choices follow one another in a ring, from 15 minutes to off. The loop triggers
        // them without running the event loop in between, so none of the shortened times can run
        // out while it goes round.
        const char* said[] = {"The reading pauses in 15 minutes.",
                              "The reading pauses in 30 minutes.",
                              "The reading pauses in 45 minutes.",
                              "The reading pauses in 60 minutes.",
                              "The reading pauses in 90 minutes.",
                              "The reading pauses at the end of this section.",
                              "Sleep timer off."};
        for (const char* text : said) {
            next->trigger();
            QCOMPARE(w.frm->statusText(), QString::fromLatin1(text));
        }
        QVERIFY(!w.frm->voice().sleepTimer());
        QVERIFY(w.frm->menuAction("mnuControlsSleepOff")->isChecked());
        // The timer is set once more, to 15 minutes, which the variable shortens to 15 times 0.02
        // s, and this time it is left to run out. The reading must be paused, not stopped, so that
        // it can go on from the same place.
        next->trigger();
        QCOMPARE(*w.frm->voice().sleepTimer(), 15);
        QTRY_COMPARE(w.frm->statusText(),
                     QStringLiteral("Sleep timer: the reading is paused; your place is kept."));
        QCOMPARE(w.frm->session().reading().state(), Reading::State::Paused);
        // The sound is faded out before the pause. The volume has to be back at the 80 set above,
        // or the next reading would start in silence.
        QCOMPARE(w.player->volume(), 80);  // the volume back after the fade
        QVERIFY(!w.frm->voice().sleepTimer());
        qunsetenv("ORVALLE_SLEEP_MINUTE_SECONDS");
    }

    void theVoiceChoicesAreKeptAndGivenToSpeech() {
        QTemporaryDir disc;
        writeToneBookText(disc.path());
        QTemporaryDir config;
        FrmCD::Options options;
        options.choicesFile = config.filePath("choices.json");
        {
            Window w(disc.path(), options, true);
            QVERIFY(w.loaded());
            w.frm->voice().setReadsText(true);
            w.frm->voice().setPauseLength(2);
            QCOMPARE(w.frm->statusText(),
                     QStringLiteral("Long pauses after headings and paragraphs."));
            // The voice and its rate are written to the file by a second ReaderChoices while the
            // window still exists. The next window reads them together with what the first one
            // saved, so the file must hold both.
            ReaderChoices choices(options.choicesFile);
            QString error;
            QVERIFY(choices.setSpeech("voice", QStringLiteral("en-second"), &error));
            QVERIFY(choices.setSpeech("rate", 40, &error));
        }
        Window w(disc.path(), options, true);
        QVERIFY(w.loaded());
        QVERIFY(w.frm->session().reading().speaksText());
        QVERIFY(w.frm->menuAction("mnuVoiceReadText")->isChecked());
        QVERIFY(w.frm->menuAction("mnuVoicePauses2")->isChecked());
        QCOMPARE(w.speech->settings.voice, std::string("en-second"));
        // This book has recordings for its sections, yet with the choice to read the text by voice
        // the phrase is spoken and the player gets no call at all. The last window has the same
        // choices file and no engine: the choice is then without effect, so that the book is not
        // silent.
        QCOMPARE(w.speech->settings.rate, 40);
        // Read with speech: the recorded phrases are spoken.
        w.frm->Play();
        QCOMPARE(w.speech->said.size(), 1u);
        QCOMPARE(callNames(*w.player), QString());
        // Without a speech engine, recordings play whatever was chosen.
        Window silent(disc.path(), options);
        QVERIFY(silent.loaded());
        QVERIFY(!silent.frm->session().reading().speaksText());
    }

    void theViewFollowsThePhraseWhileTheReaderIsInTheText() {
        QTemporaryDir disc;
        // Eighty short paragraphs make far more text than the pane can show, so paragraph 70 is
        // out of sight at the start. Each is a phrase of one second, so clip 70 begins at 70 s.
        std::vector<std::string> paragraphs;
        for (int n = 0; n < 80; ++n)
            paragraphs.push_back("<p id='t" + std::to_string(n) + "'>Paragraph " +
                                 std::to_string(n) + ".</p>");
        writeOneSectionBook(disc.path(), "Long", paragraphs);
        Window w(disc.path());
        QVERIFY(w.ready());
        w.frm->Play();
        w.frm->txtText()->setFocus();
        QTRY_VERIFY(w.frm->txtText()->hasFocus());
        const int caret = w.frm->txtText()->textCursor().position();
        QVERIFY(w.frm->session().reading().playFrom({0, 70, 70.0}));
        // The phrase has to be scrolled into the visible part, while the caret stays where the
        // reader left it, at the top. The cursor made here is just a probe for the paragraph's
        // place on the screen and is never given to the pane.
        QTextCursor phrase(w.frm->txtText()->document()->findBlockByNumber(70));
        QVERIFY(
            w.frm->txtText()->viewport()->rect().contains(w.frm->txtText()->cursorRect(phrase)));
        QCOMPARE(w.frm->txtText()->textCursor().position(), caret);
    }

    void theTextAppearanceIsShownKeptAndItsEmphasisStandsOut() {
        // Every preset, emphasis style and colour: the text and the phrase being read stand out
        // from their ground by 7:1 or more.
        for (const QString& colours : TextAppearance::colourPresets()) {
            for (const QString& style : TextAppearance::emphasisStyles()) {
                for (const QString& colour : TextAppearance::emphasisColours()) {
                    TextAppearance shown;
                    shown.colours = colours;
                    shown.emphasisStyle = style;
                    shown.emphasisColour = colour;
                    // A preset sets the colours it cares about, and resolve() fills in the rest
                    // from the application's palette, as it would be on the screen. Where the
                    // emphasis sets no colour of its own for the text or its ground, the pane's is
                    // what the reader sees, so it takes its place in the comparison.
                    const QPalette palette = shown.palette().resolve(QApplication::palette());
                    const QColor text = palette.color(QPalette::Text);
                    const QColor ground = palette.color(QPalette::Base);
                    const QTextCharFormat format = shown.emphasisFormat(palette);
                    const QColor front = format.hasProperty(QTextFormat::ForegroundBrush)
                                             ? format.foreground().color()
                                             : text;
                    const QColor back = format.hasProperty(QTextFormat::BackgroundBrush)
                                            ? format.background().color()
                                            : ground;
                    const QString what = colours + " " + style + " " + colour;
                    // The "desktop" preset keeps whatever colours the desktop has, so no contrast
                    // can be demanded of them. For the emphasis the same allowance is made: where
                    // the plain text itself is below 7 to 1, the emphasised one may be too. An
                    // underline in a colour of its own is held to the ratio as well.
                    QVERIFY2(colours == "desktop" || contrastRatio(text, ground) >= 7.0,
                             qPrintable(what));
                    QVERIFY2(contrastRatio(front, back) >= 7.0 || contrastRatio(text, ground) < 7.0,
                             qPrintable(what));
                    if (format.hasProperty(QTextFormat::TextUnderlineColor))
                        QVERIFY2(contrastRatio(format.underlineColor(), back) >= 7.0 ||
                                     format.underlineColor() == text,
                                 qPrintable(what));
                    QVERIFY2(format.fontUnderline(), qPrintable(what));
                }
            }
        }

        QTemporaryDir config;
        FrmCD::Options options;
        options.choicesFile = config.filePath("choices.json");
        TextAppearance shown;
        shown.colours = QStringLiteral("yellowOnBlack");
        shown.sizePercent = 150;
        shown.bold = true;
        shown.lineSpacingPercent = 150;
        shown.lineLength = 30;
        {
            Window w(QStringLiteral(QUILLO_SAMPLE_BOOK_DIR), options);
            QVERIFY(w.loaded());
            w.frm->resize(900, 600);
            w.frm->Play();
            // The pane's width is taken before the appearance is applied. The window is made wide
            // first, so that a line of 30 characters is narrower than the pane and the limit has
            // something to do.
            const int before = w.frm->txtText()->viewport()->width();
            w.frm->setAppearance(shown, true);
            QCOMPARE(w.frm->txtText()->palette().color(QPalette::Text), QColor(255, 255, 0));
            QCOMPARE(w.frm->txtText()->palette().color(QPalette::Base), QColor(0, 0, 0));
            QVERIFY(w.frm->txtText()->font().bold());
            QCOMPARE(w.frm->txtText()->document()->firstBlock().blockFormat().lineHeight(), 150.0);
            QVERIFY2(w.frm->txtText()->viewport()->width() < before,
                     "lines of 30 characters are narrower than the pane");
        }
        Window w(QStringLiteral(QUILLO_SAMPLE_BOOK_DIR), options);
        QVERIFY(w.loaded());
        QVERIFY(w.frm->txtText()->appearance() == shown);
        QVERIFY(w.frm->txtText()->font().bold());
        // The desktop's again: nothing of it is kept.
        w.frm->setAppearance(TextAppearance(), true);
        QVERIFY(ReaderChoices(options.choicesFile).textAppearance().isEmpty());
    }

    void anImageDescribedAtLengthSaysSoAndItsDescriptionIsReadOnRequest() {
        QTemporaryDir disc;
        auto write = writeEpub(disc.path());
        write("b.opf",
              "<package version='3.0' unique-identifier='u'><metadata><identifier "
              "id='u'>e</identifier>"
              "<title>Maps</title><language>en</language></metadata><manifest>"
              "<item id='c' href='c.xhtml' media-type='application/xhtml+xml'/></manifest>"
              "<spine><itemref idref='c'/></spine></package>");
        // The first image names two paragraphs as its description, in the order d1, d2; the second
        // image has none. The section's phrases are then: 0 the heading, 1 the map, 2 the notice
        // that a description is available, 3 the rule.
        write("c.xhtml",
              "<html xmlns='http://www.w3.org/1999/xhtml'><body><h1>Maps</h1>"
              "<img src='m.png' alt='A map' aria-describedby='d1 d2'/>"
              "<img src='r.png' alt='A rule'/>"
              "<p id='d1'>Three islands.</p><p id='d2'>A reef between them.</p></body></html>");
        Window w(disc.path(), {}, true);
        QVERIFY(w.loaded());
        w.frm->Play();
        w.speech->finish();
        QTRY_COMPARE(w.speech->said.back(), std::string("Image: A map."));
        w.speech->finish();
        QTRY_COMPARE(w.speech->said.back(), std::string("Description available."));
        QAction* describe = w.frm->menuAction("mnuGoImageDescription");
        // Both paragraphs are joined and spoken as one text, in the order of the attribute. The
        // reading is left paused, so that the listener decides when to go on.
        describe->trigger();
        QCOMPARE(w.speech->said.back(), std::string("Three islands. A reef between them."));
        QCOMPARE(w.frm->session().reading().state(), Reading::State::Paused);
        // An image without one: said so, nothing spoken.
        QVERIFY(w.frm->session().jumpTo({0, 3, 0}));
        QTRY_COMPARE(w.speech->said.back(), std::string("Image: A rule"));
        const std::size_t said = w.speech->said.size();
        describe->trigger();
        QCOMPARE(w.frm->statusText(), QStringLiteral("No description of an image here."));
        QCOMPARE(w.speech->said.size(), said);
    }

    void anEpubWithoutOverlaysIsSpokenASentenceAtATimeWithItsBlockMarked() {
        QTemporaryDir disc;
        auto write = writeEpub(disc.path());
        write("b.opf",
              "<package version='3.0' unique-identifier='u'><metadata><identifier "
              "id='u'>e</identifier>"
              "<title>Said</title><language>en</language></metadata><manifest>"
              "<item id='c' href='c.xhtml' media-type='application/xhtml+xml'/></manifest>"
              "<spine><itemref idref='c'/></spine></package>");
        // Four blocks make five sentences, as the first paragraph has two. The pane shows blocks
        // while the voice is given sentences, so the two are counted differently in what follows.
        write("c.xhtml",
              "<html xmlns='http://www.w3.org/1999/xhtml'><body><h1>Title</h1>"
              "<p>One sentence. And another.</p><p>Last.</p><p lang='de'>Ende.</p></body></html>");
        Window w(disc.path(), {}, true);
        QVERIFY(w.loaded());
        QCOMPARE(w.frm->lstTracks()->item(0)->text(), QStringLiteral("Title"));
        w.frm->Play();
        // A heading said, then a pause before what follows; none between two sentences.
        w.speech->finish();
        QCOMPARE(w.speech->said.size(), 1u);
        QTRY_COMPARE(w.speech->said.size(), 2u);
        w.speech->finish();
        QCOMPARE(w.speech->said,
                 (std::vector<std::string>{"Title", "One sentence.", "And another."}));
        // Each block once in the pane; the one whose sentence is being said is marked.
        QCOMPARE(w.frm->txtText()->toPlainText(),
                 QStringLiteral("Title\nOne sentence. And another.\nLast.\nEnde."));
        // "And another." is being spoken, yet the marked text is the whole paragraph, since the
        // highlight goes by blocks.
        QCOMPARE(w.frm->txtText()->extraSelections().value(0).cursor.selectedText(),
                 QStringLiteral("One sentence. And another."));
        // Each text in its own language where it says, else the book's.
        w.speech->finish();
        QTRY_COMPARE(w.speech->said.back(), std::string("Last."));
        w.speech->finish();
        QTRY_COMPARE(w.speech->said.back(), std::string("Ende."));
        // The book's language is English, and the first text is given to the voice as such. The
        // last paragraph says that it is German, which wins over the book for that text.
        QCOMPARE(w.speech->languages.front(), std::string("en"));
        QCOMPARE(w.speech->languages.back(), std::string("de"));
    }

    void theSkipMenuListsWhatTheBookHoldsAndKeepsTheReadersChoice() {
        QTemporaryDir data;
        FrmCD::Options options;
        options.choicesFile = data.filePath("config/choices.json");
        // Lists the checkable entries of the Skip menu, with "[x]" behind those that are on. The
        // menu's other entries are plain commands and are left out.
        const auto kinds = [](FrmCD& frm) {
            QStringList listed;
            for (QAction* action : frm.findChild<QMenu*>("mnuSkip")->actions())
                if (action->isCheckable())
                    listed << action->text() + (action->isChecked() ? " [x]" : "");
            return listed.join(", ");
        };
        {
            // A DAISY 2.02 book marks page numbers, sidebars, producer's notes and notes, all
            // read unless the reader says otherwise.
            Window w(books() + "Mountains_skip", options);
            QVERIFY(w.loaded());
            QCOMPARE(kinds(*w.frm), QStringLiteral("&Page Numbers, &Notes and Note References, "
                                                   "&Sidebars, P&roducer's Notes"));
            w.frm->menuAction("mnuSkipPagenumber")->trigger();
            QCOMPARE(w.frm->statusText(), QStringLiteral("Page numbers are skipped."));
            QCOMPARE(w.frm->session().reading().skipped(), (std::set<std::string>{"pagenumber"}));
            // Nothing read: the commands say so.
            w.frm->session().leaveStructure();
            QCOMPARE(w.frm->statusText(), QStringLiteral("Nothing is being read."));
        }
        QFile kept(options.choicesFile);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QVERIFY(kept.readAll().contains("\"pagenumber\": true"));
        kept.close();
        {
            // Kept for every book; a DAISY 3 book has its notes passed over unless the reader
            // says otherwise.
            Window w(QStringLiteral(QUILLO_SOURCE_DIR "/../shared/books/daisy3/dontworrybehappy"),
                     options);
            // The set of skipped kinds joins the book's own default, notes and their references,
            // with the page numbers turned off in the other book. The menu has no entry for page
            // numbers here, as this book marks none, but the choice still holds. One menu entry
            // stands for both "note" and "noteref".
            QVERIFY(w.loaded());
            QCOMPARE(kinds(*w.frm), QStringLiteral("&Notes and Note References [x]"));
            QCOMPARE(w.frm->session().reading().skipped(),
                     (std::set<std::string>{"note", "noteref", "pagenumber"}));
            w.frm->menuAction("mnuSkipNote")->trigger();
            QCOMPARE(w.frm->statusText(), QStringLiteral("Notes are read."));
            QCOMPARE(w.frm->session().reading().skipped(), (std::set<std::string>{"pagenumber"}));
            // The book's choice again: the reader's are forgotten.
            w.frm->menuAction("mnuSkipBookChoice")->trigger();
            QCOMPARE(kinds(*w.frm), QStringLiteral("&Notes and Note References [x]"));
            QCOMPARE(w.frm->session().reading().skipped(),
                     (std::set<std::string>{"note", "noteref"}));
        }
        // A damaged file is kept aside, not lost, when a choice is saved.
        QVERIFY(kept.open(QIODevice::WriteOnly | QIODevice::Truncate));
        kept.write("{ not json");
        kept.close();
        ReaderChoices choices(options.choicesFile);
        QVERIFY(!choices.problem().isEmpty());
        QString error;
        QVERIFY(choices.setSkips("sidebar", true, &error));
        QCOMPARE(QDir(data.filePath("config")).entryList({"choices.json.damaged-*"}).size(), 1);
        QCOMPARE(ReaderChoices(options.choicesFile).skips("sidebar"), std::optional<bool>(true));
        // The reader's alone, as the bookmarks are (it names the library and the account); and
        // replaced only by a file written whole.
        QCOMPARE(QFile::permissions(options.choicesFile) & 0xF0FF,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        const QByteArray before = kept.readAll();
        kept.close();
        // With 16 bytes allowed, the new file cannot be written whole. The old one must still hold
        // the same bytes afterwards, so it may not have been opened for writing directly.
        QVERIFY(!withFilesCutAt(16, [&] { return choices.setSkips("note", true, &error); }));
        QVERIFY2(error.startsWith("The choice could not be saved in ") &&
                     error.endsWith("could not be written whole (is the disc full?)."),
                 qPrintable(error));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), before);
    }

    void anEpubOpensAtItsBodyMatter() {
        // Its landmarks say where the body matter starts: the list is there, for Play.
        QTemporaryDir disc;
        auto write = writeEpub(disc.path());
        write("b.opf",
              "<package version='3.0'><metadata><title>Landmarks</title></metadata><manifest>"
              "<item id='n' href='n.xhtml' properties='nav'/><item id='c' href='c.xhtml'/>"
              "</manifest><spine><itemref idref='c'/></spine></package>");
        // Two lists in one file: the contents name Cover and One, and the landmarks point the body
        // matter at "one". The second entry of the list, row 1, is therefore selected when the
        // book opens, though the first is where the file starts.
        write("n.xhtml",
              "<html><body><nav epub:type='toc'><ol><li><a href='c.xhtml#cover'>Cover</a></li>"
              "<li><a href='c.xhtml#one'>One</a></li></ol></nav><nav epub:type='landmarks'><ol>"
              "<li><a epub:type='bodymatter' href='c.xhtml#one'>Start</a></li></ol></nav>"
              "</body></html>");
        write("c.xhtml", "<html><body><p id='cover'>Cover</p><h1 id='one'>One</h1></body></html>");
        Window w(disc.path());
        QVERIFY(w.loaded());
        QCOMPARE(w.frm->lstTracks()->currentRow(), 1);
    }

    void aClosedDetailsShowsAndReadsItsSummaryUntilCtrlEnterOpensIt() {
        QTemporaryDir disc;
        auto write = writeEpub(disc.path());
        write("b.opf",
              "<package version='3.0'><metadata><title>Folded</title></metadata><manifest>"
              "<item id='n' href='n.xhtml' properties='nav'/><item id='c' href='c.xhtml'/>"
              "</manifest><spine><itemref idref='c'/></spine></package>");
        write("n.xhtml",
              "<html><body><nav epub:type='toc'><ol><li><a href='c.xhtml'>One</a></li></ol>"
              "</nav></body></html>");
        // The element has no "open" attribute, so it is closed to begin with. Its summary is shown
        // and spoken with the word "collapsed" after it, and the answer inside is passed over as
        // though it were not there.
        write("c.xhtml",
              "<html><body><p>Before.</p><details><summary>Show the answer</summary>"
              "<p>Forty-two.</p></details><p>After.</p></body></html>");
        Window w(disc.path(), {}, true);
        QVERIFY(w.loaded());
        w.frm->Play();
        QPlainTextEdit* pane = w.frm->txtText();
        QCOMPARE(pane->toPlainText(), QStringLiteral("Before.\nShow the answer\nAfter."));
        w.speech->finish();
        QTRY_COMPARE(QString::fromStdString(w.speech->said.back()),
                     QStringLiteral("Show the answer, collapsed"));
        w.speech->finish();
        QTRY_COMPARE(QString::fromStdString(w.speech->said.back()), QStringLiteral("After."));
        // Ctrl+Enter on the summary: what it holds is shown, the caret on it, and read.
        pane->setFocus();
        QTRY_VERIFY(pane->hasFocus());
        pane->setTextCursor(QTextCursor(pane->document()->findBlockByNumber(1)));
        QTest::keyClick(pane, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(pane->toPlainText(),
                 QStringLiteral("Before.\nShow the answer\nForty-two.\nAfter."));
        QCOMPARE(pane->textCursor().blockNumber(), 2);
        QTRY_COMPARE(QString::fromStdString(w.speech->said.back()), QStringLiteral("Forty-two."));
    }

    void phrasesWithoutAudioAreSpokenInTheFlowOfTheReading() {
        QTemporaryDir disc;
        writeSpokenBook(disc.path());
        Window w(disc.path(), {}, true);
        QVERIFY(w.loaded());
        QSignalSpy heard(w.frm->announcer(), &Announcer::announced);
        w.frm->Play();
        QCOMPARE(w.speech->said, (std::vector<std::string>{"First words."}));
        QCOMPARE(w.speech->languages.back(), std::string("fr"));  // the book's language
        QCOMPARE(w.frm->statusText(), QStringLiteral("Playing - One"));
        QCOMPARE(w.frm->txtText()->extraSelections().value(0).cursor.selectedText(),
                 QStringLiteral("First words."));
        // Paused: the voice stops; resumed: the phrase again from its start.
        w.frm->PauseResume();
        QCOMPARE(w.speech->cancels, 1);
        QCOMPARE(w.frm->statusText(), QStringLiteral("Paused - One"));
        w.frm->PauseResume();
        QCOMPARE(w.speech->said.back(), std::string("First words."));
        QCOMPARE(w.frm->statusText(), QStringLiteral("Playing - One"));
        w.speech->finish();
        QTRY_COMPARE(QString::fromStdString(w.speech->said.back()),
                     QStringLiteral("Second & last."));
        // Where a book read by speech is: its phrase, not seconds that it does not have.
        w.frm->session().whereAmI();
        QCOMPARE(w.frm->statusText(),
                 QStringLiteral("One, section 1 of 3. Phrase 2 of 2. 0 percent of the book read."));
        // Then the recording: played, not spoken; then speech again, the empty phrase passed over.
        w.speech->finish();
        QTRY_COMPARE(callNames(*w.player).split(',').last(), QStringLiteral("clip:a.mp3@0-1000"));
        QCOMPARE(w.frm->statusText(), QStringLiteral("Playing - Two"));
        w.player->end();
        QTRY_COMPARE(QString::fromStdString(w.speech->said.back()), QStringLiteral("Tab here."));
        QCOMPARE(w.frm->lstTracks()->currentRow(), 2);
        w.speech->finish();
        QTRY_COMPARE(w.frm->statusText(), QStringLiteral("Finished - Three"));
        // Each state said once, as it is: the recording stopped for the voice is no stop. (The
        // focused list says each section as the reading moves it there.)
        QVERIFY(w.frm->lstTracks()->hasFocus());
        // Changes between voice and player happen inside a single reading. If the end of one were
        // announced as a stop, or the start of the other as a new play, there would be more than
        // the five texts expected here.
        QStringList said;
        for (const QList<QVariant>& args : heard) said << args.at(0).toString();
        QCOMPARE(said,
                 (QStringList{"Playing - One", "Paused - One", "Playing - One",
                              "One, section 1 of 3. Phrase 2 of 2. 0 percent of the book read.",
                              "Finished - Three"}));

        // Speed and Next act on the voice too.
        w.frm->session().changeSpeed(+1);
        QCOMPARE(w.speech->rate, 1.1);
        w.frm->lstTracks()->setCurrentRow(0);
        w.frm->Play();
        w.frm->Next();
        QCOMPARE(
            w.player->calls.back(),
            std::string("clip:") + QDir(disc.path()).filePath("a.mp3").toStdString() + "@0-1000");
        QVERIFY(!w.speech->speaking);
        w.frm->Stop();
    }

    void aMissingRecordingIsSaidOnceAndItsTextReadInstead() {
        QTemporaryDir disc;
        writeToneBookText(disc.path());
        {
            // With speech: section Four's file is gone; its text is read aloud in its place.
            Window w(disc.path(), {}, true);
            // The fake treats the files named here as not there. Section Three is played first,
            // from a.mp3, so that the reading runs into the missing file by itself and not through
            // a command.
            w.player->missing = {"b.mp3"};
            QVERIFY(w.loaded());
            w.frm->lstTracks()->setCurrentRow(2);
            w.frm->Play();
            w.player->end();
            QTRY_COMPARE(w.speech->said, (std::vector<std::string>{"Fourth"}));
            QCOMPARE(w.frm->statusText(), QStringLiteral("The recording of Four is missing."));
            QVERIFY(callNames(*w.player).indexOf("b.mp3") < 0);
            w.speech->finish();
            QTRY_COMPARE(w.frm->statusText(), QStringLiteral("Finished - Four"));
        }
        {
            // Without speech, and no recording there at all: the reading stops at the first
            // section and says why, rather than hurry through the book.
            Window w(disc.path());
            // Now both recordings are missing, and there is no voice to read in their place. Two
            // seconds are waited to see that the reading stays on section One: each following
            // section would fail as well, and going on would end at the last one with nothing
            // heard.
            w.player->missing = {"a.mp3", "b.mp3"};
            QVERIFY(w.loaded());
            w.frm->Play();
            QCOMPARE(w.frm->statusText(), QStringLiteral("The recording of One is missing."));
            QTest::qWait(2000);
            QCOMPARE(w.frm->statusText(), QStringLiteral("The recording of One is missing."));
            QCOMPARE(w.frm->lstTracks()->currentRow(), 0);
            QVERIFY(callNames(*w.player).indexOf("clip:") < 0);
        }
    }

    void aRecordingMissingForSectionsInARowIsSaidOnce() {
        // One, Two and Three share a.mp3, which is gone (as the pages of a chapter share its
        // recording): said once as the reading goes through them; again after a jump.
        QTemporaryDir disc;
        writeToneBookText(disc.path());
        Window w(disc.path(), {}, true);
        w.player->missing = {"a.mp3"};
        QVERIFY(w.loaded());
        QSignalSpy heard(w.frm->announcer(), &Announcer::announced);
        w.frm->Play();
        // Four phrases in three sections share the missing file. Each is spoken in turn; finishing
        // one leads to the next, until Four is reached, whose file b.mp3 is there and is played.
        for (const char* text : {"First", "Second", "Second again", "Third"}) {
            QTRY_COMPARE(QString::fromStdString(w.speech->said.back()), QString::fromUtf8(text));
            w.speech->finish();
        }
        QTRY_COMPARE(w.frm->statusText(), QStringLiteral("Playing - Four"));
        const auto missingSaid = [&] {
            QStringList said;
            for (const QList<QVariant>& args : heard)
                if (args.at(0).toString().startsWith("The recording of"))
                    said << args.at(0).toString();
            return said;
        };
        QCOMPARE(missingSaid(), QStringList{"The recording of One is missing."});
        // Choosing section Three and playing it is a jump by the reader, so the missing recording
        // is named again, this time with the name of that section.
        w.frm->lstTracks()->setCurrentRow(2);
        w.frm->Play();
        QTRY_COMPARE(missingSaid(), (QStringList{"The recording of One is missing.",
                                                 "The recording of Three is missing."}));
    }

    void aNavigationFileAloneIsReadByItsHeadingsAndNoSpeechIsSaid() {
        QTemporaryDir disc;
        writeSpokenBook(disc.path(), true);
        {
            Window w(disc.path(), {}, true);
            QVERIFY(w.loaded());
            w.frm->Play();
            // With no text file to read, the headings' titles are the only words there are, and
            // each section is spoken as its title.
            for (const char* title : {"One", "Two", "Three"}) {
                QTRY_COMPARE(QString::fromStdString(w.speech->said.back()),
                             QString::fromLatin1(title));
                w.speech->finish();
            }
            QTRY_COMPARE(w.frm->statusText(), QStringLiteral("Finished - Three"));
        }
        // Without speech-dispatcher: said in words, the text still shown, nothing waits.
        QTemporaryDir other;
        writeSpokenBook(other.path());
        Window w(other.path(), {}, true);
        QVERIFY(w.loaded());
        // The fake is made to refuse with this text when it is asked to speak. The reading stops,
        // since section One has nothing but text, and the reason is shown with the section's name;
        // the text stays on view for those who can see it.
        w.speech->unavailable = "Speech is not available: speech-dispatcher is not installed.";
        w.frm->Play();
        QCOMPARE(
            w.frm->statusText(),
            QStringLiteral("Speech is not available: speech-dispatcher is not installed. - One"));
        QCOMPARE(w.frm->txtText()->toPlainText(), QStringLiteral("First words.\nSecond & last."));
        QCOMPARE(w.frm->session().reading().state(), Reading::State::Stopped);
        w.frm->Next();  // the recording of the next section plays as ever
        QCOMPARE(callNames(*w.player).split(',').last(), QStringLiteral("clip:a.mp3@0-1000"));
    }

    void keysLeftToTheFocusedControlWhenTheCommandIsDisabled() {
        QTemporaryDir empty;
        Window w(empty.path());
        QVERIFY(w.loaded());
        // An empty drive disables Previous, so Ctrl+Left has no command to run. The window must
        // then not use the key up: the slider has the focus and takes it as one step down, and
        // that change of volume reaches the player.
        QVERIFY(!w.frm->controls().cmdPrevious()->isEnabled());
        w.frm->activateWindow();
        w.frm->controls().sliVolume()->setFocus();
        QTRY_VERIFY(w.frm->controls().sliVolume()->hasFocus());
        const int before = w.frm->controls().sliVolume()->value();
        QTest::keyClick(w.frm->controls().sliVolume(), Qt::Key_Left, Qt::ControlModifier);
        QVERIFY(w.player->calls.empty());
        QCOMPARE(w.frm->controls().sliVolume()->value(),
                 before - w.frm->controls().sliVolume()->singleStep());
        QCOMPARE(w.player->volume(), w.frm->controls().sliVolume()->value());
    }

    void accessKeysMoveTheFocus_data() {
        QTest::addColumn<char>("letter");
        QTest::addColumn<QString>("control");
        QTest::newRow("Alt+T") << 't' << "lstTracks";
        QTest::newRow("Alt+V") << 'v' << "sliVolume";
        QTest::newRow("Alt+X") << 'x' << "txtText";
    }
    // The focus is put on Stop first, so that it has to move in each row. The access keys come
    // from labels and lead to the control beside them, not to a button that is pressed.
    void accessKeysMoveTheFocus() {
        QFETCH(char, letter);
        QFETCH(QString, control);
        Window w(cdImage());
        QVERIFY(w.loaded());
        w.frm->activateWindow();
        w.frm->controls().cmdStop()->setFocus();
        QTRY_VERIFY(w.frm->controls().cmdStop()->hasFocus());
        QTest::keyClick(w.frm.get(), letter, Qt::AltModifier);
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), control);
    }

    void sliderAndControlsVolume() {
        Window w(cdImage());
        QVERIFY(w.loaded());
        // The slider starts at 50. One press of the Right key adds its step of 5 to the 80 set
        // here; the menu entry does not change the volume, it puts the focus on the slider so that
        // the keys can.
        QCOMPARE(w.frm->controls().sliVolume()->value(), 50);
        w.frm->controls().sliVolume()->setValue(80);
        QCOMPARE(w.player->volume(), 80);
        w.frm->activateWindow();
        w.frm->menuAction("mnuControlsVolume")->trigger();
        QTRY_VERIFY(w.frm->controls().sliVolume()->hasFocus());
        QTest::keyClick(w.frm->controls().sliVolume(), Qt::Key_Right);
        QCOMPARE(w.player->volume(), 85);
    }

    void menusCarryKeyHintsAndRunTheCommands() {
        Window w(cdImage());
        QVERIFY(w.loaded());
        const std::pair<const char*, const char*> hints[] = {
            {"mnuControlsPlay", "&Play\tReturn"},
            {"mnuControlsStop", "&Stop\tEscape"},
            {"mnuControlsPause", "Pa&use\tSpace"},
            {"mnuControlsPrevious", "P&revious\tCtrl+Left"},
            {"mnuControlsNext", "&Next\tCtrl+Right"},
            {"mnuControlsVolume", "&Volume"}};
        for (const auto& [name, text] : hints)
            QCOMPARE(w.frm->menuAction(name)->text(), QString(text));
        // The hints of these menus register no key: the window's own key handling runs them.
        for (QAction* action : w.frm->findChildren<QAction*>()) {
            if (!action->objectName().startsWith(QLatin1String("mnuView")))
                QVERIFY2(action->shortcut().isEmpty(), qPrintable(action->objectName()));
        }
        // The five commands in turn: Next, Stop and Previous each stop the player, which makes
        // three; Play and Pause do not. The row goes from 0 to 1 and back to 0.
        w.frm->menuAction("mnuControlsPlay")->trigger();
        w.frm->menuAction("mnuControlsNext")->trigger();
        w.frm->menuAction("mnuControlsPause")->trigger();
        w.frm->menuAction("mnuControlsStop")->trigger();
        w.frm->menuAction("mnuControlsPrevious")->trigger();
        QCOMPARE(w.frm->lstTracks()->currentRow(), 0);
        QCOMPARE(w.player->count("pause"), 1);
        QCOMPARE(w.player->count("stop"), 3);
    }

    void doubleClickPlays() {
        Window w(cdImage());
        QVERIFY(w.loaded());
        QWidget* viewport = w.frm->lstTracks()->viewport();
        const QRect second = w.frm->lstTracks()->visualItemRect(w.frm->lstTracks()->item(1));
        // A double click arrives as a single click followed by a double click, so both are sent.
        // The first may only select the row; just one "play" for the two shows that it did not
        // start the track as well.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, second.center());
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, second.center());
        QCOMPARE(w.player->count("play"), 1);
        QCOMPARE(w.player->URL(), QStringLiteral("cdda://%1#2").arg(cdImage()).toStdString());
    }

    void playOptionStartsTheFirstEntryOnTheFirstGotCD() {
        // The first of the options asks for playing at the start. No command is given by the test,
        // so the one "play" comes from the disc's arrival.
        Window w(cdImage(), {true, false, false, QString()});
        QVERIFY(w.loaded());
        QCOMPARE(w.player->count("play"), 1);
        QCOMPARE(w.frm->lstTracks()->currentRow(), 0);
    }

    void layoutAtTheDesignSizePutsTheButtonsAtHalfTheClientHeight() {
        Window w(cdImage());
        QVERIFY(w.loaded());
        // The layout was designed for the whole client area, which here is the central widget and
        // the status bar below it; the height of the central widget alone would put the expected
        // middle too high. A twip is 1/1440 of an inch, so the numbers do not depend on the
        // screen's resolution.
        const int clientHeight = w.frm->centralWidget()->height() + w.frm->statusBar()->height();
        const float twips = orvalle::pixelsToTwips(*w.frm, clientHeight);
        QCOMPARE(w.frm->controls().cmdPrevious()->y(), orvalle::twipsToPixels(*w.frm, twips / 2));
        QCOMPARE(w.frm->controls().cmdPause()->y(), w.frm->controls().cmdPrevious()->y());
        QCOMPARE(w.frm->lstTracks()->x(), orvalle::twipsToPixels(*w.frm, 90));
    }

    void noControlOverlapsAnotherOrLeavesTheWindow() {
        // At the size the window opens with, and at any scale (ctest runs this at 200 % too,
        // QT_SCALE_FACTOR=2): every control is whole inside the window and beside the others.
        Window w(cdImage());
        QVERIFY(w.loaded());
        w.frm->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.frm.get()));
        QWidget* central = w.frm->centralWidget();
        QList<QWidget*> controls;
        // Only direct children are taken: the parts inside a control, such as the viewport of a
        // list, lie on top of it by nature and would count as overlaps.
        for (QWidget* child : central->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->isVisible()) controls << child;
        QVERIFY(controls.size() >= 8);
        const QRect inside = central->rect();
        for (int i = 0; i < controls.size(); ++i) {
            const QRect at = controls[i]->geometry();
            const QString name = controls[i]->objectName() + QLatin1Char(' ') +
                                 QString::fromLatin1(controls[i]->metaObject()->className());
            QVERIFY2(!at.isEmpty(), qPrintable(name + QStringLiteral(" has no size")));
            QVERIFY2(inside.contains(at), qPrintable(name + QStringLiteral(" is cut off")));
            // The buttons' design lays each one's last pixel under the next one's first.
            for (int j = i + 1; j < controls.size(); ++j) {
                // Each pair is looked at once, as j starts after i. An overlap of a single pixel
                // in width or height is allowed.
                const QRect both = at.intersected(controls[j]->geometry());
                QVERIFY2(
                    both.isEmpty() || both.width() <= 1 || both.height() <= 1,
                    qPrintable(name + QStringLiteral(" overlaps ") + controls[j]->objectName()));
            }
        }
    }

    void layout_data() {
        QTest::addColumn<float>("width");
        QTest::addColumn<float>("height");
        QTest::addColumn<bool>("minimised");
        QTest::addColumn<QList<float>>(
            "expected");  // lstTracks l t w h, cmdPrevious t, txtText t h, sliVolume l
        // At a client height of 4380 the buttons' top is half of it, 2190. The list then gets 2190
        // - 375 - 90 = 1725, and the text pane starts 870 below the buttons' top, at 3060, with a
        // height of 4380 - 3060 - 465 = 855. The list's width is the window's less 90: 9225 - 90 =
        // 9135.
        QTest::newRow("design window") << 9225.f << 4380.f << false
                                       << QList<float>{90, 375, 9135, 1725, 2190, 3060, 855, 6750};
        // At 2100 the same sums put the pane at 1050 + 870 = 1920, which leaves 180 and less than
        // nothing after taking off 465. The pane therefore keeps its design height of 1455, while
        // the list and the buttons still move.
        QTest::newRow("client height 2100: text pane keeps its height")
            << 9225.f << 2100.f << false
            << QList<float>{90, 375, 9135, 585, 1050, 1920, 1455, 6750};
        // The two passes are independent. A width of 2000 leaves the horizontal values at their
        // design, and a height of 2000, in the next row, leaves the vertical ones. A minimised
        // window changes neither, whatever size is given.
        QTest::newRow("narrow: only the vertical pass")
            << 2000.f << 3000.f << false
            << QList<float>{120, 375, 5055, 1035, 1500, 2370, 165, 6720};
        QTest::newRow("low: only the horizontal pass")
            << 9225.f << 2000.f << false
            << QList<float>{90, 360, 9135, 1620, 2040, 2880, 1455, 6750};
        QTest::newRow("minimised: nothing")
            << 9225.f << 4380.f << true
            << QList<float>{120, 360, 5055, 1620, 2040, 2880, 1455, 6720};
    }
    void layout() {
        QFETCH(float, width);
        QFETCH(float, height);
        QFETCH(bool, minimised);
        QFETCH(QList<float>, expected);
        // Works on a structure of numbers, without a window, so that widths and heights can be
        // tried which a window manager might not grant. design() gives the starting values, and
        // arrangeMainWindow() changes them in place.
        MainWindowLayout l = MainWindowLayout::design();
        arrangeMainWindow(l, width, height, minimised);
        const QList<float> actual{l.lstTracks.left,   l.lstTracks.top,   l.lstTracks.width,
                                  l.lstTracks.height, l.cmdPrevious.top, l.txtText.top,
                                  l.txtText.height,   l.sliVolume.left};
        QCOMPARE(actual, expected);
        // The buttons share one row where the vertical pass has run, so Stop must have the same
        // top as Previous. The condition names the cases in which that is so.
        if (!minimised && height > 2000) QCOMPARE(l.cmdStop.top, l.cmdPrevious.top);
        QCOMPARE(l.cmdStop.left, 3720.f);  // the middle buttons keep their design positions
    }

    void aboutBoxNamesTheProgramAndItsVersion() {
        Window w(cdImage());
        // The box is looked for until it shows, read, and closed by Enter; one that Enter does
        // not close is closed all the same, so that the test ends whatever the box does.
        QString title, text;
        int buttons = 0;
        bool closedByEnter = true;
        QElapsedTimer sinceShown;
        QTimer look;
        // showAbout() does not return while the box is open, so the timer reads and closes it from
        // inside. The first sight starts the clock and sends Return once; if the box is still
        // there three seconds later it is rejected by force, and the flag makes the test fail
        // instead of hanging.
        QObject::connect(&look, &QTimer::timeout, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (box == nullptr || !box->isVisible()) continue;
                if (!sinceShown.isValid()) {
                    sinceShown.start();
                    title = box->windowTitle();
                    text = box->text();
                    buttons = int(box->buttons().size());
                    QTest::keyClick(box, Qt::Key_Return);
                } else if (sinceShown.elapsed() > 3000) {
                    closedByEnter = false;
                    box->reject();
                }
            }
        });
        look.start(50);
        w.frm->showAbout();
        look.stop();
        QVERIFY(closedByEnter);
        QCOMPARE(title, QStringLiteral("Orvalle Daisy"));
        QCOMPARE(text, QStringLiteral("Orvalle Daisy and CD Player\n1.0"));
        QCOMPARE(buttons, 1);
    }

    void manualWindowIsOneAndRereadsTheManualOnEachActivation() {
        Window w(cdImage());
        w.frm->showManual();
        // The help window deletes itself when it closes, so it is held by a QPointer, which turns
        // null at that moment. An ordinary pointer would be left pointing at nothing, and the
        // closing could not be observed.
        QPointer<FrmHelp> help = w.frm->helpWindow();
        QVERIFY(help);
        QCOMPARE(help->windowTitle(), QStringLiteral("Orvalle Daisy Help"));
        QTRY_VERIFY(help->manualReads() >= 1);
        QTRY_VERIFY(help->txtHelp()->hasFocus());
        QVERIFY(help->txtHelp()->toPlainText().contains("Ctrl+Right"));
        w.frm->activateWindow();
        QTRY_VERIFY(QApplication::activeWindow() == w.frm.get());
        const int reads = help->manualReads();
        // The second call must bring the same window forward, not make another. manualReads() goes
        // up with each activation, and the count was taken while the main window was active, so a
        // higher number can come from this activation alone.
        w.frm->showManual();
        QCOMPARE(w.frm->helpWindow(), help.data());
        QTRY_VERIFY(help->manualReads() > reads);
        QTest::keyClick(help->txtHelp(), Qt::Key_Escape);
        QTRY_VERIFY(help.isNull());
        QCOMPARE(w.player->count("stop"),
                 0);  // keys in the manual window are not the main window's
    }

    void exitClosesTheMainWindowAndLeavesTheManualOpen() {
        auto w = std::make_unique<Window>(cdImage());
        QVERIFY(w->loaded());
        w->frm->showManual();
        QPointer<FrmHelp> help = w->frm->helpWindow();
        // The window is released from its unique_ptr because WA_DeleteOnClose makes it delete
        // itself; owned by both, it would be deleted twice. The Window struct lives on without it,
        // and the manual has to outlive the main window.
        QPointer<FrmCD> main = w->frm.release();
        main->setAttribute(Qt::WA_DeleteOnClose);
        main->menuAction("mnuFileExit")->trigger();
        QTRY_VERIFY(main.isNull());
        QVERIFY(help);
        QVERIFY(help->isVisible());
        delete help;
    }

    void aThousandCommandsInQuickSuccessionOnTheRealPlayer() {
        qputenv("QUILLO_CD_DRIVES", QByteArray(QUILLO_SAMPLE_BOOK_DIR));
        qputenv("QUILLO_AUDIO_SINK", "fakesink sync=true");
        {
            // The real player is used here, with a sink that keeps time but makes no sound. Each
            // round of four plays, goes on twice and returns the selection to the first row.
            // Events are processed just once in 50 steps, so commands pile up faster than the
            // player can answer them.
            FrmCD frm(std::make_unique<quillo::platform::GstMediaPlayer>());
            QTRY_COMPARE(frm.lstTracks()->count(), 3);
            for (int i = 0; i < 1000; ++i) {
                switch (i % 4) {
                    case 0:
                        frm.Play();
                        break;
                    case 1:
                        frm.Next();
                        break;
                    case 2:
                        frm.Next();
                        break;
                    default:
                        frm.lstTracks()->setCurrentRow(0);
                        break;
                }
                if (i % 50 == 0) QCoreApplication::processEvents();
            }
            // The last step of the loop, 999, selected row 0, so this plays the first section.
            // Whatever reports of earlier commands are still on their way, the status has to
            // settle on the entry selected now. The inner block ends before the library is asked
            // whether anything of it is still alive.
            frm.Play();
            // One consistent state at the end: the selected entry plays.
            const QString expected = "Playing - " + frm.lstTracks()->currentItem()->text();
            QTRY_COMPARE_WITH_TIMEOUT(frm.statusText(), expected, 10000);
            QCOMPARE(frm.session().reading().status(), std::string("Playing"));
        }
        qunsetenv("QUILLO_AUDIO_SINK");
        QCOMPARE(quillo::libraryCanUnloadNow(), quillo::S_OK);  // nothing of the library is alive
    }

    // The same five tones, divided in three ways. The test below expects the same sound from each,
    // so the joins between clips, files and SMIL documents must not be heard.
    void readingOnTheRealPlayerIsHeardFromTheChosenSectionOn_data() {
        QTest::addColumn<QString>("book");
        QTest::newRow("sections in one file") << "one-file";
        QTest::newRow("sections in two files") << "two-files";
        QTest::newRow("DAISY 3, two SMIL files in the spine's order") << "daisy3";
    }
    void readingOnTheRealPlayerIsHeardFromTheChosenSectionOn() {
        // Section n is a second of 200 + 100 n Hz. Enter on section 3: what the sink receives is
        // section 3, then 4, then 5, and nothing else; the text shown keeps in step (the sink
        // keeps time).
        QFETCH(QString, book);
        QTemporaryDir recording;
        const QString heard = recording.filePath("heard.raw");
        // The sink turns the sound into plain samples of 16 bits, one channel, 44100 a second, and
        // appends them to a file. Appending matters, as a new stream would otherwise write over
        // what the one before it left. sync=true makes it take the samples in real time, so that
        // the text can be followed.
        qputenv("QUILLO_AUDIO_SINK",
                ("audioconvert ! audioresample ! audio/x-raw,format=S16LE,channels=1,rate=44100 ! "
                 "filesink sync=true append=true location=" +
                 heard)
                    .toUtf8());
        qputenv("QUILLO_CD_DRIVES", QByteArray(QUILLO_FIXTURES_DIR "/tones/") + book.toUtf8());
        {
            FrmCD frm(std::make_unique<quillo::platform::GstMediaPlayer>());
            QTRY_COMPARE(frm.lstTracks()->count(), 5);
            frm.lstTracks()->setCurrentRow(2);
            frm.Play();
            // The phrase marked at the moment, or an empty string while there is none.
            auto highlighted = [&] {
                return frm.txtText()->extraSelections().value(0).cursor.selectedText();
            };
            QTRY_COMPARE(highlighted(), QStringLiteral("3"));
            QTRY_COMPARE_WITH_TIMEOUT(frm.lstTracks()->currentRow(), 3, 5000);
            QTRY_COMPARE(highlighted(), QStringLiteral("4"));
            QTRY_COMPARE_WITH_TIMEOUT(frm.statusText(), QStringLiteral("Finished - Five"), 20000);
            QCOMPARE(frm.lstTracks()->currentRow(), 0);
        }
        qunsetenv("QUILLO_AUDIO_SINK");
        QFile file(heard);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const auto* samples = reinterpret_cast<const qint16*>(bytes.constData());
        // Two bytes to a sample. Three seconds make 132300 of them, and 2205 more or less, a
        // twentieth of a second, are allowed for the joins between streams.
        const qsizetype count = bytes.size() / 2;
        QVERIFY2(std::abs(count - 3 * 44100) < 44100 / 20, qPrintable(QString::number(count)));
        // The pitch of each tenth of a second, by its zero crossings.
        QList<int> pitches;
        // Blocks of 4410 samples are a tenth of a second. A tone crosses zero twice in each
        // period, so 500 Hz gives about 100 crossings in a block: 100 / 2 / 0.1 = 500. Rounding to
        // whole hundreds takes up a crossing more or less at the edges.
        for (qsizetype start = 0; start + 4410 <= count; start += 4410) {
            int crossings = 0;
            for (qsizetype i = start + 1; i < start + 4410; ++i)
                crossings += (samples[i - 1] < 0) != (samples[i] < 0);
            pitches << int(std::lround(crossings / 2.0 / 0.1 / 100.0) * 100);
        }
        QList<int> expected;
        // Section n sounds at 200 + 100 n Hz, ten blocks each: 500, then 600, then 700 Hz. A
        // repeated, missing or misplaced piece would show as a wrong pitch in one of the thirty.
        for (int section : {3, 4, 5})
            for (int tenth = 0; tenth < 10; ++tenth) expected << 200 + 100 * section;
        QCOMPARE(pitches, expected);
    }

    void speedAndPhraseSkipsOnTheRealPlayer() {
        // The book of tones in two files: sections 1-3 in a.wav, 4 and 5 in b.wav; section n is
        // a second of 200 + 100 n Hz. What the sink receives, a tenth of a second at a time.
        QTemporaryDir recording;
        qputenv("QUILLO_CD_DRIVES", QByteArray(QUILLO_FIXTURES_DIR "/tones/two-files"));
        // Runs a window with a sink writing to a file of its own, lets `act` give the commands,
        // waits for the end of the book and returns the pitches heard. The lambda cannot use the
        // check macros, since it returns a value, so a failure comes back as a list with -1, -2 or
        // -3 for not loaded, not finished and no recording. This sink does not keep time, so the
        // book runs through faster.
        auto listen = [&](const QString& name, const std::function<void(FrmCD&)>& act) {
            const QString heard = recording.filePath(name);
            qputenv(
                "QUILLO_AUDIO_SINK",
                ("audioconvert ! audioresample ! audio/x-raw,format=S16LE,channels=1,rate=44100 ! "
                 "filesink append=true location=" +
                 heard)
                    .toUtf8());
            {
                FrmCD frm(std::make_unique<quillo::platform::GstMediaPlayer>(),
                          {false, false, false, recording.filePath("b.json")});
                if (!QTest::qWaitFor([&] { return frm.lstTracks()->count() == 5; }, 5000))
                    return QList<int>{-1};
                act(frm);
                if (!QTest::qWaitFor(
                        [&] { return frm.statusText() == QStringLiteral("Finished - Five"); },
                        20000))
                    return QList<int>{-2};
            }
            qunsetenv("QUILLO_AUDIO_SINK");
            QFile file(heard);
            if (!file.open(QIODevice::ReadOnly)) return QList<int>{-3};
            const QByteArray bytes = file.readAll();
            const auto* samples = reinterpret_cast<const qint16*>(bytes.constData());
            QList<int> pitches;
            for (qsizetype start = 0; start + 4410 <= bytes.size() / 2; start += 4410) {
                int crossings = 0;
                for (qsizetype i = start + 1; i < start + 4410; ++i)
                    crossings += (samples[i - 1] < 0) != (samples[i] < 0);
                pitches << int(std::lround(crossings / 2.0 / 0.1 / 100.0) * 100);
            }
            return pitches;
        };
        auto tenths = [](int pitch, int count) { return QList<int>(count, pitch); };

        // Twice as fast: sections 4 and 5 in half the time, each at its own pitch.
        const QList<int> fast = listen("fast.raw", [](FrmCD& frm) {
            frm.session().changeSpeed(0);
            for (int i = 0; i < 10; ++i) frm.session().changeSpeed(+1);
            frm.lstTracks()->setCurrentRow(3);
            frm.Play();
        });
        QVERIFY2(fast.size() >= 9 && fast.size() <= 11, qPrintable(QString::number(fast.size())));
        QCOMPARE(fast.first(), 600);
        QCOMPARE(fast.last(), 700);
        QVERIFY2(!fast.contains(1200) && !fast.contains(1400), "the pitch went up with the speed");

        // Section 2, then at once two phrases on: section 4, in the other file, and on to the end.
        const QList<int> skipped = listen("skipped.raw", [](FrmCD& frm) {
            frm.lstTracks()->setCurrentRow(1);
            frm.Play();
            frm.session().nextPhrase();
            frm.session().nextPhrase();
        });
        QVERIFY2(skipped.size() >= 20 && skipped.size() <= 22,
                 qPrintable(QString::number(skipped.size())));
        QCOMPARE(skipped.mid(skipped.size() - 20), tenths(600, 10) + tenths(700, 10));
    }

    void playReachesSectionsBeyondSixteenBits() {
        // 40,000 sections; the one played is number 35,001, past what a 16-bit index holds.
        QTemporaryDir disc;
        std::string body;
        // Row 35000 counts from 0, so it is the section with the number 35001. A signed index of
        // 16 bits ends at 32767 and would turn this one into another row or a negative one. The
        // SMIL file holds just the one phrase that is played, since the others are never opened.
        for (int i = 0; i < 40000; ++i)
            body += "<a href='s.smil#p" + std::to_string(i) + "'>Section " + std::to_string(i + 1) +
                    "</a>\n";
        std::ofstream(disc.filePath("ncc.html").toStdString())
            << "<html><head><title>Long</title></head><body>" << body << "</body></html>";
        std::ofstream(disc.filePath("s.smil").toStdString())
            << "<smil><body><par id='p35000'><text src='t.html#x'/><audio "
               "src='far.mp3'/></par></body></smil>";
        Window w(disc.path());
        QTRY_COMPARE_WITH_TIMEOUT(w.frm->lstTracks()->count(), 40000, 20000);
        w.frm->lstTracks()->setCurrentRow(35000);
        w.frm->Play();
        QCOMPARE(QString::fromStdString(w.player->URL()), QDir(disc.path()).filePath("far.mp3"));
        QCOMPARE(w.frm->statusText(), QStringLiteral("Playing - Section 35001"));
    }

    // The key 0 stands for no key: that row clicks the OK button instead.
    void manualWindowCloses_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Escape") << int(Qt::Key_Escape);
        QTest::newRow("click") << 0;
    }
    void manualWindowCloses() {
        QFETCH(int, key);
        QTemporaryDir folder;
        const QString path = folder.filePath("manual.txt");
        // The byte E9 alone is not valid UTF-8. The manual has to be recognised as windows-1252,
        // where it is "é"; the expected text spells the same letter in UTF-8.
        std::ofstream(path.toStdString()) << "caf\xE9 au lait";  // windows-1252
        QPointer<FrmHelp> help = new FrmHelp(path);
        help->show();
        help->activateWindow();
        QTRY_COMPARE(help->txtHelp()->toPlainText(), QString::fromUtf8("caf\xC3\xA9 au lait"));
        if (key == 0)
            QTest::mouseClick(help->cmdOK(), Qt::LeftButton);
        else
            QTest::keyClick(help->txtHelp(), Qt::Key(key));
        QTRY_VERIFY(help.isNull());
    }

    void manualKeepsTheReadersPlaceUntilItChanges() {
        QTemporaryDir folder;
        const QString path = folder.filePath("manual.txt");
        std::ofstream(path.toStdString()) << "First line\nSecond line\nThird line\n";
        QPointer<FrmHelp> help = new FrmHelp(path);
        help->show();
        help->activateWindow();
        QTRY_VERIFY(help->txtHelp()->toPlainText().startsWith("First line"));
        QVERIFY(!help->windowIcon().isNull());
        // One line down is a place other than the start, where a reload would leave the caret if
        // it was not put back.
        QTextCursor place = help->txtHelp()->textCursor();
        place.movePosition(QTextCursor::Down);
        help->txtHelp()->setTextCursor(place);
        const int position = help->txtHelp()->textCursor().position();
        QVERIFY(position > 0);

        QWidget elsewhere;
        // Leaves the help window for another one and returns, which makes it read its file again.
        // The wait is for the counter to rise, so the caret is checked after the reading and not
        // before it.
        auto awayAndBack = [&] {
            elsewhere.show();
            elsewhere.activateWindow();
            QTRY_VERIFY(QApplication::activeWindow() == &elsewhere);
            const int reads = help->manualReads();
            help->activateWindow();
            QTRY_VERIFY(help->manualReads() > reads);
        };
        awayAndBack();
        QCOMPARE(help->txtHelp()->textCursor().position(), position);
        // With the same contents the caret stayed. Now the file has changed, and its new text has
        // to replace the old one on the next activation.
        std::ofstream(path.toStdString()) << "A new manual\n";
        awayAndBack();
        QCOMPARE(help->txtHelp()->toPlainText(), QStringLiteral("A new manual\n"));
        delete help;
    }

    void missingManualLeavesTheTextAndStillTakesTheFocus() {
        QPointer<FrmHelp> help = new FrmHelp(QStringLiteral("/no/such/manual.txt"));
        help->show();
        help->activateWindow();
        // The attempt to read counts even though there is no such file, which lets the test wait
        // for it. The pane stays empty, but it still gets the focus, so that Escape and Return
        // work there as usual.
        QTRY_VERIFY(help->manualReads() >= 1);
        QCOMPARE(help->txtHelp()->toPlainText(), QString());
        QTRY_VERIFY(help->txtHelp()->hasFocus());
        delete help;
    }

    void theManualsButtonStaysWholeAndCentredBelowTheTextAtAnySize() {
        FrmHelp help(QString{});
        help.show();
        QVERIFY(QTest::qWaitForWindowExposed(&help));
        // The size the window opens with, a larger and a smaller one. events are processed after
        // each change, since the layout follows the new size in the event loop.
        for (const QSize size : {help.size(), QSize(900, 700), QSize(320, 240)}) {
            help.resize(size);
            QTRY_COMPARE(help.size(), size);
            QCoreApplication::processEvents();
            const QRect window = help.rect(), text = help.txtHelp()->geometry(),
                        ok = help.cmdOK()->geometry();
            const QString at = QStringLiteral("at %1x%2").arg(size.width()).arg(size.height());
            QVERIFY2(window.contains(ok) && window.contains(text), qPrintable(at));
            QVERIFY2(ok.top() > text.bottom(), qPrintable(at));
            // One pixel is allowed in the comparisons of middle and margins, because an odd width
            // cannot be halved evenly.
            QVERIFY2(std::abs(ok.center().x() - window.center().x()) <= 1, qPrintable(at));
            // The text takes the width, with the same margin on either side.
            QVERIFY2(std::abs(text.left() - (window.right() - text.right())) <= 1, qPrintable(at));
            QVERIFY2(text.width() > window.width() * 9 / 10, qPrintable(at));
        }
    }

    void textLookup_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("fragment");
        QTest::addColumn<QString>("expected");  // "<none>" when nothing is found
        const QByteArray doctype =
            "<?xml version='1.0' encoding='utf-8'?>\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 "
            "Strict//EN\" "
            "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n";
        // The space between "Chapter" and "One" stands for the line break and blanks between the
        // two elements; white space is collapsed to one space. A no-break space, as in the next
        // row, is a character of the text and is kept.
        QTest::newRow("nested markup")
            << doctype +
                   "<html><body><h1 id='h1'><span>Chapter</span>\n <em>One</em></h1></body></html>"
            << "h1"
            << "Chapter One";
        QTest::newRow("named entities decoded")
            << doctype + "<html><body><p id='p'>A&nbsp;B &eacute;t&eacute;</p></body></html>"
            << "p"
            << QString::fromUtf8(
                   "A\xC2\xA0"
                   "B \xC3\xA9t\xC3\xA9");
        QTest::newRow("not well-formed: read as HTML")
            << QByteArray("<html><body><p id=p>Unclosed &eacute;<br>text</body>") << "p"
            << QString::fromUtf8("Unclosed \xC3\xA9 text");
        QTest::newRow("id with an apostrophe")
            << doctype + "<html><body><p id=\"it's\">Quoted</p></body></html>"
            << "it's"
            << "Quoted";
        QTest::newRow("no such id") << doctype + "<html><body><p id='p'>x</p></body></html>"
                                    << "q"
                                    << "<none>";
        // The plain id attribute is what counts. The element with xml:id='y' comes first in the
        // file, but the one with id='y' is the one found; and in the next row an attribute that
        // the DTD declares to be an ID does not make its element found by it.
        QTest::newRow("xml:id does not beat an earlier id")
            << QByteArray(
                   "<html><body><p id='x'>Plain</p><p xml:id='y'>Xml</p><p id='y'>Second "
                   "plain</p></body></html>")
            << "y"
            << "Second plain";
        QTest::newRow("an ID a DTD declares does not count")
            << QByteArray(
                   "<?xml version='1.0'?><!DOCTYPE html [<!ATTLIST span name ID #IMPLIED>]>"
                   "<html><body><span name='n'>Named</span><p id='n'>By id</p></body></html>")
            << "n"
            << "By id";
        QTest::newRow("windows-1252 without declaration")
            << QByteArray("<html><body><p id='p'>caf\xE9</p></body></html>") << "p"
            << QString::fromUtf8("caf\xC3\xA9");
    }
    void textLookup() {
        QFETCH(QByteArray, content);
        QFETCH(QString, fragment);
        QFETCH(QString, expected);
        QTemporaryDir folder;
        const QString path = folder.filePath("book.html");
        std::ofstream(path.toStdString(), std::ios::binary) << content.toStdString();
        // The same question is put to two readers of the file: lookUpText(), and ContentTexts,
        // which the reading uses. A difference between them would make the text shown depend on
        // the way it was looked up, so both are held to the same expected answer.
        const auto text = lookUpText(path.toStdString() + "#" + fragment.toStdString());
        QCOMPARE(text ? QString::fromStdString(*text) : QStringLiteral("<none>"), expected);
        // The reading's texts, read as a stream, agree.
        ContentTexts texts;
        const auto streamed = texts.text(path.toStdString() + "#" + fragment.toStdString());
        QCOMPARE(streamed ? QString::fromStdString(*streamed) : QStringLiteral("<none>"), expected);
    }

    void aPhraseInMoreThanOneLanguageIsInRuns_data() {
        QTest::addColumn<QByteArray>("body");  // of an XHTML file in English
        QTest::addColumn<QString>("runs");     // language:text, joined by " | "; none: one language
        // A phrase with a foreign passage has to be spoken in pieces, each with its own language.
        // The runs are those pieces, in order, with the white space between them left out. An
        // empty expectation means that the phrase is in one language and needs no runs.
        QTest::newRow("a French span in an English paragraph")
            << QByteArray(
                   "<p id='x'>He said <span lang='fr'>bonjour tout le monde</span> and "
                   "left.</p>")
            << "en:He said | fr:bonjour tout le monde | en:and left.";
        QTest::newRow("xml:lang, nested, and white space between")
            << QByteArray(
                   "<p id='x'><i xml:lang='de'>Guten Tag</i> <b lang='it'>ciao <span "
                   "lang='fr'>et</span> basta</b></p>")
            << "de:Guten Tag | it:ciao | fr:et | it:basta";
        // A full stop alone is nothing that a voice could say, so it joins the run before it,
        // "mehr.", and does not make an English run of its own.
        QTest::newRow("punctuation after a span ends it")
            << QByteArray("<p id='x'>Once <span lang='de'>mehr</span>.</p>")
            << "en:Once | de:mehr.";
        QTest::newRow("the same language inside")
            << QByteArray("<p id='x'>Plain <span lang='en'>English</span> here.</p>") << "";
        QTest::newRow("a hidden span in another language is not read")
            << QByteArray("<p id='x'>Only <span lang='fr' hidden=''>caché</span> this.</p>") << "";
        // An element that holds blocks has no runs, as the phrase to be spoken is the paragraph
        // inside it, and the runs belong there.
        QTest::newRow("a division holding a paragraph: the paragraph has the runs")
            << QByteArray("<div id='x'>Beside <p>A <span lang='fr'>mot</span> here.</p></div>")
            << "";
        QTest::newRow("no language inside") << QByteArray("<p id='x'>All <em>one</em>.</p>") << "";
        // A DAISY 3 book's text, DTBook, marks its languages with xml:lang alone.
        QTest::newRow("DTBook: a French span, then a German sentence")
            << QByteArray(
                   "<dtbook xmlns='http://www.daisy.org/z3986/2005/dtbook/' xml:lang='en'><book>"
                   "<bodymatter><level1><p id='x'>He said <span xml:lang='fr'>bonjour</span>. "
                   "<sent xml:lang='de'>Guten Tag.</sent></p></level1></bodymatter></book>"
                   "</dtbook>")
            << "en:He said | fr:bonjour. | de:Guten Tag.";
    }
    void aPhraseInMoreThanOneLanguageIsInRuns() {
        QFETCH(QByteArray, body);
        QFETCH(QString, runs);
        QTemporaryDir folder;
        const QString path = writeContentFile(folder, body, "xml:lang='en'");
        // Read as a stream, and whole as HTML where the file is not XML: the same runs.
        for (const bool broken : {false, true}) {
            if (broken) std::ofstream(path.toStdString(), std::ios::app) << "<p></b>";
            ContentTexts texts;
            ContentTexts::Element element;
            QVERIFY(texts.text(textLocation(path.toStdString() + "#x"), &element));
            QStringList got;
            for (const auto& run : element.runs)
                got << QString::fromStdString(run.language + ":" + run.text);
            QCOMPARE(got.join(QStringLiteral(" | ")), runs);
        }
    }

    void linksInsideAPhraseAreKnownWhereTheyStand_data() {
        QTest::addColumn<QByteArray>("body");  // of an XHTML file
        QTest::addColumn<QString>("links");    // kind:words->href, joined by " | "
        // Each expected link is written as its kind, the words it covers and its address. The
        // words are cut out of the phrase's text by the link's begin and end, so a wrong offset
        // shows as wrong words.
        QTest::newRow("a link in a sentence")
            << QByteArray("<p id='x'>See <a href='#c2'>chapter two</a> now.</p>")
            << "link:chapter two->#c2";
        QTest::newRow("EPUB and ARIA note references, and a link out")
            << QByteArray(
                   "<p id='x'>A fact<a epub:type='noteref' href='#n1'>1</a>, another<a "
                   "role='doc-noteref' href='#n2'>2</a> and <a href='https://e.org/'>a "
                   "site</a>.</p>")
            << "note:1->#n1 | note:2->#n2 | link:a site->https://e.org/";
        QTest::newRow("white space collapsed as in the text, inner markup kept in the range")
            << QByteArray("<p id='x'>  Go   <a href='#a'>  here <em>and</em>  now </a>  please</p>")
            << "link:here and now->#a";
        // Letters such as "é" and "ï" take two bytes in UTF-8. The offsets count bytes of the
        // text, as the substr below uses them; counted in characters they would cut the word in
        // the wrong place.
        QTest::newRow("letters of more than one byte")
            << QByteArray("<p id='x'>Café <a href='#b'>naïve</a> été</p>") << "link:naïve->#b";
        // A phrase that is itself a link has no link inside it, and its own address is known
        // elsewhere. The same goes for an element that holds paragraphs: the inner paragraph has
        // the link.
        QTest::newRow("a phrase that is a link: its own, not one inside it")
            << QByteArray("<a id='x' href='#b'>Whole</a>") << "";
        QTest::newRow("an element holding blocks: its blocks have the links")
            << QByteArray("<div id='x'>Beside <p>A <a href='#y'>b</a></p></div>") << "";
        QTest::newRow("an anchor without an address leads nowhere")
            << QByteArray("<p id='x'>An <a id='here'>anchor</a>.</p>") << "";
        // DAISY 3: DTBook's references.
        QTest::newRow("DTBook: a note and an annotation referred to")
            << QByteArray(
                   "<dtbook xmlns='http://www.daisy.org/z3986/2005/dtbook/'><book><bodymatter>"
                   "<level1><p id='x'>Text<noteref idref='#n1'>1</noteref> and <annoref "
                   "idref='#a1'>this</annoref>.</p></level1></bodymatter></book></dtbook>")
            << "note:1->#n1 | note:this->#a1";
    }
    void linksInsideAPhraseAreKnownWhereTheyStand() {
        QFETCH(QByteArray, body);
        QFETCH(QString, links);
        QTemporaryDir folder;
        const QString path =
            writeContentFile(folder, body, "xmlns:epub='http://www.idpf.org/2007/ops'");
        ContentTexts texts;
        ContentTexts::Element element;
        const auto text = texts.text(textLocation(path.toStdString() + "#x"), &element);
        QVERIFY(text);
        QStringList got;
        // The range of a link runs from begin up to, but not including, end, so their difference
        // is the length.
        for (const auto& link : element.links)
            got << QString::fromStdString((link.note ? "note:" : "link:") +
                                          text->substr(link.begin, link.end - link.begin) + "->" +
                                          link.href);
        QCOMPARE(got.join(QStringLiteral(" | ")), links);
    }

    void mathIsReadAsWords_data() {
        QTest::addColumn<QByteArray>("body");  // of an XHTML file in French; DTBook as it is
        QTest::addColumn<QString>("text");     // the phrase's text, read plainly
        QTest::addColumn<QString>("asked");    // what a speaker is asked: language|markup
        // x = a/b, used twice. Read plainly it gives its tokens in order, "x, equals, fraction, a,
        // over, b", with words put in for the signs and the structure. Where the expression has an
        // alttext, that is read instead and the speaker is not asked.
        const QByteArray fraction = "<mi>x</mi><mo>=</mo><mfrac><mi>a</mi><mi>b</mi></mfrac>";
        QTest::newRow("a block expression without alttext: its tokens in order")
            << "<math id='x' display='block'>" + fraction + "</math>"
            << "x, equals, fraction, a, over, b"
            << "fr|<math xmlns=\"http://www.w3.org/1998/Math/MathML\" "
               "display=\"block\"><mi>x</mi><mo>=</mo><mfrac><mi>a</mi><mi>b</mi></mfrac></math>";
        QTest::newRow("alttext is said as it stands, and no speaker is asked")
            << "<math id='x' alttext='x equals a over b'>" + fraction + "</math>"
            << "x equals a over b"
            << "";
        // Inside a sentence the expression's words stand between those of the text. The operator
        // U+2062 is an invisible multiplication sign: it is kept in the markup handed to the
        // speaker, but has no word in the plain reading.
        QTest::newRow("inline math is part of its sentence")
            << QByteArray(
                   "<p id='x'>So <math><msqrt><msup><mi>x</mi><mn>2</mn></msup></msqrt><mo>&#x2062;"
                   "</mo><mi>y</mi></math> holds.</p>")
            << "So square root of, x, superscript, 2, y holds."
            << "fr|<math xmlns=\"http://www.w3.org/1998/Math/MathML\"><msqrt><msup><mi>x</mi>"
               "<mn>2</mn></msup></msqrt><mo>\u2062</mo><mi>y</mi></math>";
        QTest::newRow("its own language, its annotations left out, markup escaped")
            << QByteArray(
                   "<p id='x'><math xml:lang='de'><semantics><mrow><mi>a</mi><mo>&lt;</mo>"
                   "<mi>b</mi></mrow><annotation encoding='TeX'>a&lt;b</annotation></semantics>"
                   "</math></p>")
            << "a, less than, b"
            << "de|<math xmlns=\"http://www.w3.org/1998/Math/MathML\"><semantics><mrow><mi>a</mi>"
               "<mo>&lt;</mo><mi>b</mi></mrow><annotation encoding=\"TeX\">a&lt;b</annotation>"
               "</semantics></math>";
        // 200 elements around two tokens. The plain reading and the markup for the speaker both
        // have to get through them, and the markup must come out with the same nesting.
        QTest::newRow("nested as deep as a parser allows: read, not recursed through")
            << "<p id='x'><math>" + QByteArray("<mrow>").repeated(200) + "<mi>x</mi><mo>+</mo>" +
                   QByteArray("</mrow>").repeated(200) + "</math></p>"
            << "x+"
            << "fr|<math xmlns=\"http://www.w3.org/1998/Math/MathML\">" +
                   QString("<mrow>").repeated(200) + "<mi>x</mi><mo>+</mo>" +
                   QString("</mrow>").repeated(200) + "</math>";
        QTest::newRow("hidden math is not read")
            << QByteArray("<p id='x'>Only <math aria-hidden='true'><mi>z</mi></math>this.</p>")
            << "Only this."
            << "";
        // The DAISY 3 MathML extension: a prefixed math element in DTBook, with its alttext.
        QTest::newRow("DTBook: prefixed math, with and without alttext")
            << QByteArray(
                   "<dtbook xmlns='http://www.daisy.org/z3986/2005/dtbook/' "
                   "xmlns:m='http://www.w3.org/1998/Math/MathML' xml:lang='en'><book><bodymatter>"
                   "<level1><p id='x'>A <m:math alttext='one half'><m:mfrac><m:mn>1</m:mn>"
                   "<m:mn>2</m:mn></m:mfrac></m:math> and <m:math><m:mi>n</m:mi><m:mo>!</m:mo>"
                   "</m:math>.</p></level1></bodymatter></book></dtbook>")
            << "A one half and n, factorial ."
            << "en|<math xmlns=\"http://www.w3.org/1998/Math/MathML\"><mi>n</mi><mo>!</mo></math>";
    }
    void mathIsReadAsWords() {
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        QFETCH(QString, asked);
        QTemporaryDir folder;
        const QString path = writeContentFile(folder, body, "xml:lang='fr'");
        const TextLocation location = textLocation(path.toStdString() + "#x");
        // No speaker: the plain reading.
        ContentTexts plain;
        QCOMPARE(QString::fromStdString(plain.text(location).value_or("<none>")), text);
        // A speaker: asked for each expression without alttext, in the expression's language;
        // what it says stands in the text, and what it cannot say is read plainly.
        for (const bool speaks : {true, false}) {
            QStringList asks;
            ContentTexts texts;
            texts.setMathSpeaker(
                [&asks, speaks](const std::string& markup,
                                const std::string& language) -> std::optional<std::string> {
                    asks << QString::fromStdString(language + "|" + markup);
                    if (!speaks) return std::nullopt;
                    return "SPOKEN";
                });
            const QString got = QString::fromStdString(texts.text(location).value_or("<none>"));
            QCOMPARE(asks.isEmpty() ? QString() : asks.first(), asked);
            QCOMPARE(got.contains(QLatin1String("SPOKEN")), speaks && !asked.isEmpty());
            if (!speaks) QCOMPARE(got, text);
        }
    }

    void aTableIsLaidOutWithItsSpansAndHeaders_data() {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<QString>("read");  // rows x columns, caption; each cell
        // The expected string gives the size, the caption, and then each cell as "row,column
        // text", followed by its spans when it has any and its column and row headers in brackets.
        // "1,1 3 [Price] [Apples]" is the cell 3, under Price and beside Apples.
        QTest::newRow("a header row and a header column, by where they stand")
            << QByteArray(
                   "<table id='x'><caption>Fruit</caption><tr><th>Name</th><th>Price</th></tr>"
                   "<tr><th>Apples</th><td>3</td></tr></table>")
            << "2x2 Fruit | 0,0 Name | 0,1 Price | 1,0 Apples [Name] | 1,1 3 [Price] [Apples]";
        QTest::newRow("scope says what a th heads; head, body and foot in order")
            << QByteArray(
                   "<table id='x'><thead><tr><td></td><th scope='col'>Q1</th></tr></thead>"
                   "<tbody><tr><th scope='row'>North</th><td>5</td></tr></tbody>"
                   "<tfoot><tr><th scope='row'>All</th><td>9</td></tr></tfoot></table>")
            << "3x2 | 0,0  | 0,1 Q1 | 1,0 North | 1,1 5 [Q1] [North] | 2,0 All | 2,1 9 [Q1] [All]";
        // A takes column 0 of the rows 0 and 1, and B the columns 1 and 2 of row 0. The first cell
        // written in the second row, C, therefore starts in column 1, not 0. The third row has its
        // three places free again.
        QTest::newRow("row and column spans push the cells after them")
            << QByteArray(
                   "<table id='x'><tr><td rowspan='2'>A</td><td colspan='2'>B</td></tr>"
                   "<tr><td>C</td><td>D</td></tr><tr><td>E</td><td>F</td><td>G</td></tr></table>")
            << "3x3 | 0,0 A 2x1 | 0,1 B 1x2 | 1,1 C | 1,2 D | 2,0 E | 2,1 F | 2,2 G";
        // The headers attribute names two cells as "b a", and the answer has them in the order of
        // the table, One before Two. An id that no cell has is passed over. The row span of 999999
        // is cut down to the one row that is left, so that no span is shown and the grid stays two
        // rows high.
        QTest::newRow("headers by id, a hostile span held to the table")
            << QByteArray(
                   "<table id='x'><tr><th id='a'>One</th><th id='b'>Two</th></tr>"
                   "<tr><td headers='b a' rowspan='999999'>v</td><td headers='nobody'>w</td></tr>"
                   "</table>")
            << "2x2 | 0,0 One | 0,1 Two | 1,0 v [One] [Two] | 1,1 w";
        QTest::newRow("a table inside a cell is a table of its own")
            << QByteArray(
                   "<table id='x'><tr><td>Out<table><tr><td>In</td><td>Too</td></tr></table></td>"
                   "</tr></table>")
            << "1x1 | 0,0 Out In Too";
    }
    void aTableIsLaidOutWithItsSpansAndHeaders() {
        QFETCH(QByteArray, table);
        QFETCH(QString, read);
        const std::string html = "<html><body>" + table.toStdString() + "</body></html>";
        quillo::XmlDocPtr document = quillo::parseXmlText(html, "t.xhtml");
        QVERIFY(document);
        // readTable() takes the table's element and not the document, so the element is looked up
        // by its id first. The document is owned by `document` and has to outlive this call.
        const TextTable laid = readTable(quillo::elementById(document.get(), "x"));
        QStringList got{QStringLiteral("%1x%2").arg(laid.rows).arg(laid.columns) +
                        (laid.caption.empty()
                             ? QString()
                             : QLatin1Char(' ') + QString::fromStdString(laid.caption))};
        for (const TextTable::Cell& cell : laid.cells) {
            QString line = QStringLiteral("%1,%2 %3")
                               .arg(cell.row)
                               .arg(cell.column)
                               .arg(QString::fromStdString(cell.text));
            if (cell.rowSpan > 1 || cell.columnSpan > 1)
                line += QStringLiteral(" %1x%2").arg(cell.rowSpan).arg(cell.columnSpan);
            for (const auto* headers : {&cell.columnHeaders, &cell.rowHeaders})
                if (!headers->empty()) {
                    QStringList names;
                    for (const std::string& name : *headers) names << QString::fromStdString(name);
                    line += QStringLiteral(" [") + names.join(QLatin1Char(',')) + QLatin1Char(']');
                }
            got << line;
            // Each cell covers the places of the grid its spans reach.
            QCOMPARE(laid.at(cell.row + cell.rowSpan - 1, cell.column + cell.columnSpan - 1),
                     static_cast<int>(&cell - laid.cells.data()));
        }
        QCOMPARE(got.join(QStringLiteral(" | ")), read);
    }

    // The math helper with the real Node.js and speech-rule-engine, as the installation sets
    // them up; and what a helper that cannot speak leaves.
    void theMathHelperSpeaksWithTheEngine() {
        using quillo::platform::MathSpeech;
        // The helper is looked for beside the running program, so an empty command means that the
        // build has not put it there, and the test fails with that said.
        const auto helper =
            MathSpeech::helperCommand(QCoreApplication::applicationDirPath().toStdString());
        QVERIFY2(!helper.empty(), "math-speech.js beside the program");
        MathSpeech math(helper);
        const std::string fraction =
            "<math xmlns=\"http://www.w3.org/1998/Math/MathML\"><mi>x</mi><mo>=</mo><mfrac>"
            "<mi>a</mi><mi>b</mi></mfrac></math>";
        // Making the object starts nothing; the process comes with the first expression to be
        // spoken. Falling back on problem() in the comparison puts the reason into the test's
        // output when there is no answer.
        QVERIFY(!math.running());  // started when first asked
        QCOMPARE(QString::fromStdString(math.speak(fraction, "en-US").value_or(math.problem())),
                 QStringLiteral("x equals a over b"));
        QVERIFY(math.running());
        QCOMPARE(QString::fromStdString(math.speak(fraction, "fr").value_or(math.problem())),
                 QStringLiteral("x égale a sur b"));
        // A language the engine lacks is spoken in English; what is not MathML fails alone.
        QCOMPARE(QString::fromStdString(
                     math.speak("<math><msqrt><mn>2</mn></msqrt></math>", "tlh").value_or("")),
                 QStringLiteral("the square root of 2"));
        // The markup breaks off in the middle. That request fails, but the helper must remain
        // usable, as the next line shows by asking for the first expression again.
        QVERIFY(!math.speak("<math><mi>", "en"));
        QCOMPARE(QString::fromStdString(math.speak(fraction, "en").value_or(math.problem())),
                 QStringLiteral("x equals a over b"));

        struct Case {
            std::vector<std::string> command;
            const char* problem;
        };
        // Four ways for the helper to be of no use: no command, a program that does not exist, one
        // that ends without reporting that it is ready, and one that reports an engine missing.
        // Each leaves its own reason in problem(), and none may leave a process marked as running.
        const Case broken[] = {
            {{}, "the math helper is not installed"},
            {{"/nonexistent/node"}, "/nonexistent/node: No such file or directory"},
            {{"true"}, "the math helper did not start in time"},
            {{"node", "-e", "console.log(JSON.stringify({ready: false, error: 'no engine'}))"},
             "no engine"},
        };
        for (const Case& c : broken) {
            MathSpeech none(c.command);
            QVERIFY(!none.speak(fraction, "en"));
            QCOMPARE(QString::fromStdString(none.problem()), QString::fromLatin1(c.problem));
            QVERIFY(!none.running());
        }
    }

    void jsonStringsReadAndWritten_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("text");  // "<none>": not a JSON string
        QTest::newRow("plain") << QByteArray("\"x equals a\"") << "x equals a";
        QTest::newRow("escapes") << QByteArray("\"a\\\"b\\\\c\\/d\\n\"") << "a\"b\\c/d\n";
        // The character U+1D465 lies beyond the first 65536, so JSON writes it as a pair of
        // surrogates, and UTF-8 as the four bytes F0 9D 91 A5. Half a pair, as in the next row, is
        // no character, and the whole string is refused.
        QTest::newRow("a letter and one beyond the first plane")
            << QByteArray("\"\\u00e9\\ud835\\udc65\"") << QString::fromUtf8("é\xf0\x9d\x91\xa5");
        QTest::newRow("a lone surrogate") << QByteArray("\"\\udc65\"") << "<none>";
        QTest::newRow("unterminated") << QByteArray("\"abc") << "<none>";
        QTest::newRow("not a string") << QByteArray("12") << "<none>";
    }
    void jsonStringsReadAndWritten() {
        QFETCH(QByteArray, json);
        QFETCH(QString, text);
        // The position is passed in and moved on: it starts at the opening quotation mark and must
        // end just past the closing one, here the end of the input. A caller can so go on reading
        // the JSON that follows the string.
        std::size_t at = 0;
        const auto read = quillo::platform::jsonString(json.toStdString(), at);
        QCOMPARE(read ? QString::fromStdString(*read) : QStringLiteral("<none>"), text);
        if (!read) return;
        QCOMPARE(at, static_cast<std::size_t>(json.size()));
        // Written and read again, the same.
        const std::string quoted = quillo::platform::jsonQuoted(*read);
        std::size_t again = 0;
        QCOMPARE(quillo::platform::jsonString(quoted, again).value_or("<none>"), *read);
    }

    void contentTextsReadAFileOnceInAnyOrder() {
        QTemporaryDir folder;
        const QString path = folder.filePath("book.html");
        std::ofstream(path.toStdString())
            << "<?xml version='1.0'?><html><body><p id='a'>First <span id='b'>inner</span></p>"
               "<p id='c'>Third</p><p id='a'>Duplicate</p></body></html>";
        ContentTexts texts;
        // The order of the questions is not that of the file: third, inner, first, one that is
        // missing, and the third again. The id "a" occurs twice, and the first one counts. After
        // five questions the file must have been parsed once, so a missing id may not cause it to
        // be read again.
        const std::string file = path.toStdString() + "#";
        QCOMPARE(QString::fromStdString(texts.text(file + "c").value_or("<none>")),
                 QStringLiteral("Third"));
        QCOMPARE(QString::fromStdString(texts.text(file + "b").value_or("<none>")),
                 QStringLiteral("inner"));
        QCOMPARE(QString::fromStdString(texts.text(file + "a").value_or("<none>")),
                 QStringLiteral("First inner"));
        QVERIFY(!texts.text(file + "missing"));
        QCOMPARE(QString::fromStdString(texts.text(file + "c").value_or("<none>")),
                 QStringLiteral("Third"));
        QCOMPARE(texts.filesParsed(), 1);
    }

    // A plain http library elsewhere than this computer is used only once the reader says so,
    // and the answer is kept for it; No sends nothing and says why.
    void aPlainHttpLibraryElsewhereIsUsedOnlyOnceTheReaderAgrees() {
        QTemporaryDir empty;
        Window w(empty.path());
        w.frm->showOnlineLibrary();
        LibraryDialog* dialog = w.frm->libraryDialog();
        QVERIFY(dialog);
        // Names under ".invalid" are reserved never to exist, so this log-on cannot reach anyone.
        // What is tested is the question before it and the failure after it.
        dialog->address()->setText(QStringLiteral("http://library.invalid/service"));
        dialog->user()->setText(QStringLiteral("reader"));
        dialog->password()->setText(QStringLiteral("secret"));
        {
            // The answerer has to exist before logOn(), which may show the box and wait in it. Its
            // titles tell how many boxes appeared: one for the refusal.
            BoxAnswers no(QMessageBox::No);
            dialog->logOn();
            QCOMPARE(no.titles, QStringList{QStringLiteral("Plain HTTP")});
        }
        QCOMPARE(dialog->statusText(), QStringLiteral("Not logged on: the address is plain http."));
        {
            BoxAnswers yes(QMessageBox::Yes);
            dialog->logOn();
            QCOMPARE(yes.titles, QStringList{QStringLiteral("Plain HTTP")});
            QCOMPARE(dialog->statusText(), QStringLiteral("Logging on to library.invalid..."));
            QVERIFY(QTest::qWaitFor(
                [dialog] { return dialog->statusText().startsWith("Not logged on: "); }, 30000));
            // Asked once: the answer holds for this library from then on.
            dialog->logOn();
            QCOMPARE(yes.titles.size(), 1);
        }
        QVERIFY(QTest::qWaitFor(
            [dialog] { return dialog->statusText().startsWith("Not logged on: "); }, 30000));
    }

    // File > Online Library at the real server, with the desktop's keyring: the password not
    // kept when the reader says so, the library's announcements shown once and marked read, a
    // download cancelled leaving nothing, one whole said at each quarter, a book given back
    // gone from this computer and from Recent Books, and the window's closing logging off.
    void theOnlineLibraryWindowAtARealLibrary() {
        const quillo::test::LibraryServer server;
        QUILLO_NEED_SERVER(server);
        const quillo::test::KeyringSession keyring;
        QVERIFY2(keyring.error.isEmpty(), qPrintable(keyring.error));
        const QString address = server.url.toString();
        const QString user = QStringLiteral("kolibre");
        // An older password is stored beforehand, so that there is something to be removed. The
        // reader unticks the keeping of the password below, and the lookup must then find nothing:
        // merely not saving the new one would leave the old one behind.
        QVERIFY(quillo::test::KeyringSession::store(address, user, QStringLiteral("old")));
        QTemporaryDir empty;
        Window w(empty.path());
        QStringList said;
        // Opens the dialog, fills it in and logs on. It is used twice, as the dialog closes after
        // a download; the connection is made anew each time, and its texts go to the same list
        // `said`.
        auto logOn = [&] {
            w.frm->showOnlineLibrary();
            LibraryDialog* dialog = w.frm->libraryDialog();
            QObject::connect(dialog, &LibraryDialog::said,
                             [&said](const QString& text) { said << text; });
            dialog->address()->setText(address);
            dialog->user()->setText(user);
            dialog->password()->setText(QStringLiteral("kolibre"));
            dialog->findChild<QCheckBox*>(QStringLiteral("chkKeepPassword"))->setChecked(false);
            dialog->logOn();
            return dialog;
        };
        auto heard = [&said](const QString& text, int ms = 30000) {
            return QTest::qWaitFor([&] { return said.contains(text); }, ms);
        };
        BoxAnswers yes(QMessageBox::Yes);  // the terms accepted, the book given back
        LibraryDialog* dialog = logOn();
        QVERIFY2(heard("Logged on. 1 book on your bookshelf."), qPrintable(said.join(" | ")));
        auto* news = dialog->findChild<QLabel*>(QStringLiteral("lblLibraryNews"));
        QVERIFY(QTest::qWaitFor([news] { return news->isVisible(); }, 20000));
        QVERIFY2(news->text().startsWith(
                     "The library says: Welcome to the Kolibre Daisy Online demo service."),
                 qPrintable(news->text()));
        // Asked of the server's own database: no announcement may be left without a time of
        // reading. The window showing it is not enough, since the library would send it again at
        // the next log-on.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return server.ask(
                           "SELECT COUNT(*) FROM user_announcements WHERE read_at IS NULL") ==
                       QLatin1String("0");
            },
            20000));
        QVERIFY(QTest::qWaitFor(
            [&] { return quillo::test::KeyringSession::lookup(address, user).isEmpty(); }, 20000));

        const QString folder = dialog->bookFolder(QStringLiteral("con_3"));
        const QString shelf = QFileInfo(folder).path();
        {
            // Cancels from inside the first progress text, which is a moment when the download is
            // certainly under way. Neither the book's folder nor any hidden or partial file may be
            // left on the shelf. The connection is undone after that, as the second download would
            // be cancelled too.
            const QMetaObject::Connection cancel =
                QObject::connect(dialog, &LibraryDialog::said, [dialog](const QString& text) {
                    if (text.startsWith(QLatin1String("Downloading: "))) dialog->cancelDownload();
                });
            dialog->bookshelf()->setCurrentRow(0);
            dialog->downloadSelected();
            QVERIFY2(heard("The download of Climbing the Highest Mountain was cancelled."),
                     qPrintable(said.join(" | ")));
            QObject::disconnect(cancel);
        }
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(QDir(shelf).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{});
        said.clear();
        dialog->downloadSelected();
        QVERIFY2(heard("Climbing the Highest Mountain downloaded.", 60000),
                 qPrintable(said.join(" | ")));
        // Progress is said at each quarter, and the end has a text of its own, so there are three
        // and no "100%".
        QStringList quarters;
        for (const QString& text : said)
            if (text.startsWith(QLatin1String("Downloading: "))) quarters << text;
        QCOMPARE(quarters,
                 (QStringList{"Downloading: 25%", "Downloading: 50%", "Downloading: 75%"}));
        // The dialog closes with the book downloaded, logging off, and the window opens it.
        QVERIFY(QTest::qWaitFor([&] { return server.log().count("logged off") == 1; }, 20000));
        w.frm->activateWindow();
        QVERIFY(QTest::qWaitFor(
            [&] { return w.frm->bookmarks().recentLocations().contains(folder); }, 20000));

        said.clear();
        // A new log-on shows that the library still lists the book after the download. Giving it
        // back must remove it in four places: the library's shelf, the folder here, Recent Books
        // and the dialog's list.
        dialog = logOn();
        QVERIFY2(heard("Logged on. 1 book on your bookshelf."), qPrintable(said.join(" | ")));
        dialog->bookshelf()->setCurrentRow(0);
        dialog->returnSelected();
        QVERIFY2(heard("Climbing the Highest Mountain returned."), qPrintable(said.join(" | ")));
        QCOMPARE(yes.titles, (QStringList{"Terms of Service", "Return Book"}));
        QVERIFY(!QFileInfo::exists(folder));
        QVERIFY(!w.frm->bookmarks().recentLocations().contains(folder));
        QCOMPARE(dialog->bookshelf()->count(), 0);
        // Closing the dialog logs off, the second time in the server's log. The shelf folder is
        // outside the test's temporary directories and is removed by hand.
        dialog->reject();
        QVERIFY(QTest::qWaitFor([&] { return server.log().count("logged off") == 2; }, 20000));
        QDir(shelf).removeRecursively();
    }

    // The library's questions go back as the ids of the answers chosen and the words typed; a
    // typed answer left empty is not sent.
    void libraryQuestionsAreAnsweredByTheirIds() {
        // Three questions: one with two answers to choose from, and two that are typed. The third
        // has markup for its text, with an address in it, to show that a label displays it letter
        // for letter.
        quillo::platform::LibraryQuestions asked;
        asked.questions.append({QStringLiteral("by"),
                                QStringLiteral("Search by?"),
                                false,
                                false,
                                {},
                                {{QStringLiteral("que_21"), QStringLiteral("Author")},
                                 {QStringLiteral("que_22"), QStringLiteral("Title")}}});
        asked.questions.append(
            {QStringLiteral("words"), QStringLiteral("Keywords:"), true, false, {}, {}});
        asked.questions.append({QStringLiteral("mark"),
                                QStringLiteral("<a href='file:///etc/passwd'>Click</a>"),
                                true,
                                false,
                                {},
                                {}});
        orvalle::LibraryQuestionsDialog dialog(asked, nullptr);
        // The library's words are shown as they are, never as markup.
        for (const QLabel* label : dialog.findChildren<QLabel*>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
        auto* choices = dialog.findChild<QListWidget*>(QStringLiteral("libraryQuestion0"));
        auto* words = dialog.findChild<QLineEdit*>(QStringLiteral("libraryQuestion1"));
        QVERIFY(choices && words);
        QCOMPARE(choices->accessibleName(), QStringLiteral("Search by?"));
        QCOMPARE(words->accessibleName(), QStringLiteral("Keywords:"));
        // Row 1 is "Title", with the id que_22. The keywords are still empty, so the first
        // accept() must be refused, which result() shows by still being Rejected.
        choices->setCurrentRow(1);
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));  // not sent without the words
        // The blanks around the word are removed before it is sent. The answers come in the order
        // of the questions, each with the question's id and, for a choice, the id of the answer
        // and not its words.
        words->setText(QStringLiteral(" mountain "));
        dialog.findChild<QLineEdit*>(QStringLiteral("libraryQuestion2"))->setText("x");
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const auto answers = dialog.answers();
        QCOMPARE(answers.size(), 3);
        QCOMPARE(answers[0].questionId + u'=' + answers[0].value, QStringLiteral("by=que_22"));
        QCOMPARE(answers[1].questionId + u'=' + answers[1].value, QStringLiteral("words=mountain"));
    }

    void textLookupWithHashesInFolderAndFileNames() {
        QTemporaryDir disc;
        QVERIFY(QDir(disc.path()).mkpath("Book #1"));
        const QString folder = disc.filePath("Book #1");
        // A '#' may be part of a folder's or a file's name, and the last one in the location is
        // what separates the id: "chapter#2.html#t1" is the id t1 in chapter#2.html. Cut at the
        // first, the path would end at "Book " and no file would be found.
        for (const char* name : {"content.html", "chapter#2.html"})
            std::ofstream(QDir(folder).filePath(name).toStdString())
                << "<html><body><p id='t1'>Found</p></body></html>";
        for (const char* name : {"content.html#t1", "chapter#2.html#t1"}) {
            const auto text = lookUpText(QDir(folder).filePath(name).toStdString());
            QVERIFY2(text && *text == "Found", name);
        }
        QVERIFY(!lookUpText(QDir(folder).filePath("content.html#nothing").toStdString()));
    }

    void textLookupFailures() {
        QVERIFY(!lookUpText("/no/such/file.html#h1"));
        QTemporaryDir folder;
        const QString path = folder.filePath("book.html");
        std::ofstream(path.toStdString()) << "<html><body><p id='p'>x</p></body></html>";
        // Three kinds of failure, each an empty answer and no crash: a file that is missing, a
        // location without an id, and a folder in the place of a file.
        QVERIFY2(!lookUpText(path.toStdString()),
                 "without a fragment the whole location is the id");
        QVERIFY2(!lookUpText(folder.path().toStdString() + "#p"), "a folder is no content file");
    }

    void commandLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("play");
        QTest::addColumn<QStringList>("discs");
        QTest::addColumn<QString>("error");
        // Each row gives the arguments, without the program's name, and what is made of them.
        // Options for the toolkit may take a value: "offscreen" and "Fusion" belong to the options
        // before them and must not be taken for discs, while -reverse has none and "book" after it
        // is a disc.
        QTest::newRow("nothing") << QStringList{} << false << QStringList{} << "";
        QTest::newRow("play and discs")
            << QStringList{"--play", "a", "b.cue"} << true << QStringList{"a", "b.cue"} << "";
        QTest::newRow("toolkit options and their values passed over")
            << QStringList{"-platform", "offscreen", "-reverse", "book", "-style", "Fusion"}
            << false << QStringList{"book"} << "";
        QTest::newRow("unknown option") << QStringList{"--bogus"} << false << QStringList{}
                                        << "unknown option --bogus (try --help)";
        // After "--" nothing is an option any more, so a disc may have a name that looks like one.
        QTest::newRow("after --") << QStringList{"--", "--play"} << false << QStringList{"--play"}
                                  << "";
    }
    void commandLine() {
        QFETCH(QStringList, arguments);
        std::vector<std::string> args;
        for (const QString& a : arguments) args.push_back(a.toStdString());
        // An error is returned as text in the result, beside the values read, so the caller
        // decides what to print and how to end.
        const CommandLine line = parseCommandLine(args);
        QFETCH(bool, play);
        QFETCH(QStringList, discs);
        QFETCH(QString, error);
        QCOMPARE(line.play, play);
        QStringList actual;
        for (const auto& d : line.discs) actual << QString::fromStdString(d);
        QCOMPARE(actual, discs);
        QCOMPARE(QString::fromStdString(line.error), error);
    }
};

// The class with Q_OBJECT is defined in this .cpp file, so moc's output for it is included at the
// end, after the class; without that include the test's slots would have no meta-object and the
// program would not link.
QUILLO_QTEST_MAIN(PlayerTest)
#include "player_test.moc"
