// The window's module factory, its relayout events and the application's
// built-in resources.
#include <client/app/Application.h>
#include <client/app/MainWidget.h>
#include <client/common/PluginModule.h>
#include <client/common/module_command.h>
#include <client/common/module_factory.h>

#include <QCoreApplication>
#include <QFile>
#include <QTranslator>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A module that answers with its own identity and counts its objects.
class probe_widget : public QWidget, public PluginModule
{
public:
    explicit probe_widget(int type) : m_type(type) { ++alive; }
    ~probe_widget() override { --alive; }
    QJsonObject handleRequest(const QJsonObject &request) override
    {
        QJsonObject reply = request;
        reply["Result"] = 0;
        // The object's address travels in the reply so that tests can tell by JSON alone whether
        // two requests reached the same object. A double holds whole numbers up to 2^53 exactly,
        // enough for usual user-space addresses.
        reply["Data"] = QJsonObject{{"Type", m_type}, {"Object", qint64(quintptr(this))}};
        return reply;
    }
    static int alive;

private:
    int m_type;
};
int probe_widget::alive = 0;

// A module that is no widget; its empty reply is what the export test expects back.
class probe_module : public PluginModule
{
public:
    probe_module() { ++alive; }
    ~probe_module() override { --alive; }
    QJsonObject handleRequest(const QJsonObject &) override { return {}; }
    static int alive;
};
int probe_module::alive = 0;

// Hands out one object through two base classes: the widget for the page and the module for the
// requests. The two pointers may differ in value, so neither can be cast blindly to the other.
PluginModule *make_widget(int type, QWidget **widget)
{
    auto *w = new probe_widget(type);
    *widget = w;
    return w;
}

// Leaves the widget pointer alone, which marks a module without a page.
PluginModule *make_module(int, QWidget **)
{
    return new probe_module;
}

// The table takes the addresses of these rows, so they live at namespace scope and outlast each
// test. Types 1 and 16 share one maker and differ only in the number passed to it.
const module_descriptor kLive{MODULE_LIVE, &make_widget};
const module_descriptor kPlayback{1, &make_widget};
const module_descriptor kPlayback16{16, &make_widget};
const module_descriptor kMd{MODULE_MD, &make_widget};
const module_descriptor kBackup{MODULE_BACKUP, &make_module};

class Factory : public ::testing::Test
{
protected:
    void SetUp() override
    {
        module_factory::set_table({&kLive, &kPlayback, &kPlayback16, &kMd, &kBackup});
        window = new MainWidget;
    }
    void TearDown() override
    {
        // The window goes before the table is emptied. A test that deleted the window itself has
        // set the pointer to null, which makes this delete harmless.
        delete window;
        module_factory::set_table({});
    }
    // Gives 0 when the reply has no such object, as with an empty reply.
    qint64 object_of(const QJsonObject &reply)
    {
        return reply.value("Data").toObject().value("Object").toVariant().toLongLong();
    }
    QJsonObject send(int module)
    {
        return window->dispatch(QJsonObject{{"Command", CMD_START}, {"Module", module}});
    }
    MainWidget *window = nullptr;
};

} // namespace

TEST_F(Factory, ModulesAreMadeOnFirstUseAndShownAsPages)
{
    EXPECT_EQ(MainWidget::instance(), window);
    const qint64 live = object_of(send(MODULE_LIVE));
    EXPECT_EQ(window->currentWidget(), window->widget(0));
    const qint64 md = object_of(send(MODULE_MD));
    EXPECT_NE(live, md);
    EXPECT_EQ(window->count(), 2);
    EXPECT_EQ(window->currentIndex(), 1);
    // The same address as before: a second request reuses the module and only brings its page back
    // to the front.
    EXPECT_EQ(object_of(send(MODULE_LIVE)), live);
    EXPECT_EQ(window->currentIndex(), 0);
    EXPECT_EQ(window->count(), 2);
}

// Modules are kept by type and not by maker function, so 1 and 16 must not share an object.
TEST_F(Factory, TwoPlaybackTypesAreTwoObjects)
{
    const QJsonObject one = send(1);
    const QJsonObject sixteen = send(16);
    EXPECT_NE(object_of(one), object_of(sixteen));
    EXPECT_EQ(one.value("Data").toObject().value("Type").toInt(), 1);
    EXPECT_EQ(sixteen.value("Data").toObject().value("Type").toInt(), 16);
}

