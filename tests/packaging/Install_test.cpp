// cmake --install into a temporary root, as the package installs: the tree, the links, the
// desktop entry and icons, the manual pages, the copyright file and the changelog; then the
// installed programs started through links, which must read telvosetup.ini beside the real
// program file and keep the error report's caption.
#include "PracticeFixture.h"
#include "startup/IniFile.h"
#include "ui/DateField.h"
#include "ui/Glyphs.h"
#include "ui/qelUpdater.h"
#include "ui/ResultsModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

#include <signal.h>
#include <sys/stat.h>

using namespace bresolan;

namespace {

// The application gets the name the program was started by, as the window program's main
// gives it, so that the child below sees what the window program sees.
class QtApplication : public testing::Environment
{
public:
    // The first NUL-ended word of /proc/self/cmdline is argv[0], the name or path the program was
    // started by. If the file cannot be read, "Bresolan" is used instead.
    void SetUp() override
    {
        static QByteArray name = [] {
            QFile commandLine(QStringLiteral("/proc/self/cmdline"));
            const QByteArray words = commandLine.open(QIODevice::ReadOnly) ? commandLine.readAll() : QByteArray();
            return words.isEmpty() ? QByteArray("Bresolan") : QByteArray(words.constData());
        }();
        // Kept static because QApplication holds on to argc and argv, so both must outlive it.
        static int argc = 1;
        static char *argv[] = {name.data(), nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QApplication> m_app;
};
// Registered during static initialisation, so the application exists before any test runs and is
// destroyed after the last one.
testing::Environment *const qtApplication = testing::AddGlobalTestEnvironment(new QtApplication);

const QString kPrefix = QStringLiteral("/opt/bresolan");

struct ProcessRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Waits up to 180 s. A crash or other abnormal exit is reported as -1, so it can never pass as
// exit code 0. Output is read only after the wait.
ProcessRun run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.waitForFinished(180000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// Starts from this process's environment and adds or overrides only the given pairs.
QProcessEnvironment environmentWith(std::initializer_list<std::pair<QString, QString>> values)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto &[name, value] : values)
        environment.insert(name, value);
    return environment;
}

// The build installed under `root` as DESTDIR, with the package's prefix.
ProcessRun install(const QString &root)
{
    // DESTDIR puts every installed file under root + kPrefix, while the installed links still name
    // the bare prefix.
    return run(QStringLiteral(BRESOLAN_CMAKE),
               {"--install", BRESOLAN_BUILD_DIR, "--prefix", kPrefix},
               environmentWith({{"DESTDIR", root}}));
}

QString readText(const QString &path)
{
    QFile file(path);
    // Uses EXPECT rather than ASSERT because the function returns a value; a missing file yields
    // empty text and the test goes on.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(file.readAll());
}

void writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    // A failed ASSERT here returns only from this helper, so the calling test keeps running after
    // the failure is recorded.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(text);
}

QString linkTarget(const QString &path)
{
    std::error_code error;
    // The error_code form gives an empty string for a missing path or a non-link instead of
    // throwing.
    return QString::fromStdString(std::filesystem::read_symlink(path.toStdString(), error).string());
}

void makeLink(const QString &target, const QString &link)
{
    std::error_code error;
    std::filesystem::create_symlink(target.toStdString(), link.toStdString(), error);
    ASSERT_FALSE(error) << error.message();
}

// One [IB] section with CRLF line ends, so the result for "a/" is "[IB]\r\nNetPathMed=a/\r\n".
QByteArray iniFor(const QString &netPathMed)
{
    return "[IB]\r\nNetPathMed=" + netPathMed.toUtf8() + "\r\n";
}

TEST(Install, TreeHoldsProgramsExampleEntryIconsAndManualPage)
{
    QTemporaryDir root;
    const ProcessRun installed = install(root.path());
    ASSERT_EQ(installed.exitCode, 0) << installed.out.toStdString() << installed.err.toStdString();
    const QString bin = root.path() + kPrefix + "/bin/";
    const QString system = root.path() + "/usr/";

    for (const QString program : {"Bresolan", "bresolan-report"})
        EXPECT_TRUE(QFileInfo(bin + program).isExecutable()) << program.toStdString();
    // The links point at the absolute prefix path without the temporary root, as they would on the
    // installed system.
    EXPECT_EQ(linkTarget(system + "bin/bresolan"), kPrefix + "/bin/Bresolan");
    EXPECT_EQ(linkTarget(system + "bin/bresolan-report"), kPrefix + "/bin/bresolan-report");

    // The example reads as the README's configuration; the real file is the user's, never ours.
    EXPECT_EQ(readProfileString(bin + "telvosetup.ini.example", "IB", "NetPathMed"), "dbserver:c:\\gdbmed\\");
    EXPECT_FALSE(QFile::exists(bin + "telvosetup.ini"));

    QMap<QString, QString> entry;
    const QStringList lines = readText(system + "share/applications/bresolan.desktop").split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), "[Desktop Entry]");
    // section splits only at the first "=", so a value that itself holds "=" stays whole.
    for (const QString &line : lines.mid(1))
        entry.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
    EXPECT_EQ(entry.value("Type"), "Application");
    EXPECT_EQ(entry.value("Name"), "Bresolan");
    EXPECT_FALSE(entry.value("Comment").isEmpty());
    EXPECT_EQ(entry.value("Exec"), kPrefix + "/bin/Bresolan");
    EXPECT_EQ(entry.value("Categories"), "Office;MedicalSoftware;");
    EXPECT_EQ(entry.value("Icon"), "bresolan");
    EXPECT_EQ(entry.value("Keywords"), "Medicaid;visits;providers;share;");

    // Every icon file is the window's own icon drawing at that size; at the sizes the window
    // uses, the very pixels of the window's icon.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const QImage file(system + QStringLiteral("share/icons/hicolor/%1x%1/apps/bresolan.png").arg(size));
        ASSERT_EQ(file.size(), QSize(size, size));
        EXPECT_EQ(file.convertToFormat(QImage::Format_ARGB32),
                  Glyphs::windowImage(size).convertToFormat(QImage::Format_ARGB32));
        if (size == 16 || size == 24 || size == 32) {
            EXPECT_EQ(file.convertToFormat(QImage::Format_ARGB32),
                      Glyphs::window().pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32));
        }
    }

    // man finds the pages where the system keeps its pages.
    for (const QString page : {"bresolan", "bresolan-report"}) {
        // MANPATH restricts man to the installed tree, so pages installed on the machine cannot
        // answer instead.
        const ProcessRun where = run("man", {"-w", page}, environmentWith({{"MANPATH", system + "share/man"}}));
        EXPECT_EQ(where.out.trimmed(), system + "share/man/man1/" + page + ".1.gz") << where.err.toStdString();
    }
    for (const QString document : {"copyright", "changelog.gz"})
        EXPECT_TRUE(QFileInfo(system + "share/doc/bresolan/" + document).isFile()) << document.toStdString();

    // Installing again keeps the user's configuration.
    writeText(bin + "telvosetup.ini", iniFor("server:/the/users/"));
    // Reinstalling over the same root must overwrite only the files the build installs.
    ASSERT_EQ(install(root.path()).exitCode, 0);
    EXPECT_EQ(readText(bin + "telvosetup.ini"), iniFor("server:/the/users/"));
    EXPECT_TRUE(QFile::exists(bin + "telvosetup.ini.example"));
}

