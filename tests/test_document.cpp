// The collection as a document, without a window: every command done, undone
// and done again gives the file it should, and "saved" is never claimed for a
// collection that differs from its file.
#include "core/CollectionFile.h"
#include "core/Exchange.h"
#include "core/RecordModel.h"
#include "core/ValueHistory.h"
#include "document/CollectionDocument.h"
#include "document/Commands.h"

#include <QCollator>
#include <QCoreApplication>
#include <QLocale>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

using talmera::CollectionDocument;

namespace {

// A fixed date for the modification date, so that the bytes compared do not depend on the day the
// tests run. Plain::written() puts in the same one.
const QString kDate = QStringLiteral("24.12.2026");

QString text(const char16_t *s) {
    return QString::fromUtf16(s);
}

// The texts stand in the order of the columns after the number. Those left out are empty, and an
// empty text has no place in the histories.
Record rec(qint32 n, const char16_t *a, const char16_t *b = u"", const char16_t *c = u"",
           const char16_t *d = u"", const char16_t *e = u"") {
    return Record{n, {text(a), text(b), text(c), text(d), text(e)}};
}

// Four records; among the authors two that differ only in case.
Collection fourRecords() {
    Collection c;
    c.Name = QStringLiteral("Фонотека");
    c.Author = QStringLiteral("Иванов");
    c.CreationDate = QStringLiteral("01.02.2020");
    c.ModificationDate = QStringLiteral("03.04.2021");
    const char16_t *captions[] = {u"№",    u"Название", u"Автор",
                                  u"Жанр", u"Кто взял", u"Комментарий"};
    // The second value of each column runs 30, 40, 50 and so on, a different one for each, so that
    // columns mixed up do not look alike.
    for (size_t i = 0; i < c.Columns.size(); ++i)
        c.Columns[i] = {text(captions[i]), int(30 + 10 * i)};
    c.Records = {rec(1, u"Диск 1", u"абв", u"Рок"), rec(2, u"Диск 2", u"АБВ", u"Джаз", u"Петя"),
                 rec(3, u"Диск 3", u"Гость", u"Рок"), rec(4, u"Диск 4", u"", u"", u"", u"конец")};
    // One list for each text column, holding what the records above hold: no empty texts, no exact
    // repeats, sorted without regard to case. Of the equals "абв" and "АБВ" the one that came
    // first stands first. Data that broke these rules would disagree with Plain::insertSorted().
    c.Histories = {QStringList{text(u"Диск 1"), text(u"Диск 2"), text(u"Диск 3"), text(u"Диск 4")},
                   QStringList{text(u"абв"), text(u"АБВ"), text(u"Гость")},
                   QStringList{text(u"Джаз"), text(u"Рок")}, QStringList{text(u"Петя")},
                   QStringList{text(u"конец")}};
    return c;
}

// The name, the captions and the dates stay, so an import into this collection has captions to
// replace and its undo has captions to bring back.
Collection empty() {
    Collection c = fourRecords();
    c.Records = RecordList();
    c.Histories = {};
    return c;
}

// Comparing the whole encoded file, not single fields, lets a test notice a difference in anything
// the encoding writes without listing what that is.
QByteArray bytes(const CollectionDocument &doc) {
    return CollectionFile::encode(doc.collection(kDate));
}

// A CSV table as import reads it: rows of five texts, a header if given.
Exchange::Table table(std::vector<std::array<QString, Record::TextCount>> rows,
                      std::optional<QStringList> captions) {
    Exchange::Table t;
    t.rows = std::move(rows);
    t.captions = std::move(captions);
    return t;
}

using Make = std::function<talmera::Command *(CollectionDocument &)>;

} // namespace

// Lets a test data column carry a Make inside a QVariant. The macro specialises a template of
// Qt's, so it has to stand outside any namespace, after Make is complete.
Q_DECLARE_METATYPE(Make)

class TestDocument : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls a slot ending in _data before the test of the same name and then runs that
    // test once for each row, so the two names of a pair must change together.
    void commands_data();
    void commands();
    void lossyDeletionNeverReachesSaved_data();
    void lossyDeletionNeverReachesSaved();
    void nameEditsOfOneVisitAreOneChange();
    void recoveredIsNotSaved();
    void changedFollowsEveryChange();
    void importUndoRestoresCaptions();
    void model();
};

