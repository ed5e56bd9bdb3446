#include "BestWindowDialog.h"

#include "BresolanError.h"
#include "CsvWriter.h"
#include "DateField.h"
#include "DateText.h"
#include "GridSnapshot.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStringEncoder>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

std::optional<QDate> fieldDate(const DateField *field)
{
    const std::optional<QDateTime> value = parseDateText(field->text(), QLocale::system());
    return value ? std::optional<QDate>(value->date()) : std::nullopt;
}

QString shortDate(const QDate &date)
{
    return formatShortDate(date, QLocale::system());
}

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
    btnFind = new QPushButton(QStringLiteral("Find"), this);
    btnFind->setObjectName(QStringLiteral("btnFind"));

    tblWindows = new QTableWidget(this);
    tblWindows->setObjectName(QStringLiteral("tblWindows"));
    tblWindows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblWindows->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblWindows->setSelectionMode(QAbstractItemView::SingleSelection);
    tblWindows->verticalHeader()->hide();
    tblWindows->verticalHeader()->setMinimumSectionSize(1);
    tblWindows->verticalHeader()->setDefaultSectionSize(tblWindows->fontMetrics().height() + 4);
    tblWindows->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

    btnShowInGrid = new QPushButton(QStringLiteral("Show in Grid"), this);
    btnShowInGrid->setObjectName(QStringLiteral("btnShowInGrid"));
    btnSave = new QPushButton(QStringLiteral("Save..."), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    for (QPushButton *button : {btnFind, btnShowInGrid, btnSave, btnClose})
        button->setAutoDefault(false);

    auto *request = new QHBoxLayout;
    request->addWidget(new QLabel(QStringLiteral("Span:"), this));
    request->addWidget(edtSpanStart);
    request->addWidget(new QLabel(QStringLiteral("to:"), this));
    request->addWidget(edtSpanEnd);
    request->addSpacing(8);
    request->addWidget(new QLabel(QStringLiteral("Length:"), this));
    request->addWidget(spnDays);
    request->addWidget(new QLabel(QStringLiteral("Basis:"), this));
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
    layout->addWidget(tblWindows);
    layout->addLayout(actions);
    resize(760, 420);

    connect(btnFind, &QPushButton::clicked, this, &BestWindowDialog::btnFindClick);
    connect(btnShowInGrid, &QPushButton::clicked, this, &BestWindowDialog::btnShowInGridClick);
    connect(btnSave, &QPushButton::clicked, this, &BestWindowDialog::btnSaveClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(tblWindows, &QTableWidget::itemSelectionChanged, this, &BestWindowDialog::updateButtons);
    connect(tblWindows, &QTableWidget::itemDoubleClicked, this, &BestWindowDialog::btnShowInGridClick);
    showTable();
}

std::pair<QDate, QDate> BestWindowDialog::defaultSpan(const std::optional<QDate> &gridEnd, const QDate &today)
{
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

void BestWindowDialog::btnFindClick()
{
    if (m_finding)
        return;
    m_boundary([this] {
        m_table = BestWindowTable{};
        showTable();
        Request request;
        request.length = spnDays->value();
        request.basis = cmbBasis->currentIndex() == 1 ? WindowBasis::Billed : WindowBasis::Rendered;
        try {
            const std::optional<QDate> first = fieldDate(edtSpanStart), last = fieldDate(edtSpanEnd);
            checkBestWindowRequest(first, last, request.length);
            request.first = *first;
            request.last = *last;
        } catch (const BresolanError &e) {
            // The request's own texts start in lower case, as bresolan-report prints them after its name.
            QString text = e.message();
            if (!text.isEmpty())
                text[0] = text[0].toUpper();
            throw BresolanError(text);
        }
        m_finding = m_finder(request);
        if (m_finding)
            lblStatus->setText(QStringLiteral("Finding the best windows... Esc cancels"));
        updateButtons();
    });
}

void BestWindowDialog::finishFind(std::optional<BestWindowTable> table)
{
    m_finding = false;
    lblStatus->clear();
    if (table)
        m_table = std::move(*table);
    showTable();
}

void BestWindowDialog::reject()
{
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
    if (!line || !line->start)
        return;
    const QDate start = *line->start, end = *line->end;
    m_showInGrid(start, end);
}

void BestWindowDialog::btnSaveClick()
{
    if (m_table.lines.empty())
        return;
    m_boundary([this] {
        SaveDialogRequest request;
        request.fileName = QStringLiteral("BestWindow_%1_%2")
                               .arg(m_table.first.toString(QStringLiteral("yyyyMMdd")),
                                    m_table.last.toString(QStringLiteral("yyyyMMdd")));
        request.nameFilters = {QStringLiteral("Comma-separated text (*.csv)")};
        request.defaultSuffix = QStringLiteral("csv");
        const SaveDialogAnswer answer = m_saveDialog(this, request);
        if (!answer.accepted)
            return;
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
    const QStringList captions = bestWindowCaptions(m_table.lines.empty() ? chosen : m_table.basis);
    tblWindows->clear();
    tblWindows->setColumnCount(static_cast<int>(captions.size()));
    tblWindows->setHorizontalHeaderLabels(captions);
    tblWindows->setRowCount(static_cast<int>(m_table.lines.size()));
    for (std::size_t r = 0; r < m_table.lines.size(); ++r) {
        const BestWindowLine &line = m_table.lines[r];
        const QStringList cells = bestWindowCells(line, shortDate);
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            const bool number = c == 0 || (c >= 4 && c <= kShareColumn);
            item->setTextAlignment(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
            if (c == kShareColumn && line.band)
                item->setBackground(bandColour(*line.band));
            if (line.practice) {
                QFont font = item->font();
                font.setBold(true);
                item->setFont(font);
            }
            tblWindows->setItem(static_cast<int>(r), c, item);
        }
    }
    updateButtons();
}

void BestWindowDialog::updateButtons()
{
    const BestWindowLine *line = selectedLine();
    btnShowInGrid->setEnabled(!m_finding && line && line->start);
    btnSave->setEnabled(!m_finding && !m_table.lines.empty());
    btnFind->setEnabled(!m_finding);
}

const BestWindowLine *BestWindowDialog::selectedLine() const
{
    const QList<QTableWidgetItem *> selected = tblWindows->selectedItems();
    if (selected.isEmpty())
        return nullptr;
    const int row = selected.first()->row();
    if (row < 0 || row >= static_cast<int>(m_table.lines.size()))
        return nullptr;
    return &m_table.lines[static_cast<std::size_t>(row)];
}