// Two providers, 12 and 13, with one transaction each on 2 November 2010 under carrier "M", so the
// report and the window each expect two rows.
PracticeData twoProviders()
{
    PracticeData data;
    data.providers = {{12, QStringLiteral("Provider A, MD"), 1}, {13, QStringLiteral("Provider B, MD"), 1}};
    data.carriers = {{QStringLiteral("M"), QStringLiteral("MC")}};
    for (int provider : {12, 13})
        data.transactions.push_back({QStringLiteral("99213"), QDateTime(QDate(2010, 11, 2), QTime(0, 0)), provider,
                                     provider, std::optional<QString>(QStringLiteral("M")), {}});
    return data;
}

// A folder the server's user can reach, holding a practice database named medical.gdb.
struct PracticeFolder
{
    // The folder is opened to everyone so the database server, running as another user, can create
    // and open medical.gdb inside it.
    PracticeFolder() : dir(fixtureFolder() + QStringLiteral("/install-XXXXXX"))
    {
        ::chmod(dir.path().toLocal8Bit().constData(), 0777);
        practice = std::make_unique<PracticeFixture>(PracticeFixture::ExactFile{dir.filePath("medical.gdb")},
                                                     twoProviders());
    }
    QString netPathMed() const { return QStringLiteral("127.0.0.1:") + dir.path() + u'/'; }

