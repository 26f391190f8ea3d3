// The report record: its fields and their initial values, the fixed-width short name, the text of
// one `node` element (ToXML) and reading a `node` element back (FromXML), with their errors.

#include "reportview/core/clsFiles.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Error.h"
#include "platform/Formats.h"
#include "xml/XMLDocument.h"

namespace {

using quillet::clsFiles;

// TearDown puts the US conventions back even when a test that changed them stops early, since they
// hold for the whole process.
class clsFilesTest : public ::testing::Test {
  protected:
    void SetUp() override { platform::SetConventions(platform::UsEnglishConventions()); }
    void TearDown() override { platform::SetConventions(platform::UsEnglishConventions()); }

    // Reads `xml` (one `node` element) with the XML library and fills a record from it.
    static void Read(clsFiles& record, const std::string& xml) {
        // The document owns the element passed to FromXML, so it has to live until the call
        // returns. The record is not reset first: a second Read into the same record lays the new
        // values over the old.
        lattamer::XMLDocument document;
        document.LoadData(xml);
        record.FromXML(*document.Root());
    }
};

// The element text of a record whose fields all hold their initial values.
std::string InitialNode() {
    std::string xml = "<node>\t";
    // The names are taken from the class, so this text follows any change in field order by
    // itself; the order is pinned separately by ElementNamesInFieldOrder.
    for (std::size_t i = 0; i < clsFiles::kFieldCount; ++i) {
        const std::string name(clsFiles::ElementName(i));
        std::string value;
        std::string attribute;
        if (name == "alternate") {
            // Fourteen NULs, which XML allows only as escaped bytes.
            attribute = " enc='bytes'";
            for (int n = 0; n < 14; ++n) {
                value += "%00";
            }
        } else if (name == "files" || name == "folders" || name == "icon" ||
                   name == "foldercount" || name == "filecount") {
            value = "0";
        } else if (name == "createtime" || name == "lastaccesstime" || name == "lastwritetime") {
            value = "12:00:00 AM";
        }
        // Each element is followed by a tab, as are the opening and closing node tags. The tabs
        // are part of the exact text that ToXML is held to.
        xml += "<" + name + attribute + ">" + value + "</" + name + ">\t";
    }
    return xml + "</node>\t";
}

TEST_F(clsFilesTest, ElementNamesInFieldOrder) {
    const char* expected[] = {"filename",       "alternate",       "files",
                              "folders",        "filesize",        "filesizeallocated",
                              "filesizelost",   "filesizepercent", "filetype",
                              "parent",         "createtime",      "lastaccesstime",
                              "lastwritetime",  "attributes",      "icon",
                              "devicename",     "devicetype",      "filesystem",
                              "serialnumber",   "totalsize",       "usedspace",
                              "freespace",      "sharename",       "cluster",
                              "foldername",     "foldercount",     "filecount",
                              "percentofdrive", "foldertotalsize", "folderallocatedspace",
                              "folderlostspace"};
    // Stops the test when the counts differ, which keeps the loop below from reading past the
    // shorter list.
    ASSERT_EQ(std::size(expected), clsFiles::kFieldCount);
    for (std::size_t i = 0; i < clsFiles::kFieldCount; ++i) {
        EXPECT_EQ(clsFiles::ElementName(i), expected[i]);
    }
}

TEST_F(clsFilesTest, NewRecordWritesInitialValues) {
    const clsFiles record;
    // A new record holds fourteen NULs, not blanks. Assigning an empty text gives blanks instead,
    // so the two states can be told apart.
    EXPECT_EQ(record.Alternate(), std::string(14, '\0'));
    EXPECT_EQ(record.ToXML(), InitialNode());
    const std::string xml = record.ToXML();
    EXPECT_EQ(xml.find('\n'), std::string::npos);
    // Eighteen characters: "<node>" and its tab are 7, "<filename>" is 10, and the last is the "<"
    // of the closing tag, so an empty field still gets both its tags.
    EXPECT_EQ(xml.substr(0, 18), "<node>\t<filename><");
    EXPECT_NE(xml.find("\t<sharename></sharename>\t"), std::string::npos);
    EXPECT_TRUE(xml.ends_with("<folderlostspace></folderlostspace>\t</node>\t"));
}

TEST_F(clsFilesTest, AlternateIsFixedAtFourteenCharacters) {
    struct Case {
        std::string assigned;
        std::string stored;
    };
    const Case cases[] = {
        {"PROGRA~1", "PROGRA~1      "},
        {"", std::string(14, ' ')},
        {"exactly14chars", "exactly14chars"},
        {"a name of twenty ch", "a name of twen"},
        // Characters, not bytes: each "é" is two bytes and one character.
        {"\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9" + std::string(12, ' ')},
        {"\xC3\xA9" + std::string(20, 'x'), "\xC3\xA9" + std::string(13, 'x')},
    };
    for (const Case& c : cases) {
        clsFiles record;
        // The setter does the fitting: shorter texts are padded with blanks on the right, longer
        // ones are cut, so the getter returns fourteen characters whatever was assigned.
        record.Alternate(c.assigned);
        EXPECT_EQ(record.Alternate(), c.stored) << c.assigned;
    }
}

TEST_F(clsFilesTest, TextsEscapeOnlyAmpersandAndAngleBrackets) {
    clsFiles record;
    record.FileName("Tom & Jerry <1>.mp3");
    record.Parent("/home/o'neil \"q\"");
    const std::string xml = record.ToXML();
    EXPECT_NE(xml.find("<filename>Tom &amp; Jerry &lt;1&gt;.mp3</filename>\t"), std::string::npos);
    EXPECT_NE(xml.find("<parent>/home/o'neil \"q\"</parent>\t"), std::string::npos);

    clsFiles back;
    Read(back, xml);
    EXPECT_EQ(back.FileName(), "Tom & Jerry <1>.mp3");
    EXPECT_EQ(back.Parent(), "/home/o'neil \"q\"");
}

// An ampersand is escaped even where it already begins a reference: "&lt;" becomes "&amp;lt;", so
// it reads back as the four characters it was. Line breaks and tabs inside a text stay as they
// are; only those at its ends become references.
TEST_F(clsFilesTest, EscapedTextAppendsAfterWhatIsThere) {
    const struct {
        std::string text;
        std::string written;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"&", "&amp;"},
        {"<>", "&lt;&gt;"},
        {"a&&b", "a&amp;&amp;b"},
        {"&lt;", "&amp;lt;"},
        {std::string("x\0<\0", 4), std::string("x\0&lt;\0", 7)},
        {"\"'\t\r\n", "\"'&#9;&#13;&#10;"},
        // Blanks at either end as references, so the reader's trimming keeps them.
        {" lead", "&#32;lead"},
        {"trail ", "trail&#32;"},
        {" ", "&#32;"},
        {"in side", "in side"},
        {"\ta <b>\n", "&#9;a &lt;b&gt;&#10;"},
        {"x\r\ny", "x\r\ny"},
        {"\xC3\xA9<\xE6\xBC\xA2>", "\xC3\xA9&lt;\xE6\xBC\xA2&gt;"},
    };
    for (const auto& c : cases) {
        std::string out = "start:";
        // The output starts with some text so that a function that overwrote its target instead of
        // appending would fail.
        quillet::AppendEscaped(out, c.text);
        EXPECT_EQ(out, "start:" + c.written) << c.text;
    }
}

