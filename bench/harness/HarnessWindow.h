#pragma once
// What the window harnesses share: a program folder whose telvosetup.ini names the practice
// database's folder, and message boxes that end the harness with the message instead of waiting
// for a click.

#include "ui/ErrorDialogs.h"

#include <QTemporaryDir>

using namespace bresolan;

// A temporary program folder with telvosetup.ini; path() is empty when it could not be written.
class HarnessProgramFolder
{
public:
    explicit HarnessProgramFolder(const char *netPathMed);
    QString path() const { return m_written ? m_folder.path() : QString(); }

private:
    QTemporaryDir m_folder;
    bool m_written = false;
};

// Any message box ends the process with status 1, the message on standard error after `program`.
class FailingDialogs : public ErrorDialogs
{
public:
    explicit FailingDialogs(const char *program) : m_program(program) {}
    void showOpeningFailed(const QString &description) override { fail("Error opening database. " + description); }
    void showErrorReport(const QString &text) override { fail(text); }
    void showMessage(QWidget *, const QString &caption, const QString &text) override { fail(caption + ": " + text); }

private:
    [[noreturn]] void fail(const QString &text) const;

    const char *m_program;
};
