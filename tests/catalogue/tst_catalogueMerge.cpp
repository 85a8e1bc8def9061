/*
 * Tests the three-way merge of an XML catalogue of sections and sites, and the one-way import of
 * entries from a copy. Each case parses its texts with parse, calls MergeCatalogueDocuments or
 * AddMissingEntries, and compares the result with the expected text through shape. shape reprints
 * both documents in one raw form and swaps the fresh id of each conflict copy for NEW, so ids that
 * differ on each run still compare equal. Rows call ours "here" and theirs "there" or "the file".
 * The counts in TMergeOutcome are checked beside the document.
 */
#include "catalogue/CatalogueMerge.h"

#include <QTest>

namespace {

// The same catalogue as each side last saw it: two sections, four engines.
const char Base[] =
    R"x(<sites><section id="S1" title="Web"><site id="A" title="Alpha">a</site><site id="B" title="Beta">b</site>)x"
    R"x(<site id="C" title="Gamma">c</site></section><section id="S2" title="News"><site id="D" title="Delta">d</site></section></sites>)x";

// Loads test text into a document and stops the whole run with qFatal on a parse error, so a typo
// in a row fails loudly instead of being compared as an empty document. The buffer is passed with
// its size, so the text needs no terminating null.
pugi::xml_document parse(const QByteArray& text)
{
    pugi::xml_document doc;
    if (!doc.load_buffer(text.constData(), size_t(text.size()))) qFatal("test document does not parse: %s", text.constData());
    return doc;
}

// pugixml output sink that collects everything printed into one QByteArray, so shape can return
// the printed form as bytes.
struct TWriter : pugi::xml_writer {
    QByteArray bytes;
    // pugixml hands the output over in chunks; each one is appended in order, with its size cast
    // to Qt's signed size type.
    void write(const void* data, size_t size) override { bytes.append(static_cast<const char*>(data), qsizetype(size)); }
};

// The document without declaration or layout; this side's copy of an entry
// both sides changed gets a fresh id, shown as "NEW".
QByteArray shape(const pugi::xml_document& doc)
{
    // reset(doc) deep-copies the document, so ids can be rewritten below while the caller's const
    // document stays untouched.
    pugi::xml_document copy;
    copy.reset(doc);
    // A generic lambda cannot name itself, so it receives itself as self to recurse into every
    // element below the root.
    auto visit = [](auto&& self, pugi::xml_node parent) -> void {
        for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
            // Text children such as the "a" inside a site carry no attributes and are skipped;
            // only elements can be conflict copies.
            if (c.type() != pugi::node_element) continue;
            // Only elements whose title ends with ConflictSuffix and that have an id are
            // rewritten. The "NEW" test lets expected texts, which already spell id="NEW", pass
            // through without tripping the brace check.
            if (QString::fromUtf8(c.attribute("title").value()).endsWith(ConflictSuffix) && c.attribute("id")
                && std::string_view(c.attribute("id").value()) != "NEW") {
                // A real conflict copy must carry a generated id that starts with an opening
                // brace; once that is checked, the id itself is dropped from the comparison.
                QVERIFY(QString::fromUtf8(c.attribute("id").value()).startsWith(u'{'));
                c.attribute("id").set_value("NEW");
            }
            self(self, c);
        }
    };
    // The walk starts below the root element, so the root sites element itself is never treated as
    // a copy.
    visit(visit, copy.document_element());
    TWriter writer;
    // Printing the element rather than the document leaves out any declaration, and an empty
    // indent with format_raw drops all line breaks, so two documents compare equal exactly when
    // their elements, attributes and text match in order.
    copy.document_element().print(writer, "", pugi::format_raw);
    return writer.bytes;
}

// Expected texts go through the same parse and normalisation as merge results, so the QCOMPARE
// calls compare like with like.
QByteArray shape(const QByteArray& text) { return shape(parse(text)); }

} // namespace

// Qt Test runs each private slot as a test function; a slot with the _data suffix supplies the
// rows for the slot of the same name.
class tst_catalogueMerge : public QObject {
    Q_OBJECT
private slots:
    void mergesBothSides_data();
    void mergesBothSides();
    void conflictCopyLeavesTheFileKeyword();
    void addsMissingEntriesOfACopy_data();
    void addsMissingEntriesOfACopy();
};

