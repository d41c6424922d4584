// The value histories behind the record editor's fields.
#include "Application.h"
#include "TestSupport.h"
#include "core/Cp1251.h"
#include "core/HistoryOrder.h"
#include "core/ValueHistory.h"

#include <QCollator>

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QTest>

namespace {

// The locale new histories take, for as long as it lives.
class DefaultLocale {
public:
    // The member m_old is built before this body runs, so it holds the default that was in force
    // until now. Taking it after setDefault would make the destructor restore the new locale
    // instead of the old one.
    explicit DefaultLocale(const QLocale &locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(m_old); }

private:
    QLocale m_old;
};

QLocale localeNamed(const QString &name) {
    return name == u"C" ? QLocale::c() : QLocale(name);
}

// Gives the reference order: each text goes in alone through insert, in the order listed. The
// history is made here, so a caller that wants a certain locale needs its DefaultLocale alive
// before the call.
QStringList inserted(const QStringList &texts) {
    ValueHistory h;
    for (const QString &t : texts)
        h.insert(t);
    return h.entries().toStringList();
}

} // namespace

class TestValueHistory : public QObject {
    Q_OBJECT
private slots:
    void orderUnderRussianLocale();
    void fileOrderInEveryLocale_data();
    void fileOrderInEveryLocale();
    void newEntryGoesAfterEqualOnes();
    void exactTestIsCaseSensitive();
    void bulkLoadEqualsOneByOne_data();
    void bulkLoadEqualsOneByOne();
    void removeAndClear();
    void matchesAsStartsWithFindsThem_data();
    void matchesAsStartsWithFindsThem();
    void orderCheckOfLongListsAgreesWithTheComparison_data();
    void orderCheckOfLongListsAgreesWithTheComparison();
};

// Sets no locale of its own, so the expected order rests on the default locale in force when the
// test runs.
void TestValueHistory::orderUnderRussianLocale() {
    // Ёж before ель is decided by the second letters, ж before л, once the first letters count as
    // equal. By code point Ё (U+0401) would come even before the Б of Бах (U+0411).
    const QStringList texts = {QStringLiteral("Кино"),  QStringLiteral("abbey"),
                               QStringLiteral("Ёж"),    QStringLiteral("ель"),
                               QStringLiteral("Apple"), QStringLiteral("яблоко"),
                               QStringLiteral("Zappa"), QStringLiteral("жук"),
                               QStringLiteral("Бах"),   QStringLiteral("1999")};
    // Case plays no part; digits come first, then Cyrillic, then Latin; ё sorts as е.
    QCOMPARE(inserted(texts),
             (QStringList{QStringLiteral("1999"), QStringLiteral("Бах"), QStringLiteral("Ёж"),
                          QStringLiteral("ель"), QStringLiteral("жук"), QStringLiteral("Кино"),
                          QStringLiteral("яблоко"), QStringLiteral("abbey"),
                          QStringLiteral("Apple"), QStringLiteral("Zappa")}));
}

// Gives six rows, three locales with two lists each. Latin and Cyrillic are not mixed in one list,
// so nothing here depends on which script a locale puts first.
void TestValueHistory::fileOrderInEveryLocale_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("file"); // as a collection file lists it
    QTest::addColumn<QStringList>("shown");
    // By code point the order would be Banana, Zed, apple, so the expected list also shows that
    // the C locale ignores case here.
    const QStringList latin = {QStringLiteral("Zed"), QStringLiteral("apple"),
                               QStringLiteral("Banana")};
    const QStringList latinSorted = {QStringLiteral("apple"), QStringLiteral("Banana"),
                                     QStringLiteral("Zed")};
    // Кино and кино compare equal, so they have to keep the order in which the file lists them.
    const QStringList cyrillic = {QStringLiteral("яблоко"), QStringLiteral("Кино"),
                                  QStringLiteral("кино"), QStringLiteral("Арбуз")};
    const QStringList cyrillicSorted = {QStringLiteral("Арбуз"), QStringLiteral("Кино"),
                                        QStringLiteral("кино"), QStringLiteral("яблоко")};
    for (const char *locale : {"C", "ru_RU", "en_US"}) {
        const QString name = QLatin1String(locale);
        QTest::addRow("%s, Latin", locale) << name << latin << latinSorted;
        QTest::addRow("%s, Cyrillic", locale) << name << cyrillic << cyrillicSorted;
    }
}

