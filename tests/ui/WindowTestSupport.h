#pragma once
// Shared by the window and grid tests: the QApplication, result rows built from counts, and a
// recorder that stands in for the message boxes.

#include "stats/MedicaidShare.h"
#include "stats/VisitRow.h"
#include "ui/ErrorDialogs.h"
#include "ui/qelUpdater.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QList>
#include <QMap>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>

#include <memory>
#include <ostream>

#include <gtest/gtest.h>

namespace bresolan {

// Failure messages show texts as text.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace windowtest {

// One QApplication for the whole test program, created before the first test.
class QtApplication : public testing::Environment
{
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "Bresolan";
        static char *argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QApplication> m_app;
};

inline testing::Environment *const qtApplication = testing::AddGlobalTestEnvironment(new QtApplication);

// The server's work runs on a worker thread: waits, turning the event loop, until the window's
// start-up or refresh (and the refresh a start-up runs) has ended and the grid shows the result.
inline bool waitForServer(TfrmDatabaseUpdate &window, int timeoutMs = 120000)
{
    QCoreApplication::processEvents();
    return QTest::qWaitFor([&window] { return !window.serverTasks().isBusy(); }, timeoutMs);
}

// A result row as the query delivers it, with both shares computed from the counts.
inline VisitRow visitRow(int addrId, const QString &name, int totalBilled, int mcBilled, int totalRender, int mcRender)
{
    VisitRow row;
    row.addrId = addrId;
    row.sigName = name;
    row.totalBilled = totalBilled;
    row.mcBilled = mcBilled;
    row.totalRender = totalRender;
    row.mcRender = mcRender;
    qryATCalcFields(row);
    return row;
}

// Records the dialogs in the order they were asked for, as "opening: <description>" and
// "report: <text>", and returns at once.
struct DialogLog
{
    QStringList shown;
    QList<QWidget *> parents; // of the messages
};

class RecordingDialogs : public ErrorDialogs
{
public:
    explicit RecordingDialogs(DialogLog &log) : m_log(log) {}
    void showOpeningFailed(const QString &description) override { m_log.shown << "opening: " + description; }
    void showErrorReport(const QString &text) override { m_log.shown << "report: " + text; }
    // "message over <the parent window's title>: <text>"
    void showMessage(QWidget *parent, const QString &, const QString &text) override
    {
        m_log.shown << "message over " + (parent ? parent->window()->windowTitle() : QString()) + ": " + text;
        if (parent)
            m_log.parents << parent;
    }

private:
    DialogLog &m_log;
};

// The Alt keys of a window: every text of a button and of a label that leads to a field, and
// the entries of a menu. `repeated` lists the letters that more than one text uses, `without`
// the texts that have none, `noBuddy` the labels with a letter but no field to go to.
struct Mnemonics
{
    QStringList repeated, without, noBuddy;
};

inline Mnemonics mnemonicsOf(QWidget *window, const QList<QAction *> &entries = {})
{
    QStringList texts;
    Mnemonics found;
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>())
        if (!button->text().isEmpty() && button->isVisibleTo(window))
            texts << button->text();
    for (QLabel *label : window->findChildren<QLabel *>()) {
        if (!label->isVisibleTo(window))
            continue;
        if (label->buddy())
            texts << label->text();
        else if (label->text().contains(QRegularExpression(QStringLiteral("&[^&]"))))
            found.noBuddy << label->text();
    }
    for (QAction *entry : entries)
        if (!entry->isSeparator() && !entry->text().isEmpty() && entry->isVisible())
            texts << entry->text();
    QMap<QChar, QStringList> byLetter;
    for (const QString &text : texts) {
        const QRegularExpressionMatch mark = QRegularExpression(QStringLiteral("&([^&])")).match(text);
        if (!mark.hasMatch())
            found.without << text;
        else
            byLetter[mark.captured(1).at(0).toLower()] << text;
    }
    for (auto it = byLetter.cbegin(); it != byLetter.cend(); ++it)
        if (it.value().size() > 1)
            found.repeated << it.value().join(QStringLiteral(" / "));
    return found;
}

} // namespace windowtest

} // namespace bresolan