// Each row holds the common base, ours, theirs, the expected merge, the expected conflict count
// and whether the merge is expected to report byPosition. byPosition is expected true only in the
// last two rows, where ids are absent or repeated.
void tst_catalogueMerge::mergesBothSides_data()
{
    QTest::addColumn<QByteArray>("base");
    QTest::addColumn<QByteArray>("ours");
    QTest::addColumn<QByteArray>("theirs");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("conflicts");
    QTest::addColumn<bool>("byPosition");

    const QByteArray base = Base;
    // Ours equals the base and theirs dropped A, B and S2, so theirs is taken whole, deletions
    // included.
    QTest::newRow("nothing changed here: the file stands")
        << base << base
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="C" title="Gamma">c</site></section></sites>)x")
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="C" title="Gamma">c</site></section></sites>)x") << 0 << false;
    // Ours adds E after A in S1 and theirs adds F at the end of S2; both additions appear in their
    // own places.
    QTest::newRow("add/add in different sections")
        << base
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="A" title="Alpha">a</site><site id="E" title="Epsilon">e</site><site id="B" title="Beta">b</site>)x"
                      R"x(<site id="C" title="Gamma">c</site></section><section id="S2" title="News"><site id="D" title="Delta">d</site></section></sites>)x")
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="A" title="Alpha">a</site><site id="B" title="Beta">b</site>)x"
                      R"x(<site id="C" title="Gamma">c</site></section><section id="S2" title="News"><site id="D" title="Delta">d</site><site id="F" title="Phi">f</site></section></sites>)x")
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="A" title="Alpha">a</site><site id="E" title="Epsilon">e</site><site id="B" title="Beta">b</site>)x"
                      R"x(<site id="C" title="Gamma">c</site></section><section id="S2" title="News"><site id="D" title="Delta">d</site><site id="F" title="Phi">f</site></section></sites>)x")
        << 0 << false;
    // Both sides add a new entry right after C. Both are kept with no conflict, and ours, E, comes
    // before theirs, F.
    QTest::newRow("add/add at the same place")
        << base
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="A" title="Alpha">a</site><site id="B" title="Beta">b</site>)x"
                      R"x(<site id="C" title="Gamma">c</site><site id="E" title="Epsilon">e</site></section><section id="S2" title="News"><site id="D" title="Delta">d</site></section></sites>)x")
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="A" title="Alpha">a</site><site id="B" title="Beta">b</site>)x"
                      R"x(<site id="C" title="Gamma">c</site><site id="F" title="Phi">f</site></section><section id="S2" title="News"><site id="D" title="Delta">d</site></section></sites>)x")
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="A" title="Alpha">a</site><site id="B" title="Beta">b</site>)x"
                      R"x(<site id="C" title="Gamma">c</site><site id="E" title="Epsilon">e</site><site id="F" title="Phi">f</site></section><section id="S2" title="News"><site id="D" title="Delta">d</site></section></sites>)x")
        << 0 << false;
    // A whole new section S3 with its site M, added here between S1 and S2, is kept at that place.
    QTest::newRow("a category added here with an engine in it")
        << base
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="A" title="Alpha">a</site><site id="B" title="Beta">b</site>)x"
                      R"x(<site id="C" title="Gamma">c</site></section><section id="S3" title="Maps"><site id="M" title="Mu">m</site></section><section id="S2" title="News"><site id="D" title="Delta">d</site></section></sites>)x")
        << base
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="A" title="Alpha">a</site><site id="B" title="Beta">b</site>)x"
                      R"x(<site id="C" title="Gamma">c</site></section><section id="S3" title="Maps"><site id="M" title="Mu">m</site></section><section id="S2" title="News"><site id="D" title="Delta">d</site></section></sites>)x")
        << 0 << false;
    // Both sides change A in different ways. Theirs keeps id A with its title "Alpha there" and
    // text a2; ours follows right after as a copy with a fresh id, its own text a and
    // ConflictSuffix on its title. That makes one conflict.
    QTest::newRow("edit/edit the same entry")
        << base
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="A" title="Alpha here">a</site><site id="B" title="Beta">b</site>)x"
                      R"x(<site id="C" title="Gamma">c</site></section><section id="S2" title="News"><site id="D" title="Delta">d</site></section></sites>)x")
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="A" title="Alpha there">a2</site><site id="B" title="Beta">b</site>)x"
                      R"x(<site id="C" title="Gamma">c</site></section><section id="S2" title="News"><site id="D" title="Delta">d</site></section></sites>)x")
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="A" title="Alpha there">a2</site><site id="NEW" title="Alpha here (conflict)">a</site><site id="B" title="Beta">b</site>)x"
                      R"x(<site id="C" title="Gamma">c</site></section><section id="S2" title="News"><site id="D" title="Delta">d</site></section></sites>)x")
        << 1 << false;
    // Both sides make the same change to A (text a9), so the change is applied once and no copy is
    // made.
    QTest::newRow("edit/edit alike is no conflict")
        << base
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="A" title="Alpha">a9</site><site id="B" title="Beta">b</site>)x"
                      R"x(<site id="C" title="Gamma">c</site></section><section id="S2" title="News"><site id="D" title="Delta">d</site></section></sites>)x")
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="A" title="Alpha">a9</site><site id="B" title="Beta">b</site>)x"
                      R"x(<site id="C" title="Gamma">c</site></section><section id="S2" title="News"><site id="D" title="Delta">d</site></section></sites>)x")
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="A" title="Alpha">a9</site><site id="B" title="Beta">b</site>)x"
                      R"x(<site id="C" title="Gamma">c</site></section><section id="S2" title="News"><site id="D" title="Delta">d</site></section></sites>)x")
        << 0 << false;
    // Ours retitles A and theirs retitles B; both edits land because they touch different entries.
    QTest::newRow("edits of different entries")
        << base
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="A" title="Alpha here">a</site><site id="B" title="Beta">b</site>)x"
                      R"x(<site id="C" title="Gamma">c</site></section><section id="S2" title="News"><site id="D" title="Delta">d</site></section></sites>)x")
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="A" title="Alpha">a</site><site id="B" title="Beta there">b</site>)x"
                      R"x(<site id="C" title="Gamma">c</site></section><section id="S2" title="News"><site id="D" title="Delta">d</site></section></sites>)x")
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="A" title="Alpha here">a</site><site id="B" title="Beta there">b</site>)x"
                      R"x(<site id="C" title="Gamma">c</site></section><section id="S2" title="News"><site id="D" title="Delta">d</site></section></sites>)x")
        << 0 << false;
    // A change on one side outweighs a deletion on the other: B deleted here but retitled there
    // stays, with theirs' title.
    QTest::newRow("delete here, edit there: the edit stays")
        << base
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="A" title="Alpha">a</site>)x"
                      R"x(<site id="C" title="Gamma">c</site></section><section id="S2" title="News"><site id="D" title="Delta">d</site></section></sites>)x")
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="A" title="Alpha">a</site><site id="B" title="Beta there">b</site>)x"
                      R"x(<site id="C" title="Gamma">c</site></section><section id="S2" title="News"><site id="D" title="Delta">d</site></section></sites>)x")
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="A" title="Alpha">a</site><site id="B" title="Beta there">b</site>)x"
                      R"x(<site id="C" title="Gamma">c</site></section><section id="S2" title="News"><site id="D" title="Delta">d</site></section></sites>)x")
        << 0 << false;
    // The reverse case: B retitled here but deleted there is brought back with ours' title.
    QTest::newRow("edit here, delete there: the edit comes back")
        << base
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="A" title="Alpha">a</site><site id="B" title="Beta here">b</site>)x"
                      R"x(<site id="C" title="Gamma">c</site></section><section id="S2" title="News"><site id="D" title="Delta">d</site></section></sites>)x")
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="A" title="Alpha">a</site>)x"
                      R"x(<site id="C" title="Gamma">c</site></section><section id="S2" title="News"><site id="D" title="Delta">d</site></section></sites>)x")
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="A" title="Alpha">a</site><site id="B" title="Beta here">b</site>)x"
                      R"x(<site id="C" title="Gamma">c</site></section><section id="S2" title="News"><site id="D" title="Delta">d</site></section></sites>)x")
        << 0 << false;
    // B deleted here and left as it was there is dropped, while F added there still comes in.
    QTest::newRow("delete here, untouched there")
        << base
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="A" title="Alpha">a</site>)x"
                      R"x(<site id="C" title="Gamma">c</site></section><section id="S2" title="News"><site id="D" title="Delta">d</site></section></sites>)x")
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="A" title="Alpha">a</site><site id="B" title="Beta">b</site>)x"
                      R"x(<site id="C" title="Gamma">c</site></section><section id="S2" title="News"><site id="D" title="Delta">d</site><site id="F" title="Phi">f</site></section></sites>)x")
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="A" title="Alpha">a</site>)x"
                      R"x(<site id="C" title="Gamma">c</site></section><section id="S2" title="News"><site id="D" title="Delta">d</site><site id="F" title="Phi">f</site></section></sites>)x")
        << 0 << false;
    // The category stays for what the file added to it; what was deleted
    // here and not changed there goes.
    QTest::newRow("category deleted here, engine added to it there")
        << base
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="A" title="Alpha">a</site><site id="B" title="Beta">b</site>)x"
                      R"x(<site id="C" title="Gamma">c</site></section></sites>)x")
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="A" title="Alpha">a</site><site id="B" title="Beta">b</site>)x"
                      R"x(<site id="C" title="Gamma">c</site></section><section id="S2" title="News"><site id="D" title="Delta">d</site><site id="F" title="Phi">f</site></section></sites>)x")
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="A" title="Alpha">a</site><site id="B" title="Beta">b</site>)x"
                      R"x(<site id="C" title="Gamma">c</site></section><section id="S2" title="News"><site id="F" title="Phi">f</site></section></sites>)x")
        << 0 << false;
    // Theirs deleted section S2 while ours added F to it. S2 stays because it holds F, but D is
    // dropped because it was deleted there and left unchanged here. The row before is the same
    // case with the sides swapped.
    QTest::newRow("category deleted there, engine added to it here")
        << base
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="A" title="Alpha">a</site><site id="B" title="Beta">b</site>)x"
                      R"x(<site id="C" title="Gamma">c</site></section><section id="S2" title="News"><site id="D" title="Delta">d</site><site id="F" title="Phi">f</site></section></sites>)x")
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="A" title="Alpha">a</site><site id="B" title="Beta">b</site>)x"
                      R"x(<site id="C" title="Gamma">c</site></section></sites>)x")
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="A" title="Alpha">a</site><site id="B" title="Beta">b</site>)x"
                      R"x(<site id="C" title="Gamma">c</site></section><section id="S2" title="News"><site id="F" title="Phi">f</site></section></sites>)x")
        << 0 << false;
    // Ours moves D from S2 into S1 after A while theirs retitles C. The result has both the move
    // and the edit, and S2 stays as an empty section.
    QTest::newRow("move here, edit there")
        << base
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="A" title="Alpha">a</site><site id="D" title="Delta">d</site><site id="B" title="Beta">b</site>)x"
                      R"x(<site id="C" title="Gamma">c</site></section><section id="S2" title="News"></section></sites>)x")
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="A" title="Alpha">a</site><site id="B" title="Beta">b</site>)x"
                      R"x(<site id="C" title="Gamma there">c</site></section><section id="S2" title="News"><site id="D" title="Delta">d</site></section></sites>)x")
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="A" title="Alpha">a</site><site id="D" title="Delta">d</site><site id="B" title="Beta">b</site>)x"
                      R"x(<site id="C" title="Gamma there">c</site></section><section id="S2" title="News"></section></sites>)x")
        << 0 << false;
    // Both sides move A to different places, ours to the end of S2 and theirs to the end of S1.
    // Theirs' place wins, and this is not counted as a conflict.
    QTest::newRow("move/move: the file's place")
        << base
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="B" title="Beta">b</site>)x"
                      R"x(<site id="C" title="Gamma">c</site></section><section id="S2" title="News"><site id="D" title="Delta">d</site><site id="A" title="Alpha">a</site></section></sites>)x")
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="B" title="Beta">b</site>)x"
                      R"x(<site id="C" title="Gamma">c</site><site id="A" title="Alpha">a</site></section><section id="S2" title="News"><site id="D" title="Delta">d</site></section></sites>)x")
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="B" title="Beta">b</site>)x"
                      R"x(<site id="C" title="Gamma">c</site><site id="A" title="Alpha">a</site></section><section id="S2" title="News"><site id="D" title="Delta">d</site></section></sites>)x")
        << 0 << false;
    // Ours moves C to the front of S1 and theirs moves D from S2 to after C. The result holds
    // both: C, A, B, then D.
    QTest::newRow("move up here, move of another there")
        << base
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="C" title="Gamma">c</site><site id="A" title="Alpha">a</site><site id="B" title="Beta">b</site>)x"
                      R"x(</section><section id="S2" title="News"><site id="D" title="Delta">d</site></section></sites>)x")
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="A" title="Alpha">a</site><site id="B" title="Beta">b</site>)x"
                      R"x(<site id="C" title="Gamma">c</site><site id="D" title="Delta">d</site></section><section id="S2" title="News"></section></sites>)x")
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="C" title="Gamma">c</site><site id="A" title="Alpha">a</site><site id="B" title="Beta">b</site>)x"
                      R"x(<site id="D" title="Delta">d</site></section><section id="S2" title="News"></section></sites>)x")
        << 0 << false;
    // Differing keywords on the same entry are a conflict like a differing title. A keeps theirs'
    // keyword y, and the copy carries ours' keyword x with an unchanged title plus ConflictSuffix.
    QTest::newRow("keyword/keyword on the same entry")
        << base
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="A" title="Alpha" keyword="x">a</site><site id="B" title="Beta">b</site>)x"
                      R"x(<site id="C" title="Gamma">c</site></section><section id="S2" title="News"><site id="D" title="Delta">d</site></section></sites>)x")
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="A" title="Alpha" keyword="y">a</site><site id="B" title="Beta">b</site>)x"
                      R"x(<site id="C" title="Gamma">c</site></section><section id="S2" title="News"><site id="D" title="Delta">d</site></section></sites>)x")
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="A" title="Alpha" keyword="y">a</site><site id="NEW" title="Alpha (conflict)" keyword="x">a</site><site id="B" title="Beta">b</site>)x"
                      R"x(<site id="C" title="Gamma">c</site></section><section id="S2" title="News"><site id="D" title="Delta">d</site></section></sites>)x")
        << 1 << false;
    // Keywords are merged on sections too. A keyword set on site A here and one set on section S2
    // there both survive.
    QTest::newRow("keyword/keyword on different entries")
        << base
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="A" title="Alpha" keyword="x">a</site><site id="B" title="Beta">b</site>)x"
                      R"x(<site id="C" title="Gamma">c</site></section><section id="S2" title="News"><site id="D" title="Delta">d</site></section></sites>)x")
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="A" title="Alpha">a</site><site id="B" title="Beta">b</site>)x"
                      R"x(<site id="C" title="Gamma">c</site></section><section id="S2" title="News" keyword="n"><site id="D" title="Delta">d</site></section></sites>)x")
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="A" title="Alpha" keyword="x">a</site><site id="B" title="Beta">b</site>)x"
                      R"x(<site id="C" title="Gamma">c</site></section><section id="S2" title="News" keyword="n"><site id="D" title="Delta">d</site></section></sites>)x")
        << 0 << false;

    // Without usable ids entries are matched by title, address and place.
    const QByteArray noIds =
        R"x(<sites><section title="Web"><site title="Alpha">a</site><site title="Beta">b</site></section></sites>)x";
    // Here no element has an id, yet the retitled Beta is still matched to the base Beta, so the
    // retitle lands beside ours' added Epsilon. The merge reports byPosition.
    QTest::newRow("missing ids: add here, edit there")
        << noIds
        << QByteArray(R"x(<sites><section title="Web"><site title="Alpha">a</site><site title="Epsilon">e</site><site title="Beta">b</site></section></sites>)x")
        << QByteArray(R"x(<sites><section title="Web"><site title="Alpha">a</site><site title="Beta there">b</site></section></sites>)x")
        << QByteArray(R"x(<sites><section title="Web"><site title="Alpha">a</site><site title="Epsilon">e</site><site title="Beta there">b</site></section></sites>)x")
        << 0 << true;
    // Two sites share id A, so ids alone cannot tell them apart.
    const QByteArray twiceA =
        R"x(<sites><section id="S1" title="Web"><site id="A" title="Alpha">a</site><site id="A" title="Beta">b</site></section></sites>)x";
    // Ours removes the first A (Alpha) and theirs appends G. The result drops Alpha, keeps Beta
    // and adds G, and byPosition is reported true.
    QTest::newRow("an id twice: delete here, add there")
        << twiceA
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="A" title="Beta">b</site></section></sites>)x")
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="A" title="Alpha">a</site><site id="A" title="Beta">b</site><site id="G" title="Gamma">c</site></section></sites>)x")
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="A" title="Beta">b</site><site id="G" title="Gamma">c</site></section></sites>)x")
        << 0 << true;
}