// The date text has three forms: both parts for an ordinary moment, the date alone at midnight,
// and the time alone for the initial value 0.
TEST_F(clsFilesTest, CountsAndDatesAsWritten) {
    clsFiles record;
    record.Files(-42);
    record.Folders(1234567);
    record.Icon(2147483647);
    record.CreationTime(platform::FromCivil({2023, 12, 14, 13, 23, 45}));
    record.LastAccessTime(platform::FromCivil({2023, 12, 14, 0, 0, 0}));
    const std::string xml = record.ToXML();
    EXPECT_NE(xml.find("<files>-42</files>\t<folders>1234567</folders>\t"), std::string::npos);
    EXPECT_NE(xml.find("<icon>2147483647</icon>"), std::string::npos);
    EXPECT_NE(xml.find("<createtime>12/14/2023 1:23:45 PM</createtime>\t"
                       "<lastaccesstime>12/14/2023</lastaccesstime>\t"
                       "<lastwritetime>12:00:00 AM</lastwritetime>"),
              std::string::npos);
}

TEST_F(clsFilesTest, RoundTripKeepsEveryFieldButFractionsOfSeconds) {
    clsFiles record;
    record.FileName("  a file.txt");  // leading blanks stay
    record.Alternate("A~1.TXT");
    record.Files(0);
    record.Folders(7);
    record.FileSize("1,234 KB");
    record.FileSizeAllocated("1,236 KB");
    record.FileSizeLost("1.50 KB");
    record.FileSizePercent("12.34%");
    record.FileType("plain text document");
    record.Parent("/data/t\xC3\xA9st");
    // Dates count days, so 0.4 / 86400 adds four tenths of a second. The text has whole seconds
    // only, so the expected record below has its creation time set again without the fraction.
    record.CreationTime(platform::FromCivil({2021, 3, 4, 5, 6, 7}) + 0.4 / 86400);
    record.LastAccessTime(platform::FromCivil({1999, 12, 31, 23, 59, 59}));
    record.LastWriteTime(platform::FromCivil({2024, 2, 29, 0, 0, 0}));
    record.Attributes("Hidden Archive ");
    record.Icon(12);
    record.DeviceName("Drive: data (/data)");
    record.DeviceType("Fixed Drive");
    record.FileSystem("ext4");
    record.SerialNumber("-123456");
    record.TotalSize("1,000 KB");
    record.UsedSpace("600 KB");
    record.FreeSpace("400 KB");
    record.Cluster("4 KB");
    record.FolderName("Folder: data");
    record.FolderCount(3);
    record.FileCount(-1);
    record.PercentofDrive("0.12%");
    record.FolderTotalSize("10.00 KB");
    record.FolderAllocatedSpace("12.00 KB");
    // A tab and a blank at the end: both would be lost to trimming if they were not written as
    // references.
    record.FolderLostSpace("2.00 KB\t ");

    clsFiles back;
    Read(back, record.ToXML());

    // Blanks at the ends of texts are written as references and come back.
    clsFiles expected = record;
    expected.CreationTime(platform::FromCivil({2021, 3, 4, 5, 6, 7}));
    // Compares whole records, so a field missing from either ToXML or FromXML shows up here
    // without a check of its own.
    EXPECT_EQ(back, expected);
    EXPECT_EQ(back.Attributes(), "Hidden Archive ");
    EXPECT_EQ(back.FolderLostSpace(), "2.00 KB\t ");

    // A file named with blanks at both ends stays that file.
    record.FileName("  trail ");
    record.Parent(" /lead");
    Read(back, record.ToXML());
    EXPECT_EQ(back.FileName(), "  trail ");
    EXPECT_EQ(back.Parent(), " /lead");

    // Files written before blanks were kept as references still load, trimmed as before.
    Read(back, "<node><filename>old  </filename><attributes>Archive </attributes></node>");
    EXPECT_EQ(back.FileName(), "old");
    EXPECT_EQ(back.Attributes(), "Archive");
    EXPECT_EQ(back.Alternate(), "A~1.TXT       ");
    EXPECT_EQ(back.ShareName(), "");
}