// A row holds a function that makes the command, not the command itself: a command needs its
// document, and commands() creates and loads that only when the row runs. The function may
// therefore read the records and histories as loaded.
void TestDocument::commands_data() {
    QTest::addColumn<bool>("startEmpty");
    QTest::addColumn<Make>("make");
    const auto row = [](const char *name, bool startEmpty, Make make) {
        QTest::newRow(name) << startEmpty << make;
    };
    using namespace talmera;
    // "Диск 5", "Блюз" and "новое" are new to their histories and "абв" is not, so the undo has to
    // take out the three that came and leave the one that was there.
    row("add, with new history values", false, [](CollectionDocument &d) {
        return new AddRecord(&d, rec(5, u"Диск 5", u"абв", u"Блюз", u"", u"новое"), 1);
    });
    // "ГОСТЬ" and "Гость" are equal in sorting but not the same text, so the history gains a
    // second value next to the first, and the undo must remove the right one of the two.
    row("change, with a value equal but for case", false, [](CollectionDocument &d) {
        return new ChangeRecord(&d, 2, rec(3, u"Диск 3", u"ГОСТЬ", u"Рок"));
    });
    // Such a change still counts as one: commands() expects it to be undoable and the collection
    // to be unsaved after it, though the bytes may be equal.
    row("change that changes nothing", false,
        [](CollectionDocument &d) { return new ChangeRecord(&d, 0, d.records()->at(0)); });
    row("delete the first", false, [](CollectionDocument &d) { return new DeleteRecord(&d, 0); });
    row("delete in the middle", false,
        [](CollectionDocument &d) { return new DeleteRecord(&d, 2); });
    row("delete the last", false, [](CollectionDocument &d) { return new DeleteRecord(&d, 3); });
    row("move up", false, [](CollectionDocument &d) { return new MoveRecord(&d, 2, 1); });
    row("move down", false, [](CollectionDocument &d) { return new MoveRecord(&d, 0, 1); });
    row("column caption", false,
        [](CollectionDocument &d) { return new RenameColumn(&d, 3, QStringLiteral("Стиль")); });
    // Takes "абв" from in front of "АБВ". The undo must put it back by its index, 0: a sorted
    // insertion goes after the equals and would give "АБВ", "абв", which is another file.
    row("history value, the first of equals", false,
        [](CollectionDocument &d) { return new RemoveHistoryValue(&d, 1, 0); });
    // Index 3 is the last of four, so the undo has to insert at the very end of the list.
    row("history value, the last", false,
        [](CollectionDocument &d) { return new RemoveHistoryValue(&d, 0, 3); });
    row("name", false, [](CollectionDocument &d) {
        return new EditGeneral(&d, EditGeneral::Name, QStringLiteral("Другая"));
    });
    row("author", false, [](CollectionDocument &d) {
        return new EditGeneral(&d, EditGeneral::Author, QStringLiteral("Петров"));
    });
    const auto import = [](bool header) {
        return [header](CollectionDocument &d) {
            // Both rows leave some texts empty, and "АБВ" and "Рок" are already known to the
            // histories of fourRecords() but new to those of empty(), so the same table serves
            // both starts.
            auto t = table({{text(u"Диск 9"), text(u"Бах"), text(u"Рок"), {}, {}},
                            {text(u"Диск 8"), text(u"АБВ"), {}, {}, text(u"x")}},
                           header ? std::optional(QStringList{text(u"Альбом"), text(u"Исполнитель"),
                                                              text(u"Стиль"), text(u"У кого"),
                                                              text(u"Заметки")})
                                  : std::nullopt);
            // The table is prepared against the records and histories of the very document that
            // the command is pushed to, so this has to happen after the load.
            return new ImportRecords(
                &d, Exchange::prepare(std::move(t), *d.records(), d.histories()), -1);
        };
    };
    row("import with a header into an empty one", true, import(true));
    row("import without a header into an empty one", true, import(false));
    row("import with a header into one with records", false, import(true));
    row("import without a header into one with records", false, import(false));
    // No record comes in, yet the captions are replaced, so this too must be a change that can be
    // taken back.
    row("import of a header alone into an empty one", true, [](CollectionDocument &d) {
        auto t = table({}, QStringList{text(u"А"), text(u"Б"), text(u"В"), text(u"Г"), text(u"Д")});
        return new ImportRecords(&d, Exchange::prepare(std::move(t), *d.records(), d.histories()),
                                 -1);
    });
}