    // dir is declared before practice, so the folder exists before the database is made and is
    // removed only after the fixture is destroyed.
    QTemporaryDir dir;
    std::unique_ptr<PracticeFixture> practice;
};

TEST(Install, ReportThroughALinkReadsTheConfigurationBesideTheRealFile)
{
    PracticeFolder practice;
    QTemporaryDir root, links;
    ASSERT_EQ(install(root.path()).exitCode, 0);
    const QString bin = root.path() + kPrefix + "/bin/";
    makeLink(bin + "bresolan-report", links.filePath("bresolan-report"));
    // Beside the link, a configuration that must not be read.
    writeText(links.filePath("telvosetup.ini"), iniFor("127.0.0.1:/nowhere/"));
    const QProcessEnvironment c = environmentWith({{"LC_ALL", "C.UTF-8"}});

    // Before any ini sits beside the real program, the report exits with code 2 and names the path
    // beside the real file, not the ini beside the link.
    const ProcessRun missing = run(links.filePath("bresolan-report"), {"--tsv"}, c);
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.err.startsWith("Error opening database.\nCannot find NetPathMed in file " + bin +
                                       "telvosetup.ini"))
        << missing.err.toStdString();

    writeText(bin + "telvosetup.ini", iniFor(practice.netPathMed()));
    const ProcessRun read = run(links.filePath("bresolan-report"), {"--tsv"}, c);
    ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
    // Provider 12's row alone; provider 13 has a matching row.
    EXPECT_TRUE(read.out.contains("12\tProvider A, MD\t1\t1\t100.0%\t1\t1\t100.0%\n")) << read.out.toStdString();
    // The last line has its first two columns empty and sums the two providers' counts, so 1 + 1
    // gives 2.
    EXPECT_TRUE(read.out.endsWith("\t\t2\t2\t100.0%\t2\t2\t100.0%\n")) << read.out.toStdString();
}

// Attachments of one process to the practice database, as the server counts them.
int attachmentsOf(const PracticeFolder &practice, qint64 pid)
{
    // Asks the server how many attachments come from the window's process id; an empty answer
    // gives -1, which never equals 1.
    const QStringList lines =
        isqlQuery(QStringLiteral("127.0.0.1:") + practice.dir.filePath("medical.gdb"),
                  QStringLiteral("select count(*) from mon$attachments where mon$remote_pid = %1").arg(pid));
    return lines.isEmpty() ? -1 : lines.first().trimmed().toInt();
}

TEST(Install, WindowThroughALinkReadsTheConfigurationBesideTheRealFile)
{
    PracticeFolder practice;
    QTemporaryDir root, links;
    ASSERT_EQ(install(root.path()).exitCode, 0);
    const QString bin = root.path() + kPrefix + "/bin/";
    makeLink(bin + "Bresolan", links.filePath("bresolan"));
    writeText(links.filePath("telvosetup.ini"), iniFor("127.0.0.1:/nowhere/"));
    writeText(bin + "telvosetup.ini", iniFor(practice.netPathMed()));

    QProcess window;
    window.setProcessEnvironment(environmentWith({{"QT_QPA_PLATFORM", "offscreen"}}));
    window.start(links.filePath("bresolan"), {});
    ASSERT_TRUE(window.waitForStarted());
    bool attached = false;
    // Polls up to 300 times, waiting 100 ms each round, and stops early once the window has
    // attached or has exited.
    for (int i = 0; i < 300 && !attached; ++i) {
        attached = attachmentsOf(practice, window.processId()) == 1;
        if (!attached && window.waitForFinished(100))
            break; // it ended by itself
    }
    ::kill(static_cast<pid_t>(window.processId()), SIGTERM);
    EXPECT_TRUE(window.waitForFinished(10000));
    EXPECT_TRUE(attached) << "the window started as bresolan never attached to the database its "
                             "telvosetup.ini names";
}