// Runs one row. MergeCatalogueDocuments writes into the empty merged document and returns the
// counts, which are checked after the document so that a mismatch shows the document difference
// first.
void tst_catalogueMerge::mergesBothSides()
{
    QFETCH(QByteArray, base);
    QFETCH(QByteArray, ours);
    QFETCH(QByteArray, theirs);
    QFETCH(QByteArray, expected);
    QFETCH(int, conflicts);
    QFETCH(bool, byPosition);

    // merged starts empty and is filled by the merge call through its output parameter.
    pugi::xml_document merged;
    const TMergeOutcome outcome = MergeCatalogueDocuments(parse(base), parse(ours), parse(theirs), merged);
    QCOMPARE(shape(merged), shape(expected));
    QCOMPARE(outcome.conflicts, conflicts);
    QCOMPARE(outcome.byPosition, byPosition);
}

// Both sides gave the same entry the same keyword but changed its title:
// the keyword is not handed out twice.
void tst_catalogueMerge::conflictCopyLeavesTheFileKeyword()
{
    pugi::xml_document merged;
    const TMergeOutcome outcome = MergeCatalogueDocuments(
        parse(Base),
        parse(R"x(<sites><section id="S1" title="Web"><site id="A" title="Alpha here" keyword="x">a</site></section></sites>)x"),
        parse(R"x(<sites><section id="S1" title="Web"><site id="A" title="Alpha there" keyword="X">a</site></section></sites>)x"),
        merged);
    QCOMPARE(outcome.conflicts, 1);
    QCOMPARE(shape(merged),
             shape(QByteArray(R"x(<sites><section id="S1" title="Web"><site id="A" title="Alpha there" keyword="X">a</site>)x"
                              R"x(<site id="NEW" title="Alpha here (conflict)">a</site></section></sites>)x")));
}

