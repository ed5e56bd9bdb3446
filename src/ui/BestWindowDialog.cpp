/*
 * Runs the best-window dialog: the constructor builds the inputs, table, chart and buttons, and
 * showTable, updateButtons and showChart redraw them from m_table and the fields. Find checks the
 * fields with readSpan, clears the table and hands a Request to m_finder; the window later calls
 * finishFind with the result, and a one-second ticker updates the status line meanwhile. m_finding
 * is the shared state: while it is set, Find and the other buttons are off and Esc cancels instead
 * of closing. m_tableInputs holds the field texts a search started from, and isStale compares them
 * with the current texts to grey the table once the inputs change.
 */
#include "ui/BestWindowDialog.h"

#include "audit/BestWindowChart.h"
#include "base/BresolanError.h"
#include "grid/GridSnapshot.h"
#include "report/CsvWriter.h"
#include "stats/DateText.h"
#include "ui/Accessibility.h"
#include "ui/DateField.h"
#include "ui/EnterPressesButtons.h"
#include "ui/FocusedCellView.h"
#include "ui/ResultsModel.h"
#include "ui/ShareChartView.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QSpinBox>
#include <QStringEncoder>
#include <QTableWidget>
#include <QVBoxLayout>

namespace bresolan {

namespace {

std::optional<QDate> fieldDate(const DateField *field)
{
    // parseDateText can throw BresolanError on text it rejects; readSpan catches that and treats
    // it like a missing date.
    const std::optional<QDateTime> value = parseDateText(field->text(), QLocale::system());
    return value ? std::optional<QDate>(value->date()) : std::nullopt;
}

QString shortDate(const QDate &date)
{
    return formatShortDate(date, QLocale::system());
}

// Index of the share cell in each row: it alone gets the band colour and a spoken description.
constexpr int kShareColumn = 6;

} // namespace

BestWindowDialog::BestWindowDialog(Finder finder, Cancel cancel, ShowInGrid showInGrid, ErrorBoundary boundary,
                                   QWidget *parent)
    : QDialog(parent)
    , m_finder(std::move(finder))
    , m_cancel(std::move(cancel))
    , m_showInGrid(std::move(showInGrid))
    , m_boundary(std::move(boundary))
    , m_saveDialog(&SpreadsheetExporter::runFileDialog)
{
    setObjectName(QStringLiteral("frmBestWindow"));
    setWindowTitle(QStringLiteral("Find Best Window"));
    setFont(gridFont());

    // buildInputs comes first because it creates btnFind, which the auto-default loop and
    // setDefault below need.
    buildInputs();
    buildTable();
    chtShare = new ShareChartView(this);
    chtShare->setObjectName(QStringLiteral("chtShare"));

    btnShowInGrid = new QPushButton(QStringLiteral("Show in &Grid"), this);
    btnShowInGrid->setObjectName(QStringLiteral("btnShowInGrid"));
    btnSave = new QPushButton(QStringLiteral("&Save..."), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    markAsLive(lblStatus); // what a search did is spoken when it ends
    lblResults = new QLabel(this);
    lblResults->setObjectName(QStringLiteral("lblResults"));
    lblResults->setWordWrap(true);
    // Only Find is the default, so Enter on another button presses that button and not Find.
    for (QPushButton *button : {btnFind, btnShowInGrid, btnSave, btnClose})
        button->setAutoDefault(false);
    // Enter in the fields finds; in the table it shows the line's window (below).
    btnFind->setDefault(true);
    // Tab leaves the table for the buttons under it; the arrows move inside it.
    tblWindows->setTabKeyNavigation(false);
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        // WidgetShortcut fires only while the table itself has the focus, so Enter in the date
        // fields still goes to Find.
        auto *enter = new QShortcut(QKeySequence(key), tblWindows, nullptr, nullptr, Qt::WidgetShortcut);
        connect(enter, &QShortcut::activated, this, &BestWindowDialog::btnShowInGridClick);
    }
    // Ticks once a second while a search runs, so showStatus can count its seconds.
    m_ticker = new QTimer(this);
    m_ticker->setInterval(1000);
    connect(m_ticker, &QTimer::timeout, this, &BestWindowDialog::showStatus);

    layOut();
    connectControls();
    pressButtonsWithEnter(this);
    // Fills the column captions, the "No results yet" heading and the chart's placeholder before
    // the first search.
    showTable();
}

void BestWindowDialog::buildInputs()
{
    edtSpanStart = new DateField(this);
    edtSpanStart->setObjectName(QStringLiteral("edtSpanStart"));
    edtSpanEnd = new DateField(this);
    edtSpanEnd->setObjectName(QStringLiteral("edtSpanEnd"));
    spnDays = new QSpinBox(this);
    spnDays->setObjectName(QStringLiteral("spnDays"));
    spnDays->setRange(1, kLongestWindow);
    spnDays->setValue(kDefaultWindowLength);
    spnDays->setSuffix(QStringLiteral(" days"));
    cmbBasis = new QComboBox(this);
    cmbBasis->setObjectName(QStringLiteral("cmbBasis"));
    cmbBasis->addItem(QStringLiteral("Rendered visits"));
    cmbBasis->addItem(QStringLiteral("Billed visits"));
    btnFind = new QPushButton(QStringLiteral("&Find"), this);
    btnFind->setObjectName(QStringLiteral("btnFind"));

}

void BestWindowDialog::buildTable()
{
    tblWindows = new FocusedCellView<QTableWidget>(this);
    tblWindows->setObjectName(QStringLiteral("tblWindows"));
    tblWindows->setAccessibleName(QStringLiteral("Best windows"));
    tblWindows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblWindows->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblWindows->setSelectionMode(QAbstractItemView::SingleSelection);
    tblWindows->verticalHeader()->hide();
    // Rows only as tall as the font plus 4 pixels; the minimum of 1 lets that height apply even
    // with small fonts.
    tblWindows->verticalHeader()->setMinimumSectionSize(1);
    tblWindows->verticalHeader()->setDefaultSectionSize(tblWindows->fontMetrics().height() + 4);
    tblWindows->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // A long provider name is cut short (its whole text is the cell's tooltip), so that the
    // columns after it stay in view.
    tblWindows->setTextElideMode(Qt::ElideRight);
    tblWindows->horizontalHeader()->setMinimumSectionSize(40);
    // Results from other inputs are greyed, yet stay readable on the share's colour band.
    QPalette greyed = tblWindows->palette();
    // Disabled text stays dark grey rather than the palette's pale grey, since updateButtons
    // disables the whole table when it is stale.
    greyed.setColor(QPalette::Disabled, QPalette::Text, QColor(80, 80, 80));
    tblWindows->setPalette(greyed);

}

void BestWindowDialog::layOut()
{
    // Each label's Alt key takes the focus to the field beside it.
    const auto label = [this](const char *text, QWidget *buddy) {
        auto *caption = new QLabel(QString::fromUtf8(text), this);
        caption->setBuddy(buddy);
        return caption;
    };
    auto *request = new QHBoxLayout;
    request->addWidget(label("S&pan:", edtSpanStart));
    request->addWidget(edtSpanStart);
    request->addWidget(label("&to:", edtSpanEnd));
    request->addWidget(edtSpanEnd);
    request->addSpacing(8);
    request->addWidget(label("&Length:", spnDays));
    request->addWidget(spnDays);
    request->addWidget(label("&Basis:", cmbBasis));
    request->addWidget(cmbBasis);
    request->addWidget(btnFind);
    request->addStretch();
    auto *actions = new QHBoxLayout;
    actions->addWidget(btnShowInGrid);
    actions->addWidget(btnSave);
    actions->addWidget(lblStatus, 1);
    actions->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(request);
    layout->addWidget(lblResults);
    layout->addWidget(tblWindows, 1);
    layout->addWidget(chtShare, 1);
    layout->addLayout(actions);
    // After the table, Tab goes to the chart and not back up to the inputs.
    setTabOrder(tblWindows, chtShare);
    resize(760, 640);

}

void BestWindowDialog::connectControls()
{
    connect(btnFind, &QPushButton::clicked, this, &BestWindowDialog::btnFindClick);
    connect(btnShowInGrid, &QPushButton::clicked, this, &BestWindowDialog::btnShowInGridClick);
    connect(btnSave, &QPushButton::clicked, this, &BestWindowDialog::btnSaveClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // Both handlers run on every selection change: the buttons depend on the selected line, and
    // the chart shows it.
    connect(tblWindows, &QTableWidget::itemSelectionChanged, this, &BestWindowDialog::updateButtons);
    connect(tblWindows, &QTableWidget::itemSelectionChanged, this, &BestWindowDialog::showChart);
    connect(tblWindows, &QTableWidget::itemDoubleClicked, this, &BestWindowDialog::btnShowInGridClick);
    // Every input change reaches updateButtons, so the heading and greying react to staleness at
    // once, without a new search.
    for (DateField *field : {edtSpanStart, edtSpanEnd})
        connect(field, &QLineEdit::textChanged, this, &BestWindowDialog::updateButtons);
    connect(spnDays, &QSpinBox::valueChanged, this, &BestWindowDialog::updateButtons);
    connect(cmbBasis, &QComboBox::currentIndexChanged, this, &BestWindowDialog::updateButtons);
}

std::pair<QDate, QDate> BestWindowDialog::defaultSpan(const std::optional<QDate> &gridEnd, const QDate &today)
{
    // Without a usable grid end, last year. With one, its own year only if it falls on 31
    // December; for example an end in June of year N gives N-1, and an end on 31 December of N
    // gives N.
    int year = today.year() - 1;
    if (gridEnd && gridEnd->isValid())
        year = gridEnd->month() == 12 && gridEnd->day() == 31 ? gridEnd->year() : gridEnd->year() - 1;
    return {QDate(year, 1, 1), QDate(year, 12, 31)};
}

void BestWindowDialog::setSpan(const QDate &first, const QDate &last)
{
    edtSpanStart->setDate(first);
    edtSpanEnd->setDate(last);
}

std::optional<BestWindowDialog::InputProblem> BestWindowDialog::readSpan(Request &request) const
{
    // A sample date in the user's short-date format, named in every message so the expected form
    // is visible.
    const QString example = shortDate(QDate(2010, 1, 1));
    std::optional<QDate> dates[2];
    DateField *const fields[2] = {edtSpanStart, edtSpanEnd};
    const char *const names[2] = {"start", "end"};
    for (int i = 0; i < 2; ++i) {
        const QString text = fields[i]->text().trimmed();
        try {
            dates[i] = fieldDate(fields[i]);
        } catch (const BresolanError &) {
        }
        // An empty field gets the "no date" message; text that cannot be read gets the "not a
        // date" message that quotes it. The loop stops at the first bad field, so start is
        // reported before end.
        if (!dates[i] || !dates[i]->isValid())
            return InputProblem{fields[i], text.isEmpty()
                                               ? QStringLiteral("The span has no %1 date. Enter one, for example %2.")
                                                     .arg(QLatin1String(names[i]), example)
                                               : QStringLiteral("The span's %1 date \"%2\" is not a date. Enter it as "
                                                                "the dialog shows dates, for example %3.")
                                                     .arg(QLatin1String(names[i]), text, example)};
    }
    // Inclusive count: 1 to 31 January gives 30 + 1 = 31 days. With a 90-day window that is too
    // short, and the focus goes to the length; if the end is before the start, days is below 1,
    // the end field takes the focus, and the message shows 0 days rather than a negative count.
    const qint64 days = dates[0]->daysTo(*dates[1]) + 1;
    if (days < request.length)
        return InputProblem{days < 1 ? static_cast<QWidget *>(edtSpanEnd) : static_cast<QWidget *>(spnDays),
                            QStringLiteral("The span from %1 to %2 has %3 days, fewer than the window's %4. Choose a "
                                           "later end date or a shorter window.")
                                .arg(shortDate(*dates[0]), shortDate(*dates[1]))
                                .arg(std::max<qint64>(days, 0))
                                .arg(request.length)};
    try {
        // Any further rule is checked by checkBestWindowRequest; its message is turned into a
        // sentence here and sent to the length field.
        checkBestWindowRequest(dates[0], dates[1], request.length);
    } catch (const BresolanError &e) {
        // The request's own texts start in lower case, as bresolan-report prints them after its name.
        QString text = e.message();
        if (!text.isEmpty())
            text[0] = text[0].toUpper();
        return InputProblem{spnDays, text + u'.'};
    }
    // The request gets its dates only once every check has passed.
    request.first = *dates[0];
    request.last = *dates[1];
    return std::nullopt;
}

void BestWindowDialog::btnFindClick()
{
    // Guards against a second search while one runs; the button is also disabled then.
    if (m_finding)
        return;
    m_boundary([this] {
        // The old table is dropped and the inputs recorded before validation, so a rejected input
        // leaves an empty table rather than a stale one.
        m_table = BestWindowTable{};
        m_tableInputs = inputs();
        showTable();
        Request request;
        request.length = spnDays->value();
        // Combo index 1 is Billed; any other index is Rendered.
        request.basis = cmbBasis->currentIndex() == 1 ? WindowBasis::Billed : WindowBasis::Rendered;
        if (const std::optional<InputProblem> problem = readSpan(request)) {
            // The dialog's own message, over the dialog; then the field to change has the focus.
            if (!m_inputError)
                throw BresolanError(problem->text);
            m_inputError(this, problem->text);
            // After the message, the bad field gets the focus with its text selected, so typing
            // replaces it.
            problem->field->setFocus(Qt::OtherFocusReason);
            if (auto *edit = qobject_cast<QLineEdit *>(problem->field))
                edit->selectAll();
            else if (auto *spin = qobject_cast<QSpinBox *>(problem->field))
                spin->selectAll();
            return;
        }
        // The finder's answer decides m_finding: false means nothing started, so the dialog stays
        // idle and shows why.
        m_finding = m_finder(request);
        if (m_finding) {
            m_elapsed.start();
            m_ticker->start();
            // Shows the 0-second status at once rather than waiting for the first tick.
            showStatus();
        } else {
            lblStatus->setText(QStringLiteral("Not started: the main window is busy. Press Find when it has finished."));
        }
        // Disables Find and, if Find had the focus, moves it to the table first.
        updateButtons();
    });
}

void BestWindowDialog::finishFind(std::optional<BestWindowTable> table, bool cancelled)
{
    m_finding = false;
    m_ticker->stop();
    // A failed or cancelled search keeps m_table as btnFindClick left it, which is empty.
    if (table)
        m_table = std::move(*table);
    if (cancelled)
        lblStatus->setText(QStringLiteral("Cancelled. Press Find to search again, or Esc to close."));
    else if (table)
        lblStatus->setText(m_table.lines.size() == 1 ? QStringLiteral("Done: 1 line below.")
                                                     : QStringLiteral("Done: %1 lines below.").arg(m_table.lines.size()));
    else
        lblStatus->clear();
    // The new status is spoken only when there is one.
    announceLive(lblStatus, !lblStatus->text().isEmpty());
    showTable();
    if (m_findHadFocus) {
        m_findHadFocus = false;
        // Find gets the focus back only if it is still on the table where updateButtons put it, or
        // nowhere; if the user moved it elsewhere meanwhile, it stays there.
        if (!focusWidget() || focusWidget() == tblWindows)
            btnFind->setFocus(Qt::OtherFocusReason);
    }
}

void BestWindowDialog::reject()
{
    // Esc during a search only asks for a cancel and keeps the dialog open; finishFind then clears
    // m_finding, so the next Esc closes.
    if (m_finding) {
        if (m_cancel)
            m_cancel();
        return;
    }
    QDialog::reject();
}

void BestWindowDialog::btnShowInGridClick()
{
    const BestWindowLine *line = selectedLine();
    // A line without a start date has no window to show, so nothing happens.
    if (!line || !line->start)
        return;
    const QDate start = *line->start, end = *line->end;
    // A successful show clears any earlier "busy" message.
    if (m_showInGrid(start, end))
        lblStatus->clear();
    else
        lblStatus->setText(QStringLiteral("Not shown: the main window is busy. Try again when it has finished."));
}

bool BestWindowDialog::isStale() const
{
    // The comparison is by field text, so the same date written another way also counts as a
    // change. An empty table or a running search is never stale.
    return !m_finding && !m_table.lines.empty() && inputs() != m_tableInputs;
}

QStringList BestWindowDialog::inputs() const
{
    return {edtSpanStart->text(), edtSpanEnd->text(), QString::number(spnDays->value()),
            QString::number(cmbBasis->currentIndex())};
}

void BestWindowDialog::showStatus()
{
    if (m_finding)
        lblStatus->setText(QStringLiteral("Finding the best windows... %1 s — Esc cancels").arg(m_elapsed.elapsed() / 1000));
}

void BestWindowDialog::btnSaveClick()
{
    // Save is already disabled with no lines; this guard also covers a direct call.
    if (m_table.lines.empty())
        return;
    m_boundary([this] {
        SaveDialogRequest request;
        // The suggested file name takes the table's own span, not the fields, which may have
        // changed since the search.
        request.fileName = QStringLiteral("BestWindow_%1_%2")
                               .arg(m_table.first.toString(QStringLiteral("yyyyMMdd")),
                                    m_table.last.toString(QStringLiteral("yyyyMMdd")));
        request.nameFilters = {QStringLiteral("Comma-separated text (*.csv)"), QStringLiteral("Chart as PNG image (*.png)"),
                               QStringLiteral("Chart as SVG image (*.svg)")};
        request.defaultSuffix = QStringLiteral("csv");
        request.confirmOverwrite = true;
        const SaveDialogAnswer answer = m_saveDialog(this, request);
        if (!answer.accepted)
            return;
        // Filter indexes above 1, or a path isShareChartName accepts, write the chart; any other
        // answer writes CSV. With no chart shown, nothing is written.
        if (answer.filterIndex > 1 || isShareChartName(answer.path)) {
            if (chtShare->chart())
                writeShareChart(*chtShare->chart(), answer.path, kShareChartFileSize);
            return;
        }
        // A caption line for the table's basis, then one CSV line per table line, with dates in
        // the dialog's short format; the text is encoded in the system encoding.
        QString text = csvLine(bestWindowCaptions(m_table.basis));
        for (const BestWindowLine &line : m_table.lines)
            text += csvLine(bestWindowCells(line, shortDate));
        QStringEncoder encoder(QStringConverter::System);
        writeCsvFile(encoder.encode(text), answer.path);
    });
}

void BestWindowDialog::showTable()
{
    const WindowBasis chosen = cmbBasis->currentIndex() == 1 ? WindowBasis::Billed : WindowBasis::Rendered;
    // An empty table takes its captions from the combo, so the headers follow the basis chosen
    // before any search; a filled one keeps its search's basis.
    const QStringList captions = bestWindowCaptions(m_table.lines.empty() ? chosen : m_table.basis);
    // clear also removes the header labels, so they are set again after it.
    tblWindows->clear();
    tblWindows->setColumnCount(static_cast<int>(captions.size()));
    tblWindows->setHorizontalHeaderLabels(captions);
    if (tblWindows->columnCount() > 1)
        tblWindows->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch); // the provider's name
    tblWindows->setRowCount(static_cast<int>(m_table.lines.size()));
    for (std::size_t r = 0; r < m_table.lines.size(); ++r) {
        const BestWindowLine &line = m_table.lines[r];
        const QStringList cells = bestWindowCells(line, shortDate);
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            // Columns 0 and 4 to kShareColumn hold numbers and are right-aligned; the rest are
            // left-aligned.
            const bool number = c == 0 || (c >= 4 && c <= kShareColumn);
            item->setTextAlignment(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
            // Only lines that have a band get its colour and a description that screen readers
            // speak in place of the colour.
            if (c == kShareColumn && line.band) {
                item->setBackground(bandColour(*line.band));
                item->setData(Qt::AccessibleDescriptionRole, shareDescriptionFor(line.medicaid, line.total, line.band));
            }
            if (c == 1)
                item->setToolTip(cells[c]);
            // The practice line is bold throughout.
            if (line.practice) {
                QFont font = item->font();
                font.setBold(true);
                item->setFont(font);
            }
            tblWindows->setItem(static_cast<int>(r), c, item);
        }
    }
    // A new table changes the selection and the headings, so the buttons and chart are refreshed
    // last.
    updateButtons();
    showChart();
}

void BestWindowDialog::showChart()
{
    const BestWindowLine *line = selectedLine();
    // With no selection, the chart shows the table's last line.
    if (!line && !m_table.lines.empty())
        line = &m_table.lines.back();
    if (!line || line->curve.shares.empty())
        chtShare->clearChart(m_finding ? QString() : QStringLiteral("No chart yet: press Find."));
    else
        chtShare->setChart(bestWindowChart(m_table, *line, shortDate));
}

void BestWindowDialog::updateButtons()
{
    const bool stale = isStale();
    const BestWindowLine *line = selectedLine();
    btnShowInGrid->setEnabled(!m_finding && !stale && line && line->start);
    btnSave->setEnabled(!m_finding && !stale && !m_table.lines.empty());
    // While a search runs the focus stays where it was (Esc cancels); Find comes back after it.
    if (m_finding && focusWidget() == btnFind) {
        m_findHadFocus = true;
        tblWindows->setFocus(Qt::OtherFocusReason);
    }
    btnFind->setEnabled(!m_finding);
    tblWindows->setEnabled(!stale);
    chtShare->setEnabled(!stale);

    if (m_table.lines.empty()) {
        // With no lines, the heading is empty during a search and a prompt otherwise.
        lblResults->setText(m_finding ? QString() : QStringLiteral("No results yet: press Find."));
        return;
    }
    // The heading describes the table's search (its length, span and basis), not the current
    // inputs.
    const QString what = QStringLiteral("Best %1-day windows from %2 to %3, by %4 visits")
                             .arg(m_table.length)
                             .arg(shortDate(m_table.first), shortDate(m_table.last),
                                  m_table.basis == WindowBasis::Billed ? QStringLiteral("billed")
                                                                       : QStringLiteral("rendered"));
    lblResults->setText(stale ? what + QStringLiteral(": not the inputs above. Press Find to search for them.") : what);
}

const BestWindowLine *BestWindowDialog::selectedLine() const
{
    const QList<QTableWidgetItem *> selected = tblWindows->selectedItems();
    if (selected.isEmpty())
        return nullptr;
    const int row = selected.first()->row();
    // The row is checked against m_table, so a row with no matching line gives null rather than an
    // out-of-range index.
    if (row < 0 || row >= static_cast<int>(m_table.lines.size()))
        return nullptr;
    return &m_table.lines[static_cast<std::size_t>(row)];
}

} // namespace bresolan