// The name of the root element and its attributes play no part. Child names must match in case,
// unknown ones are skipped, and of two with the same name the later one wins.
TEST_F(clsFilesTest, FromXmlTakesNamedChildrenExactly) {
    clsFiles record;
    Read(record,
         "<anything a='1'>body<filename>first</filename><FileName>case</FileName>"
         "<unknown>x</unknown><files>5<files>99</files></files>"
         "<filename>second</filename></anything>");
    EXPECT_EQ(record.FileName(), "second");
    // Only the element's own text is converted, "5" and not "599".
    EXPECT_EQ(record.Files(), 5);  // the grandchild is not visited
    EXPECT_EQ(record.Alternate(), std::string(14, '\0'));
    EXPECT_EQ(record.Folders(), 0);
    EXPECT_EQ(record.CreationTime(), 0);

    clsFiles only;
    Read(only, "<node><filename>C:\\a.txt</filename></node>");
    clsFiles expected;
    expected.FileName("C:\\a.txt");
    EXPECT_EQ(only, expected);
}

// Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Group separators, leading zeros, a
// plus sign and a leading blank are accepted, and the smallest 32-bit value still fits.
TEST_F(clsFilesTest, CountsReadGroupedAndRoundedTexts) {
    struct Case {
        const char* body;
        std::int32_t value;
    };
    const Case cases[] = {
        {"0", 0},   {"-17", -17}, {"007", 7},  {"1,234", 1234},
        {"2.5", 2}, {"3.5", 4},   {" 12", 12}, {"-2147483648", -2147483648},
        {"+9", 9},
    };
    for (const Case& c : cases) {
        clsFiles record;
        Read(record, std::string("<node><files>") + c.body + "</files></node>");
        EXPECT_EQ(record.Files(), c.value) << c.body;
    }
}