// The error report's caption comes from the program file, not from the name it was started
// by. This test program plays the window program: copied as Bresolan, started through a link
// named bresolan, it shows the real window with its real message boxes (the child below) and
// prints what they said.
TEST(Install, WindowErrorReportThroughALinkIsCaptionedBresolan)
{
    PracticeFolder practice;
    QTemporaryDir real, links;
    const QString program = real.filePath("Bresolan");
    // A copy of this test program is renamed Bresolan, so the caption can only come from the
    // program file's name, never from the link's name.
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), program));
    makeLink(program, links.filePath("bresolan"));
    writeText(real.filePath("telvosetup.ini"), iniFor(practice.netPathMed()));
    writeText(links.filePath("telvosetup.ini"), iniFor("127.0.0.1:/nowhere/"));

    // The filter runs only the child test, and BRESOLAN_INSTALL_CHILD lets that test run instead
    // of skipping.
    const ProcessRun child = run(links.filePath("bresolan"), {"--gtest_filter=Install.ChildWindowThroughALink"},
                          environmentWith({{"BRESOLAN_INSTALL_CHILD", "1"},
                                           {"QT_QPA_PLATFORM", "offscreen"},
                                           {"LC_ALL", "C.UTF-8"}}));
    EXPECT_EQ(child.exitCode, 0) << child.out.toStdString() << child.err.toStdString();
    EXPECT_TRUE(child.out.contains("rows: 2\n")) << child.out.toStdString();
    EXPECT_TRUE(child.out.contains("dialog: Bresolan | '31/31/2010' is not a valid date and time.\n"))
        << child.out.toStdString();
    // Exactly one box: the invalid date, with no other error report before or after it.
    EXPECT_EQ(child.out.count("dialog: "), 1) << child.out.toStdString();
}

TEST(Install, ChildWindowThroughALink)
{
    // Without the variable, a normal suite run skips this test.
    if (!qEnvironmentVariableIsSet("BRESOLAN_INSTALL_CHILD"))
        GTEST_SKIP() << "the window program's stand-in, run by WindowErrorReportThroughALinkIsCaptionedBresolan";
    int dialogs = 0;
    QTimer closer;
    // Every 20 ms, any modal message box is printed as its title and text, counted and closed with
    // Ok, so the window never blocks waiting for a click.
    QObject::connect(&closer, &QTimer::timeout, [&dialogs] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            std::printf("dialog: %s | %s\n", qPrintable(box->windowTitle()), qPrintable(box->text()));
            ++dialogs;
            box->done(QMessageBox::Ok);
        }
    });
    closer.start(20);
    // Pumps events for at most 30 s, so a condition that never holds ends the wait instead of
    // hanging.
    const auto waitFor = [](const std::function<bool()> &done) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    };

    TfrmDatabaseUpdate window; // its own folder, its own message boxes
    window.show();
    window.FormActivate();
    // The two rows come from the two providers in twoProviders.
    waitFor([&] { return window.dsAT->rowCount() == 2; });
    std::printf("rows: %d\n", window.dsAT->rowCount());
    // Month 31 cannot parse, so the refresh must raise the date error box that the parent test
    // checks.
    window.edtStartDate->setText(QStringLiteral("31/31/2010"));
    window.btnRefreshClick();
    waitFor([&] { return dialogs > 0; });
    // stdout is a pipe here, so it is block-buffered; flushing hands both lines to the parent
    // before the test ends.
    std::fflush(stdout);
}

} // namespace
