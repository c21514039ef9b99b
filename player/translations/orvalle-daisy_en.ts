<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>QObject</name>
    <message>
        <source>The bookmarks file %1 cannot be read: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The bookmarks file %1 is damaged; it will be kept aside when a bookmark is saved.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The bookmarks file was written by a newer version of the player; nothing is saved to it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The damaged bookmarks file %1 could not be kept aside, so nothing was saved.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bookmarks cannot be saved in %1: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The bookmarks file %1 is larger than 16 MiB, so it is not read and nothing is saved to it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The bookmarks file %1 is in use by another player, so nothing was saved.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The bookmarks file %1 is a link to another file, so nothing is saved to it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bookmarks cannot be saved in %1: the file could not be written whole (is the disc full?).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The choices file %1 is a link to another file, so nothing is saved to it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The choices file %1 is damaged; it will be kept aside when a choice is saved.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The choices file was written by a newer version of the player; nothing is saved to it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The choices file %1 is in use by another player, so nothing was saved.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The damaged choices file %1 could not be kept aside, so nothing was saved.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The choice could not be saved in %1: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The choices file %1 cannot be read: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The choices file %1 is larger than 1 MiB, so it is not read and nothing is saved to it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The choice could not be saved in %1: the file could not be written whole (is the disc full?).</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TextCommands</name>
    <message>
        <source>Not in a table.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No text to read from.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>That link leads out of the book.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>That place is not in the book any more.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Link followed to %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No text is selected in the text pane.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No description of an image here.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Collapsed</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvalle::AppearanceDialog</name>
    <message>
        <source>Text Appearance</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The desktop&apos;s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Black on white</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>White on black</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yellow on black</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sepia</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> %</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Bold</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> pixels</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> characters</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The pane&apos;s width</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E&amp;mphasise the phrase being read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Background</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Underline</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bold</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The text&apos;s colours reversed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yellow</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Light blue</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Light green</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pink</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Colo&amp;urs:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Typeface:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Size:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Line spacing:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Word spacing:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lette&amp;r spacing:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>M&amp;argins:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Line le&amp;ngth:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Emphasis st&amp;yle:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Emphasis c&amp;olour:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Defaults</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvalle::BookPane</name>
    <message>
        <source>No more headings in the text.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No heading before this in the text.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No more links in the text.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No link before this in the text.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No more lists in the text.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No list before this in the text.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No more tables in the text.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No table before this in the text.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Heading level %1, %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Link: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>List: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Table: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No more note references in the text.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No note reference before this in the text.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Note reference: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvalle::BookmarkColours</name>
    <message>
        <source>yellow</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>green</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>blue</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>red</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>purple</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvalle::BookmarkDialog</name>
    <message>
        <source>Edit Bookmark</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>None</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Name:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>N&amp;ote:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Colour:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>At %1.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvalle::BookmarkDialogs</name>
    <message>
        <source>Only a book has bookmarks.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This book has no bookmarks.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Book</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Plain text (*.txt)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Web page (*.html)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export Bookmarks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 bookmarks.txt</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvalle::BookmarkExport</name>
    <message>
        <source>Bookmarks in %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Colour: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Note:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This book has no bookmarks.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The bookmarks cannot be exported to %1: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The bookmarks cannot be exported to %1: the file could not be written whole (is the disc full?).</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvalle::Bookmarking</name>
    <message>
        <source>a place not in the book any more</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>. Note: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start reading to set a bookmark.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, at %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bookmark set, %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> The damaged bookmarks file was kept as %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This bookmark is not in the book any more.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Only a book has bookmarks.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This book has no bookmarks.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No more bookmarks after this place.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No more bookmarks before this place.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bookmark %1 of %2: %3.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bookmark deleted, %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bookmark saved, %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n bookmark(s) exported to %1.</source>
        <translation>
            <numerusform>%n bookmark exported to %1.</numerusform>
            <numerusform>%n bookmarks exported to %1.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>orvalle::BookmarksDialog</name>
    <message>
        <source>Bookmarks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Bookmarks in this book:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Go To</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Edit...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E&amp;xport...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvalle::Disc</name>
    <message>
        <source>%1 cannot be opened: the disc manager is not available.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 cannot be opened: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Opening %1...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Opening %1 stopped.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvalle::FindDialog</name>
    <message>
        <source>Find in Book</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Find:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Search</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Results:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Results</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Go To</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Type the words to find.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Searching for &quot;%1&quot;...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not in the book.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This book has no text to search.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The first %1 results for &quot;%2&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n result(s) for &quot;%1&quot;.</source>
        <translation>
            <numerusform>%n result for &quot;%1&quot;.</numerusform>
            <numerusform>%n results for &quot;%1&quot;.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>orvalle::FrmCD</name>
    <message>
        <source>Orvalle Daisy and Audio CD Player</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The disc library QuilloCDManager could not be loaded.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No disc can be read: the event loop does not run GLib&apos;s main loop (is QT_NO_GLIB set?).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>P&amp;revious</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Play</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Next</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pa&amp;use</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Volume</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Controls</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vie&amp;w</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zoom &amp;In</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zoom &amp;Out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Normal Size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Manual</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Orvalle Daisy and CD Player</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Audio CD - Orvalle CD Player</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 - Orvalle Daisy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The disc changed, so playback stopped.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No audio - %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 - %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Finished - %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 - %2 (some of its audio cannot be read)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Orvalle Daisy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Orvalle Daisy and CD Player
