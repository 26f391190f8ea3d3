// The XML object model and its writer: documents, elements, tags and attributes, positions and
// keywords, shared references and the text Serialize produces.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "xml/CXmlAttribute.h"
#include "xml/CXmlElement.h"
#include "xml/CXmlTag.h"
#include "xml/XMLDocument.h"
#include "xml/XmlErrors.h"

namespace {

using lattamer::CXmlAttribute;
using lattamer::CXmlElement;
using lattamer::XMLDocument;

// Calling Name gives the element its tag, so whatever this builds can be serialized. Tests that
// need an element without a tag construct CXmlElement themselves.
std::shared_ptr<CXmlElement> Element(const std::string& name, const std::string& body = "") {
    auto element = std::make_shared<CXmlElement>();
    element->Name(name);
    element->Body(body);
    return element;
}

std::shared_ptr<CXmlAttribute> Attribute(const std::string& keyword, const std::string& value) {
    return std::make_shared<CXmlAttribute>(keyword, value);
}

// Goes through the element's own iteration, so comparing the result checks the order of the
// children as well as which ones are there.
std::vector<std::string> ChildNames(const CXmlElement& element) {
    std::vector<std::string> names;
    for (const auto& child : element) {
        names.push_back(child->Name());
    }
    return names;
}

// Runs `call` and returns the error it raised; fails the test when it raises none.
platform::Error ErrorOf(const std::function<void()>& call) {
    try {
        // Errors of another type are not caught here and reach the test framework, which reports
        // them as a failure of the running test.
        call();
    } catch (const platform::Error& error) {
        return error;
    }
    // The fatal assertion macros need a function returning void, so this records the failure and
    // goes on. The error returned below has number 0, which matches none of the numbers the tests
    // expect.
    ADD_FAILURE() << "no error was raised";
    return platform::Error(0, "", "");
}

void ExpectError(const platform::Error& error, std::uint32_t number, const std::string& source,
                 const std::string& description) {
    // These checks are not fatal, so a wrong number does not hide a wrong source or description.
    EXPECT_EQ(error.Number(), number);
    EXPECT_EQ(error.Source(), source);
    EXPECT_EQ(error.Description(), description);
}

// In the checks below this text goes with number 9, the next one with 5 and the last with 91.
const char* const kSubscript = "Subscript out of range";
const char* const kInvalidCall = "Invalid procedure call or argument";
const char* const kNotSet = "Object variable or With block variable not set";

TEST(XmlModelTest, NewObjectsStartEmpty) {
    XMLDocument document;
    // Fatal, because the lines after it dereference the root.
    ASSERT_NE(document.Root(), nullptr);
    EXPECT_EQ(document.Root()->Name(), "");
    EXPECT_EQ(document.Root()->Body(), "");
    EXPECT_EQ(document.Root()->AttributeCount(), 0);
    // Without a tag, a look-up by position or by keyword gives null. Once the element has a tag,
    // the same look-ups raise error 9 or 5 when they find nothing.
    EXPECT_EQ(document.Root()->ElementAttribute(1), nullptr);
    EXPECT_EQ(document.Root()->ElementAttribute("id"), nullptr);
    EXPECT_EQ(document.Root()->NodeCount(), 0);
    EXPECT_EQ(document.Serialize(), "");

    CXmlAttribute attribute;
    EXPECT_EQ(attribute.KeyWord(), "");
    EXPECT_EQ(attribute.Value(), "");
    attribute.KeyWord("id");
    attribute.Value("7");
    EXPECT_EQ(attribute.KeyWord(), "id");
    EXPECT_EQ(attribute.Value(), "7");
}

// The order written is the start tag, the children in the order of the list, the element's own
// body as a CDATA section, the closing tag and a line end. The section is written for an empty
// body too, as in <n><![CDATA[]]></n>.
TEST(XmlModelTest, SerializesStartTagChildrenCdataBodyAndClosingTag) {
    struct Case {
        const char* what;
        // A function rather than a finished tree, so each tree is built only when its case runs.
        std::function<std::shared_ptr<CXmlElement>()> build;
        std::string expected;
    };
    const Case cases[] = {
        {"named, nothing else", [] { return Element("n"); }, "<n><![CDATA[]]></n>\r\n"},
        {"body and one child",
         [] {
             auto a = Element("a", "x");
             a->AppendNode(Element("b"));
             return a;
         },
         "<a><b><![CDATA[]]></b>\r\n<![CDATA[x]]></a>\r\n"},
        {"attributes in order",
         [] {
             auto node = Element("node");
             node->AppendAtribute(Attribute("id", "7"));
             node->AppendAtribute(Attribute("kind", "a"));
             return node;
         },
         "<node id='7' kind='a'><![CDATA[]]></node>\r\n"},
        {"nothing escaped, a quote in a value included",
         [] {
             auto e = Element("e", "1 < 2 & \"3\"");
             e->AppendAtribute(Attribute("v", "it's <&>"));
             return e;
         },
         "<e v='it's <&>'><![CDATA[1 < 2 & \"3\"]]></e>\r\n"},
        {"children one after another, body after them",
         [] {
             // The body "t" is set first but comes out last, after both children. The line end
             // after </alternate> belongs to that child, which is why it stands before the empty
             // CDATA section of the inner node.
             auto grid = Element("grid", "t");
             auto node = Element("node");
             node->AppendNode(Element("filename", "C:\\a.txt"));
             node->AppendNode(Element("alternate"));
             grid->AppendNode(node);
             grid->AppendNode(Element("node"));
             return grid;
         },
         "<grid><node><filename><![CDATA[C:\\a.txt]]></filename>\r\n"
         "<alternate><![CDATA[]]></alternate>\r\n<![CDATA[]]></node>\r\n"
         "<node><![CDATA[]]></node>\r\n<![CDATA[t]]></grid>\r\n"},
        {"no name: nothing, children lost",
         [] {
             // Neither Body nor AppendNode gives an element a tag, and without one Serialize
             // returns an empty string, so the named child "b" is not written either.
             auto e = std::make_shared<CXmlElement>();
             e->Body("x");
             e->AppendNode(Element("b"));
             return e;
         },
         ""},
        {"a child without name writes nothing",
         [] {
             // The nameless child adds not even a line end, so the text equals that of an "a"
             // without children.
             auto a = Element("a");
             a->AppendNode(std::make_shared<CXmlElement>());
             return a;
         },
         "<a><![CDATA[]]></a>\r\n"},
        {"UTF-8 kept as it is", [] { return Element("größe", "1,234 KB é"); },
         "<größe><![CDATA[1,234 KB é]]></größe>\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.build()->Serialize(), c.expected) << c.what;
    }
}

// The characters ]]> would end the CDATA section early, so Serialize turns their > into &gt;. It
// makes the change in the element's stored body, which means that serializing alters the element.
TEST(XmlModelTest, SerializeReplacesCdataEndInTheBodyItself) {
    struct Case {
        const char* body;
        const char* written;
    };
    // In "]]]>>" the match is the second and third bracket with the first >, giving "]]]&gt;>".
    // The last > has no brackets directly before it and stays. "]] >" is no match because of the
    // blank.
    const Case cases[] = {
        {"a]]>b]]>c", "a]]&gt;b]]&gt;c"},
        {"]]>", "]]&gt;"},
        {"]]]>>", "]]]&gt;>"},
        {"]] >", "]] >"},
        {"plain", "plain"},
    };
    for (const auto& c : cases) {
        auto e = Element("e", c.body);
        EXPECT_EQ(e->Serialize(), std::string("<e><![CDATA[") + c.written + "]]></e>\r\n");
        // Reads the body after the write, to show that the replacement was stored and not just
        // made in the output.
        EXPECT_EQ(e->Body(), c.written) << c.body;
        // Written again, the replaced text stays as it is.
        EXPECT_EQ(e->Serialize(), std::string("<e><![CDATA[") + c.written + "]]></e>\r\n");
    }
}

TEST(XmlModelTest, DocumentSerializesItsRoot) {
    XMLDocument document;
    document.Root()->Name("grid");
    // The document passes the child on to its root, so it is written inside <grid>.
    document.AppendNode(Element("node", "1"));
    EXPECT_EQ(document.Serialize(), "<grid><node><![CDATA[1]]></node>\r\n<![CDATA[]]></grid>\r\n");
    EXPECT_EQ(document.Serialize(), document.Root()->Serialize());
}

TEST(XmlModelTest, SharedElementAppearsUnderBothParents) {
    auto shared = Element("s", "v");
    auto first = Element("p");
    auto second = Element("q");
    first->AppendNode(shared);
    second->AppendNode(shared);
    EXPECT_EQ(first->Serialize(), "<p><s><![CDATA[v]]></s>\r\n<![CDATA[]]></p>\r\n");
    EXPECT_EQ(second->Serialize(), "<q><s><![CDATA[v]]></s>\r\n<![CDATA[]]></q>\r\n");
    // A reference, not a copy: a change shows in both places.
    second->Node(1)->Body("w");
    EXPECT_EQ(first->Node(1)->Body(), "w");
    EXPECT_EQ(first->Node(1).get(), shared.get());
    // The element lives as long as anything refers to it.
    std::weak_ptr<CXmlElement> watch = shared;
    // The weak pointer adds no ownership. After these two resets the list of children in "q" holds
    // the last reference, and dropping "q" destroys the shared element with it.
    shared.reset();
    first.reset();
    EXPECT_FALSE(watch.expired());
    second.reset();
    EXPECT_TRUE(watch.expired());
}

// A position of 0 puts the new child at the end. Positions 1 to the number of children put it in
// front of the child standing there, so 2 turns a, b, c into a, new, b, c.
TEST(XmlModelTest, AppendNodeBeforeAPosition) {
    struct Case {
        std::int32_t before;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {0, {"a", "b", "c", "new"}},
        {1, {"new", "a", "b", "c"}},
        {2, {"a", "new", "b", "c"}},
        {3, {"a", "b", "new", "c"}},
    };
    for (const auto& c : cases) {
        // A new parent for each case, since an insertion moves the children that later cases count
        // from.
        auto parent = Element("p");
        for (const char* name : {"a", "b", "c"}) {
            parent->AppendNode(Element(name));
        }
        parent->AppendNode(Element("new"), c.before);
        EXPECT_EQ(ChildNames(*parent), c.expected) << "Before = " << c.before;
    }
    // Leaving the position out works like 0 and is valid on an element that has no children yet.
    auto parent = Element("p");
    parent->AppendNode(Element("only"));
    EXPECT_EQ(ChildNames(*parent), std::vector<std::string>{"only"});
}

TEST(XmlModelTest, ChildrenByPositionEnumerationAndRemoval) {
    XMLDocument document;
    for (const char* name : {"a", "b", "c"}) {
        document.AppendNode(Element(name));
    }
    EXPECT_EQ(document.Node(1)->Name(), "a");
    EXPECT_EQ(document.Node(3)->Name(), "c");
    std::vector<std::string> enumerated;
    // Both the enumerator and direct iteration of the document go over the root's children, not
    // over the root itself.
    for (const auto& child : document.NewEnum()) {
        enumerated.push_back(child->Name());
    }
    EXPECT_EQ(enumerated, (std::vector<std::string>{"a", "b", "c"}));
    std::vector<std::string> iterated;
    for (const auto& child : document) {
        iterated.push_back(child->Name());
    }
    EXPECT_EQ(iterated, enumerated);

    // The enumerator is a snapshot: removing during the loop does not disturb it.
    auto snapshot = document.Root()->NewEnum();
    // Takes out "b" and closes the gap, so "c" moves from position 3 to 2. The snapshot taken
    // before still counts three.
    document.RemoveNode(2);
    EXPECT_EQ(snapshot.size(), 3u);
    EXPECT_EQ(ChildNames(*document.Root()), (std::vector<std::string>{"a", "c"}));
    document.Root()->RemoveNode(1);
    EXPECT_EQ(ChildNames(*document.Root()), (std::vector<std::string>{"c"}));
}

TEST(XmlModelTest, PositionsThatNameNoChildFailAndChangeNothing) {
    auto parent = Element("p");
    parent->AppendNode(Element("a"));
    parent->AppendNode(Element("b"));
    XMLDocument document;
    document.AppendNode(Element("a"));
    // The parent has two children and the document one, so valid positions are 1 to 2 and 1. The
    // calls try zero, a negative number and one past the end.
    const std::function<void()> calls[] = {
        [&] { parent->Node(0); },        [&] { parent->Node(3); },       [&] { parent->Node(-1); },
        [&] { parent->RemoveNode(0); },  [&] { parent->RemoveNode(3); }, [&] { document.Node(2); },
        [&] { document.RemoveNode(2); },
    };
    for (const auto& call : calls) {
        ExpectError(ErrorOf(call), 9, "Lattamer", kSubscript);
    }
    // A bad insertion position raises 5, not the 9 that Node and RemoveNode raise. With two
    // children, 3 is refused even though it would mean the end of the list; 0 is the way to ask
    // for that.
    const std::function<void()> badBefore[] = {
        [&] { parent->AppendNode(Element("x"), 3); },
        [&] { parent->AppendNode(Element("x"), -1); },
    };
    for (const auto& call : badBefore) {
        ExpectError(ErrorOf(call), 5, "Lattamer", kInvalidCall);
    }
    // The refused insertions left no "x" behind, so a failed call does not leave the list half
    // changed.
    EXPECT_EQ(ChildNames(*parent), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(document.Root()->NodeCount(), 1);
}

TEST(XmlModelTest, NullReferencesFailWithObjectNotSet) {
    auto element = Element("e");
    ExpectError(ErrorOf([&] { element->AppendNode(nullptr); }), 91, "Lattamer", kNotSet);
    ExpectError(ErrorOf([&] { element->AppendAtribute(nullptr); }), 91, "Lattamer", kNotSet);
    XMLDocument document;
    ExpectError(ErrorOf([&] { document.AppendNode(nullptr); }), 91, "Lattamer", kNotSet);
    // The refused null was not stored, so later loops over children and attributes do not meet an
    // empty pointer.
    EXPECT_EQ(element->NodeCount(), 0);
    EXPECT_EQ(element->AttributeCount(), 0);
}

// A loop would give Serialize no end, because children are written inside their parents, and the
// shared pointers in it would keep each other alive for good.
TEST(XmlModelTest, AnElementCannotBecomeItsOwnDescendant) {
    auto top = Element("top");
    auto middle = Element("middle");
    auto leaf = Element("leaf");
    top->AppendNode(middle);
    middle->AppendNode(leaf);
    ExpectError(ErrorOf([&] { top->AppendNode(top); }), 5, "Lattamer", kInvalidCall);
    // Here the loop would close over two levels: top holds middle, and middle holds leaf.
    // Comparing the new child with its direct parent would miss it, so the descendants of the
    // appended element count too.
    ExpectError(ErrorOf([&] { leaf->AppendNode(top); }), 5, "Lattamer", kInvalidCall);
    ExpectError(ErrorOf([&] { middle->AppendNode(top); }), 5, "Lattamer", kInvalidCall);
    EXPECT_EQ(leaf->NodeCount(), 0);
    EXPECT_EQ(middle->NodeCount(), 1);
    // Sharing without a loop stays allowed.
    top->AppendNode(leaf);
    EXPECT_EQ(top->NodeCount(), 2);
}

TEST(XmlModelTest, NameCreatesTheTag) {
    CXmlElement element;
    EXPECT_EQ(element.Name(), "");
    element.Name("first");
    EXPECT_EQ(element.Name(), "first");
    // On an element that already has a tag, Name changes the name in place of the earlier one.
    element.Name("second");
    EXPECT_EQ(element.Name(), "second");
    EXPECT_EQ(element.AttributeCount(), 0);
    // An appended attribute also creates the tag: the element is written with an empty name.
    CXmlElement unnamed;
    unnamed.AppendAtribute(Attribute("k", "v"));
    EXPECT_EQ(unnamed.Name(), "");
    EXPECT_EQ(unnamed.Serialize(), "< k='v'><![CDATA[]]></>\r\n");
}

TEST(XmlModelTest, AttributeKeysIgnoreLetterCase) {
    auto element = Element("e");
    auto id = Attribute("id", "1");
    element->AppendAtribute(id);
    // "ID" and "id" are the same key, so the second is refused. The source of this error is
    // "AppendAttribute", unlike the "Lattamer" of position and null errors.
    ExpectError(ErrorOf([&] { element->AppendAtribute(Attribute("ID", "2")); }), 0x800401C9,
                "AppendAttribute", "Attempt to Append Duplicate Attribute");
    EXPECT_EQ(element->AttributeCount(), 1);
    // Compares pointers, so the look-up has to return the very object that was appended.
    EXPECT_EQ(element->ElementAttribute("ID"), id);
    EXPECT_EQ(element->ElementAttribute("Id")->Value(), "1");
    EXPECT_EQ(element->ElementAttribute(1), id);

    // Letters of the wider Latin alphabet fold too.
    element->AppendAtribute(Attribute("Éte", "é"));
    ExpectError(ErrorOf([&] { element->AppendAtribute(Attribute("éTE", "x")); }), 0x800401C9,
                "AppendAttribute", "Attempt to Append Duplicate Attribute");
    EXPECT_EQ(element->ElementAttribute("ÉTE")->Value(), "é");
    EXPECT_EQ(element->AttributeCount(), 2);
}

TEST(XmlModelTest, AttributesAreFiledUnderTheirKeywordWhenAppended) {
    auto element = Element("e");
    auto attribute = Attribute("old", "v");
    element->AppendAtribute(attribute);
    attribute->KeyWord("new");
    // Found under the key it was filed with; written with the keyword it has now.
    EXPECT_EQ(element->ElementAttribute("OLD"), attribute);
    // The element has a tag, so a keyword that is not filed raises an error instead of giving
    // null.
    ExpectError(ErrorOf([&] { element->ElementAttribute("new"); }), 5, "Lattamer", kInvalidCall);
    EXPECT_EQ(element->Serialize(), "<e new='v'><![CDATA[]]></e>\r\n");
    // Accepted although the first attribute now also calls itself "new", because duplicates are
    // judged by the filed keys and that one is filed under "old". Two attributes then carry the
    // same keyword.
    element->AppendAtribute(Attribute("new", "w"));
    EXPECT_EQ(element->AttributeCount(), 2);
    // The attribute object is shared: a value change shows through the element.
    attribute->Value("changed");
    EXPECT_EQ(element->ElementAttribute(1)->Value(), "changed");
}

TEST(XmlModelTest, RemoveAttributeByPositionOrKeyword) {
    auto element = Element("e");
    for (const char* keyword : {"a", "b", "c", "d"}) {
        element->AppendAtribute(Attribute(keyword, keyword));
    }
    // Removing "B" leaves a, c, d; removing position 1 then takes "a", so "c" becomes the first.
    element->RemoveAttribute("B");
    element->RemoveAttribute(1);
    EXPECT_EQ(element->AttributeCount(), 2);
    EXPECT_EQ(element->ElementAttribute(1)->KeyWord(), "c");
    EXPECT_EQ(element->Serialize(), "<e c='c' d='d'><![CDATA[]]></e>\r\n");
    // A removed key can be used again.
    element->AppendAtribute(Attribute("A", "again"));
    EXPECT_EQ(element->ElementAttribute("a")->Value(), "again");

    // The attributes are now c, d and the new "A", so 1 to 3 are valid and both 0 and 4 lie just
    // outside.
    const std::function<void()> outOfRange[] = {
        [&] { element->RemoveAttribute(0); },
        [&] { element->RemoveAttribute(4); },
        [&] { element->ElementAttribute(0); },
        [&] { element->ElementAttribute(4); },
    };
    for (const auto& call : outOfRange) {
        ExpectError(ErrorOf(call), 9, "Lattamer", kSubscript);
    }
    // An unknown keyword raises 5, while a position out of range raises 9.
    ExpectError(ErrorOf([&] { element->RemoveAttribute("zz"); }), 5, "Lattamer", kInvalidCall);
    EXPECT_EQ(element->AttributeCount(), 3);

    // Without a tag, removal does nothing.
    CXmlElement bare;
    // Position 1 raises nothing here, though there is no such attribute. The call does not create
    // a tag either, or Serialize would write an element with an empty name.
    bare.RemoveAttribute(1);
    bare.RemoveAttribute("x");
    EXPECT_EQ(bare.Name(), "");
    EXPECT_EQ(bare.Serialize(), "");
}

TEST(XmlModelTest, ManyAttributesStayUniqueAndOrdered) {
    // Past the size where keys get an index, look-ups, removal and refusal still agree.
    auto element = Element("e");
    // Key k0 gets position 1 and k39 position 40, so before any removal an attribute's position is
    // its number plus one.
    for (int i = 0; i < 40; ++i) {
        element->AppendAtribute(Attribute("k" + std::to_string(i), std::to_string(i)));
    }
    ExpectError(ErrorOf([&] { element->AppendAtribute(Attribute("K39", "")); }), 0x800401C9,
                "AppendAttribute", "Attempt to Append Duplicate Attribute");
    // k20 stood at position 21. Removing it moves k21 to 21 and the rest down by one, and the new
    // k20 goes to the end at 40. The checks below fail if look-ups by key or position kept the old
    // places.
    element->RemoveAttribute("K20");
    element->AppendAtribute(Attribute("k20", "back"));
    EXPECT_EQ(element->AttributeCount(), 40);
    EXPECT_EQ(element->ElementAttribute(40)->Value(), "back");
    EXPECT_EQ(element->ElementAttribute(21)->KeyWord(), "k21");
    EXPECT_EQ(element->ElementAttribute("K7")->Value(), "7");
}

TEST(XmlModelTest, TagEnumeratesItsAttributes) {
    std::size_t pos = 0;
    // The position starts on the < of the tag. Either kind of quote may enclose a value, and the
    // quotes are not part of it.
    auto tag = lattamer::CXmlTag::Parse("<t a='1' b=\"2\" c='3'>", pos);
    std::string seen;
    for (const auto& attribute : *tag) {
        seen += attribute->KeyWord() + "=" + attribute->Value() + ";";
    }
    EXPECT_EQ(seen, "a=1;b=2;c=3;");
    EXPECT_EQ(tag->NewEnum().size(), 3u);
    EXPECT_EQ(tag->TagAttribute("B")->Value(), "2");
    EXPECT_EQ(tag->TagAttribute(3)->KeyWord(), "c");
    // Takes out "b", so "c" moves to position 2 and the later "d" follows it in the written tag.
    tag->RemoveAttribute(2);
    EXPECT_EQ(tag->AttributeCount(), 2);
    tag->AppendAttribute(Attribute("d", "4"));
    EXPECT_EQ(tag->TagStyle(), lattamer::CXmlTag::kStartTag);
    // Changes the name of the tag and leaves its attributes as they are.
    tag->TagType("u");
    std::string written;
    tag->WriteStartTag(written);
    EXPECT_EQ(written, "<u a='1' c='3' d='4'>");
}

}  // namespace