void TestValueHistory::fileOrderInEveryLocale() {
    QFETCH(QString, locale);
    QFETCH(QStringList, file);
    QFETCH(QStringList, shown);
    // Has to come before the history below, which takes the default locale when it is made; the
    // call of inserted needs it as well.
    const DefaultLocale scope(localeNamed(locale));
    ValueHistory h;
    h.insertMany(file);
    QCOMPARE(h.entries(), shown);
    QCOMPARE(inserted(file), shown);
    // Every entry is found again, so confirming one adds nothing.
    for (const QString &t : file)
        QVERIFY2(h.containsExact(t), qPrintable(t));
    // Another case goes next to its entry.
    const int row = h.insert(shown.first().toUpper());
    // For the Latin list APPLE goes in at row 1, just behind the equal apple at row 0. An equal
    // text goes behind its equals, so row is at least 1 and row - 1 stays a valid row.
    QCOMPARE(h.at(row - 1), shown.first());
}

void TestValueHistory::newEntryGoesAfterEqualOnes() {
    ValueHistory h;
    // Attached while the history is still empty, so the model's signals are checked from the first
    // insertion on; a breach fails the test.
    QAbstractItemModelTester tester(&h, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // insert returns the row the text took. ABBA then takes row 0 and moves Beatles to 1, which is
    // why beatles lands at 2 and BEATLES at 3.
    QCOMPARE(h.insert(QStringLiteral("Beatles")), 0);
    QCOMPARE(h.insert(QStringLiteral("ABBA")), 0);
    QCOMPARE(h.insert(QStringLiteral("beatles")), 2); // equal ignoring case: after it
    QCOMPARE(h.insert(QStringLiteral("BEATLES")), 3);
    QCOMPARE(h.insert(QString()), 0); // only a file brings empty values; they sort first
    QCOMPARE(h.entries(), (QStringList{QString(), QStringLiteral("ABBA"), QStringLiteral("Beatles"),
                                       QStringLiteral("beatles"), QStringLiteral("BEATLES")}));
}

// The order treats Цой and цой as equal, but containsExact has to tell them apart. A trailing
// blank counts too, and the empty text is not found in a history that holds no empty entry.
void TestValueHistory::exactTestIsCaseSensitive() {
    ValueHistory h;
    h.insert(QStringLiteral("Цой"));
    QVERIFY(h.containsExact(QStringLiteral("Цой")));
    QVERIFY(!h.containsExact(QStringLiteral("цой")));
    QVERIFY(!h.containsExact(QStringLiteral("Цой ")));
    QVERIFY(!h.containsExact(QString()));
}

// The column "before" is put in one text at a time and "loaded" in one call, so the rows differ in
// how the loaded list lies against what is already there.
void TestValueHistory::bulkLoadEqualsOneByOne_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("loaded");
    // Short words from few letters in both cases, so many compare equal.
    QRandomGenerator random(20261222);
    const QString letters = QStringLiteral("аАбБеЕёЁaAbB ");
    // The upper bound of bounded is exclusive, so a word has 0 to 3 characters and empty words
    // turn up too. The generator's fixed seed gives the same words on each run.
    const auto word = [&] {
        QString w;
        for (int i = 0, n = random.bounded(0, 4); i < n; ++i)
            w += letters.at(random.bounded(int(letters.size())));
        return w;
    };
    const auto words = [&](int n) {
        QStringList l;
        for (int i = 0; i < n; ++i)
            l << word();
        return l;
    };
    for (const char *locale : {"ru_RU", "C"}) {
        // The rows below call inserted, which sorts by the default locale, so a list is sorted
        // here under the same locale that the test sets again for its row.
        const DefaultLocale scope(localeNamed(QLatin1String(locale)));
        // Fills the first column, the locale; the caller streams the other two in the order of the
        // addColumn calls.
        const auto row = [&](const char *name) -> QTestData & {
            return QTest::addRow("%s: %s", locale, name) << QString::fromLatin1(locale);
        };
        row("random, into empty") << QStringList() << words(400);
        row("random, into filled") << inserted(words(50)) << words(300);
        const QStringList sorted = inserted(words(300));
        row("sorted, as a file holds it") << QStringList() << sorted;
        // The empty text sorts first, so the whole sorted list belongs behind the one entry
        // already there.
        row("sorted, behind the last") << QStringList{QString()} << sorted;
        // Words that begin with а, б or е sort before яяя, so this sorted list cannot simply be
        // put behind the last entry.
        row("sorted, not behind the last") << QStringList{QStringLiteral("яяя")} << sorted;
        row("nothing") << QStringList{QStringLiteral("b")} << QStringList();
    }
}