%1.%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Faster</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>S&amp;lower</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Normal Spee&amp;d</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Go</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next P&amp;hrase</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Previous Phr&amp;ase</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Forward 10 Seconds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Back 10 Seconds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next Headi&amp;ng</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Prev&amp;ious Heading</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Heading &amp;Level</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Level &amp;6 (All Headings)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Level &amp;%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next &amp;Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>P&amp;revious Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Go &amp;to Page...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Where Am I</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Bookmarks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Set Bookmark</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Bookmarks...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Remember My Place</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Only a book has pages.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Go to Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Page number:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Open Book...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Book &amp;Folder...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Recent Books</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Book</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Book Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 cannot be opened: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording of %1 is missing.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Go to Ti&amp;me in Section...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Go to Time in Boo&amp;k...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>That place is not in the book any more.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No disc to read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Go to Time in Book</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Go to Time in Section</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Time (minutes, or hours:minutes:seconds):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ba&amp;ck</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>F&amp;orward</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Forget This Book</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DAISY and EPUB books, zipped books and CD images (ncc.html NCC.HTML *.opf *.OPF *.epub *.EPUB *.zip *.ZIP *.cue *.CUE *.bin *.BIN);;All files (*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Image: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>S&amp;kip</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Book&apos;s Choice</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Leave Structure</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Read &amp;Note</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show &amp;Bookmarks in Text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, level %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bookmarks are marked in the text.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bookmarks are not marked in the text.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Next Bookmark</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Previous Bookmark</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Export Bookmarks...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fin&amp;d in Book...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Find Ne&amp;xt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Find Pre&amp;vious</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Only a book has text to find.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Found in %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Key Describer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Voic&amp;e</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Speech Settings...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Read with Synthetic Speech</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Pauses After Headings and Paragraphs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;None</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Short</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Long</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sleep &amp;Timer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Next Choice</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Off</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;End of Section</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Speech is not available.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Key describer on: each key says what it does. %1 again to leave.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Key describer off.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: presses %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text &amp;Appearance...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The text is shown as the desktop shows it again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;%1 Minutes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text &amp;Structure</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next &amp;Heading in Text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Previous H&amp;eading in Text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next &amp;Link in Text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Previous L&amp;ink in Text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next Li&amp;st in Text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Previous Lis&amp;t in Text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next T&amp;able in Text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Previous Ta&amp;ble in Text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Read from Here</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 - Orvalle CD Player</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Online &amp;Library...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Output Device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 downloaded.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>End of %1. Backspace returns.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The library&apos;s place: resuming at %1, %2, paused. Space reads on.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No voice for %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pause or go on</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Read S&amp;election</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next &amp;Note Reference in Text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Previous N&amp;ote Reference in Text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Read Image &amp;Descriptions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Image: %1. Description available.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Read Ima&amp;ge Description</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Table Rows and Col&amp;umns</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next Cell in &amp;Row</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Previous Cell in R&amp;ow</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next Cell in &amp;Column</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Previous Cell in Colu&amp;mn</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;First Cell</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Last Cell</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvalle::FrmHelp</name>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Orvalle Daisy Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Manual</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvalle::LibraryDialog</name>
    <message>
        <source>Online Library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Keep the password in the desktop&apos;s keyring</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Log On</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Library &amp;address:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Name:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Password:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Bookshelf:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bookshelf</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Download and Open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Return Book</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Cancel Download</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cl&amp;ose</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> and </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>downloaded</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not downloaded</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>return by %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Plain HTTP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is plain http: your password and your books would cross the network unprotected. Use it anyway for this library?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not logged on: the address is plain http.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The library&apos;s address and your name are needed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Terms of Service</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The library asks you to accept its terms of service.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Accept</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Decline</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Logging on to %1...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not logged on: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The bookshelf cannot be read: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Logged on. Your bookshelf is empty.</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>Logged on. %n book(s) on your bookshelf.</source>
        <translation>
            <numerusform>Logged on. %n book on your bookshelf.</numerusform>
            <numerusform>Logged on. %n books on your bookshelf.</numerusform>
        </translation>
    </message>
    <message>
        <source>The library says: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloading %1...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 cannot be downloaded: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloading: %1%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The download of %1 was cancelled.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 downloaded.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Return Book</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Give %1 back to the library? Its downloaded copy is removed from this computer.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Give %1 back to the library?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Returning %1...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 was not returned: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 returned.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Search the Library...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show My Bookshel&amp;f</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not borrowed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Asking the library...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The library cannot be searched: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search cancelled.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>What the library found cannot be read: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Books found:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Books found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The library found no books.</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n book(s) found.</source>
        <translation>
            <numerusform>%n book found.</numerusform>
            <numerusform>%n books found.</numerusform>
        </translation>
    </message>
    <message>
        <source>Your bookshelf is empty.</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n book(s) on your bookshelf.</source>
        <translation>
            <numerusform>%n book on your bookshelf.</numerusform>
            <numerusform>%n books on your bookshelf.</numerusform>
        </translation>
    </message>
    <message>
        <source>Borrowing %1...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 cannot be borrowed: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvalle::LibraryQuestionsDialog</name>
    <message>
        <source>Search the Library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Answer:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Next</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvalle::LibrarySync</name>
    <message numerus="yes">
        <source>%n bookmark(s) from the library.</source>
        <translation>
            <numerusform>%n bookmark from the library.</numerusform>
            <numerusform>%n bookmarks from the library.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n bookmark(s) removed, as at the library.</source>
        <translation>
            <numerusform>%n bookmark removed, as at the library.</numerusform>
            <numerusform>%n bookmarks removed, as at the library.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>orvalle::LocationProblem</name>
    <message>
        <source>It cannot be found.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>It is neither a folder nor a file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>It is not a DAISY or EPUB book, a zip archive of one, or an audio CD image.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The archive cannot be found.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The archive holds a file name that leads outside it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The archive holds no DAISY book.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The archive holds too many files to be a book.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The archive is damaged.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The archive is protected by a password.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The archive unpacks to far more than a book holds.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file is not a zip archive, or it cannot be read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is no DAISY book or audio CD image here.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is no room to unpack the archive.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The archive holds a file name that cannot be read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The archive holds folders too deep to be a book.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folder for unpacked books belongs to someone else: it is not used.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folder for unpacked books cannot be written.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folder for unpacked books is a link: it is not used.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unpacking was cancelled.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvalle::MainControls</name>
    <message>
        <source>&amp;Tracks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tracks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>P&amp;revious</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Play</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Next</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pa&amp;use</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Volume</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Volume</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Volume in percent, from 0 (silent) to 100 (the recording&apos;s own), and up to %1 to make a quiet book louder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Te&amp;xt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text size %1%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text size %1%, the largest</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text size %1%, the smallest</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvalle::OutputChoice</name>
    <message>
        <source>%1 is gone: the reading goes on through the desktop&apos;s default output.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Output: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Output: the desktop&apos;s default.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvalle::OutputMenu</name>
    <message>
        <source>&amp;Desktop&apos;s Default</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;%1 %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvalle::RecentBooks</name>
    <message>
        <source>&amp;%1 %2 (%3)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;%1 %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;No books opened yet</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Kept only while Remember My Place is on</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 removed from Recent Books.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvalle::Session</name>
    <message>
        <source>Normal speed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Speed %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Speed %1, the fastest</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Speed %1, the slowest</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nothing is being read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This is the last phrase of the book.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This is the first phrase of the book.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The book ends before that.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nothing to go back to.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nothing to go forward to.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>That place is not in the book any more.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Back to %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Forward to %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Only a book has headings.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No more headings.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No earlier headings.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Moving by every heading</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Moving by level 1 headings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Moving by headings of levels 1 to %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Only a book has pages.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No more pages.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No earlier pages.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No page number was given.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This book has no page %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No disc to read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not a time: give minutes (90), minutes and seconds (1:30), or hours, minutes and seconds (1:02:03).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nothing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The book is only %1 long.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This book has no recorded times.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This section is only %1 long.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This section has no recorded times.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The place in each book will be remembered.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Places are not remembered; the ones kept were forgotten.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Only a book has a place kept.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The place in this book is forgotten; it opens at its start next time.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Resuming at %1, paused. Space reads on.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The place kept is no longer in the book: resuming at %1, paused. Space reads on.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Only a book has text to find.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Searching for &quot;%1&quot;...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Found in %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No more &quot;%1&quot; after this place.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No more &quot;%1&quot; before this place.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Page numbers are skipped.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Page numbers are read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Notes are skipped.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Notes are read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sidebars are skipped.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sidebars are read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Producer&apos;s notes are skipped.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Producer&apos;s notes are read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Annotations are skipped.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Annotations are read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Line numbers are skipped.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Line numbers are read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>What is skipped is the book&apos;s choice again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This phrase is in no structure to leave.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The book ends before this structure does.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Left the table</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Left the list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Left the figure</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Left the note</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Left the sidebar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Left the producer&apos;s note</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Left the annotation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Left the aside</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Left the structure</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No note is referred to here.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reading the note</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Volume %1%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Image descriptions are read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Image descriptions are not read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not in a table.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>End of row.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start of row.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>End of column.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start of column.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This table has no text.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Row %1, column %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>Table, %n row(s)</source>
        <translation>
            <numerusform>Table, %n row</numerusform>
            <numerusform>Table, %n rows</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n column(s)</source>
        <translation>
            <numerusform>%n column</numerusform>
            <numerusform>%n columns</numerusform>
        </translation>
    </message>
    <message>
        <source>%1, collapsed</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvalle::SkipMenu</name>
    <message>
        <source>&amp;Page Numbers</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Notes and Note References</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Sidebars</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>P&amp;roducer&apos;s Notes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Annotations</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Line N&amp;umbers</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nothing to Skip in This Book</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvalle::SleepTimer</name>
    <message>
        <source>Sleep timer off.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The reading pauses at the end of this section.</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>The reading pauses in %n minute(s).</source>
        <translation>
            <numerusform>The reading pauses in %n minute.</numerusform>
            <numerusform>The reading pauses in %n minutes.</numerusform>
        </translation>
    </message>
    <message>
        <source>The reading pauses in one minute.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sleep timer: the reading is paused; your place is kept.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The sleep timer has ended.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvalle::SpeechDialog</name>
    <message>
        <source>Speech Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chosen by the book&apos;s language</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Voice:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Rate:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Pitch:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>V&amp;olume:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Try</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Defaults</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvalle::Spoken</name>
    <message>
        <source>Track %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>An audio CD, %n track(s).</source>
        <translation>
            <numerusform>An audio CD, %n track.</numerusform>
            <numerusform>An audio CD, %n tracks.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1, %n section(s).</source>
        <translation>
            <numerusform>%1, %n section.</numerusform>
            <numerusform>%1, %n sections.</numerusform>
        </translation>
    </message>
    <message>
        <source>A book</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No audio or Daisy available. Try another CD.</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n hour(s)</source>
        <translation>
            <numerusform>%n hour</numerusform>
            <numerusform>%n hours</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n minute(s)</source>
        <translation>
            <numerusform>%n minute</numerusform>
            <numerusform>%n minutes</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n second(s)</source>
        <translation>
            <numerusform>%n second</numerusform>
            <numerusform>%n seconds</numerusform>
        </translation>
    </message>
    <message>
        <source>No disc to read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, %2 of %3.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 played.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, section %2 of %3.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Page %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 read, %2 left in the section.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 read in the section.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 read, %2 left in the book.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 read in the book.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, at %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Phrase %1 of %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n phrase(s).</source>
        <translation>
            <numerusform>%n phrase.</numerusform>
            <numerusform>%n phrases.</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 percent of the book read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Its pages are not drawn here: it is read as text and recording.</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%1, an audio CD, %n track(s).</source>
        <translation>
            <numerusform>%1, an audio CD, %n track.</numerusform>
            <numerusform>%1, an audio CD, %n tracks.</numerusform>
        </translation>
    </message>
    <message>
        <source>Untitled %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvalle::StatusLine</name>
    <message>
        <source>Status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Playing - %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvalle::Voice</name>
    <message>
        <source>The voice is the speech server&apos;s own again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The book is being read in this voice.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This is how the book&apos;s text is read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Speech is not available.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The text is read with synthetic speech.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recordings are played.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No pauses after headings and paragraphs.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Short pauses after headings and paragraphs.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Long pauses after headings and paragraphs.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