// Runs one command through two rounds of undo and redo, first with the saved position before it,
// then after it. The bytes before and after are not required to differ, since one row changes
// nothing.
void TestDocument::commands() {
    QFETCH(bool, startEmpty);
    QFETCH(Make, make);
    CollectionDocument doc;
    doc.load(startEmpty ? empty() : fourRecords());
    QVERIFY(doc.isSaved());
    const QByteArray before = bytes(doc);

    doc.push(make(doc));
    const QByteArray after = bytes(doc);
    QVERIFY(!doc.isSaved());
    QVERIFY(doc.canUndo());

    // Back at the position of the load, the collection is its file again, so it has to count as
    // saved without a call of setSaved().
    doc.undo();
    QCOMPARE(bytes(doc), before);
    QVERIFY(doc.isSaved());
    doc.redo();
    QCOMPARE(bytes(doc), after);
    QVERIFY(!doc.isSaved());

    // Saved after it: taking it back leaves the file, doing it again returns.
    doc.setSaved();
    // The saved position now lies after the command. The bytes are those first loaded, but the
    // file is taken to hold the later state, so this one is unsaved.
    doc.undo();
    QCOMPARE(bytes(doc), before);
    QVERIFY(!doc.isSaved());
    doc.redo();
    QVERIFY(doc.isSaved());
    QCOMPARE(bytes(doc), after);
}

void TestDocument::lossyDeletionNeverReachesSaved_data() {
    QTest::addColumn<int>("second"); // the second record's number
    QTest::addColumn<int>("row");    // the one deleted
    // Numbers 1, 5, 3 with the first deleted become 1, 2. The undo gives 1, 2, 3, and the 5 is
    // lost although the deleted record itself was in turn.
    QTest::newRow("those after it out of turn") << 5 << 0;
    // Numbers 1, 7, 3 with the second deleted become 1, 2. The undo gives 1, 2, 3, so the deleted
    // record comes back without its own 7.
    QTest::newRow("its own number out of turn") << 7 << 1;
}

// A file from elsewhere numbers its records out of order; deleting one
// renumbers the rest, which taking it back cannot undo.
void TestDocument::lossyDeletionNeverReachesSaved() {
    QFETCH(int, second);
    QFETCH(int, row);
    Collection c = fourRecords();
    c.Records = {rec(1, u"А"), rec(second, u"Б"), rec(3, u"В")};
    CollectionDocument doc;
    doc.load(std::move(c));
    const QByteArray before = bytes(doc);
    doc.push(new talmera::DeleteRecord(&doc, row));
    doc.undo();
    // The undo leads back to the position of the load, but not to its content. Judging by position
    // alone would claim "saved" for numbers the file does not have.
    QVERIFY(bytes(doc) != before);
    QVERIFY(!doc.isSaved());
    for (int i = 0; i < 3; ++i)
        QCOMPARE(doc.records()->at(i).Number, i + 1);
    // Saved after it, the state it gives is exact again.
    doc.redo();
    doc.setSaved();
    doc.undo();
    // The redo numbers the two records left 1 and 2 once more, just as they were when saved, so
    // here the position can be relied on again.
    doc.redo();
    QVERIFY(doc.isSaved());
}

void TestDocument::nameEditsOfOneVisitAreOneChange() {
    using talmera::EditGeneral;
    CollectionDocument doc;
    doc.load(fourRecords());
    for (const char16_t *typed : {u"Ф", u"Фо", u"Фон"})
        doc.push(new EditGeneral(&doc, EditGeneral::Name, text(typed)));
    QCOMPARE(doc.name(), QStringLiteral("Фон"));
    QCOMPARE(doc.undoText(), QStringLiteral("изменение названия коллекции"));
    // A single undo passes over all three pushes, and nothing is left to undo after it: edits of
    // the same field merge until endEdits() is called.
    doc.undo();
    QCOMPARE(doc.name(), QStringLiteral("Фонотека"));
    QVERIFY(!doc.canUndo());
    // Typed back to where the visit began: nothing to take back, saved again.
    doc.redo();
    // Closes the visit that left "Фон". Without it the next two edits could join that one, and
    // there would be no second visit to vanish.
    doc.endEdits();
    doc.push(new EditGeneral(&doc, EditGeneral::Name, QStringLiteral("Фонотека!")));
    doc.push(new EditGeneral(&doc, EditGeneral::Name, QStringLiteral("Фон")));
    QCOMPARE(doc.undoText(), QStringLiteral("изменение названия коллекции"));
    // The undo text is the same for both visits, so only the undo tells them apart. Had the second
    // left an entry of its own, this would give "Фон" again and not "Фонотека".
    doc.undo();
    QCOMPARE(doc.name(), QStringLiteral("Фонотека"));
    QVERIFY(doc.isSaved());
    // A visit that ended is a change of its own.
    doc.push(new EditGeneral(&doc, EditGeneral::Author, QStringLiteral("И")));
    doc.endEdits();
    doc.push(new EditGeneral(&doc, EditGeneral::Author, QStringLiteral("Ив")));
    // Takes back only "Ив". If the edits had merged across endEdits(), the author would be
    // "Иванов" again.
    doc.undo();
    QCOMPARE(doc.author(), QStringLiteral("И"));
}

