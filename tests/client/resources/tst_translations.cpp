// Every text the client's code passes through Qt's translation must have a
// finished translation in each built-in language, and the compiled files
// must be the ones the program loads. lupdate reads the code the same way
// it would for a translator, but into copies, so the sources stay as they are.
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>

// Outside any namespace: the resource functions are global symbols.
static void register_language_resources()
{
    Q_INIT_RESOURCE(client_language);
}

namespace {

struct language_row
{
    const char *file;  // without suffix
    bool source_texts; // the language the texts are written in: holds none
};

void PrintTo(const language_row &row, std::ostream *os)
{
    *os << row.file;
}

const language_row kLanguages[] = {
    {"language_Simple_zh", true},       {"language_English", false},
    {"language_Traditional_zh", false}, {"language_Turkish", false},
    {"language_Russian", false},        {"language_Japanese", false},
    {"language_French", false},         {"Language_Portuguese_BR", false},
    {"Language_Spanish", false},        {"language_Vietnamese", false},
    {"language_Arabic", false},         {"language_Persian", false},
    {"language_Iranian", false},        {"language_Korean", false},
    {"language_Turkmen", false},        {"language_Hebrew", false},
    {"language_Ukrainian", false},      {"language_Czech", false},
};

QString source_dir()
{
    return qEnvironmentVariable("LUMI_SOURCE_DIR");
}

QString language_dir()
{
    return source_dir() + "/src/client/resources/language";
}

// "context: source" of every current message without a finished
// translation; texts no longer in the code do not count.
QStringList unfinished_messages(const QString &ts_path, QString *error)
{
    QFile file(ts_path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = "cannot read " + ts_path;
        return {};
    }
    QStringList unfinished;
    QXmlStreamReader xml(&file);
    QString context, source;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringRef name = xml.name();
        if (name == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (name == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (name == QLatin1String("translation")) {
            const QString type = xml.attributes().value("type").toString();
            const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            if (type == "vanished" || type == "obsolete")
                continue;
            if (type == "unfinished" || text.trimmed().isEmpty())
                unfinished << context + ": " + source;
        }
    }
    if (xml.hasError())
        *error = ts_path + ": " + xml.errorString();
    return unfinished;
}

// Runs lupdate over code_dir into copies of the language files and returns,
// per file, the messages still to translate.
struct scan_result
{
    bool ok = false;
    QString error;
    QMap<QString, QStringList> unfinished;
    // Classes whose tr() would look up their base class's context at run
    // time, so their texts never find the translations lupdate files them
    // under.
    QStringList without_qobject;
};

scan_result scan(const QString &code_dir)
{
    scan_result r;
    QTemporaryDir copies;
    if (!copies.isValid()) {
        r.error = "no temporary folder";
        return r;
    }
    QStringList ts_files;
    for (const language_row &row : kLanguages) {
        const QString copy = copies.filePath(QString(row.file) + ".ts");
        if (!QFile::copy(language_dir() + "/" + row.file + ".ts", copy)) {
            r.error = QString("no language file ") + row.file + ".ts";
            return r;
        }
        QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        ts_files << copy;
    }
    const test_support::run_result run = test_support::run(
        LUMI_LUPDATE, QStringList{"-silent", "-locations", "none", code_dir, "-ts"} + ts_files,
        60000);
    if (!run.finished || run.exit_code != 0) {
        r.error = "lupdate failed: " + QString::fromLocal8Bit(run.err);
        return r;
    }
    for (const QString &line : QString::fromLocal8Bit(run.err).split('\n')) {
        if (line.contains("lacks Q_OBJECT macro"))
            r.without_qobject << line.trimmed();
    }
    for (const language_row &row : kLanguages) {
        QString error;
        r.unfinished[row.file] =
            unfinished_messages(copies.filePath(QString(row.file) + ".ts"), &error);
        if (!error.isEmpty()) {
            r.error = error;
            return r;
        }
    }
    r.ok = true;
    return r;
}

class LanguageFile : public ::testing::TestWithParam<language_row>
{
protected:
    static void SetUpTestSuite()
    {
        register_language_resources();
        client_scan = new scan_result(scan(source_dir() + "/src/client"));
    }
    static void TearDownTestSuite()
    {
        delete client_scan;
        client_scan = nullptr;
    }
    static scan_result *client_scan;
};

scan_result *LanguageFile::client_scan = nullptr;

TEST_P(LanguageFile, TranslatesEveryTextOfTheClient)
{
    const language_row &row = GetParam();
    ASSERT_TRUE(client_scan->ok) << client_scan->error.toStdString();
    if (row.source_texts)
        return; // the code's own texts need no translation
    const QStringList missing = client_scan->unfinished.value(row.file);
    EXPECT_TRUE(missing.isEmpty()) << row.file << ".ts has no finished translation of:\n  "
                                   << missing.join("\n  ").toStdString();
}

TEST_P(LanguageFile, CompiledFileIsBuiltInAndTranslatesCapture)
{
    const language_row &row = GetParam();
    QTranslator translator;
    ASSERT_TRUE(translator.load(QString(":/language/") + row.file + ".qm"));
    const QString capture = translator.translate("WndToolBar", "抓图");
    if (row.source_texts) {
        EXPECT_TRUE(translator.isEmpty());
    } else {
        EXPECT_FALSE(capture.isEmpty());
        EXPECT_NE(capture, QString("抓图"));
    }
}

INSTANTIATE_TEST_SUITE_P(BuiltIn, LanguageFile, ::testing::ValuesIn(kLanguages),
                         [](const ::testing::TestParamInfo<language_row> &info) {
                             return std::string(info.param.file);
                         });

TEST(ClientTexts, AreTranslatedOnlyInClassesOfTheirOwnContext)
{
    const scan_result r = scan(source_dir() + "/src/client");
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(r.without_qobject.isEmpty()) << r.without_qobject.join("\n").toStdString();
}

// The check itself: a text that the files lack is reported under its
// context, a text they hold is not, in every translated language; a class
// that translates without Q_OBJECT is named.
TEST(TranslationCheck, ReportsUntranslatedTextsAndClassesWithoutQObject)
{
    QTemporaryDir code;
    ASSERT_TRUE(code.isValid());
    QFile probe(code.filePath("probe.cpp"));
    ASSERT_TRUE(probe.open(QIODevice::WriteOnly));
    probe.write("#include <QCoreApplication>\n"
                "void probe()\n"
                "{\n"
                "    QCoreApplication::translate(\"WndToolBar\", \"抓图\");\n"
                "    QCoreApplication::translate(\"WndToolBar\", \"尚无译文\");\n"
                "    QCoreApplication::translate(\"NoSuchClass\", \"抓图\");\n"
                "}\n"
                "class Plain : public QObject\n"
                "{\n"
                "    void f() { tr(\"抓图\"); }\n"
                "};\n");
    probe.close();
    const scan_result r = scan(code.path());
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const QStringList expected{"WndToolBar: 尚无译文", "NoSuchClass: 抓图", "Plain: 抓图"};
    for (const language_row &row : kLanguages) {
        if (row.source_texts)
            continue;
        QStringList found = r.unfinished.value(row.file);
        found.sort();
        QStringList want = expected;
        want.sort();
        EXPECT_EQ(found, want) << row.file;
    }
    ASSERT_EQ(r.without_qobject.size(), 1);
    EXPECT_TRUE(r.without_qobject[0].contains("Plain")) << r.without_qobject[0].toStdString();
}

} // namespace