// The lists are compared with case, so the order among texts that the history treats as equal has
// to agree too, not just the sorted order.
void TestValueHistory::bulkLoadEqualsOneByOne() {
    QFETCH(QString, locale);
    QFETCH(QStringList, before);
    QFETCH(QStringList, loaded);
    const DefaultLocale scope(localeNamed(locale));
    ValueHistory bulk;
    // Watches the bulk insertion as well as the single ones, so the signals of insertMany have to
    // match the rows it adds.
    QAbstractItemModelTester tester(&bulk, QAbstractItemModelTester::FailureReportingMode::QtTest);
    for (const QString &t : before)
        bulk.insert(t);
    bulk.insertMany(loaded);
    QCOMPARE(bulk.entries(), inserted(before + loaded));
}

void TestValueHistory::removeAndClear() {
    ValueHistory h;
    h.insertMany({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    h.removeAt(1);
    QCOMPARE(h.entries(), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    h.clear();
    QCOMPARE(h.count(), 0);
    // Clearing a history that is already empty has to leave it empty.
    h.clear();
    QCOMPARE(h.rowCount(), 0);
}

void TestValueHistory::matchesAsStartsWithFindsThem_data() {
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("prefixes");
    // Every character of the code page, alone and before a letter, and no character.
    QStringList all = {QString()};
    // Together with the empty text this makes 1 + 255 * 2 = 511 texts, each byte from 1 to 255
    // once alone and once before an x.
    for (int b = 1; b < 256; ++b) {
        const char c[2] = {char(b), 'x'};
        all << Cp1251::decode(c, 1) << Cp1251::decode(c, 2);
    }
    // Each text serves as a prefix too, so each character is tried against itself and its other
    // case. The additions include the two halves of a surrogate pair on their own and a null
    // character.
    QStringList signs = all;
    // Characters beyond the code page that fold as some of its characters
    // do (the Kelvin sign, the Greek mu, the long s), or as none does.
    signs << QStringLiteral("\u212A") << QStringLiteral("\u03BC") << QStringLiteral("\u017F")
          << QStringLiteral("\u0130") << QStringLiteral("\u00DF") << QStringLiteral("\U0001F3B8")
          << QString(QChar(0xD83C)) << QString(QChar(0xDFB8)) << QString(QChar(0))
          << QStringLiteral("xx") << QString();
    QTest::newRow("each character against each") << all << signs;
    const QStringList words = {
        QStringLiteral("Кино"),
        QStringLiteral("кИНО"),
        QStringLiteral("Кинотеатр"),
        QStringLiteral("ёж"),
        QStringLiteral("Ёлка"),
        QStringLiteral("елка"),
        QStringLiteral("Abbey"),
        QStringLiteral("ABBA"),
        QStringLiteral("µs"),
        QStringLiteral("Ђорђе"),
        QStringLiteral("ЇЖАК"),
        QStringLiteral("Ґанок"),
        QString(),
        QStringLiteral("К"),
        QStringLiteral("Кин"),
    };
    // Unlike the sort order, a prefix keeps ё and е apart: Ё finds ёж and Ёлка, while е finds just
    // елка. The Greek mu with S finds the text µs, written with the micro sign. Кинотеатры is one
    // letter longer than the longest text and finds nothing.
    QTest::newRow("words") << words
                           << QStringList{QStringLiteral("к"),    QStringLiteral("КИН"),
                                          QStringLiteral("кино"), QStringLiteral("кинот"),
                                          QStringLiteral("Ё"),    QStringLiteral("е"),
                                          QStringLiteral("aBb"),  QStringLiteral("\u03BCS"),
                                          QStringLiteral("ђ"),    QStringLiteral("їж"),
                                          QStringLiteral("ґ"),    QStringLiteral("Кинотеатры")};
}

// QString::startsWith, ignoring case, gives the expected texts; startingWith has to return the
// same ones in the same order from both lists.
void TestValueHistory::matchesAsStartsWithFindsThem() {
    QFETCH(QStringList, texts);
    QFETCH(QStringList, prefixes);
    // The texts read from a file, in Windows-1251, and the same put in as
    // strings, one of each in turn.
    QByteArray entries(100 * texts.size(), '\0');
    // Text i gets the 100 bytes from 100 * i on. The check stops the test if a text cannot be
    // written in the code page.
    for (qsizetype i = 0; i < texts.size(); ++i)
        QVERIFY(Cp1251::encodeInto(texts.at(i), entries.data() + 100 * i));
    TextList read;
    read.appendEntries(entries.constData(), texts.size(), 100);
    TextList mixed;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        TextList one;
        if (i % 2)
            one.append(texts.at(i));
        else
            one.appendEntries(entries.constData() + 100 * i, 1, 100);
        mixed.append(one);
    }
    QByteArrayView bytes;
    // Entry 0 came in as bytes and entry 1 as a string, and append has to keep them so. Otherwise
    // the mixed list would not test both kinds side by side. This needs at least two texts in a
    // row of data.
    QVERIFY(mixed.bytes(0, bytes) && !mixed.bytes(1, bytes));
    for (const QString &prefix : prefixes) {
        QStringList expected;
        for (const QString &t : texts)
            if (t.startsWith(prefix, Qt::CaseInsensitive)) expected << t;
        const QString name =
            QStringLiteral("prefix U+%1")
                .arg(prefix.isEmpty() ? 0 : prefix.at(0).unicode(), 4, 16, QLatin1Char('0'));
        QVERIFY2(read.startingWith(prefix).toStringList() == expected, qPrintable(name));
        QVERIFY2(mixed.startingWith(prefix).toStringList() == expected, qPrintable(name));
    }
}

void TestValueHistory::orderCheckOfLongListsAgreesWithTheComparison_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("caseSensitive");
    QTest::newRow("Russian, case ignored") << "ru_RU" << false;
    QTest::newRow("English, case ignored") << "en_US" << false;
    // "aa" is one letter after z in Danish, "ch" one after h in Czech.
    QTest::newRow("Danish") << "da_DK" << false;
    QTest::newRow("Czech") << "cs_CZ" << false;
    QTest::newRow("Russian, case counts") << "ru_RU" << true;
}

void TestValueHistory::orderCheckOfLongListsAgreesWithTheComparison() {
    QFETCH(QString, locale);
    QFETCH(bool, caseSensitive);
    QCollator collator{QLocale(locale)};
    collator.setCaseSensitivity(caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
    // Has to be strict, giving false for equal texts, as std::stable_sort requires; isSorted gets
    // the same comparison.
    const auto less = [&](const QString &a, const QString &b) {
        return collator.compare(a, b) < 0;
    };
    // Long enough for the check to use its table; letters that make pairs in
    // some languages, both cases, ё, blanks and signs.
    QRandomGenerator random(1987);
    const QString letters = QStringLiteral("aAhHcCzZ09ееЕёЁжЖ -—.№");
    QStringList texts;
    for (int i = 0; i < 20000; ++i) {
        QString w;
        for (int k = 0, n = random.bounded(0, 6); k < n; ++k)
            w += letters.at(random.bounded(int(letters.size())));
        texts << w;
    }
    std::stable_sort(texts.begin(), texts.end(), less);
    // Makes ru_RU0 and ru_RU1 for the two Russian rows, whose comparisons differ, so they do not
    // share a key.
    const QString key = locale + QString::number(caseSensitive);
    // The texts as strings, and as the Windows-1251 entries of a file, whose
    // bytes the check compares without making strings.
    const auto asRead = [](const QStringList &list) {
        QByteArray entries(100 * list.size(), '\0');
        for (qsizetype i = 0; i < list.size(); ++i)
            Cp1251::encodeInto(list.at(i), entries.data() + 100 * i);
        TextList read;
        read.appendEntries(entries.constData(), list.size(), 100);
        return read;
    };
    QVERIFY(HistoryOrder::isSorted(texts, less, key));
    QVERIFY(HistoryOrder::isSorted(asRead(texts), less, key));
    // Any two neighbours out of order are seen, whatever the comparison makes of them.
    for (int i = 0; i < 50; ++i) {
        QStringList swapped = texts;
        // Runs from 1 to 19999, so at - 1 is valid too.
        const int at = random.bounded(1, int(texts.size()));
        swapped.swapItemsAt(at - 1, at);
        // The list was sorted, so two neighbours are either equal or strictly rising. Exchanging
        // equal ones, such as ж and Ж with case ignored, leaves the list in order; exchanging
        // rising ones breaks it.
        const bool inOrder = !less(texts[at - 1], texts[at]);
        QCOMPARE(HistoryOrder::isSorted(swapped, less, key), inOrder);
        QCOMPARE(HistoryOrder::isSorted(asRead(swapped), less, key), inOrder);
    }
}

TALMERA_TEST_MAIN(TestValueHistory)
#include "test_valuehistory.moc"
