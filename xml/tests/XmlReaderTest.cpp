// The XML reader: LoadData and the six routines under it (element, tag, attribute, name, value
// and reference readers), their errors, and what the tree holds after a load that failed.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/Host.h"
#include "platform/tests/support/ErrorCapture.h"
#include "platform/tests/support/RecordingHost.h"
#include "xml/CXmlAttribute.h"
#include "xml/CXmlElement.h"
#include "xml/CXmlTag.h"
#include "xml/XMLDocument.h"
#include "xml/XmlUtil.h"
#include "xml/tests/DescribeElement.h"

namespace {

using dunmere::testing::Failure;
using dunmere::testing::FailureOf;

using lattamer::CXmlElement;
using lattamer::CXmlTag;
using lattamer::XMLDocument;
namespace XmlUtil = lattamer::XmlUtil;

// The readers raise this number for malformed data and tell themselves apart by the source text. A
// repeated attribute keeps the number that appending it raises.
constexpr std::uint32_t kParseError = 0x80040009;
constexpr std::uint32_t kDuplicate = 0x800401C9;

// The tree as one line: name, attributes in brackets, body in quotes, children in braces.
std::string Describe(const CXmlElement& element) {
    // In the resulting line a comma parts the children and a blank parts the attributes, as in
    // a[k=1 j=2]"" or a""{b"",c""}.
    return lattamer::testing::DescribeElement(element, ",", false);
}

// Loads `data` into a new document; returns the tree and the error, if any.
std::pair<std::string, Failure> Load(const std::string& data) {
    XMLDocument document;
    const Failure failure = FailureOf([&] { document.LoadData(data); });
    // The root is described whether or not the load failed, so a test can check what was read
    // before the error.
    return {Describe(*document.Root()), failure};
}

// Equals what FailureOf returns when the call raised nothing, so comparing with it states that a
// load succeeded.
const Failure kNone{};

Failure ParseFailure(const std::string& source, const std::string& description) {
    return {kParseError, source, description};
}

TEST(XmlReaderTest, ReadsTheReportFileShape) {
    XMLDocument document;
    document.LoadData(
        "<grid>\r\n<node>\t<filename>C:\\a.txt</filename>\t<alternate></alternate>\t</node>\r\n"
        "</grid>\r\n");
    const auto& grid = document.Root();
    EXPECT_EQ(grid->Name(), "grid");
    // The line ends between the tags are blanks before a tag, which the reader removes, so they do
    // not turn up as body text.
    EXPECT_EQ(grid->Body(), "");
    // Fatal, because Node(1) would raise a subscript error if the child were missing.
    ASSERT_EQ(grid->NodeCount(), 1);
    const auto& node = grid->Node(1);
    EXPECT_EQ(node->Name(), "node");
    EXPECT_EQ(node->Body(), "");
    ASSERT_EQ(node->NodeCount(), 2);
    EXPECT_EQ(node->Node(1)->Name(), "filename");
    EXPECT_EQ(node->Node(1)->Body(), "C:\\a.txt");
    EXPECT_EQ(node->Node(2)->Name(), "alternate");
    EXPECT_EQ(node->Node(2)->Body(), "");
    // The document enumerates the root's children.
    int rows = 0;
    for (const auto& row : document) {
        EXPECT_EQ(row->Name(), "node");
        ++rows;
    }
    EXPECT_EQ(rows, 1);
}

TEST(XmlReaderTest, ReadsTreesAsDescribed) {
    struct Case {
        const char* what;
        std::string data;
        std::string tree;
    };
    // Raw blanks directly before a tag are removed, but only back to the last other character or
    // decoded reference: in "x&#32; \t" the referenced blank stays and the raw blank and tab go.
    // Text from several places is joined into one body, so "x \t<b/> y\r\n" gives "x" and " y",
    // together "x y". The blank in front of the y stays because no tag follows it directly.
    const Case cases[] = {
        {"leading blanks kept, trailing removed", "<a>  x  </a>", "a\"  x\""},
        {"blanks written as references are kept", "<a>x&#32;&#9;</a>", "a\"x \t\""},
        {"raw blanks after a reference are removed", "<a>x&#32; \t</a>", "a\"x \""},
        {"blanks before every tag removed", "<a>x \t<b/> y\r\n</a>", "a\"x y\"{b\"\"}"},
        {"text around an empty-element child", "<a>x<b k='1'/>y</a>", "a\"xy\"{b[k=1]\"\"}"},
        {"empty-element tag without attributes", "<a><b/><c /></a>", "a\"\"{b\"\",c\"\"}"},
        {"empty-element root", "<b/>", "b\"\""},
        {"closing tag names are not checked", "<a>x</b>", "a\"x\""},
        {"text before and after the element ignored", "junk & more <a>x</a> tail <b>", "a\"x\""},
        {"only the first of two elements", "<a>1</a><b>2</b>", "a\"1\""},
        {"double quotes may hold a single quote", "<a k=\"it's\"></a>", "a[k=it's]\"\""},
        {"references in values are not decoded", "<a k='x&amp;y'></a>", "a[k=x&amp;y]\"\""},
        {"a single-quoted value may hold double quotes", "<a k='say \"hi\"'></a>",
         "a[k=say \"hi\"]\"\""},
        {"other name bytes passed over", "<my-tag some.key='1'></my-tag>", "mytag[somekey=1]\"\""},
        {"blanks and = around keyword and value", "<a  k = '1'\tj\r\n=\"2\" ></a>",
         "a[k=1 j=2]\"\""},
        {"nested children in order", "<a><b><c>1</c></b><d>2</d></a>",
         "a\"\"{b\"\"{c\"1\"},d\"2\"}"},
        {"UTF-8 names stay whole", "<größe>1 KB</größe>", "größe\"1 KB\""},
        {"a name may begin with a non-ASCII letter", "<élan été='x'>é</élan>", "élan[été=x]\"é\""},
        {"Windows-1252 bytes read as their characters", "<caf\xE9 k='\x80'>\xE9t\xE9</caf\xE9>",
         "café[k=€]\"été\""},
        {"a closing tag before the start tag is passed over, the text after it kept",
         "</x>hello<a>b</a>", "a\"hellob\""},
        {"an XML comment is read as a tag", "<!-- c --><a/>", "c\"\"{a\"\"}"},
    };
    for (const auto& c : cases) {
        const auto [tree, failure] = Load(c.data);
        // The one case here that must fail: "c" takes <a/> as its child and then finds no closing
        // tag. It is recognised by its label, so a change to the label in the table has to be made
        // here too.
        if (std::string(c.what) == "an XML comment is read as a tag") {
            EXPECT_EQ(failure, ParseFailure("Parse", "Missing closing tag </c>")) << c.what;
        } else {
            EXPECT_EQ(failure, kNone) << c.what;
        }
        EXPECT_EQ(tree, c.tree) << c.what;
    }
}

TEST(XmlReaderTest, DecodesCharacterReferencesInText) {
    struct Case {
        const char* data;
        const char* body;
    };
    // Names are matched by case, so &amp; decodes while &AMP; gives nothing. Numbers are decimal,
    // or hexadecimal after a small x; a leading zero changes nothing, so &#0100; is 100, the
    // letter d. In the bracketed row no reference gives a character: zero, a surrogate, a value
    // above 10FFFF, an overflowing number, missing digits, a capital X and stray letters all leave
    // just "[]".
    const Case cases[] = {
        {"<a>1 &amp; 2</a>", "1 & 2"},
        {"<a>&lt;&gt;&quot;&apos;</a>", "<>\"'"},
        {"<a>x&AMP;y</a>", "xy"},
        {"<a>x&nbsp;y</a>", "xy"},
        {"<a>x&some thing;y</a>", "xy"},
        {"<a>x&;y</a>", "xy"},
        {"<a>&#65;&#x42;&#x0063;&#0100;</a>", "ABcd"},
        {"<a>&#233;&#xE9;&#x20AC;&#x1F600;</a>", "éé€\xF0\x9F\x98\x80"},
        {"<a>&#x10FFFF;</a>", "\xF4\x8F\xBF\xBF"},
        {"<a>[&#0;&#xD800;&#x110000;&#99999999999999999999;&#;&#x;&#X41;&#12a;&#x4G;]</a>", "[]"},
        {"<a>&lt;b&gt;</a>", "<b>"},
    };
    for (const auto& c : cases) {
        XMLDocument document;
        document.LoadData(std::string(c.data));
        EXPECT_EQ(document.Root()->Body(), c.body) << c.data;
        // A decoded < is text and does not start a child, which the last row relies on.
        EXPECT_EQ(document.Root()->NodeCount(), 0) << c.data;
    }
}

TEST(XmlReaderTest, FailuresCarryTheNumberSourceAndDescription) {
    struct Case {
        std::string data;
        Failure failure;
    };
    // The source names the reader that was at work when the data ran out: "<a k='v" ends inside
    // the value, while "<a k='v'" ends after it, back in the tag. A missing closing tag is
    // reported for the innermost open element. Closing names are not compared, so </grid> closes
    // grid and leaves xml open. In the CDATA row </a> closes the element read from the section,
    // and "a" stays open.
    const Case cases[] = {
        {"<a", ParseFailure("ParseName", "Unexpected end of data")},
        {"<a ", ParseFailure("ParseName", "Unexpected end of data")},
        {"<a k=", ParseFailure("ParseName", "Unexpected end of data")},
        {"<", ParseFailure("Parse", "Unexpected end of data")},
        {"<a/", ParseFailure("Parse", "Unexpected end of data")},
        {"<a k='v'", ParseFailure("Parse", "Unexpected end of data")},
        {"<a k= >", ParseFailure("Parse", "Unexpected end of data")},
        {"<a k='v", ParseFailure("ParseValue", "Unexpected end of data")},
        {"<a>x &amp", ParseFailure("DecodeEscape", "Unexpected end of data")},
        {"<a>x &", ParseFailure("DecodeEscape", "Unexpected end of data")},
        {"<a>", ParseFailure("Parse", "Missing closing tag </a>")},
        {"<a>text", ParseFailure("Parse", "Missing closing tag </a>")},
        {"<a><b></b>", ParseFailure("Parse", "Missing closing tag </a>")},
        {"<a><b>", ParseFailure("Parse", "Missing closing tag </b>")},
        {"<a k='1' K='2'></a>",
         {kDuplicate, "AppendAttribute", "Attempt to Append Duplicate Attribute"}},
        {"<a><b id='1' ID='2'/></a>",
         {kDuplicate, "AppendAttribute", "Attempt to Append Duplicate Attribute"}},
        {"no element here", ParseFailure("Parse", "No element found")},
        {" \r\n", ParseFailure("Parse", "No element found")},
        {"&amp", ParseFailure("Parse", "No element found")},
        {"</x>", ParseFailure("Parse", "No element found")},
        {"</x>text</y>", ParseFailure("Parse", "No element found")},
        {"<?xml version='1.0'?>\r\n<grid></grid>\r\n",
         ParseFailure("Parse", "Missing closing tag </xml>")},
        {"<a><![CDATA[x]]></a>", ParseFailure("Parse", "Missing closing tag </a>")},
        {"", {0x8004000D, "Lattamer", "Unable to Parse Empty Data"}},
    };
    for (const auto& c : cases) {
        // Only the error is compared here; the tree left by a failed load has its own test.
        EXPECT_EQ(Load(c.data).second, c.failure) << c.data;
    }
}

TEST(XmlReaderTest, RootKeepsWhatWasCompleteWhenALoadFails) {
    struct Case {
        const char* data;
        const char* tree;
    };
    // A child joins its parent only once it has been read to its end. In the third row "c" fails
    // at the repeated attribute and is lost together with its finished child "d", while the
    // earlier "b" stays. The root gets its name and attributes as soon as its own start tag is
    // complete, so "<a" leaves it empty and "<a k='1'>x<b" does not.
    const Case cases[] = {
        {"<a><b></b>", "a\"\"{b\"\"}"},
        {"<a>t<b>x</b>u<c>y", "a\"tu\"{b\"x\"}"},
        {"<a><b>1</b><c><d>2</d><e k='1' K='2'/></c></a>", "a\"\"{b\"1\"}"},
        {"<a>text &amp; more", "a\"text & more\""},
        {"<a k='1'>x<b", "a[k=1]\"x\""},
        {"<a", "\"\""},
        // The line end after the child stays: no tag follows it to remove it.
        {"<?xml version='1.0'?>\r\n<grid></grid>\r\n", "xml[version=1.0]\"\r\n\"{grid\"\"}"},
    };
    for (const auto& c : cases) {
        const auto [tree, failure] = Load(c.data);
        EXPECT_NE(failure, kNone) << c.data;
        EXPECT_EQ(tree, c.tree) << c.data;
    }
}

TEST(XmlReaderTest, SerializedTextIsNotReadBackIntoTheSameTree) {
    XMLDocument written;
    written.Root()->Name("a");
    written.Root()->Body("x");
    XMLDocument read;
    // The written text is <a><![CDATA[x]]></a>. The reader takes the section for a start tag and
    // passes over the !, [ and ] in its name, which gives "CDATAx". The </a> then closes that
    // element, and none is left for "a".
    EXPECT_EQ(FailureOf([&] { read.LoadData(written.Serialize()); }),
              ParseFailure("Parse", "Missing closing tag </a>"));
    ASSERT_EQ(read.Root()->NodeCount(), 1);
    EXPECT_EQ(read.Root()->Node(1)->Name(), "CDATAx");
}

TEST(XmlReaderTest, NestingDeeperThanAThousandElementsFails) {
    auto nested = [](int depth) {
        std::string data;
        for (int i = 0; i < depth; ++i) {
            data += "<e>";
        }
        for (int i = 0; i < depth; ++i) {
            data += "</e>";
        }
        return data;
    };
    XMLDocument deepest;
    // The root counts as the first level, so a thousand nested elements are just within the limit.
    deepest.LoadData(nested(1000));
    // Starts at 1 for the root, and the loop adds one for each child it steps down to.
    int depth = 1;
    for (auto element = deepest.Root(); element->NodeCount() > 0; element = element->Node(1)) {
        ++depth;
    }
    EXPECT_EQ(depth, 1000);

    XMLDocument tooDeep;
    EXPECT_EQ(FailureOf([&] { tooDeep.LoadData(nested(1001)); }),
              ParseFailure("Parse", "Elements nested too deeply"));
    EXPECT_EQ(tooDeep.Root()->Name(), "e");
    // The limit is met on the way down, before any element is finished, so nothing has been joined
    // to the root yet.
    EXPECT_EQ(tooDeep.Root()->NodeCount(), 0);

    XMLDocument farTooDeep;
    EXPECT_EQ(FailureOf([&] {
                  std::string data;
                  // There are no closing tags here at all. The depth error shows that reading
                  // stops at the limit and does not run on to the end of the data, where a closing
                  // tag would be missing.
                  for (int i = 0; i < 200000; ++i) {
                      data += "<a>";
                  }
                  farTooDeep.LoadData(data);
              }),
              ParseFailure("Parse", "Elements nested too deeply"));
}

TEST(XmlReaderTest, BytesAndTextGiveTheSameTree) {
    const std::string text = "<grid><node k='v'><size>1,234 KB</size></node></grid>";
    // Copies the same bytes into an array, so the overload taken by LoadData is the sole
    // difference between the two loads.
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    XMLDocument fromText;
    XMLDocument fromBytes;
    fromText.LoadData(text);
    fromBytes.LoadData(bytes);
    EXPECT_EQ(Describe(*fromBytes.Root()), Describe(*fromText.Root()));
    // States the expected tree outright, since two equally wrong trees would pass the comparison
    // above.
    EXPECT_EQ(Describe(*fromText.Root()), "grid\"\"{node[k=v]\"\"{size\"1,234 KB\"}}");
    // An empty byte array is not refused as empty text; it holds no element.
    XMLDocument empty;
    EXPECT_EQ(FailureOf([&] { empty.LoadData(std::vector<std::uint8_t>{}); }),
              ParseFailure("Parse", "No element found"));
}

TEST(XmlReaderTest, ASecondLoadReadsIntoTheOldRoot) {
    XMLDocument document;
    document.LoadData(std::string("<a>x<old/></a>"));
    // The root still has its name "a" from the first load, so <b> is read as its child and the
    // data ends without a closing tag for "a". The name and the text "x" remain, while the earlier
    // child "old" is gone.
    EXPECT_EQ(FailureOf([&] { document.LoadData(std::string("<b>y</b>")); }),
              ParseFailure("Parse", "Missing closing tag </a>"));
    EXPECT_EQ(Describe(*document.Root()), "a\"x\"{b\"y\"}");
}

TEST(XmlReaderTest, ManyRowsLoad) {
    std::string data = "<grid>\r\n";
    for (int row = 0; row < 300; ++row) {
        data += "<node>\t<filename>/home/u/f" + std::to_string(row) +
                ".txt</filename>\t<size>1,234 KB</size>\t<created>3/4/2024 1:02:03 PM</created>\t"
                "</node>\r\n";
    }
    data += "</grid>\r\n";
    XMLDocument document;
    document.LoadData(data);
    // Fatal, so that asking for row 300 below cannot raise a subscript error.
    ASSERT_EQ(document.Root()->NodeCount(), 300);
    // Positions count from 1 and the file numbers from 0, so row 300 is the one with f299.txt.
    const auto& last = document.Node(300);
    EXPECT_EQ(last->Node(1)->Body(), "/home/u/f299.txt");
    EXPECT_EQ(last->Node(3)->Body(), "3/4/2024 1:02:03 PM");
}

// Counts the reader's yields to the host.
using CountingHost = dunmere::testing::RecordingHost;

TEST(XmlReaderTest, YieldsToTheHostOncePerByteTheElementAndTagReadersExamine) {
    struct Case {
        const char* data;
        int yields;
    };
    // "<a>xy</a>": after the start tag, "x" and "y" (3); the closing tag's "/" (1).
    // "<a><b k='1'/></a>": the root's ">" (1); the child's tag, read by the parent and again by
    // the child, its closing quote and "/" (2 + 2); the child's ">" (1); "</" (1).
    const Case cases[] = {
        {"<a>xy</a>", 4},
        {"<a><b k='1'/></a>", 7},
        {"ab<a>&amp;</a>", 5},
    };
    // The last row adds up as "a" and "b" before the element (2), the > of the start tag (1), the
    // reference (1) and the / of the closing tag (1). The bytes within the reference are read by
    // its own reader and do not yield.
    for (const auto& c : cases) {
        // A new host per case, so its count starts from zero.
        CountingHost host;
        platform::SetHost(&host);
        XMLDocument document;
        // Captures an error from the load, so control still reaches the line that takes the host
        // away.
        const Failure failure = FailureOf([&] { document.LoadData(std::string(c.data)); });
        // The host is local to this loop pass. Leaving it set would keep a pointer to an object
        // that no longer exists.
        platform::SetHost(nullptr);
        EXPECT_EQ(failure, kNone) << c.data;
        EXPECT_EQ(host.events, c.yields) << c.data;
    }
}

TEST(XmlReaderTest, NameReaderStopsWhereTheDescriptionSays) {
    struct Case {
        const char* data;
        std::size_t start;
        const char* name;
        std::size_t end;
    };
    // The position is left on the first byte that belongs to neither the name nor the separators
    // after it. In "<a = >" the blanks and the = are passed over and it stops on the > at 5; in
    // "<a/>" it stops at once on the / at 2. Bytes that cannot be in a name are skipped without
    // ending it, so "<my-tag>" gives "mytag". Positions count bytes, so the é in "<né>" takes two
    // and the end is 4.
    const Case cases[] = {
        {"<abc>", 1, "abc", 4},   {"<a b>", 1, "a", 3},     {"<a=b>", 1, "a", 3},
        {"<a;b>", 1, "a", 3},     {"<a = >", 1, "a", 5},    {"<a/>", 1, "a", 2},
        {"<a'>", 1, "a", 2},      {"<a\">", 1, "a", 2},     {"<my-tag>", 1, "mytag", 7},
        {"<x.y?z>", 1, "xyz", 6}, {"<_:9>", 1, "_:9", 4},   {"<né>", 1, "né", 4},
        {"<a-=->", 1, "a", 5},    {"<a\t\r\nb", 1, "a", 5},
    };
    for (const auto& c : cases) {
        std::size_t pos = c.start;
        EXPECT_EQ(XmlUtil::ParseName(c.data, pos), c.name) << c.data;
        EXPECT_EQ(pos, c.end) << c.data;
    }
    std::int32_t pos32 = 1;
    EXPECT_EQ(XmlUtil::ParseName("<ab>", pos32), "ab");
    EXPECT_EQ(pos32, 3);
    std::size_t pos = 0;
    // The - is skipped and does not end the name, so the data runs out while the name is still
    // being read, which is an error even though "ab" was found.
    EXPECT_EQ(FailureOf([&] { XmlUtil::ParseName("ab-", pos); }),
              ParseFailure("ParseName", "Unexpected end of data"));
    // A negative position is refused with the subscript error and not with a parse error.
    std::int32_t negative = -1;
    EXPECT_EQ(FailureOf([&] { XmlUtil::ParseName("ab", negative); }),
              (Failure{9, "Lattamer", "Subscript out of range"}));
}

TEST(XmlReaderTest, ValueAndReferenceReadersLeaveThePositionOnTheirLastByte) {
    // Index 2 is the opening quote, which decides the quote that ends the value. The double quote
    // inside is therefore kept, the reference stays undecoded, and the position ends on the
    // closing quote at 11.
    std::size_t pos = 2;
    EXPECT_EQ(XmlUtil::ParseValue("k='a\"&amp;b' rest", pos), "a\"&amp;b");
    EXPECT_EQ(pos, 11u);
    std::int32_t pos32 = 0;
    EXPECT_EQ(XmlUtil::ParseValue("\"it's\"", pos32), "it's");
    EXPECT_EQ(pos32, 5);
    pos = 0;
    EXPECT_EQ(FailureOf([&] { XmlUtil::ParseValue("'open", pos); }),
              ParseFailure("ParseValue", "Unexpected end of data"));

    pos = 1;
    // Starts on the & at 1 and ends on the semicolon at 6, so the caller has to step one further
    // to reach the "y".
    EXPECT_EQ(XmlUtil::DecodeEscape("x&quot;y", pos), "\"");
    EXPECT_EQ(pos, 6u);
    pos32 = 0;
    // An unknown name gives an empty string without an error, and the position still moves to the
    // semicolon, so the whole reference drops out of the text.
    EXPECT_EQ(XmlUtil::DecodeEscape("&unknown;", pos32), "");
    EXPECT_EQ(pos32, 8);
    pos = 0;
    EXPECT_EQ(FailureOf([&] { XmlUtil::DecodeEscape("&amp", pos); }),
              ParseFailure("DecodeEscape", "Unexpected end of data"));
}

TEST(XmlReaderTest, TagReaderTellsTheTagStyle) {
    struct Case {
        const char* data;
        std::int32_t style;
        const char* name;
        std::int32_t attributes;
    };
    // A slash makes an empty-element tag only directly before the >, and there it outweighs a
    // leading one, as in "</a/>". In "<a / >" and "<a/b='1'>" it is passed over, and in the latter
    // b is read as an attribute. A question mark has no effect on the style.
    const Case cases[] = {
        {"<a>", CXmlTag::kStartTag, "a", 0},
        {"</a>", CXmlTag::kClosingTag, "a", 0},
        {"<a/>", CXmlTag::kEmptyElementTag, "a", 0},
        {"<a k='1'/>", CXmlTag::kEmptyElementTag, "a", 1},
        {"<a / >", CXmlTag::kStartTag, "a", 0},
        {"<a/b='1'>", CXmlTag::kStartTag, "a", 1},
        {"</a/>", CXmlTag::kEmptyElementTag, "a", 0},
        {"<?xml version='1.0'?>", CXmlTag::kStartTag, "xml", 1},
    };
    for (const auto& c : cases) {
        std::size_t pos = 0;
        const auto tag = CXmlTag::Parse(c.data, pos);
        EXPECT_EQ(tag->TagStyle(), c.style) << c.data;
        EXPECT_EQ(tag->TagType(), c.name) << c.data;
        EXPECT_EQ(tag->AttributeCount(), c.attributes) << c.data;
        // The position is left on the > that ends the tag, which in these rows is the last byte.
        EXPECT_EQ(pos, std::string(c.data).size() - 1) << c.data;
    }
}

TEST(XmlReaderTest, AttributeReaderSearchesPastTheEndOfTheTagForItsValue) {
    lattamer::CXmlAttribute attribute;
    std::size_t pos = 0;
    // After "k" comes a > and no quote, so the reader goes on to the next name, and "text"
    // replaces "k" as the keyword. The position ends on the closing quote at 9.
    attribute.Parse("k>text='v'", pos);
    EXPECT_EQ(attribute.KeyWord(), "text");
    EXPECT_EQ(attribute.Value(), "v");
    EXPECT_EQ(pos, 9u);
    lattamer::CXmlAttribute unfinished;
    pos = 0;
    // Here no quote follows before the data ends, so the search fails with an error from the
    // attribute reader itself.
    EXPECT_EQ(FailureOf([&] { unfinished.Parse("k =>", pos); }),
              ParseFailure("Parse", "Unexpected end of data"));
}

TEST(XmlReaderTest, ElementReaderStartsOnAChildAndStopsOnItsEnd) {
    const std::string data = "<r><e a='1'>t<c/></e>after</r>";
    CXmlElement element;
    // The reader is given the position of the child's <, and the enclosing <r> before it plays no
    // part.
    std::size_t pos = data.find("<e");
    element.Parse(data, pos);
    EXPECT_EQ(Describe(element), "e[a=1]\"t\"{c\"\"}");
    // Three bytes past the < of </e> is its >. The text "after" belongs to the parent and is not
    // read.
    EXPECT_EQ(pos, data.find("</e>") + 3);
    // A negative 32-bit position returns at once and leaves the element alone.
    CXmlElement untouched;
    std::int32_t negative = -1;
    // No error is raised here, unlike the name reader, which refuses a negative position with
    // number 9.
    untouched.Parse(data, negative);
    EXPECT_EQ(negative, -1);
    EXPECT_EQ(untouched.Name(), "");
    std::int32_t pos32 = 0;
    untouched.Parse(data, pos32);
    EXPECT_EQ(untouched.Name(), "r");
    // The end of </r> is the last byte of the data, so the position is the size minus one.
    EXPECT_EQ(pos32, static_cast<std::int32_t>(data.size()) - 1);
}

}  // namespace