// Children are handled in document order and the first error ends the reading. What came before it
// stays in the record and what follows is never set, so a caller that catches the error is left
// with a partly filled record.
TEST_F(clsFilesTest, UnconvertibleCountOrDateStopsWithItsError) {
    struct Case {
        const char* child;
        std::uint32_t number;
        const char* description;
    };
    const Case cases[] = {
        {"<files>abc</files>", 13, "Type mismatch"},
        {"<files></files>", 13, "Type mismatch"},
        {"<foldercount>12 KB</foldercount>", 13, "Type mismatch"},
        {"<icon>-</icon>", 13, "Type mismatch"},
        {"<createtime>yesterday</createtime>", 13, "Type mismatch"},
        {"<lastwritetime>-</lastwritetime>", 13, "Type mismatch"},
        {"<lastaccesstime>13/45/2023</lastaccesstime>", 13, "Type mismatch"},
        {"<filecount>2147483648</filecount>", 6, "Overflow"},
        {"<folders>-9,999,999,999</folders>", 6, "Overflow"},
    };
    for (const Case& c : cases) {
        clsFiles record;
        try {
            Read(record, std::string("<node><filename>kept</filename>") + c.child +
                             "<parent>not reached</parent></node>");
            ADD_FAILURE() << "no error for " << c.child;
        } catch (const platform::Error& error) {
            EXPECT_EQ(error.Number(), c.number) << c.child;
            EXPECT_EQ(error.Description(), c.description) << c.child;
            EXPECT_EQ(error.Source(), "FromXML");
        }
        EXPECT_EQ(record.FileName(), "kept") << c.child;
        EXPECT_EQ(record.Parent(), "") << c.child;
    }
}

// A date that was not known is written as an empty element and read back as not known; a file
// written before, holding 0, reads as 0.
TEST_F(clsFilesTest, AnEmptyDateElementIsADateThatWasNotKnown) {
    clsFiles record;
    // kNoDate and 0 are different values with different texts. An empty date is therefore valid
    // input, unlike an empty count, which is a type mismatch.
    record.CreationTime(platform::kNoDate);
    record.LastWriteTime(0);
    const std::string xml = record.ToXML();
    EXPECT_NE(xml.find("<createtime></createtime>"), std::string::npos);
    EXPECT_NE(xml.find("<lastwritetime>12:00:00 AM</lastwritetime>"), std::string::npos);
    clsFiles back;
    Read(back, xml);
    EXPECT_EQ(back.CreationTime(), platform::kNoDate);
    EXPECT_EQ(back.LastWriteTime(), 0);
    EXPECT_EQ(back, record);
}

