// docs/bad-input.md names, for each kind of bad input or fault, the test that shows what the
// user sees and what is kept. This keeps the table honest: every test it names exists, and
// every fault-injection test appears in it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QString>

namespace {

const QString SourceRoot = QStringLiteral(STEPLOOM_TEST_DATA "/../..");

QString ReadText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// Every "TEST(Suite, Name)" (and _F, _P) of the core tests, as "Suite.Name".
QSet<QString> CoreTests() {
    QSet<QString> names;
    const QRegularExpression test(QStringLiteral(R"(\bTEST(?:_F|_P)?\(\s*(\w+)\s*,\s*(\w+)\s*\))"));
    const QDir dir(SourceRoot + QStringLiteral("/tests/core"));
    for (const QString& file : dir.entryList({QStringLiteral("*.cpp")}, QDir::Files)) {
        const QString text = ReadText(dir.filePath(file));
        for (auto it = test.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            names.insert(m.captured(1) + QLatin1Char('.') + m.captured(2));
        }
    }
    return names;
}

// True when tests/gui/<file>.cpp declares the test slot `slot`.
bool WindowTestExists(const QString& file, const QString& slot) {
    const QString text = ReadText(SourceRoot + QStringLiteral("/tests/gui/") + file +
                                  QStringLiteral(".cpp"));
    return text.contains(QRegularExpression(QStringLiteral(R"(\bvoid\s+)") +
                                            QRegularExpression::escape(slot) +
                                            QStringLiteral(R"(\s*\(\s*\))")));
}

} // namespace

TEST(BadInputDoc, EveryTestItNamesExistsAndEveryFaultTestIsNamed) {
    const QString doc = ReadText(SourceRoot + QStringLiteral("/docs/bad-input.md"));
    ASSERT_FALSE(doc.isEmpty()) << "docs/bad-input.md could not be read";
    const QSet<QString> core = CoreTests();
    ASSERT_TRUE(
        core.contains(QStringLiteral("BadInputDoc.EveryTestItNamesExistsAndEveryFaultTestIsNamed")));

    // The intro's "Suite.Name" and "File::slot" only say how names are written.
    const QRegularExpression coreName(QStringLiteral(R"(`([A-Z]\w*)\.(\w+)`)"));
    const QRegularExpression windowName(QStringLiteral(R"(`([A-Z]\w*)::(\w+)`)"));
    QSet<QString> named;
    int checked = 0;
    for (auto it = coreName.globalMatch(doc); it.hasNext();) {
        const QString name = it.next().captured(0).mid(1).chopped(1);
        if (name == QStringLiteral("Suite.Name")) continue;
        named.insert(name);
        ++checked;
        EXPECT_TRUE(core.contains(name)) << "docs/bad-input.md names a missing test: "
                                         << name.toStdString();
    }
    for (auto it = windowName.globalMatch(doc); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(1) == QStringLiteral("File")) continue;
        ++checked;
        EXPECT_TRUE(WindowTestExists(m.captured(1), m.captured(2)))
            << "docs/bad-input.md names a missing window test: "
            << m.captured(0).toStdString();
    }
    EXPECT_GT(checked, 40);

    for (const QString& name : core) {
        if (!name.startsWith(QStringLiteral("FaultInjection."))) continue;
        EXPECT_TRUE(named.contains(name))
            << "a fault-injection test is missing from docs/bad-input.md: " << name.toStdString();
    }
}