void TestDocument::recoveredIsNotSaved() {
    CollectionDocument doc;
    // The false says that what is loaded is not what a file holds. The document then has no saved
    // position at all, and undoing back to the start must not make one.
    doc.load(fourRecords(), false);
    QVERIFY(!doc.isSaved());
    doc.push(new talmera::MoveRecord(&doc, 0, 1));
    doc.undo();
    QVERIFY(!doc.isSaved());
}

// One signal for any change, so that whatever follows the collection (the
// recovery copy, the caption, the command state) needs no wiring of its own.
void TestDocument::changedFollowsEveryChange() {
    using namespace talmera;
    CollectionDocument doc;
    doc.load(fourRecords());
    // The spy is made after the load, so signals of the load itself are not counted.
    QSignalSpy changed(&doc, &CollectionDocument::changed);
    // One command for each part of the collection: records, captions, histories and the general
    // fields.
    const std::vector<Make> makes = {
        [](CollectionDocument &d) { return new AddRecord(&d, rec(5, u"x"), -1); },
        [](CollectionDocument &d) { return new RenameColumn(&d, 1, QStringLiteral("y")); },
        [](CollectionDocument &d) { return new RemoveHistoryValue(&d, 2, 0); },
        [](CollectionDocument &d) {
            return new EditGeneral(&d, EditGeneral::Author, QStringLiteral("z"));
        },
    };
    for (const Make &make : makes) {
        // Cleared before the push, the undo and the redo alike, or the signals of one step would
        // satisfy the check of the next. How many signals a step gives is left open; it must be at
        // least one.
        changed.clear();
        doc.push(make(doc));
        QVERIFY(changed.count() > 0);
        changed.clear();
        doc.undo();
        QVERIFY(changed.count() > 0);
        changed.clear();
        doc.redo();
        QVERIFY(changed.count() > 0);
    }
    changed.clear();
    // Saving changes nothing in the collection, but whoever shows whether it is saved has to hear
    // of it as well.
    doc.setSaved();
    QVERIFY(changed.count() > 0);
}

// An import into an empty collection takes the file's captions; taking it
// back gives the captions that were there, in the file written after too.
void TestDocument::importUndoRestoresCaptions() {
    CollectionDocument doc;
    doc.load(empty());
    const QByteArray before = bytes(doc);
    const auto importOne = [&doc](std::optional<QStringList> captions) {
        auto t = table({{text(u"Диск"), text(u"Кино"), {}, {}, {}}}, std::move(captions));
        doc.push(new talmera::ImportRecords(
            &doc, Exchange::prepare(std::move(t), *doc.records(), doc.histories()), -1));
    };
    importOne(QStringList{text(u"Альбом"), text(u"Исполнитель"), text(u"Стиль"), text(u"У кого"),
                          text(u"Заметки")});
    // Column 0 is the number, which a header does not name, so caption 2 is the second text of the
    // header.
    QCOMPARE(doc.records()->caption(2), QStringLiteral("Исполнитель"));
    // By now there is a record, so this import goes into a collection that is not empty and brings
    // no captions. Its undo must not disturb those taken by the first.
    importOne(std::nullopt);
    doc.undo();
    doc.undo();
    // The first import is done again and takes the header's captions again. The undo after it must
    // still give "Автор", not a caption left from the first time round.
    doc.redo();
    doc.undo();
    QCOMPARE(doc.records()->caption(2), QStringLiteral("Автор"));
    QCOMPARE(bytes(doc), before);
    QVERIFY(doc.isSaved());
}

// ---------------------------------------------------------------------------
// Random sequences of commands, undo, redo and save, each step checked
// against a plain model of the collection written here.

namespace {

// The collection as a list of values, and what each command does to it.
struct Plain {
    // Only what some command can change is kept here. The dates and the rest of each column come
    // from fourRecords() when written() builds the collection.
    QString name, author;
    std::array<QString, RecordModel::ColumnCount> captions;
    std::vector<Record> records;
    std::array<QStringList, Record::TextCount> histories;
    bool operator==(const Plain &) const = default;

