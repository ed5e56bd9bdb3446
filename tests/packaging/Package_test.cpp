// The Debian package as a system administrator meets it: built by cpack from this build, read
// by lintian, installed, upgraded by a newer build and purged by dpkg in a scratch root (its own
// package database, so the machine's own packages are never touched), and its manual pages read
// by man.
#include "startup/StartupSequence.h"
#include "SuiteApplication.h"
#include "ui/GridContextMenu.h"
#include "ui/qelUpdater.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace bresolan;

namespace {

struct ProcessRun
{
    int exitCode = -1;
    QString out;
    QString err;
    std::string text() const { return (out + err).toStdString(); }
};

ProcessRun run(const QString &program, const QStringList &arguments,
               std::initializer_list<std::pair<QString, QString>> environment = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto &[name, value] : environment)
        env.insert(name, value);
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    if (!process.waitForFinished(300000))
        process.kill();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class Package : public SuiteApplication<QApplication>
{
protected:
    // One package for the suite, built by cpack from this build's install rules, and the same
    // package with a newer version: what the next release's build holds for these tests.
    static void SetUpTestSuite()
    {
        SuiteApplication::SetUpTestSuite();
        s_work = std::make_unique<QTemporaryDir>();
        const QString work = s_work->path();
        const ProcessRun packed = run(QStringLiteral(BRESOLAN_CPACK),
                                      {"-G", "DEB", "--config", BRESOLAN_BUILD_DIR "/CPackConfig.cmake", "-B",
                                       work + "/cpack", "-D", "CPACK_OUTPUT_FILE_PREFIX=" + work + "/out"});
        const QStringList debs = QDir(work + "/out").entryList({"bresolan_*.deb"}, QDir::Files);
        if (packed.exitCode != 0 || debs.size() != 1) {
            s_setupFailure = "cpack made no package: " + packed.text();
            return;
        }
        s_deb = work + "/out/" + debs.first();
        s_version = run("dpkg-deb", {"--field", s_deb, "Version"}).out.trimmed();

        // The newer build: the same files under a higher version.
        const QString tree = work + "/newer";
        ProcessRun step = run("dpkg-deb", {"-R", s_deb, tree});
        QFile control(tree + "/DEBIAN/control");
        QByteArray fields = readBytes(control.fileName());
        fields.replace("\nVersion: " + s_version.toUtf8() + '\n', "\nVersion: " + newerVersion().toUtf8() + '\n');
        if (step.exitCode != 0 || !fields.contains(newerVersion().toUtf8()) ||
            !control.open(QIODevice::WriteOnly | QIODevice::Truncate) || control.write(fields) != fields.size()) {
            s_setupFailure = "could not unpack the package to make a newer one: " + step.text();
            return;
        }
        control.close();
        s_newerDeb = work + "/bresolan_newer.deb";
        step = run("dpkg-deb", {"--root-owner-group", "-Zgzip", "-z1", "--build", tree, s_newerDeb});
        if (step.exitCode != 0)
            s_setupFailure = "could not build the newer package: " + step.text();
    }
    static void TearDownTestSuite()
    {
        s_work.reset();
        SuiteApplication::TearDownTestSuite();
    }
    void SetUp() override
    {
        if (!s_setupFailure.empty())
            GTEST_FAIL() << s_setupFailure;
    }

    static QString newerVersion() { return s_version + QStringLiteral(".1"); }

    static inline std::unique_ptr<QTemporaryDir> s_work;
    static inline std::string s_setupFailure;
    static inline QString s_deb, s_newerDeb, s_version;
};

// dpkg working on the system under `root`, with that system's own package database.
class ScratchSystem
{
public:
    ScratchSystem()
    {
        for (const char *folder : {"var/lib/dpkg/info", "var/lib/dpkg/updates", "var/lib/dpkg/triggers", "var/log"})
            QDir().mkpath(m_root.filePath(QLatin1String(folder)));
        QFile status(m_root.filePath("var/lib/dpkg/status"));
        (void)status.open(QIODevice::WriteOnly);
    }
    QString path(const QString &inside) const { return m_root.path() + inside; }