// Each row is a copy to import into Base, the expected result and the expected number of entries
// added.
void tst_catalogueMerge::addsMissingEntriesOfACopy_data()
{
    QTest::addColumn<QByteArray>("copy");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("added");

    // The copy retitles A and adds G at the end of S2. Only G is taken; A keeps Base's title
    // because an entry already present is never overwritten, so added is 1.
    QTest::newRow("only what is missing; an edited entry is not taken")
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="A" title="Alpha elsewhere">a</site><site id="B" title="Beta">b</site>)x"
                      R"x(<site id="C" title="Gamma">c</site></section><section id="S2" title="News"><site id="D" title="Delta">d</site><site id="G" title="Gimel">g</site></section></sites>)x")
        << QByteArray(R"x(<sites><section id="S1" title="Web"><site id="A" title="Alpha">a</site><site id="B" title="Beta">b</site>)x"
                      R"x(<site id="C" title="Gamma">c</site></section><section id="S2" title="News"><site id="D" title="Delta">d</site><site id="G" title="Gimel">g</site></section></sites>)x")
        << 1;
    // The copy has a new section S3 with site M in front of an empty S1. S3 lands before S1 as in
    // the copy, and the section and its site count as 2. The sites of S1 stay even though the copy
    // lacks them, since the import only adds and never removes.
    QTest::newRow("a category with its engines")
        << QByteArray(R"x(<sites><section id="S3" title="Maps"><site id="M" title="Mu">m</site></section><section id="S1" title="Web"></section></sites>)x")
        << QByteArray(R"x(<sites><section id="S3" title="Maps"><site id="M" title="Mu">m</site></section><section id="S1" title="Web"><site id="A" title="Alpha">a</site><site id="B" title="Beta">b</site>)x"
                      R"x(<site id="C" title="Gamma">c</site></section><section id="S2" title="News"><site id="D" title="Delta">d</site></section></sites>)x")
        << 2;
    // A copy identical to the target adds nothing and leaves it unchanged.
    QTest::newRow("nothing missing")
        << QByteArray(Base) << QByteArray(Base) << 0;
}

// Unlike the merge, AddMissingEntries changes target in place. The target therefore starts as a
// fresh parse of Base for each row, and only the added count of the outcome is checked.
void tst_catalogueMerge::addsMissingEntriesOfACopy()
{
    QFETCH(QByteArray, copy);
    QFETCH(QByteArray, expected);
    QFETCH(int, added);

    pugi::xml_document target = parse(Base);
    const TMergeOutcome outcome = AddMissingEntries(parse(copy), target);
    QCOMPARE(shape(target), shape(expected));
    QCOMPARE(outcome.added, added);
}

// Builds main with a QCoreApplication, since these tests need no GUI.
QTEST_GUILESS_MAIN(tst_catalogueMerge)
#include "tst_catalogueMerge.moc"