    // Case-insensitive order of the locale; a new value after its equals.
    static void insertSorted(QStringList &h, const QString &v) {
        // A collator made this way follows the default locale, which main() sets to Russian before
        // any test runs.
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        // The upper bound is the place after the last equal: "рок" put into "Джаз", "Рок" goes to
        // index 2. The list has to be sorted already, which holds because a removed value returns
        // to its old index.
        const auto at =
            std::upper_bound(h.begin(), h.end(), v, [&](const QString &a, const QString &b) {
                return collator.compare(a, b) < 0;
            });
        h.insert(at, v);
    }
    void addValues(const Record &r) {
        for (int k = 0; k < Record::TextCount; ++k) {
            const QString &v = r.Texts[size_t(k)];
            // The test for a known value respects case while the order does not, so "рок" is added
            // even where "Рок" stands. Empty texts are never added.
            if (!v.isEmpty() && !histories[size_t(k)].contains(v))
                insertSorted(histories[size_t(k)], v);
        }
    }
    // Starts from fourRecords() and overwrites whatever Plain holds. A command that changed
    // anything else would need a field here, or its effect would be reported as a mismatch.
    Collection written() const {
        Collection c = fourRecords();
        c.Name = name;
        c.Author = author;
        c.ModificationDate = kDate;
        for (int col = 0; col < RecordModel::ColumnCount; ++col)
            c.Columns[size_t(col)].Caption = captions[size_t(col)];
        c.Records = RecordList();
        for (const Record &r : records)
            c.Records.push_back(r);
        for (int k = 0; k < Record::TextCount; ++k)
            c.Histories[size_t(k)] = histories[size_t(k)];
        return c;
    }
};

Plain plainOf(const Collection &c) {
    Plain p{c.Name, c.Author, {}, {}, {}};
    for (int col = 0; col < RecordModel::ColumnCount; ++col)
        p.captions[size_t(col)] = c.Columns[size_t(col)].Caption;
    for (size_t i = 0; i < c.Records.size(); ++i)
        p.records.push_back(c.Records.at(i));
    for (int k = 0; k < Record::TextCount; ++k)
        p.histories[size_t(k)] = c.Histories[size_t(k)].toStringList();
    return p;
}

// One step of a sequence: a kind and numbers that pick its arguments from
// whatever the collection holds when it runs.
struct Step {
    // An index into kKinds and also the case number in run(), so the two must keep the same order.
    // Kinds 0 to 9 make commands; undo, redo and save follow them.
    int kind;
    // Raw random numbers, which run() reduces to what exists at that moment. A step therefore
    // stays valid when shortest() drops others before it.
    quint32 a, b, c;
};

const char *const kKinds[] = {"add",    "change", "delete", "up",   "down", "caption", "name",
                              "author", "value",  "import", "undo", "redo", "save"};
constexpr int kKindCount = int(std::size(kKinds));

QString describe(const Step &s) {
    return QStringLiteral("%1(%2,%3,%4)")
        .arg(QLatin1String(kKinds[s.kind]))
        .arg(s.a)
        .arg(s.b)
        .arg(s.c);
}

// A small pool, so values repeat and differ only in case.
QString word(quint32 n) {
    static const char16_t *const words[] = {u"абв", u"АБВ", u"Рок",  u"рок",   u"Джаз",
                                            u"Ёж",  u"ёж",  u"Zeta", u"alpha", u""};
    // The last word of the pool is empty, so records with empty columns turn up as well.
    return text(words[n % std::size(words)]);
}

Record randomRecord(qint32 number, quint32 seed) {
    Record r;
    r.Number = number;
    // Each column looks at the seed three bits further on, so that one seed gives differing texts:
    // with seed 10 the first three columns take words 0, 1 and 0, that is "абв", "АБВ", "абв".
    for (int k = 0; k < Record::TextCount; ++k)
        r.Texts[size_t(k)] = word(seed >> (3 * k));
    return r;
}

// The collection a sequence starts from: four records, numbered in turn or,
// as a file from elsewhere may have them, out of turn.
Collection start(bool inTurn) {
    Collection c = fourRecords();
    if (!inTurn) {
        // Only the second number is out of turn. A deletion after it can be taken back exactly;
        // one at it or before it cannot.
        const qint32 numbers[] = {1, 7, 3, 4};
        for (size_t i = 0; i < c.Records.size(); ++i) {
            Record r = c.Records.at(i);
            r.Number = numbers[i];
            c.Records.set(i, r);
        }
    }
    return c;
}

// A command on the plain model: what doing it and taking it back do to
// whatever state the model is in then (an earlier deletion taken back may have
// renumbered records since).
struct PlainCommand {
    // Both work on the state they are given, and each undo expects the state its redo left. Run in
    // any other order, they would take out the wrong records.
    std::function<void(Plain &)> redo, undo;
    // False when undo does not bring back the state before redo. run() then gives up a saved
    // position lying before the command.
    bool exact = true;
};

// Runs `steps` on a fresh document and model; the first mismatch, or nothing.
std::optional<QString> run(const std::vector<Step> &steps, bool inTurn) {
    using namespace talmera;
    CollectionDocument doc;
    doc.load(start(inTurn));
    Plain now = plainOf(start(inTurn));
    // Commands below `at` are done, those from `at` on are undone and can be redone, as in the
    // document's own history.
    std::vector<PlainCommand> done;
    size_t at = 0;         // commands done and not undone
    qsizetype savedAt = 0; // where the file is; -1 when no position gives it
    Plain saved = now;

    for (size_t i = 0; i < steps.size(); ++i) {
        const Step &s = steps[i];
        const int count = int(now.records.size());
        // Set together with `pushed` by each kind that makes a command, and left empty by undo,
        // redo and save. A step with nothing to act on uses continue, which also skips the checks
        // below.
        std::optional<PlainCommand> command;
        Command *pushed = nullptr;
        // The histories as a command found them: values it added go again.
        auto histories = std::make_shared<std::array<QStringList, Record::TextCount>>();
        // The redo and undo functions hold separate copies of their captures, so what one keeps
        // reaches the other only through the shared pointer. Each redo keeps the histories anew,
        // and must do so before it adds values.
        const auto keepHistories = [histories](Plain &p) { *histories = p.histories; };
        const auto giveHistories = [histories](Plain &p) { p.histories = *histories; };
        switch (s.kind) {
        case 0: { // add
            const Record r = randomRecord(count + 1, s.a);
            pushed = new AddRecord(&doc, r, -1);
            command = PlainCommand{[=](Plain &p) {
                                       keepHistories(p);
                                       p.addValues(r);
                                       p.records.push_back(r);
                                   },
                                   [=](Plain &p) {
                                       p.records.pop_back();
                                       giveHistories(p);
                                   }};
            break;
        }
        case 1: { // change
            if (count == 0) continue;
            const int row = int(s.a % quint32(count));
            const Record r = randomRecord(now.records[size_t(row)].Number, s.b);
            // Copied with its number as it is now, so the undo brings that number back along with
            // the texts.
            const Record old = now.records[size_t(row)];
            pushed = new ChangeRecord(&doc, row, r);
            command = PlainCommand{[=](Plain &p) {
                                       keepHistories(p);
                                       p.addValues(r);
                                       p.records[size_t(row)] = r;
                                   },
                                   [=](Plain &p) {
                                       p.records[size_t(row)] = old;
                                       giveHistories(p);
                                   }};
            break;
        }
        case 2: { // delete
            if (count == 0) continue;
            const int row = int(s.a % quint32(count));
            pushed = new DeleteRecord(&doc, row);
            // `now` is still the state before the command; redo runs on it only after the switch.
            // The check of the numbers further down depends on this too.
            const Record gone = now.records[size_t(row)];
            // Records before the row keep their numbers. From 1, 7, 3, 4 the deletion of row 2
            // gives 1, 7, 3 and its undo 1, 7, 3, 4, which is exact. Deleting row 1 gives 1, 2, 3,
            // and its undo 1, 2, 3, 4 without the 7.
            const auto renumber = [row](Plain &p) {
                for (size_t r = size_t(row); r < p.records.size(); ++r)
                    p.records[r].Number = qint32(r + 1);
            };
            // The histories are not touched: values of a deleted record remain in them, so there
            // is nothing to keep or give back.
            command = PlainCommand{[=](Plain &p) {
                                       p.records.erase(p.records.begin() + row);
                                       renumber(p);
                                   },
                                   [=](Plain &p) {
                                       p.records.insert(p.records.begin() + row, gone);
                                       renumber(p);
                                   }};
            // Taking it back numbers it and those after it in turn: numbers
            // out of turn, its own among them, do not come back.
            for (size_t r = size_t(row); r < now.records.size(); ++r)
                if (now.records[r].Number != qint32(r + 1)) command->exact = false;
            break;
        }
        case 3:
        case 4: { // up, down
            if (count < 2) continue;
            // The remainder is at most count - 2, so row + 1 exists. Up and down exchange the same
            // two rows and differ only in which of them the document is asked to move.
            const int row = int(s.a % quint32(count - 1)); // and row + 1
            pushed = s.kind == 3 ? new MoveRecord(&doc, row + 1, row)
                                 : new MoveRecord(&doc, row, row + 1);
            // Only the texts change places, and the numbers stay with the rows. The exchange is
            // its own reverse, so it serves as both redo and undo.
            const auto swap = [row](Plain &p) {
                std::swap(p.records[size_t(row)].Texts, p.records[size_t(row) + 1].Texts);
            };
            command = PlainCommand{swap, swap};
            break;
        }
        case 5: { // caption
            // Gives 1 to 5, the text columns; the caption of the number column is left alone.
            const int column = 1 + int(s.a % 5);
            const QString caption = word(s.b) + QString::number(s.c % 3);
            const QString old = now.captions[size_t(column)];
            pushed = new RenameColumn(&doc, column, caption);
            command = PlainCommand{[=](Plain &p) { p.captions[size_t(column)] = caption; },
                                   [=](Plain &p) { p.captions[size_t(column)] = old; }};
            break;
        }
        case 6:
        case 7: { // name, author: each a visit of its own
            const bool name = s.kind == 6;
            const QString value = word(s.a) + QString::number(s.b % 5);
            const QString old = name ? now.name : now.author;
            // A value equal to the present one makes no step, so the model need not say what an
            // edit without a change does.
            if (value == old) continue;
            // Without this, two name steps in a row would merge into one change in the document
            // while the model counts two, and every undo after that would be one step off.
            doc.endEdits();
            pushed = new EditGeneral(&doc, name ? EditGeneral::Name : EditGeneral::Author, value);
            command = PlainCommand{[=](Plain &p) { (name ? p.name : p.author) = value; },
                                   [=](Plain &p) { (name ? p.name : p.author) = old; }};
            break;
        }
        case 8: { // a history value removed
            const int k = int(s.a % 5);
            const int size = int(now.histories[size_t(k)].size());
            if (size == 0) continue;
            const int index = int(s.b % quint32(size));
            const QString value = now.histories[size_t(k)].at(index);
            pushed = new RemoveHistoryValue(&doc, k, index);
            // The undo goes by index, not by sorting, since a sorted insertion could land behind a
            // value that differs only in case.
            command = PlainCommand{[=](Plain &p) { p.histories[size_t(k)].removeAt(index); },
                                   [=](Plain &p) { p.histories[size_t(k)].insert(index, value); }};
            break;
        }
        case 9: { // import, a header now and then
            std::vector<std::array<QString, Record::TextCount>> rows;
            // One to three rows, with seeds 7 apart so that they differ. Only the texts are taken,
            // so the number 0 goes nowhere.
            for (quint32 r = 0; r < 1 + s.a % 3; ++r)
                rows.push_back(randomRecord(0, s.b + 7 * r).Texts);
            // A header comes with every odd s.c. Its captions may be empty or repeat: 9 gives an
            // empty one, then "абв" and "АБВ".
            std::optional<QStringList> captions;
            if (s.c % 2)
                captions = QStringList{word(s.c), word(s.c + 1), word(s.c + 2), QStringLiteral("x"),
                                       QStringLiteral("y")};
            // Numbered after the last, captions taken only into an empty one.
            std::vector<Record> added;
            // With four records in the collection the new ones become 5, 6, 7, even if the numbers
            // before them are out of turn.
            for (const auto &texts : rows)
                added.push_back(Record{qint32(count + 1 + int(added.size())), texts});
            const bool takesCaptions = captions && count == 0;
            const auto oldCaptions = now.captions;
            pushed = new ImportRecords(
                &doc, Exchange::prepare(table(rows, captions), *doc.records(), doc.histories()),
                -1);
            command = PlainCommand{[=](Plain &p) {
                                       keepHistories(p);
                                       // Values go into the histories row by row, because among
                                       // equals the order of arrival decides: "рок" before "Рок"
                                       // gives another list than the reverse.
                                       for (const Record &r : added) {
                                           p.records.push_back(r);
                                           p.addValues(r);
                                       }
                                       if (takesCaptions)
                                           for (int col = 1; col < RecordModel::ColumnCount; ++col)
                                               p.captions[size_t(col)] = captions->at(col - 1);
                                   },
                                   [=](Plain &p) {
                                       p.records.resize(p.records.size() - added.size());
                                       giveHistories(p);
                                       // Where no captions were taken this changes nothing, as
                                       // they are then the same as before the import.
                                       p.captions = oldCaptions;
                                   }};
            break;
        }
        case 10: // undo
            if (at == 0) continue;
            doc.undo();
            // Lowered first, so that done[at] is the command being taken back. The redo below uses
            // done[at] first and raises `at` afterwards.
            --at;
            done[at].undo(now);
            break;
        case 11: // redo
            if (at == done.size()) continue;
            doc.redo();
            done[at].redo(now);
            ++at;
            break;
        case 12: // save
            doc.setSaved();
            // A full copy besides the position, so that a claim of "saved" can be checked by
            // content as well.
            saved = now;
            savedAt = qsizetype(at);
            break;
        }
        if (command) {
            doc.push(pushed);
            command->redo(now);
            // A new command drops whatever was undone and not redone, as the document's history
            // does.
            done.resize(at);
            // The saved position is gone with the changes undone after it,
            // and out of reach behind a change that cannot be taken back exactly.
            if (savedAt > qsizetype(at)) savedAt = -1;
            // Saved at 2, then an inexact deletion as the fifth command: undoing back to 2 gives
            // other numbers than the file has. A save after the deletion sets a position that
            // counts again.
            if (!command->exact && savedAt >= 0 && savedAt <= qsizetype(at)) savedAt = -1;
            done.push_back(*command);
            ++at;
        }

        const QByteArray expected = CollectionFile::encode(now.written());
        const QByteArray actual = bytes(doc);
        if (actual != expected)
            return QStringLiteral("step %1 (%2): the collection written differs")
                .arg(i)
                .arg(describe(s));
        // With savedAt at -1 this is false for every position, so the document must not claim to
        // be saved until the next save.
        const bool shouldBeSaved = savedAt == qsizetype(at);
        if (doc.isSaved() != shouldBeSaved)
            return QStringLiteral("step %1 (%2): saved is %3")
                .arg(i)
                .arg(describe(s))
                .arg(doc.isSaved());
        // Does not rely on the position rules above: even where both sides agree on "saved", the
        // content must equal that of the last save.
        if (doc.isSaved() && !(now == saved))
            return QStringLiteral("step %1 (%2): saved, but not the file").arg(i).arg(describe(s));
    }
    return std::nullopt;
}

std::vector<Step> randomSteps(quint32 seed, int count) {
    // The same seed gives the same steps, so a failure can be repeated from the seed that model()
    // prints.
    QRandomGenerator random(seed);
    std::vector<Step> steps;
    for (int i = 0; i < count; ++i) {
        // Undo and redo often, so that sequences come back to where they saved.
        const int dice = random.bounded(100);
        // Of a hundred throws 25 are undo, 12 redo and 4 save; the other 59 pick one of the ten
        // commands evenly. Undo outweighs redo, so new commands often cut off an undone tail.
        const int kind = dice < 25 ? 10 : dice < 37 ? 11 : dice < 41 ? 12 : random.bounded(10);
        steps.push_back({kind, random.generate(), random.generate(), random.generate()});
    }
    return steps;
}

// The failing sequence with every step dropped that it can do without.
std::vector<Step> shortest(std::vector<Step> steps, bool inTurn) {
    // Passes repeat until one drops nothing, because a step needed at first may become needless
    // once a later one is gone. Any failure counts, so the short sequence may fail in another way
    // than the long one.
    for (bool shorter = true; shorter;) {
        shorter = false;
        for (size_t i = 0; i < steps.size(); ++i) {
            std::vector<Step> without = steps;
            without.erase(without.begin() + qsizetype(i));
            if (run(without, inTurn)) {
                steps = std::move(without);
                shorter = true;
                // The next step has moved into place i, so i must stay. At 0 the unsigned value
                // wraps round and the loop's increment brings it back to 0.
                --i;
            }
        }
    }
    return steps;
}

} // namespace