TEST_F(Factory, ExportModuleLeavesThePageAndIsDestroyedWithTheWindow)
{
    send(MODULE_MD);
    EXPECT_TRUE(send(MODULE_BACKUP).isEmpty());
    EXPECT_EQ(window->count(), 1);
    // The page shown before the export request is still the current one.
    EXPECT_EQ(window->currentIndex(), 0);
    EXPECT_EQ(probe_module::alive, 1);
    EXPECT_EQ(probe_widget::alive, 1);
    // Deleted here so that the counters can be read afterwards; both kinds of module must go with
    // the window, with or without a page.
    delete window;
    window = nullptr;
    EXPECT_EQ(probe_module::alive, 0);
    EXPECT_EQ(probe_widget::alive, 0);
}

TEST_F(Factory, TypeWithoutRowGetsAnEmptyReply)
{
    // A request without a "Module" value, then one for a type that has no row: both get an empty
    // reply and make no page.
    EXPECT_TRUE(window->dispatch(QJsonObject{{"Command", 100}}).isEmpty());
    EXPECT_TRUE(send(MODULE_OSD).isEmpty());
    EXPECT_EQ(window->count(), 0);
    EXPECT_EQ(window->module(MODULE_OSD), nullptr);
}

namespace {

class relayout_counter : public QWidget
{
public:
    using QWidget::QWidget;
    int count = 0;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == RELAYOUT_EVENT)
            ++count;
        // Passed on after counting, so the widget still handles its other events as usual.
        return QWidget::event(e);
    }
};

} // namespace

// The tree mixes widgets with a plain QObject, which must not upset the walk. The events are
// posted, so nothing is counted until processEvents() delivers them.
TEST(Relayout, ReachesEveryWidgetOfTheTreeOnce)
{
    relayout_counter root;
    auto *child = new relayout_counter(&root);
    auto *plain = new QObject(child);
    auto *grandchild = new relayout_counter(child);
    (void)plain;
    new relayout_counter(new QWidget(grandchild)); // below a widget of another class
    postRelayoutEvent(&root);
    QCoreApplication::processEvents();
    EXPECT_EQ(root.count, 1);
    EXPECT_EQ(child->count, 1);
    EXPECT_EQ(grandchild->count, 1);
    // A null root must be accepted; the call only has to return.
    postRelayoutEvent(nullptr);
}

TEST(Resources, EighteenLanguageFilesAreBuiltInItalianIsNot)
{
    // Registers the resources by hand, because those linked in from a static library are not
    // registered by themselves.
    Q_INIT_RESOURCE(client_language);
    int loaded = 0;
    // Indexes 0 to 18 are 19 languages; without number 6, 18 files load. Index 6 still has a file
    // name, while 19 and -1 are out of range and give an empty one.
    for (int i = 0; i <= 18; ++i) {
        QTranslator t;
        const bool ok = t.load(":/language/" + Application::languageFile(i));
        EXPECT_EQ(ok, i != 6) << Application::languageFile(i).toStdString();
        loaded += ok;
    }
    EXPECT_EQ(loaded, 18);
    EXPECT_TRUE(Application::languageFile(19).isEmpty());
    EXPECT_TRUE(Application::languageFile(-1).isEmpty());
}

TEST(Resources, LanguageInstallChangesTheTextsAndLaterLoginsWin)
{
    Q_INIT_RESOURCE(client_language);
    Application::loadLanguage(1);
    // The Chinese literal is the source text and so the lookup key in the "MainWidget" context;
    // without a translator it would come back unchanged.
    EXPECT_EQ(QCoreApplication::translate("MainWidget", "视频"), "Video");
    Application::loadLanguage(7);
    EXPECT_EQ(QCoreApplication::translate("MainWidget", "视频"), QString::fromUtf8("Vidéo"));
    Application::loadLanguage(19); // refused, French stays
    Application::loadLanguage(6);  // not built in, French stays
    EXPECT_EQ(QCoreApplication::translate("MainWidget", "视频"), QString::fromUtf8("Vidéo"));
}

TEST(Resources, StyleSheetIsBuiltIn)
{
    Q_INIT_RESOURCE(client_resources);
    EXPECT_TRUE(readTextFile(":/stylesheet.qss").contains("#MainWidget"));
    EXPECT_TRUE(QFile::exists(":/images/close.png"));
    // A missing file reads as empty text, so callers get no separate sign of the failure.
    EXPECT_TRUE(readTextFile("/no/such/file.qss").isEmpty());
}
