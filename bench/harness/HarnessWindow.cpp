/*
 * Writes an ini file with an [IB] NetPathMed entry into m_folder and records in m_written whether
 * that succeeded; a failing dialog prints its text to stderr and ends the program with status 1.
 */
#include "HarnessWindow.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>

HarnessProgramFolder::HarnessProgramFolder(const char *netPathMed)
{
    QFile ini(m_folder.filePath(QStringLiteral("telvosetup.ini")));
    m_written = m_folder.isValid() && ini.open(QIODevice::WriteOnly)
                && ini.write(QByteArray("[IB]\r\nNetPathMed=") + netPathMed + "\r\n") >= 0;
}

void FailingDialogs::fail(const QString &text) const
{
    std::fprintf(stderr, "%s: %s\n", m_program, qPrintable(text));
    std::fflush(stderr);
    std::_Exit(1);
}