void TestDocument::model() {

    // A few thousand steps in a normal run; TALMERA_MODEL_STEPS asks for more.
    const int total = qEnvironmentVariableIsSet("TALMERA_MODEL_STEPS")
                          ? qEnvironmentVariableIntValue("TALMERA_MODEL_STEPS")
                          : 20000;
    // With the default total this makes 333 sequences of 60 steps, seeds 1 to 333.
    constexpr int kLength = 60;
    const quint32 first = qEnvironmentVariableIsSet("TALMERA_MODEL_SEED")
                              ? quint32(qEnvironmentVariableIntValue("TALMERA_MODEL_SEED"))
                              : 1;
    // At least one sequence runs, even for a total below 60. TALMERA_MODEL_STEPS=1 with
    // TALMERA_MODEL_SEED set thus repeats a single seed.
    for (quint32 seed = first; seed < first + quint32(std::max(1, total / kLength)); ++seed) {
        const std::vector<Step> steps = randomSteps(seed, kLength);
        // Even seeds start from records numbered out of turn. The seed decides this too, so it is
        // enough to repeat a failure in full.
        const bool inTurn = seed % 2;
        if (const std::optional<QString> failure = run(steps, inTurn)) {
            const std::vector<Step> small = shortest(steps, inTurn);
            QStringList shown;
            for (const Step &s : small)
                shown << describe(s);
            // QFAIL leaves the function, so the first failing seed ends the test. The last line is
            // the message of the short sequence, whose step numbers differ from those of the long
            // one.
            QFAIL(qPrintable(QStringLiteral("seed %1: %2\nshortest: %3\n%4")
                                 .arg(seed)
                                 .arg(*failure, shown.join(QStringLiteral(", ")),
                                      run(small, inTurn).value_or(QString()))));
        }
    }
}

// The locale is set before the tests because a collator takes the default at the moment it is
// made; set later, the sorted lists could come out in another order. The exit code is the number
// of failed tests.
int main(int argc, char **argv) {
    // The histories' order is the Russian one, as the program's tests have it.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QCoreApplication app(argc, argv);
    TestDocument tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "test_document.moc"