// Texts that are not UTF-8, or hold controls XML does not allow, are written with enc='bytes' and
// come back byte for byte; a body
// without the attribute is taken as it stands, escapes and all.
TEST_F(clsFilesTest, TextsThatAreNotUtf8ComeBackByteForByte) {
    struct Case {
        std::string text;
        std::string written;  // the element text after the tag's name
    };
    const Case cases[] = {
        {"caf\xE9", " enc='bytes'>caf%E9"},
        {"100%", ">100%"},
        {"%E9 \xFF ", " enc='bytes'>%25E9 %FF&#32;"},
        {"\xC3", " enc='bytes'>%C3"},                // a sequence cut short
        {"\xED\xA0\x80", " enc='bytes'>%ED%A0%80"},  // a surrogate
        {"d\xC3\xA9j\xE0 <b>", " enc='bytes'>d\xC3\xA9j%E0 &lt;b&gt;"},
        // Controls XML does not allow, not even as references (a new record's Alternate is NULs).
        {std::string(3, '\0'), " enc='bytes'>%00%00%00"},
        {"a\x01"
         "b\tc",
         " enc='bytes'>a%01b\tc"},
    };
    // Written once through AppendFieldText for the exact text, then through a whole record and
    // back, so writer and reader are held to the same rule.
    for (const Case& c : cases) {
        std::string out;
        quillet::AppendFieldText(out, c.text);
        EXPECT_EQ(out, c.written) << c.text;
        clsFiles record;
        record.FileName(c.text);
        record.Parent(c.text);
        clsFiles back;
        Read(back, record.ToXML());
        EXPECT_EQ(back.FileName(), c.text);
        EXPECT_EQ(back.Parent(), c.text);
    }
    clsFiles old;
    // Percent escapes are decoded only when the attribute is exactly enc='bytes'. With no
    // attribute or another value, "%41" stays three characters and does not become "A".
    Read(old, "<node><filename>caf%E9</filename><parent enc='other'>%41</parent></node>");
    EXPECT_EQ(old.FileName(), "caf%E9");
    EXPECT_EQ(old.Parent(), "%41");
    // "%zz" has no hex digits and "%4" is one digit short, so neither is an escape, even with the
    // attribute present.
    Read(old, "<node><filename enc='bytes'>a%zz%4</filename></node>");
    EXPECT_EQ(old.FileName(), "a%zz%4");  // no escape there: kept as written
}

// Writer and reader must run under the same conventions: 04.12.2023 is 4 December here, but with
// the month first it would be 12 April.
TEST_F(clsFilesTest, DatesFollowTheConventionsInForce) {
    platform::LocaleConventions german = platform::UsEnglishConventions();
    german.dateOrder = platform::LocaleConventions::DateOrder::DayMonthYear;
    german.dateSeparator = ".";
    german.twoDigitDay = true;
    german.twoDigitMonth = true;
    german.twelveHourClock = false;
    german.twoDigitHour = true;
    platform::SetConventions(german);

    clsFiles record;
    record.LastWriteTime(platform::FromCivil({2023, 12, 4, 13, 5, 6}));
    const std::string xml = record.ToXML();
    EXPECT_NE(xml.find("<lastwritetime>04.12.2023 13:05:06</lastwritetime>"), std::string::npos);
    clsFiles back;
    Read(back, xml);
    EXPECT_EQ(back.LastWriteTime(), record.LastWriteTime());
}

}  // namespace
