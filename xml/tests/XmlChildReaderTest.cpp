// The reader of a document given in pieces: the children it hands over, in order, against what
// LoadData of the same bytes in one piece keeps in its root; its errors, with the number, source,
// description and position of the whole-document reader; and what it keeps of the children.

#include "xml/XmlChildReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Error.h"
#include "platform/Host.h"
#include "platform/tests/support/ErrorCapture.h"
#include "platform/tests/support/RecordingHost.h"
#include "xml/CXmlElement.h"
#include "xml/XMLDocument.h"
#include "xml/tests/DescribeElement.h"

namespace {

using dunmere::testing::Failure;
using dunmere::testing::FailureOf;

using lattamer::CXmlElement;
using lattamer::XmlChildReader;
using lattamer::XMLDocument;

// The element as one line: name, attributes in brackets, body in quotes, children in braces.
std::string Describe(const CXmlElement& element) {
    return lattamer::testing::DescribeElement(element, ";", true);
}

// What a reading gave: the root without its children, each child, the error and where it was.
struct Outcome {
    std::string root;
    std::vector<std::string> children;
    Failure failure;
    std::uint64_t position = 0;
    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
    out << outcome.root << " with " << outcome.children.size() << " children, " << outcome.failure
        << " at " << outcome.position;
    for (const auto& child : outcome.children) {
        out << "\n  " << child;
    }
    return out;
}

// The whole document in one piece: XMLDocument::LoadData for the tree and the error, and
// CXmlElement::Parse over the same text (as LoadData reads it) for the position of the error.
Outcome Whole(const std::string& data) {
    Outcome outcome;
    XMLDocument document;
    outcome.failure = FailureOf([&] { document.LoadData(data); });
    for (const auto& child : *document.Root()) {
        outcome.children.push_back(Describe(*child));
    }
    while (document.Root()->NodeCount() > 0) {
        document.RemoveNode(1);
    }
    outcome.root = Describe(*document.Root());
    if (outcome.failure != Failure{} && !data.empty()) {
        // The position in the text LoadData reads: the bytes as converted.
        const std::string text =
            platform::IsValidUtf8(data) ? data : platform::SystemBytesToText(data);
        std::size_t pos = 0;
        CXmlElement element;
        FailureOf([&] { element.Parse(text, pos); });
        outcome.position = pos;
    }
    return outcome;
}

// The same bytes through XmlChildReader in pieces of `piece` bytes (0: all in one).
Outcome InPieces(const std::string& data, std::size_t piece) {
    Outcome outcome;
    XmlChildReader reader(
        [&](std::shared_ptr<CXmlElement> child) { outcome.children.push_back(Describe(*child)); });
    outcome.failure = FailureOf([&] {
        const std::size_t step = piece == 0 ? std::max<std::size_t>(data.size(), 1) : piece;
        for (std::size_t at = 0; at < data.size(); at += step) {
            reader.Feed(std::string_view(data).substr(at, step));
        }
        reader.Finish();
    });
    outcome.root = Describe(*reader.Root());
    if (outcome.failure != Failure{}) {
        outcome.position = reader.Position();
    }
    EXPECT_EQ(reader.ChildCount(), outcome.children.size());
    return outcome;
}

constexpr std::size_t kPieceSizes[] = {0, 1, 2, 3, 5, 8, 64};

std::string Row(int n) {
    return "<node>\t<filename>file " + std::to_string(n) +
           ".txt</filename>\t<parent>/d&amp;e</parent>\t<alternate>A&#32;&#32;</alternate>\t"
           "</node>\t\r\n";
}

TEST(XmlChildReaderTest, HandsOverTheChildrenLoadDataKeepsAndFailsAlike) {
    const std::string rows = Row(1) + Row(2) + Row(3);
    const std::string cases[] = {
        // Report files, and documents as LoadData takes them.
        "<grid>\r\n" + rows + "</grid>\r\n",
        "<grid>\r\n</grid>\r\n",
        "<grid/>",
        "junk <grid a='1' b=\"2\">text &amp; &#32; more <x/> tail\t </grid> trailing <y>",
        "</x>&amp;<grid>\r\n" + rows + "</grid>",
        "<a>t<b>x</b>u<c k='1'><d>2</d><e/></c>\t&#9;\t</a>",
        "<?xml version='1.0'?>\r\n<grid></grid>\r\n",
        "<grid><node><filename>caf\xE9 \x80 5</filename><p>d\xC3\xA9j\xC3\xA0 \xE2\x82\xAC</p>"
        "</node><n>\xC3</n><n>\xE2\x82</n></grid>\xFF",
        // Errors after some children: the children before are handed over, the error and its
        // position are those of the whole-document reader.
        "",
        " \r\n",
        "no element",
        "<grid>\r\n" + rows,
        "<grid>\r\n" + rows + "<node><filename>a</filename>",
        "<grid>\r\n" + rows + "<node><filename>a &amp b</filename></node></grid>",
        "<grid>\r\n" + rows + "<node><b id='1' ID='2'/></node></grid>",
        "<grid>\r\n" + rows + "<node k='v",
        "<grid>\r\n" + rows + "<node k=",
        "<grid>\r\n" + rows + "text &amp",
        "<grid>\r\n" + rows + "<",
        "<grid>\r\n" + rows + "<node/",
        "<grid k='1' K='2'>" + rows + "</grid>",
        "<gr",
    };
    for (const std::string& data : cases) {
        const Outcome whole = Whole(data);
        for (const std::size_t piece : kPieceSizes) {
            EXPECT_EQ(InPieces(data, piece), whole) << "pieces of " << piece << ": " << data;
        }
    }
}

TEST(XmlChildReaderTest, NestingTooDeepFailsInTheSameChild) {
    std::string data = "<grid>" + Row(1);
    for (int i = 0; i < 1001; ++i) {
        data += "<e>";
    }
    const Outcome whole = Whole(data);
    ASSERT_EQ(whole.failure.description, "Elements nested too deeply");
    for (const std::size_t piece : {0, 7, 4096}) {
        EXPECT_EQ(InPieces(data, piece), whole) << piece;
    }
}

TEST(XmlChildReaderTest, ChildrenAreLetGoAndAChildLargerThanManyPiecesIsRead) {
    std::string big = "<node>";
    for (int i = 0; i < 20000; ++i) {
        big += "<f>" + std::to_string(i) + "</f>";
    }
    big += "</node>";
    const std::string data = "<grid>" + Row(1) + big + Row(2) + "</grid>";
    std::vector<std::weak_ptr<CXmlElement>> handed;
    std::vector<int> sizes;
    XmlChildReader reader([&](std::shared_ptr<CXmlElement> child) {
        EXPECT_EQ(child.use_count(), 1) << "the reader keeps no reference";
        sizes.push_back(child->NodeCount());
        handed.push_back(child);
    });
    for (std::size_t at = 0; at < data.size(); at += 1000) {
        reader.Feed(std::string_view(data).substr(at, 1000));
    }
    reader.Finish();
    EXPECT_EQ(sizes, (std::vector<int>{3, 20000, 3}));
    for (const auto& child : handed) {
        EXPECT_TRUE(child.expired());
    }
    EXPECT_EQ(reader.Root()->NodeCount(), 0);
    EXPECT_TRUE(reader.Complete());
    EXPECT_EQ(reader.Position(), data.size() - 1);
}

TEST(XmlChildReaderTest, AnErrorFromTheHandlerEndsTheReading) {
    const std::string data = "<grid>" + Row(1) + Row(2) + Row(3) + "</grid>";
    int calls = 0;
    XmlChildReader reader([&](std::shared_ptr<CXmlElement>) {
        if (++calls == 2) {
            throw platform::Error(13, "FromXML", "Type mismatch");
        }
    });
    const Failure failure = FailureOf([&] { reader.Feed(data); });
    EXPECT_EQ(failure, (Failure{13, "FromXML", "Type mismatch"}));
    reader.Feed(data);
    reader.Finish();
    EXPECT_EQ(calls, 2);
}

// Counts the reader's yields to the host.
using CountingHost = dunmere::testing::RecordingHost;

TEST(XmlChildReaderTest, YieldsAsOftenAsLoadDataWhenGivenTheWholeText) {
    std::string data = "<grid>\r\n" + Row(1) + Row(2) + "</grid>\r\n";
    data += std::string(3 << 20, ' ');  // a text of several megabytes: checked a megabyte a time
    CountingHost whole;
    platform::SetHost(&whole);
    XMLDocument document;
    document.LoadData(data);
    CountingHost pieces;
    platform::SetHost(&pieces);
    XmlChildReader reader([](std::shared_ptr<CXmlElement>) {});
    reader.Feed(data);
    reader.Finish();
    platform::SetHost(nullptr);
    EXPECT_GT(whole.events, 3);
    EXPECT_EQ(pieces.events, whole.events);
}

}  // namespace
