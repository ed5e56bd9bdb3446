/*
 * Finds the configuration file in the program folder, reads the database location from it and
 * opens the practice database, returning any failure as a message instead of throwing it. The
 * texts shown when opening fails are built here too.
 */
#include "startup/StartupSequence.h"

#include "base/BresolanError.h"
#include "db/DatabaseConnection.h"
#include "startup/IniFile.h"

#include <QDir>

namespace bresolan {

QString configurationPath(const QString &programFolder)
{
    QString folder = QDir::toNativeSeparators(programFolder);
    // The separator is added only when missing, so "C:\Telvo" and "C:\Telvo\" both end in
    // "\telvosetup.ini" on Windows.
    if (!folder.endsWith(QDir::separator()))
        folder += QDir::separator();
    return folder + QStringLiteral("telvosetup.ini");
}

QString openingFailedText()
{
    return QStringLiteral("Error opening database.");
}

QString openingFailedDetails(const QString &description, const QString &configPath)
{
    return description
           + QStringLiteral("\n\nThe database is named by the setting NetPathMed in section [IB] of %1: the server "
                            "and folder that hold medical.gdb, ending in a folder separator (for example "
                            "127.0.0.1:C:\\gdbmed\\). Check that setting, that the database server is running, "
                            "and that this computer can reach it.")
                 .arg(QDir::toNativeSeparators(configPath));
}

std::optional<QString> openPracticeDatabase(DatabaseConnection &connection, const QString &configPath)
{
    try {
        const QString value = readProfileString(configPath, QStringLiteral("IB"), QStringLiteral("NetPathMed"));
        // A missing file, section or key all read as empty here.
        if (value.isEmpty())
            throw BresolanError(QStringLiteral("Cannot find NetPathMed in file ") + configPath
                                + QStringLiteral(".  Check to make sure you installed the update in the TELVO folder."));
        // The setting is joined without a separator, so "server:C:\gdbmed\" becomes
        // "server:C:\gdbmed\medical.gdb".
        connection.setDatabaseName(value + QStringLiteral("medical.gdb"));
        connection.connect();
    } catch (const BresolanError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    }
    // No message means the connection opened.
    return std::nullopt;
}

} // namespace bresolan