    // The libraries the package depends on are the machine's, not in this database.
    ProcessRun dpkg(const QStringList &arguments) const
    {
        return run("dpkg", QStringList{"--root=" + m_root.path(), "--log=" + m_root.filePath("var/log/dpkg.log"),
                                       "--force-not-root", "--force-depends", "--force-script-chrootless"} +
                               arguments);
    }
    QString installedVersion() const
    {
        const ProcessRun query = run("dpkg-query", {"--admindir=" + m_root.filePath("var/lib/dpkg"), "-W",
                                                    "-f=${Status} ${Version}", "bresolan"});
        return query.exitCode == 0 ? query.out.trimmed() : QString();
    }

private:
    QTemporaryDir m_root;
};

TEST_F(Package, LintianFindsNothingButTheOptFolder)
{
    ASSERT_FALSE(QStandardPaths::findExecutable("lintian").isEmpty()) << "lintian is missing; scripts/setup installs it";
    const ProcessRun lintian = run("lintian", {"--no-cfg", s_deb});
    ASSERT_NE(lintian.exitCode, -1) << lintian.text();
    const QStringList lines = lintian.out.split(u'\n', Qt::SkipEmptyParts);
    // The programs live in /opt/bresolan/bin on purpose: telvosetup.ini lies beside them.
    static const QRegularExpression optFolder(QStringLiteral("^[EW]: bresolan: dir-or-file-in-opt \\[opt/bresolan/"));
    EXPECT_FALSE(lines.isEmpty()) << "lintian said nothing, not even about /opt: " << lintian.text();
    for (const QString &line : lines)
        EXPECT_TRUE(optFolder.match(line).hasMatch()) << line.toStdString();
    const QString complaints = QString(lintian.err).remove(QStringLiteral("running with root privileges is not recommended!\n"));
    EXPECT_TRUE(complaints.trimmed().isEmpty()) << lintian.err.toStdString();
}

TEST_F(Package, UpgradeAndPurgeLeaveTheUsersConfiguration)
{
    ScratchSystem system;
    const QString bin = system.path("/opt/bresolan/bin/");
    ProcessRun step = system.dpkg({"--install", s_deb});
    ASSERT_EQ(step.exitCode, 0) << step.text();
    ASSERT_EQ(system.installedVersion(), "install ok installed " + s_version);

    const QByteArray configuration = "[IB]\r\nNetPathMed=dbserver:/the/users/own/\r\n";
    QFile ini(bin + "telvosetup.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(configuration);
    ini.close();
    ASSERT_EQ(::chmod(QFile::encodeName(ini.fileName()).constData(), 0640), 0);
    struct stat before = {};
    ASSERT_EQ(::stat(QFile::encodeName(ini.fileName()).constData(), &before), 0);

    step = system.dpkg({"--install", s_newerDeb});
    ASSERT_EQ(step.exitCode, 0) << step.text();
    EXPECT_EQ(system.installedVersion(), "install ok installed " + newerVersion());
    struct stat after = {};
    ASSERT_EQ(::stat(QFile::encodeName(ini.fileName()).constData(), &after), 0);
    EXPECT_EQ(readBytes(ini.fileName()), configuration);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    for (const char *file : {"Bresolan", "bresolan-report", "telvosetup.ini.example"})
        EXPECT_TRUE(QFile::exists(bin + QLatin1String(file))) << file;

    // Purging removes what the package installed and leaves the file it never installed.
    step = system.dpkg({"--purge", "bresolan"});
    ASSERT_EQ(step.exitCode, 0) << step.text();
    EXPECT_EQ(system.installedVersion(), "");
    EXPECT_EQ(readBytes(ini.fileName()), configuration);
    for (const QString &gone : {bin + "Bresolan", bin + "bresolan-report", bin + "telvosetup.ini.example",
                                system.path("/usr/bin/bresolan"), system.path("/usr/share/man/man1/bresolan.1.gz"),
                                system.path("/usr/share/doc/bresolan/copyright")})
        EXPECT_FALSE(QFileInfo::exists(gone) || QFileInfo(gone).isSymLink()) << gone.toStdString();
}

// The pages as man shows them after installing: found under the system's manual folder, set
// without a warning from groff, the window's page naming what the window itself holds.
TEST_F(Package, ManualPagesAndDocumentsAfterInstalling)
{
    ScratchSystem system;
    const ProcessRun installed = system.dpkg({"--install", s_deb});
    ASSERT_EQ(installed.exitCode, 0) << installed.text();
    const QString manuals = system.path("/usr/share/man");

    QString window;
    for (const QString page : {"bresolan", "bresolan-report"}) {
        SCOPED_TRACE(page.toStdString());
        const ProcessRun where = run("man", {"-w", page}, {{"MANPATH", manuals}});
        const QString file = manuals + "/man1/" + page + ".1.gz";
        EXPECT_EQ(where.out.trimmed(), file) << where.err.toStdString();
        const ProcessRun shown =
            run("man", {"--warnings", "-l", file}, {{"MANWIDTH", "80"}, {"LC_ALL", "C.UTF-8"}});
        EXPECT_EQ(shown.exitCode, 0) << shown.text();
        EXPECT_EQ(shown.err, "");
        EXPECT_TRUE(shown.out.contains("Bresolan " + s_version)) << shown.out.toStdString();
        if (page == "bresolan")
            window = shown.out;
    }

    EXPECT_TRUE(window.contains(configurationPath("/opt/bresolan/bin"))) << window.toStdString();
    EXPECT_TRUE(window.contains(openingFailedText())) << window.toStdString();
    const TfrmDatabaseUpdate mainWindow;
    const GridContextMenu &menu = *mainWindow.mnuGrid;
    int entries = 0;
    for (const QAction *action : menu.actions()) {
        if (action->isSeparator() || action->text().isEmpty())
            continue; // the busy note, shown only while the server works
        ++entries;
        const QString label = QString(action->text()).remove(u'&');
        EXPECT_TRUE(window.contains(label)) << label.toStdString();
        for (const QKeySequence &key : action->shortcuts())
            EXPECT_TRUE(window.contains(key.toString(QKeySequence::PortableText))) << action->text().toStdString();
    }
    EXPECT_GT(entries, 0);
    // README's table of the window's keys names the same keys as the menu.
    const QString readme = QString::fromUtf8(readBytes(BRESOLAN_SOURCE_DIR "/README.md"));
    for (const QAction *action : menu.actions())
        for (const QKeySequence &key : action->shortcuts())
            EXPECT_TRUE(readme.contains("\n| " + key.toString(QKeySequence::PortableText) + " |"))
                << "README's window keys lack " << key.toString(QKeySequence::PortableText).toStdString();

    // The changelog as the package carries it: the source file, compressed without a name or a
    // time stamp, its latest entry this version.
    const QString documents = system.path("/usr/share/doc/bresolan/");
    const QByteArray compressed = readBytes(documents + "changelog.gz");
    ASSERT_GE(compressed.size(), 10);
    EXPECT_EQ(compressed.mid(3, 5), QByteArray(5, '\0')) << "gzip flags and time stamp";
    const ProcessRun changelog = run("gzip", {"-dc", documents + "changelog.gz"});
    EXPECT_EQ(changelog.out.toUtf8(), readBytes(BRESOLAN_SOURCE_DIR "/packaging/changelog"));
    EXPECT_TRUE(changelog.out.startsWith("bresolan (" + s_version + ") ")) << changelog.out.toStdString();
    EXPECT_TRUE(readBytes(documents + "copyright").startsWith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"));
}

} // namespace
